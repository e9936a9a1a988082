// Server answers through the command collectors in random chunks. The first byte picks the line
// cap (1 to 64 bytes), the second whether an overlong line is left out or fails the command, and
// the chunk size, the third the bound of the whole answer (1 to 256 bytes) and of the UIDs of a
// SEARCH (0 to 15). Whatever the chunking, the collected text is the answer's lines that fit the
// cap, up to the first line that would pass the bound (a line being read counts up to the byte
// that makes it overlong) or the first overlong one when that fails the command; the collector
// never holds more than the bound. The SEARCH collector gives the UIDs the parser reads from the
// first SEARCH line, or refuses the answer when there are more than its bound or a line is over
// the cap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/GlobalLog.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "sources/imap/IMAPResponseParsers.h"
#include "sources/imap/IMAPResponseTokens.h"

namespace {

bool IsSearchLine(std::string_view line)
{
    constexpr std::string_view kHead = "* SEARCH";
    if (line.size() < kHead.size() || !DVIMAP::EqualsIgnoringASCIICase(line.substr(0, kHead.size()), kHead))
        return false;
    return line.size() == kHead.size() || line[kHead.size()] == ' ' || line[kHead.size()] == '\r' ||
           line[kHead.size()] == '\n';
}

void CheckSearch(std::string_view bytes, size_t cap, size_t maxUIDs, size_t chunk)
{
    using namespace DraveneMIMEEngineCommon;
    // A number is known to end only with the blank or line end after it: every answer a server
    // completes ends in one.
    std::string ended(bytes);
    if (ended.empty() || ended.back() != '\n')
        ended += '\n';
    const std::string_view answer = ended;
    bool overlong = false;
    std::vector<uint32_t> expected;
    bool found = false;
    for (size_t at = 0; at < answer.size();) {
        const size_t feed = answer.find('\n', at);
        const size_t end = feed == std::string_view::npos ? answer.size() : feed + 1;
        const std::string_view line = answer.substr(at, end - at);
        at = end;
        if (line.size() > cap)
            overlong = true;
        if (!found && IsSearchLine(line)) {
            found = true;
            expected = DVIMAP::ParseSearchResponse(line);
        }
    }
    std::vector<uint32_t> uids;
    const auto sink = CollectSearchUIDs(uids, cap, maxUIDs, "FUZZ");
    bool accepted = true;
    for (size_t at = 0; at < answer.size() && accepted; at += chunk) {
        accepted = sink(answer.substr(at, chunk));
        if (uids.capacity() > maxUIDs + 1)
            std::abort();
    }
    if (!overlong && expected.size() <= maxUIDs && (!accepted || uids != expected))
        std::abort();
    if (expected.size() > maxUIDs && !overlong && accepted)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace DraveneMIMEEngineCommon;
    if (size < 3)
        return 0;
    DraveneCommon::LogLevel = 1000;
    const size_t cap = 1 + data[0] % 64;
    const IMAPOverlongLine overlong = (data[1] & 1) ? IMAPOverlongLine::FailCommand : IMAPOverlongLine::LeaveOut;
    const size_t chunk = 1 + (data[1] >> 1) % 17;
    const size_t total = 1 + data[2];
    const std::string_view answer(reinterpret_cast<const char*>(data) + 3, size - 3);

    std::string expected;
    bool refused = false;
    for (size_t at = 0; at < answer.size();) {
        const size_t feed = answer.find('\n', at);
        const size_t end = feed == std::string_view::npos ? answer.size() : feed + 1;
        const std::string_view line = answer.substr(at, end - at);
        at = end;
        if (expected.size() + std::min(line.size(), cap + 1) > total) {
            refused = true;
            break;
        }
        if (line.size() <= cap) {
            expected.append(line);
        } else if (overlong == IMAPOverlongLine::FailCommand) {
            refused = true;
            break;
        }
    }

    std::string target;
    const auto sink = CollectShortLines(target, cap, total, overlong, "FUZZ");
    bool accepted = true;
    for (size_t at = 0; at < answer.size() && accepted; at += chunk) {
        accepted = sink(answer.substr(at, chunk));
        // The bound is what the collector may hold, not only what it keeps in the end (the
        // library gives a string that leaves its inner buffer no fewer than 30 bytes).
        if (target.size() > total || target.capacity() > std::max<size_t>(total, 30))
            std::abort();
    }
    if (accepted == refused || target != expected)
        std::abort();
    for (const uint32_t uid : DVIMAP::ParseSearchResponse(target)) {
        if (answer.find(std::to_string(uid)) == std::string_view::npos)
            std::abort();
    }
    CheckSearch(answer, cap, data[2] % 16, chunk);
    return 0;
}
