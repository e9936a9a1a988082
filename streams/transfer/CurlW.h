// One libcurl easy handle with the progress function of its next transfer. Requests are prepared
// on the caller's thread and run on the process-wide transfer thread.
#pragma once

#include <boost/thread/future.hpp>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "streams/ContainerData.h"
#include "streams/DataStream.h"
#include "streams/transfer/CurlDebugLog.h"
#include "streams/transfer/CurlTypes.h"

// One part of a multipart form.
struct MultipartPart {
    std::string name;
    std::string fileName;     // may be empty
    std::string contentType;  // may be empty
    std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data;
};

class CurlW {
public:
    CurlW();
    // A handle prepared for the URL and method (see Prepare).
    CurlW(std::string url, std::string method);
    ~CurlW();
    CurlW(const CurlW&) = delete;
    CurlW& operator=(const CurlW&) = delete;

    // Resets or creates the handle and sets the common options. "GET" and "" send GET (HEAD
    // without a response sink), "POST" a POST, "PUT" an upload; any other method is sent as given.
    // Peers are verified against the system's certificate authorities and the extra bundle of the
    // settings, if any.
    void Prepare(const std::string& url, const std::string& method);

    void SetProgressFunction(CurlProgressFunction function);
    // The drives' name for the same: the caller's progress function on the request of a transfer.
    void SetProgressCallback(CurlProgressFunction function) { SetProgressFunction(std::move(function)); }

    // Runs the transfer and waits for it. 42 (CURLE_ABORTED_BY_CALLBACK) when no transfer thread
    // exists; CURLE_FAILED_INIT when called on the transfer thread itself.
    CURLcode Perform(std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> responseBody = nullptr,
                     std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> requestBody = nullptr,
                     CurlHeaderPairs headers = {},
                     std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> responseHeaders = nullptr);

    // The same without waiting; the future takes continuations. The handle is not touched until
    // the future is ready.
    boost::future<CURLcode> PerformAsync(std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> responseBody = nullptr,
                                         std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> requestBody = nullptr,
                                         CurlHeaderPairs headers = {},
                                         std::shared_ptr<DraveneMIMEEngineCommon::DVDataStreamOut> responseHeaders = nullptr);

    // A form on this handle; the parts' streams stay locked until the form is freed. The caller
    // attaches it with CURLOPT_MIMEPOST. Empties `parts`.
    std::shared_ptr<curl_mime> SetMultipartForm(std::vector<MultipartPart>& parts);

    // The masking debug function that Prepare installs.
    static int DebugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* state)
    {
        return DVTransfer::MaskingDebugCallback(handle, type, data, size, state);
    }

    // Empty until the first Prepare.
    const std::shared_ptr<CURL>& Handle() const { return handle; }

    std::shared_ptr<CURL> handle;
    CurlProgressFunction progress;

private:
    friend std::shared_ptr<CurlW> MakeCurlW(const CurlW& prototype);

    CurlRequestKind kind_ = CurlRequestKind::Plain;
    std::unique_ptr<DVTransfer::CurlDebugState> debugState_;
};

// A new CurlW over a copy of the prototype's handle (all options) and progress function.
std::shared_ptr<CurlW> MakeCurlW(const CurlW& prototype);

// "a=1&b=2" from the pairs in key order; names and values are taken as given (callers encode
// them). Throws std::out_of_range for an empty map.
std::shared_ptr<DraveneMIMEEngineCommon::DVStringData> MakeFormBody(const std::map<std::string, std::string>& pairs);
