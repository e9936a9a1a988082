// The MAPI text writers on arbitrary UTF-16 text and arbitrary read sizes: quoted-printable and
// base64 decode back to their input, folded values keep their lines within 75 bytes and never
// cut a character, "From " quoting can be undone, and the address scan agrees with the pattern it
// stands for on short ASCII text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "sources/mapi/props/MAPIStreamWriters.h"
#include "sources/mapi/props/MAPITextHelpers.h"
#include "tests/sources/mapi/props/MemoryStream.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using mapipropstest::MemoryStream;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

template <typename Writer>
std::string Written(const std::string& bytes, uint32_t readLimit, Writer writer)
{
    MemoryStream stream(bytes);
    stream.readLimit = readLimit;
    std::ostringstream out;
    writer(&stream, out);
    return out.str();
}

std::string Encoded(const std::u16string& text, int32_t codePage)
{
    if (text.empty())
        return {};
    const auto bytes = DraveneStringUtilities::WideToBytes(text, DraveneStringUtilities::EncodingForCodePage(codePage));
    return std::string(bytes.begin(), bytes.end());
}

int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    std::abort();
}

std::string DecodeQuotedPrintable(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "=\r\n") == 0) {
            i += 2;
        } else if (text[i] == '=') {
            Check(i + 2 < text.size());
            out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else if (text[i] == '\\') {
            Check(i + 1 < text.size());
            out += text[++i];
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string DecodeBase64Lines(const std::string& text)
{
    std::vector<char> compact;
    for (char c : text)
        if (c != '\r' && c != '\n')
            compact.push_back(c);
    // Each line is padded on its own: decode line by line (76 characters each but the last).
    std::vector<uint8_t> out;
    for (size_t at = 0; at < compact.size(); at += 76) {
        std::vector<char> line(compact.begin() + at, compact.begin() + std::min(compact.size(), at + 76));
        DraveneStringUtilities::Base64Decode(line, out);
    }
    return std::string(out.begin(), out.end());
}

// The text with every line break as one LF.
std::string Lines(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Undoes the quoting: one '>' less before every line that begins with '>'s and "From ".
std::string Unquote(const std::string& text)
{
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t marks = line.find_first_not_of('>');
        if (marks != std::string::npos && marks > 0 && line.compare(marks, 5, "From ") == 0)
            line.erase(0, 1);
        out += line;
        if (end == std::string::npos)
            return out;
        out += '\n';
        start = end + 1;
    }
}

const char kPattern[] =
    "[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[a-zA-Z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?"
    "\\.)+[a-zA-Z0-9](?:[a-zA-Z0-9-]*[a-zA-Z0-9])?";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t readLimit = 1 + data[0] * 7u;
    const int32_t codePage = data[0] & 1 ? 65001 : 1252;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::u16string text = DraveneStringUtilities::UTF16LEBytesToWide(bytes.data(), bytes.size());

    // Quoted-printable gives the converted text back, then its closing line break.
    const std::string qp = Written(bytes, readLimit, [&](IStream* s, std::ostream& o) { WriteQuotedPrintableStream(s, codePage, o); });
    Check(DecodeQuotedPrintable(qp) == Encoded(text, codePage) + "\r\n");

    // Base64 from a stream and from memory.
    const std::string b64 = Written(bytes, readLimit, [](IStream* s, std::ostream& o) { IStreamWriteBase64(s, o, "\r\n"); });
    Check(DecodeBase64Lines(b64) == bytes);
    std::ostringstream lines;
    WriteBase64Lines(bytes.data(), static_cast<int32_t>(bytes.size()), lines, "\r\n");
    Check(DecodeBase64Lines(lines.str()) == bytes);

    // Folded values: lines within 75 bytes, never starting inside a character; unfolded and
    // unescaped they are the UTF-8 text with its line breaks as LF.
    const std::string value = Written(bytes, readLimit, [](IStream* s, std::ostream& o) { IStreamWriteUnicodeAsUTF8(s, o); });
    std::string unfolded;
    size_t start = 0;
    for (;;) {
        const size_t end = value.find("\r\n ", start);
        const std::string line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        Check(line.size() <= 75);
        Check(line.empty() || (static_cast<unsigned char>(line[0]) & 0xC0) != 0x80);
        Check(start == 0 || !line.empty());
        unfolded += line;
        if (end == std::string::npos)
            break;
        start = end + 3;
    }
    std::string unescaped;
    for (size_t i = 0; i < unfolded.size(); ++i) {
        if (unfolded[i] == '\\') {
            Check(i + 1 < unfolded.size());
            const char next = unfolded[++i];
            unescaped += next == 'n' ? '\n' : next;
        } else {
            unescaped += unfolded[i];
        }
    }
    Check(unescaped == Lines(DraveneStringUtilities::WideToUTF8(text)));

    // "From " quoting of the raw bytes and of the converted text.
    std::string expected = Lines(bytes);
    if (!expected.empty() && expected.back() == '\n')
        expected.pop_back();
    const std::string quoted = Written(bytes, readLimit, [](IStream* s, std::ostream& o) { IStreamWriteTextEscapingFrom(s, o); });
    Check(quoted.find('\r') == std::string::npos);
    Check(Unquote(quoted) == expected);
    std::string converted = Lines(Encoded(text, codePage));
    if (!converted.empty() && converted.back() == '\n')
        converted.pop_back();
    const std::string quotedText =
        Written(bytes, readLimit, [&](IStream* s, std::ostream& o) { IStreamWriteUnicodeEscapingFrom(s, o, codePage); });
    Check(Unquote(quotedText) == converted);

    // The contact-picture base64 never writes more than its input allows.
    std::vector<uint8_t> picture;
    Check(DecodeAltBase64(bytes, picture) <= bytes.size() / 4 * 3 + 2);

    // The address scan on any text; against the pattern on short ASCII text.
    std::vector<std::u16string> found;
    FindEmailAddresses(text, found);
    bool ascii = text.size() <= 64;
    for (char16_t unit : text)
        ascii = ascii && unit < 0x80;
    if (ascii) {
        static const std::regex pattern(kPattern, std::regex::ECMAScript);
        const std::string narrow(text.begin(), text.end());
        std::vector<std::u16string> expectedAddresses;
        for (auto it = std::sregex_iterator(narrow.begin(), narrow.end(), pattern); it != std::sregex_iterator(); ++it)
        {
            const std::string match = it->str();
            expectedAddresses.emplace_back(match.begin(), match.end());
        }
        Check(found == expectedAddresses);
    }
    return 0;
}
