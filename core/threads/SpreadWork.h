// Independent pieces of one job run side by side on a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace DraveneCommon {

// Runs work(index) once for every index below count and returns when all have run. Up to
// maximumThreads threads (the caller's among them) take the next index in turn; fewer are started
// for a small count, so that each has at least minimumShare indexes to run. A piece that throws
// does not stop the others: the first exception is rethrown once every piece has run.
void SpreadWork(size_t count, size_t maximumThreads, size_t minimumShare,
                const std::function<void(size_t)>& work);

}  // namespace DraveneCommon
