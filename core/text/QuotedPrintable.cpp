#include "core/text/QuotedPrintable.h"

namespace DraveneStringUtilities {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
// Longest encoded line before its soft-break '='.
constexpr size_t kLineLimit = 75;

template <class Sink>
void Encode(std::string_view text, Sink&& write)
{
    // Carriage returns are dropped, so a space or tab followed only by them still ends the output
    // and must be escaped, or a transport that strips trailing white space would lose it.
    size_t lastKept = text.find_last_not_of('\r');
    size_t column = 0;
    auto softBreak = [&] {
        write("=\r\n", 3);
        column = 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r')
            continue;
        bool last = i == lastKept;
        bool literal = (c == ' ' || c == '\t') ? !last : (c >= '!' && c <= '~' && c != '=');
        if (literal) {
            if (column + 1 > kLineLimit)
                softBreak();
            char ch = static_cast<char>(c);
            write(&ch, 1);
            ++column;
            continue;
        }
        char escape[6];
        size_t length;
        if (c == '\n') {
            std::string_view crlf = "=0D=0A";
            crlf.copy(escape, 6);
            length = 6;
        } else {
            escape[0] = '=';
            escape[1] = kHexUpper[c >> 4];
            escape[2] = kHexUpper[c & 0x0F];
            length = 3;
        }
        // An escape is never split, and never pushes a line past the limit.
        if (column + length > kLineLimit)
            softBreak();
        write(escape, length);
        column += length;
        if (column > 71 && !last)
            softBreak();
    }
}

}  // namespace

void QuotedPrintableEncode(std::string_view text, std::string& out)
{
    out.reserve(out.size() + text.size() * 2);
    Encode(text, [&](const char* bytes, size_t count) { out.append(bytes, count); });
}

void WriteQuotedPrintable(std::string_view text, std::ostream& out)
{
    Encode(text, [&](const char* bytes, size_t count) {
        out.write(bytes, static_cast<std::streamsize>(count));
    });
}

}  // namespace DraveneStringUtilities
