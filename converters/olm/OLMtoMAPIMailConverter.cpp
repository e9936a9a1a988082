#include "converters/olm/OLMtoMAPIMailConverter.h"

#include <gmime/gmime.h>

#include "converters/mail/MAPIMessageReading.h"
#include "converters/mail/MIMEMessageProperties.h"
#include "converters/mail/MIMEToMAPIConverter.h"
#include "converters/olm/OLMMailFields.h"
#include "converters/olm/OLMtoMAPIContactConverter.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "platform/mapi/MAPIMemory.h"
#include "sources/mapi/props/MAPIPropHelpers.h"
#include "sources/mapi/props/MAPITextHelpers.h"
#include "streams/MimeLibrary.h"

namespace DraveneMIMEEngineCommon {

namespace {

using namespace mimeprops;

constexpr char16_t kSMTP[] = u"SMTP";
constexpr uint32_t kTagHtml8 = 0x1013001E;
constexpr GUID kPublicStrings {0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

std::u16string Wide(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

SPropValue Unicode(uint32_t tag, const std::u16string& text)
{
    SPropValue value {};
    value.ulPropTag = tag;
    value.Value.lpszW = const_cast<char16_t*>(text.c_str());
    return value;
}

SPropValue Binary(uint32_t tag, const std::vector<uint8_t>& bytes)
{
    SPropValue value {};
    value.ulPropTag = tag;
    value.Value.bin.cb = ULONG(bytes.size());
    value.Value.bin.lpb = const_cast<BYTE*>(bytes.data());
    return value;
}

SPropValue Long(uint32_t tag, int32_t number)
{
    SPropValue value {};
    value.ulPropTag = tag;
    value.Value.l = number;
    return value;
}

struct Address {
    std::u16string name;
    std::u16string address;
    std::vector<uint8_t> entryId;
};

}  // namespace

OLMtoMAPIMailConverter::OLMtoMAPIMailConverter(IMAPISession* session, std::shared_ptr<OLMFileProxy> reader)
    : session_(session), reader_(std::move(reader))
{
    if (session_ && (FAILED(session_->OpenAddressBook(0, nullptr, 0, &addressBook_)) || !addressBook_))
        addressBook_ = nullptr;
}

OLMtoMAPIMailConverter::~OLMtoMAPIMailConverter()
{
    if (addressBook_)
        addressBook_->Release();
}

std::vector<uint8_t> OLMtoMAPIMailConverter::OneOff(const std::u16string& name, const std::u16string& address,
                                                    OLMMAPITarget& checks)
{
    if (!addressBook_) {
        checks.NoteResult(MAPI_E_NOT_FOUND, "OpenAddressBook");
        return {};
    }
    ULONG size = 0;
    DVPlatform::MAPIBufferPtr<ENTRYID> id;
    if (!checks.Check(addressBook_->CreateOneOff(name.c_str(), kSMTP, address.c_str(), MAPI_UNICODE, &size,
                                                 id.Receive()),
                      PR_ENTRYID, "CreateOneOff"))
        return {};
    if (!id || size == 0) {
        checks.NoteResult(MAPI_E_CALL_FAILED, "CreateOneOff");
        return {};
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(id.get());
    return std::vector<uint8_t>(bytes, bytes + size);
}

int OLMtoMAPIMailConverter::Convert(OLMEmailMessage* message, IMessage* target, CancelPtr cancel, LoggerPtr logger)
{
    if (message == nullptr || target == nullptr)
        return 2;
    cancel_ = std::move(cancel);
    logger_ = std::move(logger);
    complete_ = true;
    OLMMAPITarget checks(target, logger_);
    checks.Check(MAPISetUnicodeProp(target, kTagMessageClass, u"IPM.Note"), kTagMessageClass, "SetProps");
    WriteProperties(*message, target, checks);
    WriteBody(*message, target, checks);
    AddAttachments(*message, target, checks);
    return FAILED(checks.Failure()) || !complete_ ? 2 : 0;
}

void OLMtoMAPIMailConverter::WriteProperties(OLMEmailMessage& message, IMessage* target, OLMMAPITarget& checks)
{
    for (uint32_t tag : olmmail::kStringTags)
        message.CopyStringToMAPI(checks, tag);

    const auto setTime = [&](uint32_t tag, int64_t seconds) {
        checks.Check(MAPISetTimeProp(target, tag, seconds), tag, "SetProps");
    };
    const auto sent = olmmail::KnownTime(message, olmmail::kSentTime);
    if (sent) {
        setTime(kTagClientSubmitTime, *sent);
        setTime(kTagLastModificationTime, *sent);
    } else if (const auto modified = olmmail::KnownTime(message, olmmail::kModificationDate)) {
        setTime(kTagLastModificationTime, *modified);
    }
    if (const auto received = olmmail::KnownTime(message, olmmail::kReceivedTime))
        setTime(kTagMessageDeliveryTime, *received);
    else if (sent)
        setTime(kTagMessageDeliveryTime, *sent);

    if (const auto importance = olmmail::Importance(message))
        checks.Check(MAPISetLongProp(target, kTagImportance, *importance), kTagImportance, "SetProps");
    checks.Check(MAPISetLongProp(target, kTagMessageFlags, message.IsRead() ? 1 : 0), kTagMessageFlags, "SetProps");
    checks.Check(MAPISetLongProp(target, kTagInternetCodepage, kInternetCodepageUTF8), kTagInternetCodepage,
                 "SetProps");

    const OLMRecipient* from = message.GetFromAddresses();
    const OLMRecipient* sender = message.GetSenderAddress();
    if (from || sender) {
        const auto normalized = [&](const OLMRecipient& entry) {
            Address out {Wide(entry.name), Wide(entry.address), {}};
            NormalizeNameAndAddress(out.name, out.address, false);
            out.entryId = OneOff(out.name, out.address, checks);
            return out;
        };
        const Address fromAddress = normalized(from ? *from : *sender);
        const Address senderAddress = sender && from ? normalized(*sender) : fromAddress;
        const std::u16string smtp = kSMTP;
        for (const auto& [tags, address] : {std::pair {&kFromTags, &fromAddress}, {&kSenderTags, &senderAddress}}) {
            std::vector<SPropValue> values;
            if (!address->entryId.empty())
                values.push_back(Binary(tags->entryId, address->entryId));
            values.push_back(Unicode(tags->name, address->name));
            values.push_back(Unicode(tags->addressType, smtp));
            values.push_back(Unicode(tags->address, address->address));
            checks.Check(target->SetProps(ULONG(values.size()), values.data(), nullptr), tags->name, "SetProps");
        }
    }
    // The categories as in the PST form: "Keywords" is created in the store's map when new.
    if (const auto categories = message.GetCategories(); !categories.empty()) {
        std::vector<std::u16string> keywords;
        for (const auto& name : categories)
            keywords.push_back(Wide(name));
        const uint16_t id = MAPIGetNamedPropIdByName(target, u"Keywords", kPublicStrings);
        if (id == 0) {
            checks.NoteResult(MAPI_E_NOT_FOUND, "GetIDsFromNames");
        } else {
            const uint32_t tag = uint32_t(id) << 16 | 0x101F;
            checks.Check(MAPISetUnicodeArrayProp(target, tag, keywords), tag, "SetProps");
        }
    }
    WriteRecipients(message, target, checks);
}

void OLMtoMAPIMailConverter::WriteRecipients(OLMEmailMessage& message, IMessage* target, OLMMAPITarget& checks)
{
    std::vector<const OLMRecipient*> replyTo;
    const std::u16string smtp = kSMTP;
    for (auto it = message.RecipientsBegin(); it != message.RecipientsEnd(); ++it) {
        if (it->kind == OLMRecipientReplyTo) {
            replyTo.push_back(&*it);
            continue;
        }
        if (it->kind < OLMRecipientTo || it->kind > OLMRecipientBcc)
            continue;
        std::u16string name = Wide(it->name);
        std::u16string address = Wide(it->address);
        NormalizeNameAndAddress(name, address, false);
        const std::vector<uint8_t> id = OneOff(name, address, checks);
        std::vector<SPropValue> values;
        if (!id.empty())
            values.push_back(Binary(PR_ENTRYID, id));
        values.push_back(Unicode(PR_DISPLAY_NAME_W, name));
        values.push_back(Unicode(PR_EMAIL_ADDRESS_W, address));
        values.push_back(Unicode(PR_ADDRTYPE_W, smtp));
        values.push_back(Long(PR_RECIPIENT_TYPE, it->kind));
        ADRLIST list {1, {{0, ULONG(values.size()), values.data()}}};
        checks.Check(target->ModifyRecipients(MODRECIP_ADD, &list), PR_NULL, "ModifyRecipients");
    }
    WriteReplyTo(replyTo, target, checks);
}

void OLMtoMAPIMailConverter::WriteReplyTo(const std::vector<const OLMRecipient*>& entries, IMessage* target,
                                          OLMMAPITarget& checks)
{
    if (entries.empty())
        return;
    std::u16string names;
    std::u16string addresses;
    std::vector<std::vector<uint8_t>> ids;
    for (const OLMRecipient* entry : entries) {
        std::u16string name = Wide(entry->name);
        std::u16string address = Wide(entry->address);
        NormalizeNameAndAddress(name, address, false);
        if (!ids.empty()) {
            names += u";";
            addresses += u";";
        }
        names += name;
        addresses += address;
        ids.push_back(OneOff(name, address, checks));
    }
    const std::vector<uint8_t> list = BuildFlatEntryList(ids);
    checks.Check(MAPISetUnicodeProp(target, kTagReplyRecipientNames, names), kTagReplyRecipientNames, "SetProps");
    checks.Check(MAPISetUnicodeProp(target, kTagReplyRecipientAddresses, addresses), kTagReplyRecipientAddresses,
                 "SetProps");
    checks.Check(MAPISetBinaryProp(target, kTagReplyRecipientEntries, uint32_t(list.size()), list.data()),
                 kTagReplyRecipientEntries, "SetProps");
}

void OLMtoMAPIMailConverter::WriteBody(OLMEmailMessage& message, IMessage* target, OLMMAPITarget& checks)
{
    std::string text;
    if (message.GetPlainBody(text) && !text.empty()) {
        const auto bytes = DraveneStringUtilities::WideToUTF16LEBytes(Wide(text));
        WriteOLMPropertyStream(target, kTagBody, bytes.data(), bytes.size(), checks);
    }
    if (!message.HasHTMLBody())
        return;
    std::string html;
    if (message.GetHTMLBody(html) && !html.empty())
        WriteOLMPropertyStream(target, kTagHtml8, html.data(), html.size(), checks);
}

void OLMtoMAPIMailConverter::AddAttachments(OLMEmailMessage& message, IMessage* target, OLMMAPITarget& checks)
{
    for (auto it = message.AttachmentsBegin(); it != message.AttachmentsEnd(); ++it) {
        if (it->url.empty()) {
            DV_LOG(DraveneCommon::LogError, "%s WARNING: Attachment without archive entry passed over: %s\n",
                   it->name.c_str());
            continue;
        }
        mapiread::Held<IAttach> attach;
        ULONG number = 0;
        if (!checks.Check(target->CreateAttach(nullptr, 0, &number, attach.Receive()), PR_NULL, "CreateAttach"))
            continue;
        if (!attach) {
            checks.NoteResult(MAPI_E_CALL_FAILED, "CreateAttach");
            continue;
        }
        OLMMAPITarget attachChecks(attach.get(), logger_);
        const bool completeBefore = complete_;
        if (olmmail::IsMessageAttachment(*it))
            AddEmbeddedMessage(message, *it, attach.get(), attachChecks);
        else
            AddFileAttachment(message, *it, attach.get(), attachChecks);
        // An attachment whose content did not arrive is released unsaved: it leaves no trace in
        // the message, which is not reported converted.
        if (completeBefore && !complete_)
            continue;
        attachChecks.Check(attach->SaveChanges(FORCE_SAVE), PR_NULL, "SaveChanges");
        if (FAILED(attachChecks.Failure()))
            checks.NoteResult(attachChecks.Failure(), "attachment");
    }
}

void OLMtoMAPIMailConverter::AddFileAttachment(OLMEmailMessage& message, const OLMAttachment& attachment,
                                               IAttach* attach, OLMMAPITarget& checks)
{
    std::vector<uint8_t> bytes;
    if (olmmail::ReadAttachment(message, attachment, reader_.get(), bytes) == olmmail::AttachmentData::Missing) {
        complete_ = false;
        return;
    }
    const std::u16string contentId = Wide(attachment.contentId);
    const std::u16string location = Wide(attachment.contentLocation);
    const std::u16string name = Wide(attachment.name);
    const std::u16string type = Wide(attachment.contentType);
    std::vector<SPropValue> values {Long(PR_ATTACH_METHOD, ATTACH_BY_VALUE)};
    if (!contentId.empty())
        values.push_back(Unicode(0x3712001F, contentId));
    if (!location.empty())
        values.push_back(Unicode(0x3713001F, location));
    if (!name.empty())
        values.push_back(Unicode(0x3707001F, name));
    if (!type.empty())
        values.push_back(Unicode(0x370E001F, type));
    checks.Check(attach->SetProps(ULONG(values.size()), values.data(), nullptr), PR_ATTACH_METHOD, "SetProps");
    WriteOLMPropertyStream(attach, PR_ATTACH_DATA_BIN, bytes.data(), bytes.size(), checks);
}

void OLMtoMAPIMailConverter::AddEmbeddedMessage(OLMEmailMessage& message, const OLMAttachment& attachment,
                                                IAttach* attach, OLMMAPITarget& checks)
{
    checks.Check(MAPISetLongProp(attach, PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG), PR_ATTACH_METHOD, "SetProps");
    std::vector<uint8_t> bytes;
    if (olmmail::ReadAttachment(message, attachment, reader_.get(), bytes) != olmmail::AttachmentData::Read) {
        complete_ = false;
        return;
    }
    InitMimeLibrary();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    mapiread::Held<IMessage> embedded;
    if (checks.Check(attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY,
                                          embedded.ReceiveUnknown()),
                     PR_ATTACH_DATA_OBJ, "OpenProperty")) {
        if (!embedded) {
            checks.NoteResult(MAPI_E_CALL_FAILED, "OpenProperty");
        } else {
            GMimeToMAPIMessageConverter converter(session_);
            if (converter.Convert(parsed, embedded.get(), cancel_, logger_) != 0) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: Attached message could not be converted: %s\n",
                       attachment.url.c_str());
                complete_ = false;
            }
            checks.Check(embedded->SaveChanges(FORCE_SAVE), PR_ATTACH_DATA_OBJ, "SaveChanges");
        }
    }
    if (parsed)
        g_object_unref(parsed);
}

}  // namespace DraveneMIMEEngineCommon
