#include "converters/mail/ConvertedMailHeaders.h"

#include <cstdio>

#include "core/text/AddressFormatting.h"
#include "core/text/CRC32.h"
#include "core/text/EncodedWords.h"

namespace DraveneMIMEEngineCommon {

std::string FormatRecordMailbox(const std::u16string& name, const std::u16string& address)
{
    std::string out;
    DraveneStringUtilities::FormatMIMEAddress(name, address, u"", u"", u"", out);
    if (out.find('<') != std::string::npos || (name.empty() && address.empty()))
        return out;
    // A name without an address (or with one that cannot stand between angle brackets) is no
    // mailbox: readers report the whole header as damaged. An empty group keeps the name.
    std::u16string shown = name.empty() ? address : name;
    for (char16_t& c : shown)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    std::string group;
    DraveneStringUtilities::EncodeRFC2047Word(shown, true, group);
    return group.empty() ? std::string() : group + ":;";
}

std::string SafeIdentifierText(std::string_view text)
{
    std::string clean(text);
    for (char& c : clean)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            c = ' ';
    DraveneStringUtilities::EncodeRFC2047IfNeeded(clean);
    return clean;
}

std::string MakeGeneratedMessageId(std::string_view identity, std::string_view content)
{
    return MakeGeneratedMessageId(identity, {content});
}

std::string MakeGeneratedMessageId(std::string_view identity, std::initializer_list<std::string_view> content)
{
    using DraveneStringUtilities::CRC32Update;
    // Two independent checksums of the content (forwards and with the identity folded in) make a
    // 64-bit value; the identity's own checksum keeps records with equal content apart.
    const uint32_t who = CRC32Update(0, identity.data(), identity.size());
    uint32_t what = 0;
    uint32_t both = who;
    for (const std::string_view piece : content) {
        what = CRC32Update(what, piece.data(), piece.size());
        both = CRC32Update(both, piece.data(), piece.size());
    }
    char text[80];
    std::snprintf(text, sizeof text, "<%08x.%08x%08x@%s>", who, what, both, kGeneratedMessageIdDomain);
    return text;
}

}  // namespace DraveneMIMEEngineCommon
