#include "converters/olm/OLMtoPSTMailConverter.h"

#include <gmime/gmime.h>

#include "assets/mime/EmailAddressText.h"
#include "converters/mail/GMimeToPSTMessageConverter.h"
#include "converters/mail/MIMEMessageProperties.h"
#include "converters/olm/OLMMailFields.h"
#include "converters/olm/OLMPSTTarget.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/messaging/OneOffEntryId.h"
#include "streams/MimeLibrary.h"

namespace DraveneMIMEEngineCommon {

namespace {

using namespace mimeprops;

constexpr char16_t kSMTP[] = u"SMTP";

std::u16string Wide(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

void WriteText(pstsdk::message& target, uint32_t tag, const std::u16string& text)
{
    const DVWString value(text);
    const DVWString* pointer = &value;
    target.write_prop(tag, &pointer);
}

void WriteBytes(pstsdk::message& target, uint32_t tag, const std::vector<uint8_t>& bytes)
{
    const std::vector<uint8_t>* pointer = &bytes;
    target.write_prop(tag, &pointer);
}

void WriteLong(pstsdk::message& target, uint32_t tag, int32_t value)
{
    target.write_prop(tag, &value);
}

void WriteTime(pstsdk::message& target, uint32_t tag, int64_t unixSeconds)
{
    target.write_prop(tag, &unixSeconds);
}

// One address of the item, trimmed and completed as every converter into PST messages does.
struct Address {
    std::u16string name;
    std::u16string address;
    std::vector<uint8_t> entryId;
};

Address Normalized(const OLMRecipient& entry)
{
    Address out {Wide(entry.name), Wide(entry.address), {}};
    NormalizeMIMENameAndAddress(out.name, out.address, false);
    out.entryId = pstsdk::MakeOneOffEntryId(out.name, kSMTP, out.address);
    return out;
}

void WriteAddress(pstsdk::message& target, const AddressTags& tags, const Address& address)
{
    WriteBytes(target, tags.entryId, address.entryId);
    WriteText(target, tags.name, address.name);
    WriteText(target, tags.addressType, kSMTP);
    WriteText(target, tags.address, address.address);
}

}  // namespace

OLMtoPSTMailConverter::OLMtoPSTMailConverter(PSTContextPtr file, std::shared_ptr<OLMFileProxy> reader)
    : file_(std::move(file)), reader_(std::move(reader))
{
}

int OLMtoPSTMailConverter::Convert(OLMEmailMessage* message, pstsdk::message& target, CancelPtr, LoggerPtr)
{
    if (message == nullptr || !file_)
        return 2;
    std::string source;
    if (message->GetSource(source) && !source.empty())
        return ConvertMIME(source, target) ? 0 : 2;
    WriteProperties(*message, target);
    WriteBody(*message, target);
    return AddAttachments(*message, target) ? 0 : 2;
}

bool OLMtoPSTMailConverter::ConvertMIME(const std::string& text, pstsdk::message& target)
{
    InitMimeLibrary();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    // The converter answers 2 for a null message: bytes that are no message are not reported written.
    GMimeToPSTMessageConverter converter(*file_);
    const int result = converter.Convert(parsed, target.shared_from_this(), true);
    if (parsed)
        g_object_unref(parsed);
    return result == 0;
}

void OLMtoPSTMailConverter::WriteProperties(OLMEmailMessage& message, pstsdk::message& target)
{
    OLMPSTTarget strings(target, file_);
    for (uint32_t tag : olmmail::kStringTags)
        message.CopyStringToPST(strings, tag);

    const auto sent = olmmail::KnownTime(message, olmmail::kSentTime);
    if (sent) {
        WriteTime(target, kTagClientSubmitTime, *sent);
        WriteTime(target, kTagLastModificationTime, *sent);
    } else if (const auto modified = olmmail::KnownTime(message, olmmail::kModificationDate)) {
        WriteTime(target, kTagLastModificationTime, *modified);
    }
    // The delivery time is when the message arrived; the sent time stands in only without one.
    if (const auto received = olmmail::KnownTime(message, olmmail::kReceivedTime))
        WriteTime(target, kTagMessageDeliveryTime, *received);
    else if (sent)
        WriteTime(target, kTagMessageDeliveryTime, *sent);

    if (const auto importance = olmmail::Importance(message))
        WriteLong(target, kTagImportance, *importance);
    WriteLong(target, kTagMessageFlags, message.IsRead() ? 1 : 0);

    const OLMRecipient* from = message.GetFromAddresses();
    const OLMRecipient* sender = message.GetSenderAddress();
    if (from || sender) {
        const Address fromAddress = Normalized(from ? *from : *sender);
        const Address senderAddress = sender ? Normalized(*sender) : fromAddress;
        WriteAddress(target, kFromTags, fromAddress);
        WriteAddress(target, kSenderTags, senderAddress);
    }

    if (const auto categories = message.GetCategories(); !categories.empty()) {
        std::vector<DVWString> keywords;
        for (const auto& name : categories)
            keywords.push_back(Wide(name));
        // A new export file's map has no "Keywords" yet: it is added, not looked up and thrown over.
        const uint16_t id = file_->get_name_id_map()->lookup_or_add_string_named_prop(pstsdk::ps_public_strings,
                                                                                       u"Keywords", true);
        const std::vector<DVWString>* pointer = &keywords;
        target.write_prop(uint32_t(id) << 16 | 0x101F, &pointer);
    }
    WriteRecipients(message, target);
}

void OLMtoPSTMailConverter::WriteRecipients(OLMEmailMessage& message, pstsdk::message& target)
{
    std::vector<const OLMRecipient*> replyTo;
    std::u16string display[3];
    for (auto it = message.RecipientsBegin(); it != message.RecipientsEnd(); ++it) {
        if (it->kind == OLMRecipientReplyTo) {
            replyTo.push_back(&*it);
            continue;
        }
        if (it->kind < OLMRecipientTo || it->kind > OLMRecipientBcc)
            continue;
        std::u16string name = Wide(it->name);
        std::u16string address = Wide(it->address);
        NormalizeMIMENameAndAddress(name, address, false);
        target.add_recipient(name, it->kind, address, kSMTP);
        display[it->kind - 1] += name + u";";
    }
    const uint32_t tags[3] = {kTagDisplayTo, kTagDisplayCc, kTagDisplayBcc};
    for (int k = 0; k < 3; ++k) {
        if (display[k].empty())
            continue;
        display[k].pop_back();
        WriteText(target, tags[k], display[k]);
    }
    WriteReplyTo(replyTo, target);
}

void OLMtoPSTMailConverter::WriteReplyTo(const std::vector<const OLMRecipient*>& entries, pstsdk::message& target)
{
    if (entries.empty())
        return;
    // Names and addresses joined by ";", one one-off entry id per address: the readers split the
    // lists at ";" or "," and pair them with the entry list.
    std::u16string names;
    std::u16string addresses;
    std::vector<std::vector<uint8_t>> ids;
    for (const OLMRecipient* entry : entries) {
        Address address = Normalized(*entry);
        if (!ids.empty()) {
            names += u";";
            addresses += u";";
        }
        names += address.name;
        addresses += address.address;
        ids.push_back(std::move(address.entryId));
    }
    WriteText(target, kTagReplyRecipientNames, names);
    WriteText(target, kTagReplyRecipientAddresses, addresses);
    WriteBytes(target, kTagReplyRecipientEntries, BuildFlatEntryList(ids));
}

void OLMtoPSTMailConverter::WriteBody(OLMEmailMessage& message, pstsdk::message& target)
{
    std::string text;
    if (message.GetPlainBody(text) && !text.empty())
        WriteText(target, kTagBody, Wide(text));
    if (!message.HasHTMLBody())
        return;
    std::string html;
    message.GetHTMLBody(html);
    if (!html.empty())
        WriteBytes(target, kTagHtml, std::vector<uint8_t>(html.begin(), html.end()));
    WriteLong(target, kTagInternetCodepage, kInternetCodepageUTF8);
    const uint8_t inSync = 0;
    target.write_prop(kTagRtfInSync, &inSync);
}

bool OLMtoPSTMailConverter::AddAttachments(OLMEmailMessage& message, pstsdk::message& target)
{
    bool complete = true;
    for (auto it = message.AttachmentsBegin(); it != message.AttachmentsEnd(); ++it) {
        if (it->url.empty()) {
            // The archive keeps no file for it: there is nothing to copy.
            DV_LOG(DraveneCommon::LogError, "%s WARNING: Attachment without archive entry passed over: %s\n",
                   it->name.c_str());
            continue;
        }
        const bool added = olmmail::IsMessageAttachment(*it) ? AddEmbeddedMessage(message, *it, target)
                                                             : AddFileAttachment(message, *it, target);
        complete = complete && added;
    }
    return complete;
}

bool OLMtoPSTMailConverter::AddFileAttachment(OLMEmailMessage& message, const OLMAttachment& attachment,
                                              pstsdk::message& target)
{
    std::vector<uint8_t> bytes;
    if (olmmail::ReadAttachment(message, attachment, reader_.get(), bytes) == olmmail::AttachmentData::Missing)
        return false;
    const std::u16string name = Wide(attachment.name);
    target.add_attachment(name, Wide(attachment.contentLocation), Wide(attachment.contentId), name, u"",
                          Wide(attachment.contentType), bytes, u"", false);
    return true;
}

bool OLMtoPSTMailConverter::AddEmbeddedMessage(OLMEmailMessage& message, const OLMAttachment& attachment,
                                               pstsdk::message& target)
{
    std::vector<uint8_t> bytes;
    if (olmmail::ReadAttachment(message, attachment, reader_.get(), bytes) != olmmail::AttachmentData::Read)
        return false;
    std::shared_ptr<pstsdk::message> inner = target.add_embedded_message(u"IPM.Note");
    const bool converted = ConvertMIME(std::string(bytes.begin(), bytes.end()), *inner);
    inner->save();
    if (!converted)
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Attached message could not be converted: %s\n",
               attachment.url.c_str());
    return converted;
}

}  // namespace DraveneMIMEEngineCommon
