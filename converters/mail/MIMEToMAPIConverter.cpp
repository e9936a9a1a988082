#include "converters/mail/MIMEToMAPIConverter.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "assets/mime/PartContent.h"
#include "assets/mime/TextFormatConversions.h"
#include "converters/mail/BodyText.h"
#include "converters/mail/DecodedHeaderField.h"
#include "converters/mail/MAPIMessageReading.h"
#include "converters/mail/MIMEMessageProperties.h"
#include "converters/mail/PSTPropertyHelpers.h"
#include "converters/mail/SMIMEForms.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "platform/mapi/MAPIMemory.h"
#include "sources/mapi/props/MAPIPropHelpers.h"
#include "sources/mapi/props/MAPITextHelpers.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UTF8ToWide;

// Named, not anonymous: the unity build joins this file with the other writers.
namespace mimetomapi {

constexpr uint32_t kMaxDepth = 32;
// Groups inside groups are not RFC 5322, but GMime reads them; their members are followed this far.
constexpr int kMaxGroupDepth = 4;
// One IStream::Write at most; larger values go in several.
constexpr size_t kWriteChunk = size_t(64) << 20;

std::string FromC(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Trims both; an empty name takes the address and an empty address the name; "-" for both when
// both are empty.
void NormalizePair(std::u16string& name, std::u16string& address)
{
    auto trim = [](std::u16string& s) {
        const auto first = s.find_first_not_of(u" \t\r\n");
        if (first == std::u16string::npos) {
            s.clear();
            return;
        }
        s = s.substr(first, s.find_last_not_of(u" \t\r\n") - first + 1);
    };
    trim(name);
    trim(address);
    if (name.empty())
        name = address;
    if (address.empty())
        address = name;
    if (name.empty()) {
        address.assign(1, u'-');
        name = address;
    }
}

// The same as the MAPI helpers do it: an empty address becomes the placeholder.
void NormalizeFinal(std::u16string& name, std::u16string& address)
{
    NormalizeNameAndAddress(name, address, false);
}

SPropValue Unicode(ULONG tag, const std::u16string& text)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.lpszW = const_cast<char16_t*>(text.c_str());
    return v;
}

SPropValue Binary(ULONG tag, const std::string& bytes)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.bin.cb = ULONG(bytes.size());
    v.Value.bin.lpb = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return v;
}

SPropValue Long(ULONG tag, LONG value)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.l = value;
    return v;
}

std::string StreamBytes(GMimeStream* stream)
{
    std::string out;
    if (!stream)
        return out;
    g_mime_stream_reset(stream);
    char block[65536];
    for (;;) {
        const ssize_t got = g_mime_stream_read(stream, block, sizeof block);
        if (got <= 0)
            break;
        out.append(block, size_t(got));
    }
    return out;
}

// The decoded content of a leaf part.
std::string PartData(GMimePart* part)
{
    GMimeStream* content = GetPartContentStream(part);
    const std::string data = StreamBytes(content);
    if (content)
        g_object_unref(content);
    return data;
}

}  // namespace mimetomapi

using namespace mimetomapi;

GMimeToMAPIMessageConverter::GMimeToMAPIMessageConverter(IMAPISession* session) : session_(session)
{
    if (session_ && (FAILED(session_->OpenAddressBook(0, nullptr, 0, &addressBook_)) || !addressBook_)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MAPI : the address book cannot be opened\n");
        addressBook_ = nullptr;
    }
}

GMimeToMAPIMessageConverter::~GMimeToMAPIMessageConverter()
{
    if (addressBook_)
        addressBook_->Release();
}

bool GMimeToMAPIMessageConverter::Check(HRESULT hr, const char* what)
{
    if (hr == MAPI_W_ERRORS_RETURNED) {
        DV_LOG(DraveneCommon::LogError, "%s WARNING: MAPI : %s : values refused\n", what);
        return true;
    }
    if (FAILED(hr)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MAPI : %s failed : 0x%08X\n", what, unsigned(hr));
        failed_ = true;
        return false;
    }
    return true;
}

bool GMimeToMAPIMessageConverter::WriteStream(IMAPIProp* object, uint32_t tag, const std::string& bytes, const char* what)
{
    mapiread::Held<IStream> stream;
    if (!Check(object->OpenProperty(tag, &IID_IStream, STGM_WRITE, MAPI_CREATE | MAPI_MODIFY, stream.ReceiveUnknown()),
               what))
        return false;
    if (!stream) {
        Check(MAPI_E_CALL_FAILED, what);
        return false;
    }
    for (size_t at = 0; at < bytes.size();) {
        const ULONG count = ULONG(std::min(kWriteChunk, bytes.size() - at));
        ULONG written = 0;
        if (!Check(stream->Write(bytes.data() + at, count, &written), what))
            return false;
        // A stream that takes less than it was given would keep a cut value.
        if (written != count) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: MAPI : %s : short write, %u of %u bytes\n", what,
                   unsigned(written), unsigned(count));
            failed_ = true;
            return false;
        }
        at += count;
    }
    return Check(stream->Commit(0), what);
}

std::string GMimeToMAPIMessageConverter::OneOff(const std::u16string& name, const std::u16string& address)
{
    if (!addressBook_)
        return {};
    ULONG size = 0;
    DVPlatform::MAPIBufferPtr<ENTRYID> id;
    if (!Check(addressBook_->CreateOneOff(name.c_str(), u"SMTP", address.c_str(), MAPI_UNICODE, &size, id.Receive()),
               "CreateOneOff") ||
        !id)
        return {};
    return std::string(reinterpret_cast<const char*>(id.get()), size);
}

int GMimeToMAPIMessageConverter::ClassifyMessage(GMimeMessage* message)
{
    return ClassifySMIMEMessage(message);
}

int GMimeToMAPIMessageConverter::Convert(GMimeMessage* message, IMessage* target, CancelPtr, LoggerPtr logger)
{
    failed_ = false;
    logger_ = std::move(logger);
    if (!message || !target)
        return 2;
    if (!addressBook_) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MAPI : no address book for the message's addresses\n");
        return 2;
    }
    return ConvertAt(message, target, 0);
}

int GMimeToMAPIMessageConverter::ConvertAt(GMimeMessage* message, IMessage* target, uint32_t depth)
{
    switch (ClassifyMessage(message)) {
    case 1:
        ConvertSignedMessage(message, target);
        break;
    case 2:
        ConvertEncryptedMessage(message, target);
        break;
    default: {
        const MessagePartSet parts = CollectMessageParts(message);
        ConvertPlainMessage(message, parts, target, depth);
        break;
    }
    }
    return failed_ ? 2 : 0;
}

void GMimeToMAPIMessageConverter::ConvertPlainMessage(GMimeMessage* message, const MessagePartSet& parts,
                                                      IMessage* target, uint32_t depth)
{
    WriteHeaders(message, target);
    std::vector<GMimeObject*> extra;
    WriteBody(parts, target, extra);
    for (const auto& part : parts.inlineParts)
        AddPart(target, part.get(),
                GMIME_IS_PART(part.get()) ? FromC(g_mime_part_get_content_location(GMIME_PART(part.get()))) : std::string());
    for (const auto& part : parts.attachments)
        AddPart(target, part.get(), {});
    for (GMimeObject* part : extra)
        AddPart(target, part, {});
    for (const auto& part : parts.attachedMessages)
        AddEmbeddedMessage(target, part.get(), depth);
}

void GMimeToMAPIMessageConverter::WriteHeaders(GMimeMessage* message, IMessage* target)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const uint16_t contentTypeId = MAPIGetNamedPropIdByName(target, u"content-type", PS_INTERNET_HEADERS);
    if (contentTypeId == 0)
        DV_LOG(DraveneCommon::LogError, "%s WARNING: MAPI : no id for the named property content-type\n");
    bool deliveryWritten = false;
    int32_t flags = 0;
    const int count = list ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < count; ++i) {
        const auto [name, raw, value] = DecodeHeaderField(g_mime_header_list_get_header_at(list, i));

        const ULONG textTag = name == "content-type" ? (contentTypeId != 0 ? (ULONG(contentTypeId) << 16) | PT_UNICODE : 0)
                                                    : mimeprops::TextHeaderTag(name);
        if (textTag != 0) {
            Check(MAPISetUnicodeProp(target, textTag, mimeprops::HeaderText(value)), name.c_str());
            continue;
        }
        if (name == "date" || name == "delivery-date") {
            // 64-bit seconds all the way: far dates such as 4500-08-31 arrive unchanged.
            const auto seconds = mimeprops::DecodeHeaderDate(FromC(raw));
            if (!seconds) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: MIME : Invalid date format : %s\n", value.c_str());
                continue;
            }
            if (name == "date") {
                Check(MAPISetTimeProp(target, mimeprops::kTagClientSubmitTime, *seconds), "client submit time");
                Check(MAPISetTimeProp(target, mimeprops::kTagLastModificationTime, *seconds), "last modification time");
                if (!deliveryWritten)
                    Check(MAPISetTimeProp(target, mimeprops::kTagMessageDeliveryTime, *seconds), "delivery time");
            } else {
                Check(MAPISetTimeProp(target, mimeprops::kTagMessageDeliveryTime, *seconds), "delivery time");
                deliveryWritten = true;
            }
        } else if (name == "priority") {
            Check(MAPISetLongProp(target, mimeprops::kTagPriority, mimeprops::PriorityFromHeader(value)), "priority");
        } else if (name == "importance") {
            Check(MAPISetLongProp(target, mimeprops::kTagImportance, mimeprops::ImportanceFromHeader(value)), "importance");
        } else if (name == "x-mozilla-status") {
            flags |= mimeprops::MessageFlagsFromMozillaStatus(value);
        }
    }
    Check(MAPISetLongProp(target, mimeprops::kTagMessageFlags, flags), "message flags");
    if (list) {
        char* block = g_mime_header_list_to_string(list, nullptr);
        Check(MAPISetUnicodeProp(target, mimeprops::kTagTransportHeaders, mimeprops::HeaderText(FromC(block))), "transport headers");
        g_free(block);
    }
    WriteAddresses(message, target);
}

void GMimeToMAPIMessageConverter::WriteAddresses(GMimeMessage* message, IMessage* target)
{
    GMimeObject* object = GMIME_OBJECT(message);
    auto first = [&](const char* header, std::u16string& name, std::u16string& address, bool pair) {
        const auto entries = HeaderAddressList(object, header);
        if (!entries || entries->empty())
            return false;
        name = entries->front().first;
        address = entries->front().second;
        if (pair)
            NormalizePair(name, address);
        NormalizeFinal(name, address);
        return true;
    };
    auto writeRow = [&](const mimeprops::AddressTags& tags, const std::u16string& name, const std::u16string& address) {
        const std::string id = OneOff(name, address);
        const std::u16string smtp = mimeprops::kAddressType;
        std::vector<SPropValue> values;
        if (!id.empty())
            values.push_back(Binary(tags.entryId, id));
        values.push_back(Unicode(tags.name, name));
        values.push_back(Unicode(tags.addressType, smtp));
        values.push_back(Unicode(tags.address, address));
        Check(target->SetProps(ULONG(values.size()), values.data(), nullptr), tags.header);
    };

    std::u16string fromName, fromAddress, name, address;
    const bool hasFrom = first(mimeprops::kFromTags.header, fromName, fromAddress, false);
    if (hasFrom)
        writeRow(mimeprops::kFromTags, fromName, fromAddress);
    if (first(mimeprops::kSenderTags.header, name, address, true))
        writeRow(mimeprops::kSenderTags, name, address);
    else if (hasFrom)
        writeRow(mimeprops::kSenderTags, fromName, fromAddress);
    if (first(mimeprops::kDeliveredToTags.header, name, address, false))
        writeRow(mimeprops::kDeliveredToTags, name, address);

    if (const auto replyTo = HeaderAddressList(object, "Reply-To")) {
        std::u16string names, addresses;
        std::vector<std::vector<uint8_t>> ids;
        for (auto [n, a] : *replyTo) {
            NormalizeFinal(n, a);
            names += (ids.empty() ? u"" : u";") + n;
            addresses += (ids.empty() ? u"" : u";") + a;
            const std::string id = OneOff(n, a);
            ids.emplace_back(id.begin(), id.end());
        }
        const std::vector<uint8_t> flat = mimeprops::BuildFlatEntryList(ids);
        Check(MAPISetUnicodeProp(target, mimeprops::kTagReplyRecipientNames, names), "Reply-To names");
        Check(MAPISetUnicodeProp(target, mimeprops::kTagReplyRecipientAddresses, addresses), "Reply-To addresses");
        Check(MAPISetBinaryProp(target, mimeprops::kTagReplyRecipientEntries, uint32_t(flat.size()), flat.data()),
              "Reply-To entries");
    }

    auto addMailbox = [&](InternetAddress* entry, LONG type) {
        std::u16string n = UTF8ToWide(FromC(internet_address_get_name(entry)));
        std::u16string a = UTF8ToWide(FromC(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(entry))));
        NormalizePair(n, a);
        NormalizeFinal(n, a);
        const std::string id = OneOff(n, a);
        const std::u16string smtp = mimeprops::kAddressType;
        std::vector<SPropValue> values;
        if (!id.empty())
            values.push_back(Binary(PR_ENTRYID, id));
        if (!n.empty())
            values.push_back(Unicode(PR_DISPLAY_NAME_W, n));
        values.push_back(Unicode(PR_EMAIL_ADDRESS_W, a));
        values.push_back(Unicode(PR_ADDRTYPE_W, smtp));
        values.push_back(Long(PR_RECIPIENT_TYPE, type));
        ADRLIST adrlist {1, {{0, ULONG(values.size()), values.data()}}};
        Check(target->ModifyRecipients(MODRECIP_ADD, &adrlist), "ModifyRecipients");
    };
    // A group's members are the recipients, as in a PST message; the group itself has no address.
    auto addList = [&](auto& self, InternetAddressList* list, LONG type, int depth) -> void {
        const int count = list ? internet_address_list_length(list) : 0;
        for (int i = 0; i < count; ++i) {
            InternetAddress* entry = internet_address_list_get_address(list, i);
            if (INTERNET_ADDRESS_IS_MAILBOX(entry))
                addMailbox(entry, type);
            else if (INTERNET_ADDRESS_IS_GROUP(entry) && depth < kMaxGroupDepth)
                self(self, internet_address_group_get_members(INTERNET_ADDRESS_GROUP(entry)), type, depth + 1);
        }
    };
    addList(addList, g_mime_message_get_to(message), mimeprops::kRecipientTo, 0);
    addList(addList, g_mime_message_get_cc(message), mimeprops::kRecipientCc, 0);
    addList(addList, g_mime_message_get_bcc(message), mimeprops::kRecipientBcc, 0);
}

void GMimeToMAPIMessageConverter::WriteBody(const MessagePartSet& parts, IMessage* target,
                                            std::vector<GMimeObject*>& extraAttachments)
{
    const bool hasText = parts.textBody && GMIME_IS_PART(parts.textBody.get());
    // An empty text is not stored, as in a PST message: a body property of no text is no body.
    if (hasText) {
        const std::u16string text = UTF8ToWide(ReadBodyText(GMIME_PART(parts.textBody.get()), false, "text", logger_));
        const auto bytes = DraveneStringUtilities::WideToUTF16LEBytes(text);
        if (!bytes.empty())
            WriteStream(target, PR_BODY_W, std::string(bytes.begin(), bytes.end()), "text body");
    }
    std::string html;
    if (parts.richBody && GMIME_IS_PART(parts.richBody.get())) {
        GMimePart* part = GMIME_PART(parts.richBody.get());
        GMimeContentType* type = g_mime_object_get_content_type(parts.richBody.get());
        const std::string text = ReadBodyText(part, false, "HTML", logger_);
        if (g_mime_content_type_is_type(type, "text", "rtf")) {
            // No HTML can be made of it here: it is kept as an attachment rather than lost.
            extraAttachments.push_back(parts.richBody.get());
        } else if (g_mime_content_type_is_type(type, "text", "html")) {
            html = text;
        } else {
            ConvertEnrichedToHTML(text, html);
        }
    }
    if (!hasText && !html.empty()) {
        std::string plain;
        ConvertHTMLToPlainText(html, plain);
        const auto bytes = DraveneStringUtilities::WideToUTF16LEBytes(UTF8ToWide(plain));
        if (!bytes.empty())
            WriteStream(target, PR_BODY_W, std::string(bytes.begin(), bytes.end()), "text body");
    }
    if (!html.empty()) {
        Check(MAPISetLongProp(target, 0x3FDE0003, 65001), "Internet code page");
        WriteStream(target, 0x1013001E, html, "HTML body");
    }
}

void GMimeToMAPIMessageConverter::AddPart(IMessage* target, GMimeObject* object, const std::string& contentLocation)
{
    if (!object || !GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    mapiread::Held<IAttach> attachment;
    ULONG number = 0;
    if (!Check(target->CreateAttach(nullptr, 0, &number, attachment.Receive()), "CreateAttach") || !attachment)
        return;
    const std::u16string contentId = mimeprops::HeaderText(FromC(g_mime_object_get_content_id(object)));
    const std::u16string fileName = mimeprops::HeaderText(FromC(g_mime_part_get_filename(part)));
    char* mime = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
    const std::u16string mimeTag = UTF8ToWide(FromC(mime));
    g_free(mime);
    Check(MAPISetLongProp(attachment.get(), PR_ATTACH_METHOD, ATTACH_BY_VALUE), "attachment method");
    Check(MAPISetUnicodeProp(attachment.get(), PR_ATTACH_CONTENT_ID_W, contentId), "attachment content id");
    Check(MAPISetUnicodeProp(attachment.get(), PR_ATTACH_LONG_FILENAME_W, fileName), "attachment file name");
    Check(MAPISetUnicodeProp(attachment.get(), PR_DISPLAY_NAME_W, fileName), "attachment display name");
    Check(MAPISetUnicodeProp(attachment.get(), PR_ATTACH_MIME_TAG_W, mimeTag), "attachment MIME type");
    Check(MAPISetUnicodeProp(attachment.get(), 0x3713001F, mimeprops::HeaderText(contentLocation)), "attachment content location");
    WriteStream(attachment.get(), PR_ATTACH_DATA_BIN, PartData(part), "attachment data");
    Check(attachment->SaveChanges(FORCE_SAVE), "saving an attachment");
}

void GMimeToMAPIMessageConverter::AddFileAttachment(IMessage* target, const std::u16string& name,
                                                    const std::u16string& mimeTag, const std::string& data, bool shortName)
{
    mapiread::Held<IAttach> attachment;
    ULONG number = 0;
    if (!Check(target->CreateAttach(nullptr, 0, &number, attachment.Receive()), "CreateAttach") || !attachment)
        return;
    Check(MAPISetLongProp(attachment.get(), PR_ATTACH_METHOD, ATTACH_BY_VALUE), "attachment method");
    if (shortName)
        Check(MAPISetUnicodeProp(attachment.get(), PR_ATTACH_FILENAME_W, name), "attachment short name");
    Check(MAPISetUnicodeProp(attachment.get(), PR_ATTACH_LONG_FILENAME_W, name), "attachment file name");
    Check(MAPISetUnicodeProp(attachment.get(), PR_DISPLAY_NAME_W, name), "attachment display name");
    Check(MAPISetUnicodeProp(attachment.get(), PR_ATTACH_MIME_TAG_W, mimeTag), "attachment MIME type");
    WriteStream(attachment.get(), PR_ATTACH_DATA_BIN, data, "attachment data");
    Check(attachment->SaveChanges(FORCE_SAVE), "saving an attachment");
}

void GMimeToMAPIMessageConverter::AddEmbeddedMessage(IMessage* target, GMimeMessagePart* part, uint32_t depth)
{
    GMimeMessage* inner = part ? g_mime_message_part_get_message(part) : nullptr;
    if (depth + 1 > kMaxDepth) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: embedded messages nested too deep\n");
        failed_ = true;
        return;
    }
    mapiread::Held<IAttach> attachment;
    ULONG number = 0;
    if (!Check(target->CreateAttach(nullptr, 0, &number, attachment.Receive()), "CreateAttach") || !attachment)
        return;
    Check(MAPISetLongProp(attachment.get(), PR_ATTACH_METHOD, ATTACH_EMBEDDED_MSG), "attachment method");
    mapiread::Held<IMessage> embedded;
    if (!Check(attachment->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, MAPI_CREATE | MAPI_MODIFY,
                                        embedded.ReceiveUnknown()),
               "opening an embedded message") ||
        !embedded)
        return;
    Check(MAPISetLongProp(embedded.get(), 0x0E070003, 0), "embedded message flags");
    if (inner)
        ConvertAt(inner, embedded.get(), depth + 1);
    else
        failed_ = true;
    Check(embedded->SaveChanges(FORCE_SAVE), "saving an embedded message");
    Check(attachment->SaveChanges(FORCE_SAVE), "saving an attachment");
}

void GMimeToMAPIMessageConverter::ConvertSignedMessage(GMimeMessage* message, IMessage* target)
{
    Check(MAPISetUnicodeProp(target, PR_MESSAGE_CLASS_W, u"IPM.Note.SMIME.MultipartSigned"), "message class");
    WriteHeaders(message, target);
    // The signed text as the message's body too; a text/rtf body stays inside the signed entity.
    std::vector<GMimeObject*> keptInside;
    WriteBody(SignedContentParts(message), target, keptInside);
    GMimeObject* top = g_mime_message_get_mime_part(message);
    GMimeFormatOptions* options = NewSignedBodyFormat(top);
    GMimeStream* memory = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(top, options, memory);
    const std::string data = StreamBytes(memory);
    g_object_unref(memory);
    g_mime_format_options_free(options);
    AddFileAttachment(target, u"SMIME.p7m", u"multipart/signed", data, true);
}

void GMimeToMAPIMessageConverter::ConvertEncryptedMessage(GMimeMessage* message, IMessage* target)
{
    Check(MAPISetUnicodeProp(target, PR_MESSAGE_CLASS_W, u"IPM.Note.SMIME"), "message class");
    WriteHeaders(message, target);
    GMimeObject* top = g_mime_message_get_mime_part(message);
    const std::string contentType = FromC(g_mime_object_get_header(top, "Content-Type"));
    if (const uint16_t id = MAPIGetNamedPropIdByName(target, u"content-type", PS_INTERNET_HEADERS))
        Check(MAPISetUnicodeProp(target, (ULONG(id) << 16) | PT_UNICODE, mimeprops::HeaderText(contentType)), "content-type");
    std::u16string name = u"smime.p7m";
    std::string data;
    if (GMIME_IS_PART(top)) {
        if (const char* file = g_mime_part_get_filename(GMIME_PART(top)))
            name = mimeprops::HeaderText(file);
        data = PartData(GMIME_PART(top));
    }
    AddFileAttachment(target, name, mimeprops::HeaderText(StripMIMEParameters(contentType)), data, true);
}

}  // namespace DraveneMIMEEngineCommon
