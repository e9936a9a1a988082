#include "core/text/AddressFormatting.h"

#include "core/text/EncodedWords.h"

namespace DraveneStringUtilities {

namespace {

// An address never holds control characters; a CR or LF in one would start a header line.
std::string WithoutControls(const std::string& address)
{
    std::string clean;
    clean.reserve(address.size());
    for (char c : address)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            clean.push_back(c);
    return clean;
}

}  // namespace

void FormatNamedAddress(const std::u16string& name, const std::string& address, std::string& out)
{
    if (!name.empty())
        EncodeRFC2047Word(name, true, out);
    if (address.empty())
        return;
    std::string clean = WithoutControls(address);
    if (name.empty())
        out.append(clean);
    out.append(" <");
    out.append(clean);
    out.push_back('>');
}

void FormatMIMEAddress(const std::u16string& name, const std::u16string& address,
                       const std::u16string& addressType, const std::u16string& preferredSMTP,
                       const std::u16string& fallback, std::string& out)
{
    if (!name.empty())
        EncodeRFC2047Word(name, true, out);
    const std::u16string* chosen = nullptr;
    if (!address.empty() && (addressType.empty() || addressType == u"SMTP"))
        chosen = &address;
    else if (!preferredSMTP.empty())
        chosen = &preferredSMTP;
    else if (LooksLikeEmailAddressW(fallback.c_str()))
        chosen = &fallback;
    if (chosen == nullptr)
        return;
    if (name.empty())
        EncodeRFC2047Word(*chosen, true, out);
    out.append(" <");
    EncodeRFC2047Word(*chosen, false, out);
    out.push_back('>');
}

bool LooksLikeEmailAddress(std::string_view text)
{
    size_t at = text.find('@');
    return at != std::string_view::npos && text.find('.', at + 1) != std::string_view::npos;
}

bool LooksLikeEmailAddressW(const char16_t* text)
{
    if (text == nullptr)
        return false;
    std::u16string_view view(text);
    size_t at = view.find(u'@');
    return at != std::u16string_view::npos && view.find(u'.', at + 1) != std::u16string_view::npos;
}

}  // namespace DraveneStringUtilities
