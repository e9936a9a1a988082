// OneDrive uploads: an upload session whose URL takes the file in chunks of 320 KiB, each a PUT
// with its "Content-Range" and without the account's token.
#include <charconv>

#include "cloud/CloudHttpAnswer.h"
#include "cloud/CloudJSON.h"
#include "cloud/onedrive/ChunkedStream.h"
#include "cloud/onedrive/OneDrive.h"
#include "cloud/onedrive/OneDriveJSON.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "streams/transfer/CurlW.h"

using namespace DraveneMIMEEngineCommon;
using boost::property_tree::ptree;

namespace {

// The first byte of the first range Graph still expects ("983040-" or "983040-999999").
bool ExpectedRangeStart(const ptree& document, uint64_t& start)
{
    // False means that there is nothing to compare, and the caller goes on without the check.
    const auto ranges = document.find("nextExpectedRanges");
    if (ranges == document.not_found() || ranges->second.empty())
        return false;
    const std::string first = ranges->second.begin()->second.data();
    // Parsing stops at the first character that is no digit, so "983040-999999" gives 983040. Text
    // without a leading number, or a number beyond 64 bits, is rejected below.
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), start);
    return error == std::errc() && end != first.data();
}

}  // namespace

std::string OneDrive::OpenUploadSession(const std::shared_ptr<CloudDriveEntity>& parent, const std::string& name,
                                        bool replace)
{
    auto body = std::make_shared<DVStringData>(std::make_shared<std::string>(OneDriveJSON::UploadSessionBody(replace)));
    ptree document;
    std::string uploadURL;
    {
        // PerformJSONCall works on the shared request, so the lock is taken before Prepare and
        // kept until the answer has been read.
        std::lock_guard<std::recursive_mutex> hold(requestLock_);
        request_->Prepare(ServiceRoot() + "/me/drive/items/" + parent->id + ":/" +
                              OneDriveJSON::EscapeRequestPath(DraveneStringUtilities::UTF8ToWide(name)) +
                              ":/createUploadSession",
                          "");
        if (PerformJSONCall(document, body) == CloudCallSuccess)
            uploadURL = document.get<std::string>("uploadUrl", "");
        else
            DV_LOG(DraveneCommon::LogError, "%s ERROR: OneDrive::UploadFile : Unable to create upload session.\n");
    }
    // The URL alone gives the right to write the file, so it may only travel encrypted. Any other
    // URL is cleared, which the caller treats as a session that could not be opened.
    if (!uploadURL.empty() && uploadURL.compare(0, 8, "https://") != 0) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: OneDrive::UploadFile : Upload URL is not https\n");
        uploadURL.clear();
    }
    return uploadURL;
}

std::shared_ptr<CloudDriveFile> OneDrive::UploadEmptyFile(const std::shared_ptr<CloudDriveEntity>& parent,
                                                          const std::string& name)
{
    // An upload session takes no empty chunk: an empty file goes up in one simple request.
    ptree document;
    if (Call(ServiceRoot() + "/me/drive/items/" + parent->id + ":/" +
                 OneDriveJSON::EscapeRequestPath(DraveneStringUtilities::UTF8ToWide(name)) + ":/content",
             "PUT", document) != CloudCallSuccess)
        return nullptr;
    // Null when the answer describes a folder instead of a file.
    return std::dynamic_pointer_cast<CloudDriveFile>(OneDriveJSON::EntityFromJSON(document));
}

std::shared_ptr<CloudDriveFile> OneDrive::UploadFile(const std::string& fileId,
                                                     const std::shared_ptr<CloudDriveEntity>& parent,
                                                     const std::string& name, const std::string&,
                                                     std::shared_ptr<DVDataReadable> data,
                                                     CloudProgressFunction progress)
{
    if (!parent || parent->id.empty() || name.empty() || !data)
        return nullptr;
    // From here on the source is read only through this wrapper, starting at its current position;
    // bytes before that are not uploaded.
    auto chunks = std::make_shared<ChunkedStream>(data, kUploadChunkSize);
    uint64_t total = 0;
    {
        DVDataLock<ChunkedStream> hold(chunks);
        total = chunks->TotalSize_UnLocked();
    }
    // Past this point each chunk has at least one byte, so the end of its range can be computed as
    // length minus 1 without wrapping.
    if (total == 0)
        return UploadEmptyFile(parent, name);
    // A file id means that the file exists already and is to be replaced. Without one, a file of
    // the same name makes the upload fail.
    const std::string uploadURL = OpenUploadSession(parent, name, !fileId.empty());
    if (uploadURL.empty())
        return nullptr;
    std::string last;
    for (;;) {
        uint64_t length = 0;
        {
            // The lock covers only the size query and is released before the chunk is sent.
            DVDataLock<ChunkedStream> hold(chunks);
            length = chunks->GetSize_UnLocked();
        }
        const uint64_t offset = chunks->ChunkOffset();
        // Both ends of the range are inclusive. For 700000 bytes the ranges are 0-327679,
        // 327680-655359 and 655360-699999.
        const std::string range = "bytes " + std::to_string(offset) + "-" + std::to_string(offset + length - 1) + "/" +
                                  std::to_string(total);
        // The upload URL authorises the chunks itself; the token goes nowhere near it.
        CurlW chunk(uploadURL, "PUT");
        if (progress)
            chunk.SetProgressCallback(progress);
        const CloudHttpAnswer answer = SendCloudRequest(chunk, {{"Content-Range", range}}, chunks);
        if (answer.curl != CURLE_OK) {
            // A cancelled upload is no sign of a lost connection and is not reported as one.
            if (answer.curl != CURLE_ABORTED_BY_CALLBACK)
                Report(DVNetwork::Unreachable);
            return nullptr;
        }
        // The answer is kept because the one to the last chunk describes the finished file.
        last = answer.body;
        if (IsCloudBusyStatus(answer.http)) {
            LogCloudBusy("OneDrive::UploadFile", answer.http, answer.headers);
            return nullptr;
        }
        ptree document;
        // Leaving the loop still ends in null: ReadJSON is given the same text below and cannot
        // parse it either.
        if (!TryParseCloudJSON(answer.body, document)) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: OneDrive::UploadFile : Error parsing the following JSON:\n%s\n",
                   answer.body.c_str());
            break;
        }
        std::string message;
        // An HTTP error without an error object has an empty message, and the log then names the
        // status code instead.
        if (OneDriveJSON::JSONError(document, message) != CloudCallSuccess || answer.http >= 400) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: OneDrive::UploadFile : Error - %s\n",
                   message.empty() ? ("HTTP " + std::to_string(answer.http)).c_str() : message.c_str());
            return nullptr;
        }
        if (offset + length >= total)
            break;
        // The session must hold every byte so far, or later chunks would leave a hole.
        uint64_t expected = 0;
        if (ExpectedRangeStart(document, expected) && expected != offset + length) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: OneDrive::UploadFile : Session expects byte %llu, not %llu\n",
                   static_cast<unsigned long long>(expected), static_cast<unsigned long long>(offset + length));
            return nullptr;
        }
        // The lock lasts to the end of this pass, so the next pass can take it again for the size.
        DVDataLock<ChunkedStream> hold(chunks);
        chunks->NextChunk();
    }
    // Only an item that is a file and has an id proves that the upload was completed.
    auto file = std::dynamic_pointer_cast<CloudDriveFile>(OneDriveJSON::ReadJSON(last));
    if (!file || file->id.empty())
        return nullptr;
    Report(DVNetwork::Reachable);
    return file;
}
