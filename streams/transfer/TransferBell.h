// How other threads wake the transfer thread from its wait in curl_multi_poll: the host's thread
// wake-up, watched beside the transfers' sockets — one write to ring it and one read to silence
// it, where libcurl's own wake-up sends a byte over a socket pair and then reads that socket until
// it would block. Without one, curl_multi_wakeup.
#pragma once

#include <curl/curl.h>

#include "platform/ThreadWakeup.h"

class TransferBell {
public:
    // Any thread. A ring that comes before the wait ends that wait at once. `multi` is the handle
    // the transfer thread waits on.
    void Ring(CURLM* multi);
    // The transfer thread: waits in curl_multi_poll for the transfers of `multi`, a ring or the
    // timeout, and silences the bell if it rang.
    CURLMcode Wait(CURLM* multi, int timeoutMs);

private:
    DVPlatform::ThreadWakeup wakeup_;
};
