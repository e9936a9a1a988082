// The start-up's MAPI steps: MAPI is initialised per thread, so the GUI thread and the MAPI task
// queue's single worker are initialised at start-up and released again at shutdown.
#pragma once

namespace VMRAppCommon {

// On the GUI thread (waiting for it) and, when that succeeded, on the MAPI task queue's worker.
// The queue is made in any case.
void InitializeMAPIThreads();
// Initialises and releases MAPI once on the calling thread.
void ProbeMAPI();
// Releases what InitializeMAPIThreads initialised: on the queue's worker, then on this thread.
void UninitializeMAPIThreads();

}  // namespace VMRAppCommon
