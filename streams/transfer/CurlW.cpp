/*
 * Turns a URL and method into a configured easy handle and hands it, with the body and header
 * streams, to the shared transfer thread. Prepare comes first: it creates the handle and records
 * the request kind, which Perform and PerformAsync pass along with the progress function. Perform
 * then blocks on a waiter, while PerformAsync returns a future. Form parts travel as
 * heap-allocated stream locks that libcurl's callbacks read and finally delete.
 */
#include "streams/transfer/CurlW.h"

#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "streams/LockedData.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/TransferSettings.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// The holder already has the stream's lock, hence the unlocked read. Returning 0 ends the part's
// data.
size_t ReadPartCallback(char* buffer, size_t size, size_t count, void* holder)
{
    auto* stream = static_cast<LockedData<DVDataReadable>*>(holder);
    if (stream == nullptr || !*stream)
        return 0;
    return static_cast<size_t>((*stream)->Read_UnLocked(buffer, static_cast<uint64_t>(size) * count));
}

// Takes over the ownership that SetMultipartForm gives up with release().
void FreePartCallback(void* holder)
{
    delete static_cast<LockedData<DVDataReadable>*>(holder);
}

}  // namespace

CurlW::CurlW() : debugState_(std::make_unique<DVTransfer::CurlDebugState>()) {}

CurlW::CurlW(std::string url, std::string method) : CurlW()
{
    // The delegated constructor has already created debugState_, which Prepare dereferences.
    Prepare(url, method);
}

CurlW::~CurlW() = default;

void CurlW::Prepare(const std::string& url, const std::string& method)
{
    // Resetting keeps the same handle, so other holders of the shared pointer see the new options,
    // and libcurl keeps its live connections and cookies.
    if (handle)
        curl_easy_reset(handle.get());
    else
        handle.reset(curl_easy_init(), curl_easy_cleanup);
    CURL* easy = handle.get();
    if (easy == nullptr)
        return;
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    kind_ = CurlRequestKind::Plain;
    if (method == "POST") {
        kind_ = CurlRequestKind::Post;
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // Declares an empty body; at libcurl's default of -1, a POST without fields would read a
        // body of unknown length from the read callback.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    } else if (method == "PUT") {
        kind_ = CurlRequestKind::Upload;
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(0));
    } else if (!method.empty() && method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    *debugState_ = {};
    DVTransfer::InstallMaskingDebugLog(easy, debugState_.get());
    // Gives up when the speed stays below 10 bytes per second for 30 seconds. A steady 50 bytes
    // per second passes, however long the transfer lasts.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 10L);
    DVTransfer::ApplyPeerVerification(easy);
    // Set the progress function after Prepare, since it is dropped here.
    progress = nullptr;
}

void CurlW::SetProgressFunction(CurlProgressFunction function)
{
    progress = std::move(function);
}

CURLcode CurlW::Perform(std::shared_ptr<DVDataStreamOut> responseBody, std::shared_ptr<DVDataReadable> requestBody,
                        CurlHeaderPairs headers, std::shared_ptr<DVDataStreamOut> responseHeaders)
{
    auto multi = CurlMultiW::Instance();
    if (!multi)
        return CURLE_ABORTED_BY_CALLBACK;
    // The transfer thread would wait for itself.
    if (multi->IsTransferThread()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: CurlW::Perform - Called on the transfer thread\n");
        return CURLE_FAILED_INIT;
    }
    auto result = multi->AddWaitedTransfer(handle, progress, std::move(responseBody), std::move(requestBody),
                                           std::move(headers), std::move(responseHeaders), kind_);
    // A caller blocked in Wait must not keep the multi object alive; the waiter has its own shared
    // ownership.
    multi.reset();
    return result->Wait();
}

boost::future<CURLcode> CurlW::PerformAsync(std::shared_ptr<DVDataStreamOut> responseBody,
                                            std::shared_ptr<DVDataReadable> requestBody, CurlHeaderPairs headers,
                                            std::shared_ptr<DVDataStreamOut> responseHeaders)
{
    auto multi = CurlMultiW::Instance();
    if (!multi)
        return boost::make_ready_future(CURLE_ABORTED_BY_CALLBACK);
    return multi->AddTransfer(handle, progress, std::move(responseBody), std::move(requestBody), std::move(headers),
                              std::move(responseHeaders), kind_);
}

std::shared_ptr<curl_mime> CurlW::SetMultipartForm(std::vector<MultipartPart>& parts)
{
    // Moving the parts out first empties the caller's vector on every path, including the null
    // returns.
    std::vector<MultipartPart> taken = std::move(parts);
    parts.clear();
    if (!handle)
        return nullptr;
    std::shared_ptr<curl_mime> form(curl_mime_init(handle.get()), curl_mime_free);
    if (!form)
        return nullptr;
    for (auto& part : taken) {
        curl_mimepart* added = curl_mime_addpart(form.get());
        // Returning here frees the form, and with it the holders of the parts already added.
        if (added == nullptr)
            return nullptr;
        curl_mime_name(added, part.name.c_str());
        if (!part.fileName.empty())
            curl_mime_filename(added, part.fileName.c_str());
        if (!part.contentType.empty())
            curl_mime_type(added, part.contentType.c_str());
        auto holder = std::make_unique<LockedData<DVDataReadable>>(LockDataStream(std::move(part.data)));
        const curl_off_t size = *holder ? static_cast<curl_off_t>((*holder)->GetSize_UnLocked()) : 0;
        // libcurl owns the holder only once it accepts the callbacks; until then the unique_ptr
        // does.
        if (curl_mime_data_cb(added, size, &ReadPartCallback, nullptr, &FreePartCallback, holder.get()) == CURLE_OK)
            holder.release();
    }
    return form;
}

std::shared_ptr<CurlW> MakeCurlW(const CurlW& prototype)
{
    auto copy = std::make_shared<CurlW>();
    if (prototype.handle) {
        copy->handle.reset(curl_easy_duphandle(prototype.handle.get()), curl_easy_cleanup);
        // The copy keeps its own masking memory, not the prototype's.
        if (copy->handle)
            DVTransfer::InstallMaskingDebugLog(copy->handle.get(), copy->debugState_.get());
    }
    copy->progress = prototype.progress;
    // The kind is kept outside the easy handle, so duplicating the handle does not carry it;
    // without this a copied POST would run as Plain.
    copy->kind_ = prototype.kind_;
    return copy;
}

std::shared_ptr<DVStringData> MakeFormBody(const std::map<std::string, std::string>& pairs)
{
    if (pairs.empty())
        throw std::out_of_range("MakeFormBody - no pairs");
    auto text = std::make_shared<std::string>();
    for (const auto& [name, value] : pairs) {
        // Each pair adds at least "=", so the text is empty only before the first one: an empty
        // name and value followed by a=1 gives "=&a=1".
        if (!text->empty())
            *text += '&';
        *text += name;
        *text += '=';
        *text += value;
    }
    return std::make_shared<DVStringData>(text);
}
