#include "sources/thunderbird/folder/TBMessageWindow.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace DraveneMIMEEngineCommon {

namespace {

// Longer "From " lines are not taken as a message start.
constexpr uint64_t kMaxFromLine = 4096;
constexpr uint64_t kShortFromLine = 256;
constexpr uint64_t kScanBlock = 64 * 1024;

bool IsFromPrefix(const char* bytes, bool anyCase)
{
    static const char kFrom[] = "from ";
    for (int i = 0; i < 5; ++i) {
        char c = bytes[i];
        if (anyCase && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const char expected = (anyCase || i > 0) ? kFrom[i] : 'F';
        if (c != expected)
            return false;
    }
    return true;
}

}  // namespace

std::optional<int64_t> TBParseDecimalToken(const std::string& token)
{
    if (token.empty() || token.size() > 18)
        return std::nullopt;
    int64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool TBBeginsFromLine(ITBMessageSource& source, uint64_t position)
{
    std::array<char, 6> bytes{};
    if (position == 0) {
        return source.ReadAt(0, bytes.data(), 5) == 5 && IsFromPrefix(bytes.data(), true);
    }
    if (source.ReadAt(position - 1, bytes.data(), 6) != 6)
        return false;
    return (bytes[0] == '\n' || bytes[0] == '\r') && IsFromPrefix(bytes.data() + 1, true);
}

std::optional<uint64_t> TBResolveMessageStart(ITBMessageSource& source, const TBMessageCandidates& candidates)
{
    std::array<std::optional<int64_t>, 3> tried = {TBParseDecimalToken(candidates.storeToken), candidates.offset,
                                                   static_cast<int64_t>(candidates.key)};
    const uint64_t size = source.Size();
    for (const auto& candidate : tried) {
        if (!candidate || *candidate < 0 || static_cast<uint64_t>(*candidate) >= size)
            continue;
        if (TBBeginsFromLine(source, static_cast<uint64_t>(*candidate)))
            return static_cast<uint64_t>(*candidate);
    }
    return std::nullopt;
}

std::optional<TBMessageWindow> TBFindMessageWindow(ITBMessageSource& source, uint64_t start, uint32_t size,
                                                   uint32_t diskSize, uint64_t limit)
{
    limit = std::min(limit, source.Size());
    if (start >= limit)
        return std::nullopt;
    // The "From " line: up to its line end (CR LF, LF or CR).
    // Most "From " lines are short: a first small read, the longest allowed only when needed.
    // Only the bytes a read filled are looked at, so the buffer is not cleared first (4 KiB per
    // message read).
    std::array<char, kMaxFromLine> line;
    uint64_t lineLength = 0;
    for (uint64_t wanted : {kShortFromLine, kMaxFromLine}) {
        const uint64_t got = source.ReadAt(start, line.data(), std::min<uint64_t>(wanted, limit - start));
        if (got < 5 || !IsFromPrefix(line.data(), true))
            return std::nullopt;
        for (uint64_t i = 0; i < got; ++i) {
            if (line[i] == '\n') {
                lineLength = i + 1;
                break;
            }
            if (line[i] == '\r') {
                lineLength = (i + 1 < got && line[i + 1] == '\n') ? i + 2 : i + 1;
                break;
            }
        }
        // A CR at the end of a short read may be followed by its LF: read on.
        if (lineLength == got && wanted == kShortFromLine && line[got - 1] == '\r' && got < limit - start)
            lineLength = 0;
        if (lineLength != 0 || got < wanted)
            break;
    }
    if (lineLength == 0)
        return std::nullopt;
    TBMessageWindow window;
    window.start = start;
    window.contentStart = start + lineLength;
    window.end = limit;
    const uint64_t larger = std::max(size, diskSize);
    const uint64_t back = lineLength + 2;
    uint64_t from = window.contentStart + (larger > back ? larger - back : 0);
    if (from >= limit)
        return window;
    // The first line at or after `from` that begins with "From ".
    std::vector<char> block;
    uint64_t position = from;
    char previous = 0;
    if (position > window.contentStart) {
        if (source.ReadAt(position - 1, &previous, 1) != 1)
            return window;
    } else {
        previous = '\n';
    }
    while (position < limit) {
        const uint64_t count = std::min<uint64_t>(kScanBlock, limit - position);
        block.resize(count + 5);
        const uint64_t read = source.ReadAt(position, block.data(), std::min<uint64_t>(count + 5, limit - position));
        if (read == 0)
            break;
        const uint64_t scan = std::min(read, count);
        for (uint64_t i = 0; i < scan; ++i) {
            const char before = i == 0 ? previous : block[i - 1];
            if ((before == '\n' || before == '\r') && block[i] == 'F' && i + 5 <= read &&
                IsFromPrefix(block.data() + i, false)) {
                window.end = position + i;
                return window;
            }
        }
        previous = block[scan - 1];
        position += scan;
    }
    return window;
}

std::optional<std::vector<uint8_t>> TBReadMessageContent(ITBMessageSource& source, const TBMessageWindow& window)
{
    if (window.end < window.contentStart)
        return std::nullopt;
    // The window never runs past the file's end, so its length is backed by bytes on disk.
    const uint64_t length = window.end - window.contentStart;
    std::vector<uint8_t> content(length);
    if (length && source.ReadAt(window.contentStart, content.data(), length) != length)
        return std::nullopt;
    // CR LF and a lone CR become LF, in place: the text only ever shrinks. Most mbox files have
    // no CR at all, so the first one is looked for with memchr, which reads many bytes a step.
    const void* firstCR = length ? std::memchr(content.data(), '\r', length) : nullptr;
    if (!firstCR)
        return content;
    auto next = content.begin() + (static_cast<const uint8_t*>(firstCR) - content.data());
    auto out = next;
    for (auto in = next; in != content.end(); ++in) {
        if (*in == '\r') {
            *out++ = '\n';
            if (in + 1 != content.end() && in[1] == '\n')
                ++in;
        } else {
            *out++ = *in;
        }
    }
    content.erase(out, content.end());
    return content;
}

}  // namespace DraveneMIMEEngineCommon
