#include "core/text/AddressFormatting.h"

#include "core/text/EncodedWords.h"
#include "core/text/StringConversions.h"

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

// Characters that end an angle address, split a recipient list or open a quoted or commented
// part: an address holding one would turn one recipient into several on the reader's side.
bool CanStandInAngleAddress(const std::string& address)
{
    return !address.empty() && address.find_first_of("<>,;:\"()\\") == std::string::npos;
}

// A line break inside a display name, even encoded, makes readers refuse the whole header: each
// CR, LF or CR LF becomes one space.
std::u16string NameOnOneLine(const std::u16string& name)
{
    std::u16string line;
    line.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c == u'\r' && i + 1 < name.size() && name[i + 1] == u'\n')
            continue;
        line.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
    }
    return line;
}

void AppendDisplayName(const std::u16string& name, std::string& out)
{
    if (!name.empty())
        EncodeRFC2047Word(NameOnOneLine(name), true, out);
}

// The address goes between angle brackets as it is, in UTF-8 when it holds non-ASCII (an encoded
// word may not stand inside an address).
void AppendAngleAddress(const std::string& address, std::string& out)
{
    out.append(" <");
    out.append(address);
    out.push_back('>');
}

}  // namespace

void FormatNamedAddress(const std::u16string& name, const std::string& address, std::string& out)
{
    std::string clean = WithoutControls(address);
    if (!CanStandInAngleAddress(clean)) {
        AppendDisplayName(name, out);
        return;
    }
    if (name.empty()) {
        out.append(clean);
        return;
    }
    AppendDisplayName(name, out);
    AppendAngleAddress(clean, out);
}

bool IsOwnSMTPAddress(const std::u16string& address, const std::u16string& addressType)
{
    return !address.empty() && (addressType.empty() || addressType == u"SMTP");
}

void FormatMIMEAddress(const std::u16string& name, const std::u16string& address,
                       const std::u16string& addressType, const std::u16string& preferredSMTP,
                       const std::u16string& fallback, std::string& out)
{
    AppendDisplayName(name, out);
    const std::u16string* chosen = nullptr;
    if (IsOwnSMTPAddress(address, addressType))
        chosen = &address;
    else if (!preferredSMTP.empty())
        chosen = &preferredSMTP;
    else if (LooksLikeEmailAddressW(fallback.c_str()))
        chosen = &fallback;
    if (chosen == nullptr)
        return;
    std::string clean = WithoutControls(WideToUTF8(*chosen));
    if (!CanStandInAngleAddress(clean))
        return;
    if (name.empty())
        AppendDisplayName(*chosen, out);
    AppendAngleAddress(clean, out);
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
