#include "core/text/EncodedWords.h"

#include "core/text/Base64.h"
#include "core/text/StringConversions.h"

namespace DraveneStringUtilities {

namespace {

// Characters that may not stand raw in a header text; a tab is folding white space.
bool IsHeaderControl(char32_t c)
{
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

void AppendEncodedWord(const std::string& utf8, std::string& out)
{
    out.append("=?utf-8?B?");
    out.append(Base64Encode(utf8.data(), utf8.size()));
    out.append("?=");
}

}  // namespace

bool EncodeRFC2047IfNeeded(std::string& text)
{
    if (text.empty())
        return true;
    bool needed = false;
    // Every byte counts, an embedded NUL included: bytes after it still reach the header.
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || IsHeaderControl(c)) {
            needed = true;
            break;
        }
    }
    if (!needed)
        return true;
    std::string encoded;
    AppendEncodedWord(text, encoded);
    text = std::move(encoded);
    return false;
}

bool EncodeRFC2047Word(const std::u16string& text, bool quote, std::string& out)
{
    if (text.empty()) {
        out.clear();
        return true;
    }
    std::string utf8 = WideToUTF8(text);
    bool needsWord = !utf8.empty() && utf8.size() != text.size();
    for (char16_t c : text)
        if (IsHeaderControl(c))
            needsWord = true;
    if (needsWord) {
        AppendEncodedWord(utf8, out);
        return false;
    }
    if (!quote) {
        out.append(utf8);
        return true;
    }
    out.push_back('"');
    for (char c : utf8) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return true;
}

}  // namespace DraveneStringUtilities
