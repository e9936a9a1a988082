#include "pst/store/PSTEmailAsset.h"

#include <ostream>
#include <sstream>

#include "core/text/StringConversions.h"
#include "pst/store/PSTConverterSeams.h"
#include "pst/store/PSTFlatEntryList.h"
#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint32_t kTagSentRepresentingName = 0x0042001F;
constexpr uint32_t kTagSentRepresentingAddress = 0x0065001F;
constexpr uint32_t kTagSenderName = 0x0C1A001F;
constexpr uint32_t kTagSenderAddress = 0x0C1F001F;
constexpr uint32_t kTagInternetMessageId = 0x1035001F;
constexpr uint32_t kTagClientSubmitTime = 0x00390040;
constexpr uint32_t kTagDeliveryTime = 0x0E060040;
constexpr uint32_t kTagLastModificationTime = 0x30080040;
constexpr uint32_t kTagReplyRecipientEntries = 0x004F0102;
constexpr uint32_t kTagRecipientType = 0x0C150003;
constexpr uint32_t kTagDisplayName = 0x3001001F;
constexpr uint32_t kTagAddressType = 0x3002001F;
constexpr uint32_t kTagEmailAddress = 0x3003001F;
constexpr uint32_t kTagSmtpAddress = 0x39FE001F;
constexpr uint32_t kTagRecipientSmtpFallback = 0x403E001F;
constexpr uint32_t kTagAttachLongFilename = 0x3707001F;
constexpr uint32_t kTagAttachFilename = 0x3704001F;
constexpr uint32_t kTagAttachLongPathname = 0x370D001F;
constexpr uint32_t kTagAttachPathname = 0x3708001F;
constexpr uint32_t kTagAttachDisplayName = 0x3001001F;

// "name <address>", the name or the address alone when only one is there; empty for neither.
std::u16string NameAndAddress(const std::u16string& name, const std::u16string& address)
{
    if (!name.empty() && !address.empty())
        return name + u" <" + address + u">";
    return name.empty() ? address : name;
}

std::u16string LastPathElement(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::optional<int64_t> FirstTime(const pstsdk::const_property_object& bag, std::initializer_list<uint32_t> tags)
{
    for (const uint32_t tag : tags)
        if (auto time = PSTItemReading::Time(bag, tag))
            return time;
    return std::nullopt;
}

}  // namespace

PSTEmailAsset::PSTEmailAsset(const std::shared_ptr<PSTAssetStore>& store, std::shared_ptr<pstsdk::message> message)
    : m_source(store, std::move(message))
{
    using namespace PSTItemReading;
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    const auto& bag = m_source.Bag();
    displayName = u"From : " + SenderText(bag) + u"\r\nDate : " + DateText(bag, kTagClientSubmitTime) +
                  u"\r\nSubject : " + bag.read_subject();
    if (bag.prop_exists(kTagInternetMessageId))
        assetId = DraveneStringUtilities::WideToUTF8(Text(bag, kTagInternetMessageId));
}

std::vector<EmailAddressEntry> PSTEmailAsset::GetAddresses(const std::set<int>& kinds)
{
    using PSTItemReading::Text;
    std::vector<EmailAddressEntry> entries;
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    const auto& bag = m_source.Bag();

    const struct {
        int kind;
        uint32_t nameTag;
        uint32_t addressTag;
    } originators[] = {{AddressFrom, kTagSentRepresentingName, kTagSentRepresentingAddress},
                       {AddressSender, kTagSenderName, kTagSenderAddress}};
    for (const auto& originator : originators) {
        if (!kinds.count(originator.kind))
            continue;
        const bool hasName = bag.prop_exists(originator.nameTag);
        const bool hasAddress = bag.prop_exists(originator.addressTag);
        if (hasName)
            entries.push_back({originator.kind, Text(bag, originator.nameTag) +
                                                    (hasAddress ? u" <" + Text(bag, originator.addressTag) + u">"
                                                                : std::u16string())});
        else if (hasAddress)
            entries.push_back({originator.kind, Text(bag, originator.addressTag)});
    }

    if (kinds.count(AddressReplyTo) && bag.prop_exists(kTagReplyRecipientEntries)) {
        for (const auto& [name, address] : ParsePSTFlatEntryList(bag.read_variable_value(kTagReplyRecipientEntries))) {
            const std::u16string text = NameAndAddress(name, address);
            if (!text.empty())
                entries.push_back({AddressReplyTo, text});
        }
    }

    if (kinds.count(AddressTo) || kinds.count(AddressCc) || kinds.count(AddressBcc)) {
        // A query of what the item shows (the finder's filters, the catalogue): a recipient table
        // the file cannot deliver gives the addresses read before it, the way a copy of the item
        // fails instead.
        try {
            AppendRecipients(kinds, entries);
        } catch (const std::exception&) {
        }
    }
    return entries;
}

void PSTEmailAsset::AppendRecipients(const std::set<int>& kinds, std::vector<EmailAddressEntry>& entries)
{
    using PSTItemReading::Text;
    const int recipientKinds[] = {0, AddressTo, AddressCc, AddressBcc};
    auto& message = m_source.Message();
    // A message without a recipient table (a draft, a note saved by another writer) has none.
    if (message.recipient_count() > 0) {
        for (auto it = message.recipient_begin(), end = message.recipient_end(); it != end; ++it) {
            const auto row = *it;
            if (!row->prop_exists(kTagRecipientType))
                continue;
            const uint32_t type = static_cast<uint32_t>(row->read_4byte_value(kTagRecipientType));
            if (type < 1 || type > 3 || !kinds.count(recipientKinds[type]))
                continue;
            std::u16string address;
            if (row->prop_exists(kTagEmailAddress) && row->prop_exists(kTagAddressType) &&
                Text(*row, kTagAddressType) == u"SMTP")
                address = Text(*row, kTagEmailAddress);
            else if (row->prop_exists(kTagSmtpAddress))
                address = Text(*row, kTagSmtpAddress);
            else
                address = Text(*row, kTagRecipientSmtpFallback);
            const std::u16string text = NameAndAddress(Text(*row, kTagDisplayName), address);
            if (!text.empty())
                entries.push_back({recipientKinds[type], text});
        }
    }
}

std::u16string PSTEmailAsset::GetSubject()
{
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    return PSTItemReading::Subject(m_source.Bag());
}

int64_t PSTEmailAsset::GetSentDate()
{
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    return FirstTime(m_source.Bag(), {kTagClientSubmitTime, kTagLastModificationTime, kTagDeliveryTime}).value_or(0);
}

int64_t PSTEmailAsset::GetReceivedDate()
{
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    return FirstTime(m_source.Bag(), {kTagDeliveryTime, kTagClientSubmitTime, kTagLastModificationTime}).value_or(0);
}

std::vector<std::u16string> PSTEmailAsset::GetAttachmentNames()
{
    using PSTItemReading::Text;
    std::vector<std::u16string> names;
    std::lock_guard<std::recursive_mutex> engine(m_source.EngineLock());
    auto& message = m_source.Message();
    if (message.attachment_count() == 0)
        return names;
    for (auto it = message.attachment_begin(), end = message.attachment_end(); it != end; ++it) {
        const auto attachment = *it;
        const auto& bag = attachment->get_property_bag();
        std::u16string name;
        if (bag.read_4byte_value(pstsdk::tag_attach_method) == pstsdk::attach_method_embedded) {
            name = PSTItemReading::Subject(attachment->open_as_message()->get_property_bag());
        } else if (bag.prop_exists(kTagAttachLongFilename)) {
            name = Text(bag, kTagAttachLongFilename);
        } else if (bag.prop_exists(kTagAttachFilename)) {
            name = Text(bag, kTagAttachFilename);
        } else if (bag.prop_exists(kTagAttachLongPathname)) {
            name = LastPathElement(Text(bag, kTagAttachLongPathname));
        } else if (bag.prop_exists(kTagAttachPathname)) {
            name = LastPathElement(Text(bag, kTagAttachPathname));
        } else if (bag.prop_exists(kTagAttachDisplayName)) {
            // An OLE object often has no file name; its part in the message is named by this.
            name = Text(bag, kTagAttachDisplayName);
        }
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

uint64_t PSTEmailAsset::GetSize()
{
    return m_source.Size();
}

int PSTEmailAsset::ConvertToText(std::string& text, bool mboxForm, CancelPtr cancel, LoggerPtr logger)
{
    // The converter writes into memory first: a body that fails half-way must leave nothing behind.
    std::ostringstream buffer;
    const int result = m_source.Convert([&](const PSTConversionContext& context) {
        auto& convert = GetPSTConverterSeams().messageToMIME;
        return convert ? convert(buffer, m_source.Message(), context, mboxForm, cancel, logger) : 2;
    });
    if (result != 0 || !buffer)
        return 2;
    text = std::move(buffer).str();
    return 0;
}

int PSTEmailAsset::ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger)
{
    std::string text;
    if (ConvertToText(text, true, std::move(cancel), std::move(logger)) != 0)
        return 2;
    output.write(text.data(), static_cast<std::streamsize>(text.size()));
    return output ? 0 : 2;
}

int PSTEmailAsset::ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger)
{
    std::string text;
    if (!target || ConvertToText(text, false, std::move(cancel), std::move(logger)) != 0)
        return 2;
    target->Lock();
    uint64_t written = 0;
    try {
        written = target->Write_UnLocked(text.data(), text.size());
    } catch (...) {
        target->Unlock();
        throw;
    }
    target->Unlock();
    return written == text.size() ? 0 : 2;
}

int PSTEmailAsset::ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr, LoggerPtr)
{
    return m_source.CopyToPST(target, context);
}

int PSTEmailAsset::ConvertToMAPIMessage(IMessage* target, IMAPISession*, CancelPtr, LoggerPtr)
{
    return m_source.MigrateToMAPI(target);
}

}  // namespace DraveneMIMEEngineCommon
