// Server answers through the command collectors in random chunks. The first byte picks the line
// cap (1 to 64 bytes), the second whether an overlong line is left out or fails the command, and
// the chunk size. Whatever the chunking, the collected text is the answer's lines that fit the cap
// (up to the first overlong one when that fails the command), so no line held is longer than the
// cap; the SEARCH parser then gives only numbers the answer holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/log/GlobalLog.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "sources/imap/IMAPResponseParsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace DraveneMIMEEngineCommon;
    if (size < 2)
        return 0;
    DraveneCommon::LogLevel = 1000;
    const size_t cap = 1 + data[0] % 64;
    const IMAPOverlongLine overlong = (data[1] & 1) ? IMAPOverlongLine::FailCommand : IMAPOverlongLine::LeaveOut;
    const size_t chunk = 1 + (data[1] >> 1) % 17;
    const std::string_view answer(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::string expected;
    bool refused = false;
    for (size_t at = 0; at < answer.size();) {
        const size_t feed = answer.find('\n', at);
        const size_t end = feed == std::string_view::npos ? answer.size() : feed + 1;
        const std::string_view line = answer.substr(at, end - at);
        at = end;
        if (line.size() <= cap) {
            expected.append(line);
        } else if (overlong == IMAPOverlongLine::FailCommand) {
            refused = true;
            break;
        }
    }

    std::string target;
    const auto sink = CollectShortLines(target, cap, overlong, "FUZZ");
    bool accepted = true;
    for (size_t at = 0; at < answer.size() && accepted; at += chunk)
        accepted = sink(answer.substr(at, chunk));
    if (accepted == refused || target != expected)
        std::abort();
    for (const uint32_t uid : DVIMAP::ParseSearchResponse(target)) {
        if (answer.find(std::to_string(uid)) == std::string_view::npos)
            std::abort();
    }
    return 0;
}
