// The libcurl callbacks that connect transfers to data streams.
#pragma once

#include <cstddef>

namespace DVTransfer {

// `holder` is a LockedData<DVDataReadable>*; returns the bytes read, 0 at the end.
size_t ReadBodyCallback(char* buffer, size_t size, size_t count, void* holder);
// For requests without a body: there is nothing to send.
size_t ReadNothingCallback(char* buffer, size_t size, size_t count, void* holder);
// `holder` is a LockedData<DVDataStreamOut>*; a short count fails the transfer.
size_t WriteBodyCallback(char* buffer, size_t size, size_t count, void* holder);
size_t DiscardBodyCallback(char* buffer, size_t size, size_t count, void* userData);
// `function` is a CurlProgressFunction*.
int ProgressCallback(void* function, long long downloadTotal, long long downloaded, long long uploadTotal,
                     long long uploaded);

}  // namespace DVTransfer
