#include "converters/contacts/CardText.h"

#include "core/text/VCardText.h"

namespace DraveneMIMEEngineCommon {

std::string CardParameterValue(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            continue;
        out += c == '"' ? '\'' : c;
    }
    return out;
}

std::string CardTextValue(std::string_view utf8)
{
    return DraveneStringUtilities::FoldLongLines(utf8);
}

std::string CardTextList(const std::vector<std::string>& entries)
{
    std::string out;
    for (const auto& entry : entries) {
        if (!out.empty())
            out += ",\r\n ";
        out += CardTextValue(entry);
    }
    return out;
}

void AppendBase64Lines(std::string_view base64, std::string& out)
{
    constexpr size_t kPiece = 72;
    for (size_t at = 0; at < base64.size(); at += kPiece) {
        out += "\r\n ";
        out.append(base64.substr(at, kPiece));
    }
}

const char* CardGenderText(int code)
{
    switch (code) {
    case 1:
        return "F";
    case 2:
        return "M";
    default:
        return "";
    }
}

int CardPriority(CardImportance importance)
{
    switch (importance) {
    case CardImportance::Low:
        return 9;
    case CardImportance::High:
        return 1;
    case CardImportance::Normal:
        break;
    }
    return 5;
}

}  // namespace DraveneMIMEEngineCommon
