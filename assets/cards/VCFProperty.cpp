#include "assets/cards/VCFProperty.h"

#include <cstring>

#include "core/text/CodePageRegistry.h"
#include "core/text/EncodingConverters.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {
char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

bool ContentLineEqualsIgnoringCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    }
    return true;
}

std::string VCFProperty::UngroupedName() const
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string VCFProperty::GetParameter(const std::string& wanted) const
{
    for (const auto& [key, value] : parameters) {
        if (ContentLineEqualsIgnoringCase(key, wanted.c_str()))
            return value;
    }
    return {};
}

std::vector<std::string> SplitContentLineValue(const std::string& value, char separator)
{
    std::vector<std::string> components;
    std::string current;
    bool escaped = false;
    for (char c : value) {
        if (c == '\\') {
            escaped = !escaped;
            current.push_back(c);
        } else if (c == separator) {
            if (escaped) {
                current.push_back(c);
                escaped = false;
            } else {
                components.push_back(UnescapeContentLineText(current));
                current.clear();
            }
        } else {
            escaped = false;
            current.push_back(c);
        }
    }
    components.push_back(UnescapeContentLineText(current));
    return components;
}

std::string UnescapeContentLineText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    bool marked = false;
    for (char c : text) {
        if (marked) {
            out.push_back(c == 'n' ? '\n' : c);
            marked = false;
        } else if (c == '\\') {
            marked = true;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace DraveneMIMEEngineCommon

namespace DraveneMIMEEngineCommon {

std::string DecodeCharsetParameter(const VCFProperty& property, std::string value)
{
    const std::string charset = property.GetParameter("CHARSET");
    if (charset.empty() || value.empty() || ContentLineEqualsIgnoringCase(charset, "UTF-8"))
        return value;
    for (const auto& [key, parameter] : property.parameters) {
        // "ENCODING=BASE64", "ENCODING=b" and the bare 2.1 keyword "BASE64" carry bytes, not text.
        if (ContentLineEqualsIgnoringCase(key, "BASE64") ||
            (ContentLineEqualsIgnoringCase(key, "ENCODING") &&
             (ContentLineEqualsIgnoringCase(parameter, "BASE64") || ContentLineEqualsIgnoringCase(parameter, "B"))))
            return value;
    }
    const auto encoding = DraveneStringUtilities::EncodingForCharsetName(charset);
    if (!encoding || !encoding->IsConverterAvailable())
        return value;
    return DraveneStringUtilities::WideToUTF8(
        DraveneStringUtilities::MultiBytesToUTF16LEBytes(value.data(), value.size(), encoding));
}

}  // namespace DraveneMIMEEngineCommon
