#include "sources/ews/EWSItemAssets.h"

#include <cctype>
#include <stdexcept>

#include "assets/mime/EMLEmailAsset.h"
#include "converters/calendar/EWSAppointmentToICSConverter.h"
#include "converters/contacts/EWSContactToVCFConverter.h"
#include "core/files/SafeFileNames.h"
#include "core/log/Logger.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "ews/xml/ElementSearch.h"
#include "sources/ews/EWSAssetStore.h"
#include "sources/ews/EWSItemReaders.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

using DraveneStringUtilities::UTF8ToWide;

std::string Value(const ews::item& item, const char* name)
{
    return ews::internal::get_child_value(item.xml(), name);
}

// Display date of a date-time text; with `guarded` a failure gives "" and 0 seconds.
std::u16string DisplayDate(const std::string& text, bool guarded, int64_t* seconds = nullptr)
{
    try {
        const int64_t value = ews::date_time::to_epoch(text);
        if (seconds)
            *seconds = value;
        return Utilities::FormatDisplayDateTime(value, nullptr, false);
    } catch (const std::exception&) {
        if (!guarded)
            throw;
        if (seconds)
            *seconds = 0;
        return {};
    }
}

int64_t FirstDate(const ews::item& item, const char* a, const char* b, const char* c)
{
    for (const char* name : {a, b, c}) {
        const std::string text = Value(item, name);
        if (!text.empty())
            return ews::date_time::to_epoch(text);
    }
    return 0;
}

}  // namespace

uint64_t EWSItemSize(const ews::internal::xml_fragment& item)
{
    const std::string text = ews::GetOwnPropertyValue(item, "Size");
    if (text.empty())
        return 0;
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        throw std::invalid_argument("invalid stoul argument");
    uint64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + static_cast<uint64_t>(text[at] - '0');
        if (value > 0xFFFFFFFFull)
            throw std::out_of_range("stoul argument out of range");
    }
    return value;
}

EWSEmailAsset::EWSEmailAsset(ews::item item, std::shared_ptr<EWSAssetStore> store)
    : item_(std::move(item)), store_(std::move(store))
{
    ews::mailbox sender = ews::message::get_sender(item_.xml());
    if (sender.value().empty() && sender.id().id().empty())
        sender = ews::message::get_from(item_.xml());
    std::u16string senderText = UTF8ToWide(sender.name());
    if (!sender.value().empty())
        senderText += u" <" + UTF8ToWide(sender.value()) + u">";
    int64_t sent = 0;
    const std::u16string date = DisplayDate(Value(item_, "DateTimeSent"), true, &sent);
    subject_ = UTF8ToWide(Value(item_, "Subject"));
    assetId = Value(item_, "InternetMessageId");
    displayName = u"From : " + senderText + u"\r\nDate : " + date + u"\r\nSubject : " + subject_;
    fileNameCache = Utilities::MakeSafeFileName(subject_, sent);
    if (Value(item_, "IsRead") == "true")
        AddFlags(IAsset::ReadFlag);
}

EWSEmailAsset::~EWSEmailAsset() = default;

std::u16string EWSEmailAsset::MailboxToText(const ews::mailbox& mailbox)
{
    if (mailbox.name().empty())
        return UTF8ToWide(mailbox.value());
    if (!mailbox.value().empty())
        return UTF8ToWide(mailbox.name() + " <" + mailbox.value() + ">");
    return UTF8ToWide(mailbox.name());
}

std::vector<EmailAddressEntry> EWSEmailAsset::GetAddresses(const std::set<int>& kinds)
{
    static const char* const kLists[] = {"ToRecipients", "CcRecipients", "BccRecipients", "ReplyTo"};
    std::vector<EmailAddressEntry> entries;
    auto add = [&entries](int kind, const ews::mailbox& mailbox) {
        const std::u16string text = MailboxToText(mailbox);
        if (!text.empty())
            entries.push_back({kind, text});
    };
    for (const int kind : kinds) {
        if (kind == AddressFrom)
            add(kind, ews::message::get_from(item_.xml()));
        else if (kind == AddressSender)
            add(kind, ews::message::get_sender(item_.xml()));
        else if (kind >= AddressTo && kind <= AddressReplyTo)
            for (const auto& mailbox : ews::message::get_recipients(item_.xml(), kLists[kind - AddressTo]))
                add(kind, mailbox);
    }
    return entries;
}

int64_t EWSEmailAsset::GetSentDate()
{
    return FirstDate(item_, "DateTimeSent", "LastModifiedTime", "DateTimeReceived");
}

int64_t EWSEmailAsset::GetReceivedDate()
{
    return FirstDate(item_, "DateTimeReceived", "DateTimeSent", "LastModifiedTime");
}

std::vector<std::u16string> EWSEmailAsset::GetAttachmentNames()
{
    std::vector<std::u16string> names;
    for (const auto& attachment : item_.get_attachments()) {
        const std::string name = attachment.name();
        if (!name.empty())
            names.push_back(UTF8ToWide(name));
    }
    return names;
}

std::shared_ptr<std::vector<uint8_t>> EWSEmailAsset::Content(const LoggerPtr& logger)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    const std::string content = ews::GetOwnPropertyValue(item_.xml(), "MimeContent");
    if (!DecodeEWSBase64(content, *bytes) || bytes->empty()) {
        // An item without its content must not be backed up as if it were whole.
        LogEWSLine(logger, "[Error] The server sent no usable MIME content for this item: " +
                               DraveneStringUtilities::WideToUTF8(displayName));
        return nullptr;
    }
    return bytes;
}

std::shared_ptr<EMLEmailAsset> EWSEmailAsset::Message(const LoggerPtr& logger)
{
    std::lock_guard<std::mutex> hold(messageLock_);
    if (message_)
        return message_;
    auto bytes = Content(logger);
    if (bytes)
        message_ = std::make_shared<EMLEmailAsset>(bytes, GetFlags());
    return message_;
}

int EWSEmailAsset::ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger)
{
    auto message = Message(logger);
    return message ? message->ConvertToMBOX(output, std::move(cancel), std::move(logger)) : 2;
}

int EWSEmailAsset::ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr, LoggerPtr logger)
{
    // The bytes as the server sent them: no need to parse the message.
    auto bytes = Content(logger);
    if (!bytes || !target)
        return 2;
    auto handle = LockDataStream(target);
    return handle->Write_UnLocked(bytes->data(), bytes->size()) == bytes->size() ? 0 : 2;
}

int EWSEmailAsset::ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel, LoggerPtr logger)
{
    try {
        auto message = Message(logger);
        return message ? message->ConvertToPSTMessage(target, std::move(context), std::move(cancel), std::move(logger)) : 2;
    } catch (...) {
        return 2;
    }
}

int EWSEmailAsset::ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger)
{
    auto message = Message(logger);
    return message ? message->ConvertToMAPIMessage(target, session, std::move(cancel), std::move(logger)) : 2;
}

EWSContactAsset::EWSContactAsset(ews::item item, std::shared_ptr<EWSAssetStore> store)
    : item_(std::move(item)), store_(std::move(store))
{
    const std::u16string name = UTF8ToWide(Value(item_, "DisplayName"));
    displayName = u"\r\nContact\r\nName : " + name;
    fileNameStem = Utilities::MakeSafeFileName(name, 0);
}

namespace {

// The converters reach the server through the store's runner: its lock, its sign-in, its codes.
EWSServiceRunner StoreRunner(const std::shared_ptr<EWSAssetStore>& store, const CancelPtr& cancel,
                             const LoggerPtr& logger)
{
    return [store, cancel, logger](const EWSServiceRequest& request) {
        if (!store)
            return static_cast<int>(DraveneCommon::OperationFailed);
        return store->RunServiceRequest(cancel, logger, request, true).code;
    };
}

}  // namespace

int EWSContactAsset::ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger)
{
    EWSContactToVCFConverter converter(option, StoreRunner(store_, cancel, logger));
    const ews::contact contact(item_.get_item_id(), item_.xml());
    return converter.Convert(output, contact, cancel, logger);
}

EWSCalendarAsset::EWSCalendarAsset(ews::item item, std::shared_ptr<EWSAssetStore> store)
    : item_(std::move(item)), store_(std::move(store))
{
    const std::u16string start = DisplayDate(Value(item_, "Start"), false);
    const std::u16string subject = UTF8ToWide(Value(item_, "Subject"));
    displayName = u"Calendar Event\r\nSubject : " + subject + u"\r\nStart Date : " + start;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

int EWSCalendarAsset::ConvertToICS(std::ostream& output, int, bool, CancelPtr cancel, LoggerPtr logger)
{
    EWSAppointmentToICSConverter converter(StoreRunner(store_, cancel, logger));
    const ews::calendar_item event(item_.get_item_id(), item_.xml());
    return converter.Convert(output, event, cancel, logger);
}

EWSTaskAsset::EWSTaskAsset(ews::item item, std::shared_ptr<EWSAssetStore> store)
    : item_(std::move(item)), store_(std::move(store))
{
    const std::u16string start = DisplayDate(Value(item_, "StartDate"), true);
    const std::u16string subject = UTF8ToWide(Value(item_, "Subject"));
    displayName = u"Task:\r\nStart Date: " + start + u"\r\nSubject: " + subject;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

EWSNoteAsset::EWSNoteAsset(ews::item item, std::shared_ptr<EWSAssetStore> store)
    : item_(std::move(item)), store_(std::move(store))
{
    const std::u16string subject = UTF8ToWide(Value(item_, "Subject"));
    displayName = u"Note\r\nSubject : " + subject;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

EWSJournalAsset::EWSJournalAsset(ews::item item, std::shared_ptr<EWSAssetStore> store)
    : item_(std::move(item)), store_(std::move(store))
{
    const std::u16string subject = UTF8ToWide(Value(item_, "Subject"));
    displayName = u"Journal Entry\r\nLog Type Description: \r\nSubject: " + subject;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

std::shared_ptr<IAsset> MakeEWSItemAsset(int kind, ews::item item, std::shared_ptr<EWSAssetStore> store)
{
    switch (kind) {
    case 2: return std::make_shared<EWSEmailAsset>(std::move(item), std::move(store));
    case 3: return std::make_shared<EWSContactAsset>(std::move(item), std::move(store));
    case 4: return std::make_shared<EWSCalendarAsset>(std::move(item), std::move(store));
    case 5: return std::make_shared<EWSTaskAsset>(std::move(item), std::move(store));
    case 6: return std::make_shared<EWSNoteAsset>(std::move(item), std::move(store));
    case 7: return std::make_shared<EWSJournalAsset>(std::move(item), std::move(store));
    default: return nullptr;
    }
}

}  // namespace DraveneMIMEEngineCommon
