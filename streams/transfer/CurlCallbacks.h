// The libcurl callbacks that connect transfers to data streams.
#pragma once

#include <cstddef>
#include <curl/curl.h>

namespace DVTransfer {

// `holder` is a LockedData<DVDataReadable>*; returns the bytes read, 0 at the end.
size_t ReadBodyCallback(char* buffer, size_t size, size_t count, void* holder);
// For requests without a body: there is nothing to send.
size_t ReadNothingCallback(char* buffer, size_t size, size_t count, void* holder);
// `holder` is a LockedData<DVDataStreamOut>*; a short count fails the transfer.
size_t WriteBodyCallback(char* buffer, size_t size, size_t count, void* holder);
size_t DiscardBodyCallback(char* buffer, size_t size, size_t count, void* userData);
// `function` is a CurlProgressFunction*. Answers 0 to go on: libcurl's own value for going on
// would also switch on its text meter, which writes into the process's standard error.
int ProgressCallback(void* function, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                     curl_off_t uploaded);

}  // namespace DVTransfer
