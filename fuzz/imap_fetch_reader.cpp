// FETCH answers in random chunks through the fetch reader: the first byte picks the chunk size.
// Whatever the chunking, each message handed over carries exactly the literal's bytes, so the
// messages of one chunking equal those of feeding the whole answer at once; and so does what the
// reader keeps of the server's closing words, which stay within their bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "core/log/GlobalLog.h"
#include "sources/imap/CurlIMAPFetchReader.h"
#include "streams/MimeLibrary.h"

namespace {

using Delivered = std::vector<std::pair<uint32_t, std::string>>;

struct ReadResult {
    Delivered delivered;
    DraveneMIMEEngineCommon::IMAPFetchEnding ending;
};

ReadResult Read(const std::string& answer, size_t chunk)
{
    using namespace DraveneMIMEEngineCommon;
    ReadResult result;
    Delivered& delivered = result.delivered;
    CurlIMAPFetchReader reader([&delivered](std::shared_ptr<IAsset> asset, uint32_t uid) {
        auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
        if (!eml || !eml->GetContent())
            std::abort();
        delivered.emplace_back(uid, std::string(eml->GetContent()->begin(), eml->GetContent()->end()));
        return true;
    });
    for (size_t at = 0; at < answer.size(); at += chunk) {
        const size_t size = std::min(chunk, answer.size() - at);
        if (reader.Write_UnLocked(answer.data() + at, size) != size)
            break;
    }
    result.ending = reader.Ending();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    DraveneMIMEEngineCommon::InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    const size_t chunk = 1 + data[0] % 17;
    const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    const ReadResult whole = Read(answer, answer.size() + 1);
    const ReadResult pieces = Read(answer, chunk);
    if (whole.delivered != pieces.delivered)
        std::abort();
    if (whole.ending.serverWords != pieces.ending.serverWords || whole.ending.bye != pieces.ending.bye ||
        whole.ending.answered != pieces.ending.answered)
        std::abort();
    if (whole.ending.serverWords.size() > 300 || whole.ending.serverWords.find_first_of("\r\n") != std::string::npos)
        std::abort();
    for (const auto& message : whole.delivered) {
        if (message.second.size() > answer.size())
            std::abort();
    }
    return 0;
}
