#include "sources/mapi/MAPIReplyRecipients.h"

#include "pst/store/PSTFlatEntryList.h"

namespace DraveneMIMEEngineCommon {

std::u16string JoinNameAndAddress(const std::u16string& name, const std::u16string& address)
{
    if (!name.empty() && !address.empty())
        return name + u" <" + address + u">";
    return name.empty() ? address : name;
}

std::vector<std::u16string> ParseReplyRecipientEntries(const uint8_t* bytes, size_t size)
{
    std::vector<std::u16string> texts;
    if (!bytes || size == 0)
        return texts;
    // The list has the same layout in a PST file and in Outlook: one reader, bounded by the value.
    for (const auto& [name, address] : ParsePSTFlatEntryList(std::vector<uint8_t>(bytes, bytes + size))) {
        std::u16string text = JoinNameAndAddress(name, address);
        if (!text.empty())
            texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace DraveneMIMEEngineCommon
