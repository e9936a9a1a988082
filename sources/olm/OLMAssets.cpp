#include "sources/olm/OLMAssets.h"

#include <gmime/gmime.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <streambuf>
#include <sstream>

#include "assets/mime/GMimeHandles.h"
#include "assets/mime/MessageDates.h"
#include "assets/mime/MessageTextHelpers.h"
#include "core/files/SafeFileNames.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "sources/olm/OLMConversionHooks.h"
#include "streams/ContainerData.h"
#include "streams/DataStream.h"
#include "streams/GMimeStreamBridge.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UTF8ToWide;

OLMConversionHooks& GetOLMConversionHooks()
{
    static OLMConversionHooks hooks;
    return hooks;
}

namespace {

std::u16string OLMAddressText(const std::string& name, const std::string& address)
{
    if (!name.empty() && !address.empty())
        return UTF8ToWide(name + " <" + address + ">");
    return UTF8ToWide(name.empty() ? address : name);
}

std::string OLMMboxFromLine(int64_t date)
{
    char buffer[256] {};
    Utilities::FormatMboxFromDate(date, buffer, sizeof buffer, nullptr);
    return std::string("From - ") + buffer + "\n";
}

}  // namespace

OLMContactAsset::OLMContactAsset(std::shared_ptr<OLMContact> contact, std::shared_ptr<OLMFileProxy> reader)
    : contact_(std::move(contact)), reader_(std::move(reader))
{
    std::u16string name;
    if (contact_)
        contact_->GetWString(0x3001001F, name);
    fileNameStem = Utilities::MakeSafeFileName(name, 0);
    displayName = u"\r\nContact\r\nName : " + name;
}

int OLMContactAsset::ConvertToVCF(std::ostream& output, int option, CancelPtr cancel, LoggerPtr logger)
{
    auto& hook = GetOLMConversionHooks().contactToVCF;
    if (!contact_ || !hook)
        return 2;
    std::ostringstream card;
    const int result = hook(card, *contact_, option, cancel, logger);
    if (result == 0)
        output << card.str();
    return result;
}

int OLMContactAsset::ConvertToPSTContact(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                         LoggerPtr logger)
{
    auto& hook = GetOLMConversionHooks().contactToPST;
    return contact_ && hook ? hook(*contact_, reader_, target, context, cancel, logger) : 2;
}

int OLMContactAsset::ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger)
{
    auto& hook = GetOLMConversionHooks().contactToMAPI;
    return contact_ && hook ? hook(*contact_, reader_, target, session, cancel, logger) : 2;
}

OLMCalendarAsset::OLMCalendarAsset(std::shared_ptr<OLMAppointment> appointment, std::shared_ptr<OLMFileProxy> reader)
    : appointment_(std::move(appointment)), reader_(std::move(reader))
{
    std::u16string startText;
    std::u16string subject;
    if (appointment_) {
        int64_t start = 0;
        if (appointment_->GetTime(0x00600040, start))
            startText = UTF8ToWide(Utilities::FormatRFC2822Date(start, appointment_->GetTimeZone()));
        appointment_->GetWString(0x0037001F, subject);
    }
    displayName = u"Calendar Event\r\nSubject : " + subject + u"\r\nStart Date : " + startText;
    fileNameStem = Utilities::MakeSafeFileName(subject, 0);
}

int OLMCalendarAsset::ConvertToICS(std::ostream& output, int option, bool, CancelPtr cancel, LoggerPtr logger)
{
    auto& hook = GetOLMConversionHooks().appointmentToICS;
    return appointment_ && hook ? hook(output, *appointment_, true, option, cancel, logger) : 2;
}

int OLMCalendarAsset::ConvertToPSTAppointment(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                              LoggerPtr logger)
{
    auto& hook = GetOLMConversionHooks().appointmentToPST;
    return appointment_ && hook ? hook(*appointment_, target, context, true, cancel, logger) : 2;
}

int OLMCalendarAsset::ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel,
                                           LoggerPtr logger)
{
    auto& hook = GetOLMConversionHooks().appointmentToMAPI;
    return appointment_ && hook ? hook(*appointment_, target, session, cancel, logger) : 2;
}

OLMEmailAsset::OLMEmailAsset(std::shared_ptr<OLMEmailMessage> message, std::shared_ptr<OLMFileProxy> reader)
    : message_(std::move(message)), reader_(std::move(reader))
{
    if (!message_)
        return;
    std::string source;
    message_->GetSource(source);
    if (!source.empty()) {
        auto data = std::make_shared<DVStringData>(std::make_shared<std::string>(source));
        auto headers = GetMessageHeaderStream(data);
        auto stream = AdoptGObject(CreateGMimeStreamOnData(headers));
        auto parser = AdoptGObject(g_mime_parser_new_with_stream(stream.get()));
        auto parsed = AdoptGObject(g_mime_parser_construct_message(parser.get(), nullptr));
        std::u16string from;
        std::u16string subject;
        if (parsed) {
            InternetAddressList* list = g_mime_message_get_from(parsed.get());
            if (!list || internet_address_list_length(list) == 0)
                list = g_mime_message_get_sender(parsed.get());
            if (list && internet_address_list_length(list) > 0) {
                char* text = internet_address_list_to_string(list, nullptr, FALSE);
                from = UTF8ToWide(text ? text : "");
                g_free(text);
            }
            date_ = GetMessageDate(parsed.get());
            if (const char* value = g_mime_message_get_subject(parsed.get()))
                subject = UTF8ToWide(value);
            if (const char* id = g_mime_message_get_message_id(parsed.get()))
                assetId = id;
        }
        const std::u16string dateText = UTF8ToWide(Utilities::FormatRFC2822Date(date_, nullptr));
        displayName = u"From : " + from + u"\r\nDate : " + dateText + u"\r\nSubject : " + subject;
        fileNameCache = Utilities::MakeSafeFileName(subject, date_);
        mboxFromLine_ = OLMMboxFromLine(date_);
        namesFormatted_ = true;
    } else {
        for (const uint32_t tag : {0x00390040u, 0x30080040u, 0x0E060040u}) {
            if (message_->GetTime(tag, nameDate_)) {
                date_ = nameDate_;
                break;
            }
        }
        if (date_ == 0) {
            nameDate_ = 0;
            date_ = static_cast<int64_t>(std::time(nullptr));
        }
    }
}

void OLMEmailAsset::FormatNames()
{
    if (namesFormatted_ || !message_)
        return;
    namesFormatted_ = true;
    std::u16string xmlFrom;
    const OLMRecipient* recipient = message_->GetFromAddresses();
    if (!recipient)
        recipient = message_->GetSenderAddress();
    if (recipient)
        xmlFrom = OLMAddressText(recipient->name, recipient->address);
    bool dated = false;
    for (const uint32_t tag : {0x00390040u, 0x30080040u, 0x0E060040u}) {
        int64_t value = 0;
        if (message_->GetTime(tag, value)) {
            dated = true;
            break;
        }
    }
    const std::u16string dateText = dated ? Utilities::FormatDisplayDateTime(nameDate_, nullptr, true) : u"";
    std::u16string subject;
    message_->GetWString(0x0037001F, subject);
    displayName = u"From : " + xmlFrom + u"\r\nDate : " + dateText + u"\r\nSubject : " + subject;
    fileNameCache = Utilities::MakeSafeFileName(subject, nameDate_);
    mboxFromLine_ = OLMMboxFromLine(date_);
}

std::u16string OLMEmailAsset::GetDisplayName()
{
    FormatNames();
    return displayName;
}

std::u16string OLMEmailAsset::GetSourcePath()
{
    FormatNames();
    return EmailAssetBase::GetSourcePath();
}

const std::string& OLMEmailAsset::GetMboxFromLine()
{
    FormatNames();
    return mboxFromLine_;
}

std::vector<EmailAddressEntry> OLMEmailAsset::GetAddresses(const std::set<int>& kinds)
{
    std::vector<EmailAddressEntry> entries;
    if (!message_)
        return entries;
    const auto addSingle = [&](int kind, const OLMRecipient* recipient) {
        if (!kinds.count(kind) || !recipient)
            return;
        const std::u16string text = OLMAddressText(recipient->name, recipient->address);
        if (!text.empty())
            entries.push_back(EmailAddressEntry {kind, text});
    };
    addSingle(AddressFrom, message_->GetFromAddresses());
    addSingle(AddressSender, message_->GetSenderAddress());
    std::map<int32_t, int> wanted;
    for (const int kind : kinds) {
        switch (kind) {
        case AddressTo: wanted[OLMRecipientTo] = kind; break;
        case AddressCc: wanted[OLMRecipientCc] = kind; break;
        case AddressBcc: wanted[OLMRecipientBcc] = kind; break;
        case AddressReplyTo: wanted[OLMRecipientReplyTo] = kind; break;
        default: break;
        }
    }
    for (auto it = message_->RecipientsBegin(); it != message_->RecipientsEnd(); ++it) {
        const auto found = wanted.find(it->kind);
        if (found == wanted.end())
            continue;
        const std::u16string text = OLMAddressText(it->name, it->address);
        if (!text.empty())
            entries.push_back(EmailAddressEntry {found->second, text});
    }
    return entries;
}

std::u16string OLMEmailAsset::GetSubject()
{
    std::u16string subject;
    if (message_)
        message_->GetWString(0x0037001F, subject);
    return subject;
}

int64_t OLMEmailAsset::FirstTime(std::initializer_list<uint32_t> tags)
{
    int64_t value = 0;
    if (message_)
        for (const uint32_t tag : tags)
            if (message_->GetTime(tag, value))
                return value;
    return date_;
}

int64_t OLMEmailAsset::GetSentDate()
{
    return FirstTime({0x00390040, 0x30080040, 0x0E060040});
}

int64_t OLMEmailAsset::GetReceivedDate()
{
    return FirstTime({0x0E060040, 0x00390040, 0x30080040});
}

std::vector<std::u16string> OLMEmailAsset::GetAttachmentNames()
{
    std::vector<std::u16string> names;
    if (!message_)
        return names;
    for (auto it = message_->AttachmentsBegin(); it != message_->AttachmentsEnd(); ++it)
        if (!it->name.empty())
            names.push_back(UTF8ToWide(it->name));
    return names;
}

namespace {

// Hands what a conversion writes on to `sink` in large pieces, `prefix` first, so a message goes
// out as it is made instead of as a copy of the whole. Nothing reaches the sink, the prefix
// neither, until the first byte is written: the message converter writes nothing of a message it
// fails. A piece the sink does not take fails the stream.
class OLMPassOnBuffer : public std::streambuf {
public:
    using Sink = std::function<bool(const char* bytes, size_t count)>;
    OLMPassOnBuffer(std::string prefix, Sink sink) : prefix_(std::move(prefix)), sink_(std::move(sink))
    {
        setp(buffer_, buffer_ + sizeof buffer_);
    }
    // Passes on what is held; false once any piece was refused.
    bool Finish() { return sync() == 0; }

protected:
    int_type overflow(int_type c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        const size_t held = static_cast<size_t>(pptr() - pbase());
        if (!failed_ && held > 0) {
            if (!prefix_.empty()) {
                failed_ = !sink_(prefix_.data(), prefix_.size());
                prefix_.clear();
            }
            failed_ = failed_ || !sink_(pbase(), held);
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return failed_ ? -1 : 0;
    }

private:
    std::string prefix_;
    Sink sink_;
    bool failed_ = false;
    char buffer_[64 * 1024];
};

}  // namespace

int OLMEmailAsset::ConvertToMBOX(std::ostream& output, CancelPtr cancel, LoggerPtr logger)
{
    auto& hook = GetOLMConversionHooks().messageToRFC;
    if (!message_ || !hook)
        return 2;
    // Nothing reaches the mbox, its "From " line neither, unless the whole entry was made.
    auto buffer = std::make_unique<OLMPassOnBuffer>(GetMboxFromLine(), [&output](const char* bytes, size_t count) {
        return static_cast<bool>(output.write(bytes, static_cast<std::streamsize>(count)));
    });
    std::ostream text(buffer.get());
    if (hook(text, *message_, reader_, false, true, static_cast<int32_t>(static_cast<uint32_t>(date_)), cancel,
             logger) != 0)
        return 2;
    if (!buffer->Finish())
        return 2;
    output << "\n\n";
    return output ? 0 : 2;
}

int OLMEmailAsset::ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr cancel, LoggerPtr logger)
{
    auto& hook = GetOLMConversionHooks().messageToRFC;
    if (!message_ || !hook || !target)
        return 2;
    auto buffer = std::make_unique<OLMPassOnBuffer>(std::string(), [&target](const char* bytes, size_t count) {
        target->Lock();
        uint64_t written = 0;
        try {
            written = target->Write_UnLocked(bytes, count);
        } catch (...) {
            target->Unlock();
            throw;
        }
        target->Unlock();
        return written == count;
    });
    std::ostream text(buffer.get());
    if (hook(text, *message_, reader_, false, false, static_cast<int32_t>(static_cast<uint32_t>(date_)), cancel,
             logger) != 0)
        return 2;
    return buffer->Finish() && text ? 0 : 2;
}

int OLMEmailAsset::ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr cancel,
                                       LoggerPtr logger)
{
    auto& hook = GetOLMConversionHooks().messageToPST;
    return message_ && hook ? hook(*message_, reader_, target, context, cancel, logger) : 2;
}

int OLMEmailAsset::ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger)
{
    auto& hook = GetOLMConversionHooks().messageToMAPI;
    return message_ && hook ? hook(*message_, reader_, target, session, cancel, logger) : 2;
}

}  // namespace DraveneMIMEEngineCommon
