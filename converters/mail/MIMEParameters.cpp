#include "converters/mail/MIMEParameters.h"

#include <cctype>
#include <string_view>

#include "core/text/EncodedWords.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::EncodeRFC2047Word;

bool IsMIMEType(const std::string& type)
{
    static const std::string_view kSpecials = "()<>@,;:\\\"/[]?= ";
    const auto slash = type.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == type.size())
        return false;
    for (size_t i = 0; i < type.size(); ++i) {
        const auto c = static_cast<unsigned char>(type[i]);
        if (i == slash)
            continue;
        if (c <= 0x20 || c >= 0x7F || kSpecials.find(char(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

std::string NameParameter(const char* name, const DVWString& value)
{
    std::string plain;
    if (EncodeRFC2047Word(value, true, plain))
        return plain.empty() ? std::string() : std::string("; ") + name + "=" + plain;
    if (std::string_view(name) != "filename") {
        std::string standIn = std::string("; ") + name + "=\"";
        for (char16_t c : value) {
            if (c >= 0xDC00 && c <= 0xDFFF)
                continue;  // the second half of a pair: one stand-in for the character
            standIn += (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') ? char(c) : '_';
        }
        return standIn + "\"";
    }
    std::string out = std::string("; ") + name + "*=utf-8''";
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : DraveneStringUtilities::WideToUTF8(value)) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace DraveneMIMEEngineCommon
