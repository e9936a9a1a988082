#include "core/text/VCardText.h"

#include <algorithm>

#include "core/text/StringConversions.h"

namespace DraveneStringUtilities {

namespace {

constexpr size_t kMaxLineOctets = 75;

// Bytes of the UTF-8 character that starts at `i`; 1 for a byte that starts no well-formed
// sequence, so malformed input is still copied byte by byte.
size_t CharacterLength(std::string_view text, size_t i)
{
    auto lead = static_cast<unsigned char>(text[i]);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                                                   : 1;
    if (length == 1 || i + length > text.size())
        return 1;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return length;
}

}  // namespace

std::string FoldLongLines(std::string_view utf8)
{
    std::string out;
    AppendFoldedText(out, utf8);
    return out;
}

void AppendFoldedText(std::string& out, std::string_view utf8)
{
    const auto plain = [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '\r' && c != '\n' && c != ',' && c != ';' && c != '\\';
    };
    // Most values are short plain text that goes out as it is.
    if (utf8.size() <= kMaxLineOctets && std::all_of(utf8.begin(), utf8.end(), plain)) {
        out.append(utf8);
        return;
    }
    out.reserve(out.size() + utf8.size() + utf8.size() / 32 + 8);
    size_t lineOctets = 0;
    auto emit = [&](std::string_view unit) {
        if (lineOctets + unit.size() > kMaxLineOctets) {
            out.append("\r\n ");
            lineOctets = 1;
        }
        out.append(unit);
        lineOctets += unit.size();
    };
    // A run of plain ASCII is copied in pieces up to the next fold: cards and events escape
    // every value through here, and a call per character was most of their writing.
    for (size_t i = 0; i < utf8.size();) {
        char c = utf8[i];
        if (plain(c)) {
            size_t end = i + 1;
            while (end < utf8.size() && plain(utf8[end]))
                ++end;
            while (i < end) {
                if (lineOctets >= kMaxLineOctets) {
                    out.append("\r\n ");
                    lineOctets = 1;
                }
                const size_t piece = std::min(end - i, kMaxLineOctets - lineOctets);
                out.append(utf8.substr(i, piece));
                lineOctets += piece;
                i += piece;
            }
        } else if (c == '\r') {
            ++i;
        } else if (c == '\n') {
            emit("\\n");
            ++i;
        } else if (c == ',' || c == ';' || c == '\\') {
            const char escaped[2] = {'\\', c};
            emit(std::string_view(escaped, 2));
            ++i;
        } else {
            size_t length = CharacterLength(utf8, i);
            emit(utf8.substr(i, length));
            i += length;
        }
    }
}

std::string WideToFoldedUTF8(const std::u16string& text)
{
    return FoldLongLines(UTF16ToUTF8(text));
}

void EscapeVCardText(const std::u16string& text, std::string& out)
{
    AppendFoldedText(out, WideToUTF8(text));
}

}  // namespace DraveneStringUtilities
