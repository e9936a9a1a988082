#include "assets/mime/EMLEmailAsset.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <ctime>
#include <ostream>

#include "assets/mime/GMimeHandles.h"
#include "assets/mime/GMimeMessageConverters.h"
#include "assets/mime/HeaderSeparator.h"
#include "assets/mime/MboxBody.h"
#include "assets/mime/MessageDates.h"
#include "assets/mime/MessageParts.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "platform/SharedFile.h"
#include "sources/mapi/props/MAPIPropHelpers.h"
#include "streams/ContainerData.h"
#include "streams/GMimeStreamBridge.h"

namespace DraveneMIMEEngineCommon {

namespace {

using DraveneStringUtilities::UTF8ToWide;

std::string Text(const char* value)
{
    return value != nullptr ? value : "";
}

std::string AddressListText(InternetAddressList* list)
{
    if (list == nullptr || internet_address_list_length(list) == 0)
        return {};
    char* text = internet_address_list_to_string(list, nullptr, FALSE);
    std::string result = Text(text);
    g_free(text);
    return result;
}

GMimeAddressType AddressTypeOfKind(int kind, bool& known)
{
    known = true;
    switch (kind) {
    case AddressFrom: return GMIME_ADDRESS_TYPE_FROM;
    case AddressSender: return GMIME_ADDRESS_TYPE_SENDER;
    case AddressTo: return GMIME_ADDRESS_TYPE_TO;
    case AddressCc: return GMIME_ADDRESS_TYPE_CC;
    case AddressBcc: return GMIME_ADDRESS_TYPE_BCC;
    case AddressReplyTo: return GMIME_ADDRESS_TYPE_REPLY_TO;
    default: known = false; return GMIME_ADDRESS_TYPE_FROM;
    }
}

}  // namespace

EMLEmailAsset::EMLEmailAsset(const std::u16string& path) : IAsset(0)
{
    ReadFile(path);
    Parse();
    fileNameCache = path;
    if (message_)
        LoadMessageSummary();
}

// One open and one read of the whole file: the length comes from the open descriptor, and bytes
// that arrive after it (a file still growing) are read on to the end as well.
void EMLEmailAsset::ReadFile(const std::u16string& path)
{
    content_ = std::make_shared<std::vector<uint8_t>>();
    DVPlatform::SharedFile file;
    if (!file.OpenForReading(path, DVPlatform::FileShare::DenyNone)) {
        readFailed_ = true;
        return;
    }
    const int64_t size = file.Size();
    if (size < 0) {
        readFailed_ = true;
        return;
    }
    // A file of one message was last written when the message was stored there.
    arrivalDate_ = file.ModificationTime();
    // The size came from the file system, not from the file's content, yet memory beyond a first
    // block still follows the bytes that really arrive. One byte more than announced lets the
    // usual file end in the first read, with no second buffer.
    constexpr int64_t kFirstBlock = int64_t(16) << 20;
    content_->resize(static_cast<size_t>(std::min(size, kFirstBlock) + 1));
    int64_t filled = 0;
    for (;;) {
        if (filled == static_cast<int64_t>(content_->size())) {
            const int64_t wanted = filled < size ? std::min(size, filled * 2) : filled + 4096;
            content_->resize(static_cast<size_t>(std::max<int64_t>(wanted, filled + 1)));
        }
        const int64_t room = static_cast<int64_t>(content_->size()) - filled;
        const int64_t got = file.ReadAt(content_->data() + filled, room, filled);
        filled += got;
        if (got < room)
            break;
    }
    content_->resize(static_cast<size_t>(filled));
    readFailed_ = file.ReadFailed() || filled < size;
}

EMLEmailAsset::EMLEmailAsset(Content content, uint16_t flags)
    : IAsset(flags), content_(content ? std::move(content) : std::make_shared<std::vector<uint8_t>>())
{
    Parse();
    if (message_)
        LoadMessageSummary();
}

EMLEmailAsset::EMLEmailAsset(Content content, uint16_t flags, DeferParse)
    : IAsset(flags), content_(content ? std::move(content) : std::make_shared<std::vector<uint8_t>>()),
      parsePending_(true), deferredSummaryPending_(true)
{
}

EMLEmailAsset::EMLEmailAsset(std::shared_ptr<GMimeMessage> message, uint16_t flags)
    : IAsset(flags), content_(std::make_shared<std::vector<uint8_t>>()), message_(std::move(message))
{
    if (message_)
        LoadMessageSummary();
}

EMLEmailAsset::~EMLEmailAsset() = default;

const std::shared_ptr<GMimeMessage>& EMLEmailAsset::GetMessage() const
{
    std::lock_guard<std::mutex> hold(parseLock_.mutex);
    if (parsePending_) {
        parsePending_ = false;
        Parse();
    }
    return message_;
}

bool EMLEmailAsset::IsParsed() const
{
    std::lock_guard<std::mutex> hold(parseLock_.mutex);
    return !parsePending_;
}

void EMLEmailAsset::LoadDeferredSummary()
{
    const bool parsed = GetMessage() != nullptr;
    std::lock_guard<std::mutex> hold(parseLock_.mutex);
    if (!deferredSummaryPending_)
        return;
    deferredSummaryPending_ = false;
    if (parsed)
        LoadMessageSummary();
}

std::string EMLEmailAsset::GetAssetId()
{
    LoadDeferredSummary();
    return assetId;
}

void EMLEmailAsset::Parse() const
{
    // The stored bytes stay as they came; only the parser is given the missing separators and
    // the bound on nesting.
    GMimeStream* stream = CreateGMimeStreamOnData(std::make_shared<DVByteVectorData>(PreparedForParser(content_)));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    message_ = AdoptGObject(g_mime_parser_construct_message(parser, nullptr));
    g_object_unref(parser);
    g_object_unref(stream);
}

void EMLEmailAsset::LoadMessageSummary()
{
    GMimeMessage* message = message_.get();
    assetId = Text(g_mime_message_get_message_id(message));
    summaryPending_ = true;
}

std::u16string EMLEmailAsset::GetDisplayName()
{
    LoadDeferredSummary();
    if (summaryPending_ && GetMessage()) {
        summaryPending_ = false;
        GMimeMessage* message = GetMessage().get();
        std::string sender = AddressListText(g_mime_message_get_from(message));
        if (sender.empty())
            sender = AddressListText(g_mime_message_get_sender(message));
        const std::string subject = Text(g_mime_message_get_subject(message));
        const std::string dateText = Utilities::FormatRFC2822Date(ItemDate(), nullptr);
        // What a derived item's constructor added (a warning) follows the summary.
        displayName = u"From : " + UTF8ToWide(sender) + u"\r\nDate : " + UTF8ToWide(dateText) +
                      u"\r\nSubject : " + UTF8ToWide(subject) + displayName;
    }
    return displayName;
}

void EMLEmailAsset::ReplaceDisplayName(std::u16string text)
{
    summaryPending_ = false;
    displayName = std::move(text);
}

std::vector<EmailAddressEntry> EMLEmailAsset::GetAddresses(const std::set<int>& kinds)
{
    std::vector<EmailAddressEntry> entries;
    if (!GetMessage())
        return entries;
    for (int kind : kinds) {
        bool known = false;
        const GMimeAddressType type = AddressTypeOfKind(kind, known);
        if (!known)
            continue;
        InternetAddressList* list = g_mime_message_get_addresses(GetMessage().get(), type);
        const int count = list != nullptr ? internet_address_list_length(list) : 0;
        for (int i = 0; i < count; ++i) {
            char* text = internet_address_to_string(internet_address_list_get_address(list, i), nullptr, FALSE);
            const std::string address = Text(text);
            g_free(text);
            if (!address.empty())
                entries.push_back({kind, UTF8ToWide(address)});
        }
    }
    return entries;
}

std::u16string EMLEmailAsset::GetSubject()
{
    if (!GetMessage())
        return {};
    return UTF8ToWide(Text(g_mime_message_get_subject(GetMessage().get())));
}

int64_t EMLEmailAsset::GetSentDate()
{
    return ItemDate();
}

int64_t EMLEmailAsset::ItemDate()
{
    return GetMessageDate(GetMessage().get());
}

int64_t EMLEmailAsset::GetArrivalDate()
{
    return arrivalDate_;
}

int64_t ArrivalDateOf(const std::shared_ptr<IAsset>& asset)
{
    auto eml = std::dynamic_pointer_cast<EMLEmailAsset>(asset);
    return eml ? eml->GetArrivalDate() : 0;
}

int64_t EMLEmailAsset::GetReceivedDate()
{
    const DateTimeHandle date = GetMessageReceivedDate(GetMessage().get());
    return date ? g_date_time_to_unix(date.get()) : 0;
}

std::vector<std::u16string> EMLEmailAsset::GetAttachmentNames()
{
    std::vector<std::u16string> names;
    if (!GetMessage())
        return names;
    const MessagePartSet parts = CollectMessageParts(GetMessage().get());
    for (const auto* list : {&parts.attachments, &parts.inlineParts}) {
        for (const auto& part : *list) {
            const std::string name = GetPartFileName(part.get());
            if (!name.empty())
                names.push_back(UTF8ToWide(name));
        }
    }
    for (const auto& attached : parts.attachedMessages) {
        GMimeMessage* message = g_mime_message_part_get_message(attached.get());
        const std::string subject = message != nullptr ? Text(g_mime_message_get_subject(message)) : "";
        if (!subject.empty())
            names.push_back(UTF8ToWide(subject + ".eml"));
    }
    return names;
}

int EMLEmailAsset::ConvertToMBOX(std::ostream& output, CancelPtr, LoggerPtr)
{
    int64_t date = ItemDate();
    if (date == 0)
        date = static_cast<int64_t>(std::time(nullptr));
    char fromDate[256];
    Utilities::FormatMboxFromDate(date, fromDate, sizeof fromDate, nullptr);
    output << "From - " << fromDate << "\n";
    // Exactly one empty line separates entries: readers take any further line end as the message's.
    const bool lineEnded =
        WriteMessageAsMBOX(std::make_shared<DVByteVectorData>(content_), GetMessage().get(), output);
    output << (lineEnded ? "\n" : "\n\n");
    output.flush();
    return output.fail() ? 2 : 0;
}

int EMLEmailAsset::ConvertToEML(std::shared_ptr<DVDataWritable> target, CancelPtr, LoggerPtr)
{
    if (!target)
        return 2;
    auto handle = LockDataStream(target);
    const size_t envelope = EnvelopeLineLength(content_->data(), content_->size());
    const uint64_t size = content_->size() - envelope;
    const uint64_t written = handle->Write_UnLocked(content_->data() + envelope, size);
    return written == size ? 0 : 2;
}

int EMLEmailAsset::ConvertToPSTMessage(pstsdk::message& target, PSTContextPtr context, CancelPtr, LoggerPtr logger)
{
    return ConvertMIMEToPST(GetMessage().get(), target, std::move(context), std::move(logger));
}

int EMLEmailAsset::ConvertToMAPIMessage(IMessage* target, IMAPISession* session, CancelPtr cancel, LoggerPtr logger)
{
    const int result = ConvertMIMEToMAPI(GetMessage().get(), target, session, std::move(cancel), std::move(logger));
    if ((GetFlags() & ReadFlag) != 0) {
        int32_t flags = 0;
        if (!MAPIGetLongProp(target, kPRMessageFlags, flags))
            return 2;
        MAPISetLongProp(target, kPRMessageFlags, flags | kMsgFlagRead);
    }
    return result;
}

uint64_t EMLEmailAsset::GetSize()
{
    return content_ ? content_->size() : 0;
}

}  // namespace DraveneMIMEEngineCommon
