/*
 * Moves bodies, headers and progress between libcurl and the objects that CurlMultiW::Enqueue
 * registers as raw pointers, which must therefore stay alive and in place while the transfer runs.
 */
#include "streams/transfer/CurlCallbacks.h"

#include <curl/curl.h>

#include "streams/LockedData.h"
#include "streams/transfer/CurlTypes.h"

namespace DVTransfer {

using namespace DraveneMIMEEngineCommon;

size_t ReadBodyCallback(char* buffer, size_t size, size_t count, void* holder)
{
    auto* stream = static_cast<LockedData<DVDataReadable>*>(holder);
    if (stream == nullptr || !*stream)
        return 0;
    // Widened before multiplying, so the product cannot wrap where size_t has 32 bits.
    return static_cast<size_t>((*stream)->Read_UnLocked(buffer, static_cast<uint64_t>(size) * count));
}

size_t ReadNothingCallback(char* /*buffer*/, size_t /*size*/, size_t /*count*/, void* /*holder*/)
{
    return 0;
}

size_t WriteBodyCallback(char* buffer, size_t size, size_t count, void* holder)
{
    auto* stream = static_cast<LockedData<DVDataStreamOut>*>(holder);
    // Zero bytes taken fails the transfer as soon as data arrives.
    if (stream == nullptr || !*stream)
        return 0;
    return static_cast<size_t>((*stream)->Write_UnLocked(buffer, static_cast<uint64_t>(size) * count));
}

size_t DiscardBodyCallback(char* /*buffer*/, size_t size, size_t count, void* /*userData*/)
{
    // Claims every byte; a smaller count would make libcurl end the transfer with a write error.
    return size * count;
}

int ProgressCallback(void* function, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                     curl_off_t uploaded)
{
    auto* progress = static_cast<CurlProgressFunction*>(function);
    if (progress == nullptr || !*progress)
        return 0;
    // Only 1 cancels the transfer; any other answer becomes 0.
    return (*progress)(downloadTotal, downloaded, uploadTotal, uploaded) == 1 ? 1 : 0;
}

}  // namespace DVTransfer
