#include "streams/transfer/TransferBell.h"

void TransferBell::Ring(CURLM* multi)
{
    if (wakeup_.IsValid())
        wakeup_.Signal();
    else
        curl_multi_wakeup(multi);
}

CURLMcode TransferBell::Wait(CURLM* multi, int timeoutMs)
{
    if (!wakeup_.IsValid())
        return curl_multi_poll(multi, nullptr, 0, timeoutMs, nullptr);
    curl_waitfd bell {};
    bell.fd = wakeup_.NativeHandle();
    bell.events = CURL_WAIT_POLLIN;
    const CURLMcode result = curl_multi_poll(multi, &bell, 1, timeoutMs, nullptr);
    if (result == CURLM_OK && (bell.revents & CURL_WAIT_POLLIN) != 0)
        wakeup_.Clear();
    return result;
}
