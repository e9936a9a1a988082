/*
 * Writes a GMime message into a PST message as properties, recipient rows and attachments. Convert
 * goes through ConvertMessage, which holds the target's property tree while the plain, signed or
 * encrypted branch writes the headers and then what that form keeps of bodies and attachments. An
 * attached message takes the same path again with a target of its own. The levels share failed_:
 * trouble with a single attachment sets it and the work goes on, while other exceptions end the
 * message they occur in.
 */
#include "converters/mail/GMimeToPSTMessageConverter.h"

#include <gmime/gmime.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "assets/mime/EmailAddressText.h"
#include "assets/mime/MessageDates.h"
#include "assets/mime/PartContent.h"
#include "assets/mime/TextFormatConversions.h"
#include "converters/mail/BodyText.h"
#include "converters/mail/DecodedHeaderField.h"
#include "converters/mail/MIMEMessageProperties.h"
#include "converters/mail/PSTPropertyHelpers.h"
#include "converters/mail/PSTPropertyWriters.h"
#include "converters/mail/SMIMEForms.h"
#include "core/log/GlobalLog.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/messaging/OneOffEntryId.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;
using namespace mimeprops;

// Named, not anonymous: the unity build joins this file with the other writers.
namespace mimetopst {

// A by-value attachment holds less than 2 GiB (its size property is 32-bit); reading stops there
// rather than collect a value the file cannot take.
constexpr uint64_t kMaxAttachmentBytes = uint64_t(1) << 31;
// Groups inside groups are not RFC 5322, but GMime reads them; their members are followed this far.
constexpr int kMaxGroupDepth = 4;

std::string FromC(const char* text)
{
    return text ? std::string(text) : std::string();
}

std::string Lower(std::string text)
{
    // The cast matters for bytes from 0x80 up: std::tolower is undefined for negative values other
    // than EOF, which a signed char would give.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ContainsNoCase(const std::string& haystack, const std::string& needle)
{
    // An empty needle is found in any text, so a caller for whom empty means absent must test for
    // that first, as the content id check does.
    return Lower(haystack).find(Lower(needle)) != std::string::npos;
}

void WriteBinary(const std::shared_ptr<pstsdk::message>& target, uint32_t tag, const std::vector<uint8_t>& value)
{
    const std::vector<uint8_t>* p = &value;
    target->write_prop(tag, &p);
}

void WriteTime(const std::shared_ptr<pstsdk::message>& target, uint32_t tag, int64_t seconds)
{
    WritePSTInt64Prop(target, tag, seconds);
}

// Appends the stream's bytes from its start; std::length_error past the attachment limit.
void ReadStream(GMimeStream* stream, std::vector<uint8_t>& out)
{
    if (!stream)
        return;
    // A memory stream that was just written to stands at its end; without the reset Serialised
    // would read nothing.
    g_mime_stream_reset(stream);
    // A decoded attachment knows its length: read into room made once instead of growing.
    if (const gint64 length = g_mime_stream_length(stream); length > 0 && uint64_t(length) < kMaxAttachmentBytes)
        out.reserve(out.size() + size_t(length));
    char block[65536];
    for (;;) {
        const ssize_t got = g_mime_stream_read(stream, block, sizeof block);
        if (got <= 0)
            break;
        // Tested before the block is added, so out never reaches the limit: a total of 2147483647
        // bytes passes, 2147483648 throws.
        if (out.size() + uint64_t(got) >= kMaxAttachmentBytes)
            throw std::length_error("attachment of 2 GiB or more");
        out.insert(out.end(), block, block + got);
    }
}

std::vector<uint8_t> PartData(GMimePart* part)
{
    std::vector<uint8_t> data;
    GMimeStream* content = GetPartContentStream(part);
    try {
        ReadStream(content, data);
    } catch (...) {
        // content is not null here: ReadStream returns at once for a null stream and so cannot
        // throw for one.
        g_object_unref(content);
        throw;
    }
    if (content)
        g_object_unref(content);
    return data;
}

// The object written with the given options into memory.
std::vector<uint8_t> Serialised(GMimeObject* object, GMimeFormatOptions* options, bool contentOnly)
{
    std::vector<uint8_t> data;
    GMimeStream* memory = g_mime_stream_mem_new();
    if (contentOnly)
        g_mime_object_write_content_to_stream(object, options, memory);
    else
        g_mime_object_write_to_stream(object, options, memory);
    try {
        ReadStream(memory, data);
    } catch (...) {
        g_object_unref(memory);
        throw;
    }
    g_object_unref(memory);
    return data;
}

std::string MimeType(GMimeObject* object)
{
    char* mime = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
    std::string type = FromC(mime);
    g_free(mime);
    return type;
}

// The first entry of an address header, completed; none when the header is absent or empty.
std::optional<std::pair<DVWString, DVWString>> FirstAddress(GMimeObject* object, const char* header)
{
    const auto entries = HeaderAddressList(object, header);
    if (!entries || entries->empty())
        return std::nullopt;
    auto entry = entries->front();
    NormalizeMIMENameAndAddress(entry.first, entry.second, false);
    return entry;
}

void WriteAddressRow(const std::shared_ptr<pstsdk::message>& target, const AddressTags& tags,
                     const std::pair<DVWString, DVWString>& entry)
{
    WriteBinary(target, tags.entryId, pstsdk::MakeOneOffEntryId(entry.first, kAddressType, entry.second));
    WritePSTStringProp(target, tags.name, entry.first);
    WritePSTStringProp(target, tags.addressType, kAddressType);
    WritePSTStringProp(target, tags.address, entry.second);
}

}  // namespace mimetopst

using namespace mimetopst;

GMimeToPSTMessageConverter::GMimeToPSTMessageConverter(pstsdk::pst& file, std::shared_ptr<DraveneCommon::ILogger> logger)
    : file_(file), logger_(std::move(logger))
{
}

int GMimeToPSTMessageConverter::Convert(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target, bool)
{
    // Cleared so that one converter can serve several messages; a failure left from the last one
    // would otherwise turn a good result into 2.
    failed_ = false;
    if (!message || !target)
        return 2;
    try {
        // What throws out of here comes from outside the attachment loop, such as the headers or
        // the body; trouble with a single attachment is caught in AddAttachments and shows up in
        // failed_.
        ConvertMessage(message, target);
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: MIME : the message was not written into the PST message : %s\n",
               e.what());
        return 2;
    }
    return failed_ ? 2 : 0;
}

int GMimeToPSTMessageConverter::ConvertMessage(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target)
{
    // The message's values come one after another: its property tree is written once, after the
    // last, instead of moving every value stored behind it at each write. The caller saves the
    // message only after this returns.
    pstsdk::property_bag& bag = target->get_property_bag();
    bag.hold_tree();
    int result = 0;
    try {
        result = ConvertHeldMessage(message, target);
    } catch (...) {
        // The hold has to end on this path too: the tree is written with the values set so far,
        // and then the error goes on to Convert or, for an embedded message, to the AddAttachments
        // step that started it.
        bag.write_held_tree();
        throw;
    }
    bag.write_held_tree();
    return result;
}

int GMimeToPSTMessageConverter::ConvertHeldMessage(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target)
{
    // ClassifyMessage is virtual, so a subclass that changes its answer changes the branch. Parts
    // are collected for the plain case alone: the signed branch looks up its own, and the
    // encrypted one works on the top part.
    switch (ClassifyMessage(message)) {
    case 1:
        return ConvertSignedMessage(message, target);
    case 2:
        return ConvertEncryptedMessage(message, target);
    default: {
        const MessagePartSet parts = CollectMessageParts(message);
        return ConvertPlainMessage(message, parts, target);
    }
    }
}

int GMimeToPSTMessageConverter::ClassifyMessage(GMimeMessage* message)
{
    return ClassifySMIMEMessage(message);
}

int GMimeToPSTMessageConverter::ConvertPlainMessage(GMimeMessage* message, const MessagePartSet& parts,
                                                    const std::shared_ptr<pstsdk::message>& target)
{
    if (!message)
        return 2;
    WriteHeaders(message, target);
    // An RTF body comes back from WriteBody instead of being written and goes along as the extra
    // attachment, hence the body before the attachments.
    GMimeObject* rtf = WriteBody(parts, target);
    // Level refers to parts and does not copy it, so parts must outlive it, as it does here. The
    // cache starts as nullopt, meaning not read yet.
    Level level{parts, std::nullopt};
    AddAttachments(level, target, rtf);
    return 0;
}

void GMimeToPSTMessageConverter::WriteHeaders(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target)
{
    GMimeHeaderList* list = g_mime_object_get_header_list(GMIME_OBJECT(message));
    uint32_t contentTypeTag = 0;
    try {
        // A property tag is the property id in the upper 16 bits and the type in the lower: id
        // 0x8001 gives 0x8001001F. If the file refuses the name the tag stays 0, and the loop
        // below then passes over content-type while the other fields are still written.
        contentTypeTag = uint32_t(file_.lookup_or_add_string_named_prop(kContentTypeName, kInternetHeaders)) << 16 | 0x001F;
    } catch (const pstsdk::named_prop_refused& e) {
        DV_LOG(DraveneCommon::LogError, "%s WARNING: MIME : content-type not written : %s\n", e.what());
    }

    bool dateWritten = false;
    bool deliveryWritten = false;
    const int count = list ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < count; ++i) {
        const auto [name, raw, value] = DecodeHeaderField(g_mime_header_list_get_header_at(list, i));

        if (const uint32_t tag = name == "content-type" ? contentTypeTag : TextHeaderTag(name)) {
            WritePSTStringProp(target, tag, HeaderText(value));
            continue;
        }
        // Mail servers put their Received field on top, so the first one with a readable date is
        // the latest hop. Later ones are passed over once a delivery time is set; an unreadable
        // one leaves deliveryWritten false, so the next is tried.
        const bool received = name == "received" && !deliveryWritten;
        if (name == "date" || name == "delivery-date" || received) {
            const auto seconds = received ? DecodeReceivedDate(value) : DecodeHeaderDate(value);
            if (!seconds) {
                DV_LOG(DraveneCommon::LogError, "%s ERROR: MIME : Invalid date format : %s\n", value.c_str());
                continue;
            }
            // Date settles the submit and modification times but gives the delivery time only
            // while no delivery field has set it. With Received at 10:05 followed by Date at
            // 10:00, all three are first 10:05; then submit and modification become 10:00 and
            // delivery stays 10:05.
            if (name == "date") {
                WriteTime(target, kTagClientSubmitTime, *seconds);
                WriteTime(target, kTagLastModificationTime, *seconds);
                if (!deliveryWritten)
                    WriteTime(target, kTagMessageDeliveryTime, *seconds);
                dateWritten = true;
            } else {
                // dateWritten stays false in this branch, so a Date field further down still
                // replaces these two values, and the header block below can still get a Date when
                // none follows.
                if (!dateWritten) {
                    WriteTime(target, kTagClientSubmitTime, *seconds);
                    WriteTime(target, kTagLastModificationTime, *seconds);
                }
                WriteTime(target, kTagMessageDeliveryTime, *seconds);
                deliveryWritten = true;
            }
        } else if (name == "priority") {
            WritePSTLongProp(target, kTagPriority, PriorityFromHeader(value));
        } else if (name == "importance") {
            WritePSTLongProp(target, kTagImportance, ImportanceFromHeader(value));
        } else if (name == "x-mozilla-status") {
            WritePSTLongProp(target, kTagMessageFlags, MessageFlagsFromMozillaStatus(value));
        }
    }

    // The header block shows a Date even when the message had none readable: readers list and
    // sort by it.
    if (!dateWritten && list) {
        // This changes the header list of the message handed in, so the caller's object carries
        // the new Date afterwards. It has to come before the list is turned into text. With a date
        // of 0 nothing is added.
        if (const int64_t date = GetMessageDate(message))
            g_mime_header_list_set(list, "Date", Utilities::FormatRFC2822Date(date, nullptr).c_str(), "UTF-8");
    }
    if (list) {
        char* block = g_mime_header_list_to_string(list, nullptr);
        WritePSTStringProp(target, kTagTransportHeaders, HeaderText(FromC(block)));
        g_free(block);
    }

    WriteFromAndSender(message, target);
    WriteDeliveredTo(message, target);
    WriteReplyTo(message, target);
    WriteRecipients(message, target);
    WritePSTNamedLongProp(target, file_, kLidSideEffects, kCommon, kSideEffects);
    WritePSTNamedLongProp(target, file_, kLidCurrentVersion, kCommon, kCurrentVersion);
}

void GMimeToPSTMessageConverter::WriteFromAndSender(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target)
{
    GMimeObject* object = GMIME_OBJECT(message);
    const auto from = FirstAddress(object, kFromTags.header);
    if (from)
        WriteAddressRow(target, kFromTags, *from);
    // A message without a usable Sender field counts as sent by its author, so the From address
    // fills the sender's tags too. With neither field no address is written.
    if (const auto sender = FirstAddress(object, kSenderTags.header))
        WriteAddressRow(target, kSenderTags, *sender);
    else if (from)
        WriteAddressRow(target, kSenderTags, *from);
}

void GMimeToPSTMessageConverter::WriteDeliveredTo(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target)
{
    if (const auto deliveredTo = FirstAddress(GMIME_OBJECT(message), kDeliveredToTags.header))
        WriteAddressRow(target, kDeliveredToTags, *deliveredTo);
}

void GMimeToPSTMessageConverter::WriteReplyTo(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target)
{
    const auto entries = HeaderAddressList(GMIME_OBJECT(message), "Reply-To");
    if (!entries)
        return;
    DVWString names;
    DVWString addresses;
    std::vector<std::vector<uint8_t>> ids;
    // Each pair is copied, as the list is const and the names are completed in place. The three
    // results are built in one pass so that the n-th name, address and entry id belong together.
    for (auto [name, address] : *entries) {
        NormalizeMIMENameAndAddress(name, address, false);
        // ids grows with each entry, so it tells whether a separator is due even when the first
        // name was empty. Entries A and B give "A;B", without the closing semicolon that the
        // recipient display strings have.
        if (!ids.empty()) {
            names += u";";
            addresses += u";";
        }
        names += name;
        addresses += address;
        ids.push_back(pstsdk::MakeOneOffEntryId(name, kAddressType, address));
    }
    WritePSTStringProp(target, kTagReplyRecipientNames, names);
    WritePSTStringProp(target, kTagReplyRecipientAddresses, addresses);
    WriteBinary(target, kTagReplyRecipientEntries, BuildFlatEntryList(ids));
}

void GMimeToPSTMessageConverter::WriteRecipients(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target)
{
    const struct {
        InternetAddressList* list;
        int32_t type;
        uint32_t displayTag;
    } lists[] = {{g_mime_message_get_to(message), kRecipientTo, kTagDisplayTo},
                 {g_mime_message_get_cc(message), kRecipientCc, kTagDisplayCc},
                 {g_mime_message_get_bcc(message), kRecipientBcc, kTagDisplayBcc}};
    for (const auto& [list, type, displayTag] : lists) {
        // One call does both: it adds the recipient rows to the target and returns the display
        // text. A missing list adds no rows and gives an empty text.
        const DVWString display = AddRecipientList(target, list, type);
        WritePSTStringProp(target, displayTag, display);
    }
}

DVWString GMimeToPSTMessageConverter::AddRecipientList(const std::shared_ptr<pstsdk::message>& target,
                                                       InternetAddressList* list, int32_t recipientType)
{
    DVWString display;
    if (!list || !IS_INTERNET_ADDRESS_LIST(list))
        return display;
    auto addMailbox = [&](InternetAddress* entry) -> DVWString {
        DVWString name = UTF8ToWide(FromC(internet_address_get_name(entry)));
        DVWString address = UTF8ToWide(FromC(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(entry))));
        NormalizeMIMENameAndAddress(name, address, false);
        target->add_recipient(name, recipientType, address, kAddressType);
        return name;
    };
    // A group's members are the recipients; the group itself is only a name in the display list.
    auto addMembers = [&](auto& self, InternetAddressList* members, int depth) -> void {
        // The lambda gets itself as an argument because it cannot name itself. The members of a
        // group in the header have depth 1; mailboxes down to depth 4 are added, while a group
        // found at depth 4 is left out with its members. The names addMailbox returns are dropped,
        // so members do not show in the display string.
        const int count = members ? internet_address_list_length(members) : 0;
        for (int i = 0; i < count; ++i) {
            InternetAddress* entry = internet_address_list_get_address(members, i);
            if (INTERNET_ADDRESS_IS_MAILBOX(entry))
                addMailbox(entry);
            else if (INTERNET_ADDRESS_IS_GROUP(entry) && depth < kMaxGroupDepth)
                self(self, internet_address_group_get_members(INTERNET_ADDRESS_GROUP(entry)), depth + 1);
        }
    };
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* entry = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(entry)) {
            display += addMailbox(entry) + u";";
        } else if (INTERNET_ADDRESS_IS_GROUP(entry)) {
            addMembers(addMembers, internet_address_group_get_members(INTERNET_ADDRESS_GROUP(entry)), 1);
            DVWString name = UTF8ToWide(FromC(internet_address_get_name(entry)));
            // A nameless group still gets a visible entry, "-". A mailbox named Info next to a
            // group named Team gives "Info;Team;".
            if (name.empty())
                name.assign(1, u'-');
            display += name + u";";
        }
    }
    return display;
}

GMimeObject* GMimeToPSTMessageConverter::WriteBody(const MessagePartSet& parts, const std::shared_ptr<pstsdk::message>& target)
{
    // hasText decides more than this write: a plain text part takes precedence, and the body text
    // is made from the HTML below only in its absence.
    const bool hasText = parts.textBody && GMIME_IS_PART(parts.textBody.get());
    if (hasText)
        WritePSTStringProp(target, kTagBody, UTF8ToWide(ReadBodyText(GMIME_PART(parts.textBody.get()), true, "text", logger_)));
    std::string html;
    GMimeObject* keptAsAttachment = nullptr;
    if (parts.richBody && GMIME_IS_PART(parts.richBody.get())) {
        GMimeContentType* type = g_mime_object_get_content_type(parts.richBody.get());
        if (g_mime_content_type_is_type(type, "text", "rtf")) {
            // No HTML is made of RTF here; the part stays with the message as an attachment.
            keptAsAttachment = parts.richBody.get();
        } else {
            const std::string text = ReadBodyText(GMIME_PART(parts.richBody.get()), false, "HTML", logger_);
            // Rich text that is neither RTF nor HTML is taken for enriched text and converted, so
            // html holds HTML from here on.
            if (g_mime_content_type_is_type(type, "text", "html"))
                html = text;
            else
                ConvertEnrichedToHTML(text, html);
            if (!hasText) {
                std::string plain;
                ConvertHTMLToPlainText(html, plain);
                WritePSTStringProp(target, kTagBody, UTF8ToWide(plain));
            }
        }
    }
    // Goes with kTagHtml: the HTML is stored as raw UTF-8 bytes, and a reader needs the code page
    // to decode them.
    WritePSTLongProp(target, kTagInternetCodepage, kInternetCodepageUTF8);
    // An empty value is not stored (the writers store no empty string either).
    if (!html.empty())
        WriteBinary(target, kTagHtml, std::vector<uint8_t>(html.begin(), html.end()));
    WritePSTBoolProp(target, kTagRtfInSync, false);
    return keptAsAttachment;
}

void GMimeToPSTMessageConverter::AddAttachments(Level& level, const std::shared_ptr<pstsdk::message>& target,
                                                GMimeObject* extra)
{
    // A part that cannot be written fails the message, but the others are still tried so that the
    // log names every one.
    auto attempt = [&](GMimeObject* part, auto&& write) {
        // Catching around each single part is what lets an embedded message fail without taking
        // its parent along: an exception from its headers or body arrives here as the failure of
        // one attachment.
        try {
            write();
        } catch (const std::exception& e) {
            const std::string name = part ? GetPartFileName(part) : std::string();
            DV_LOG(DraveneCommon::LogError, "%s ERROR: MIME : attachment \"%s\" (%s) not written : %s\n", name.c_str(),
                   part ? MimeType(part).c_str() : "", e.what());
            // Not cleared between parts or levels, so one failure at any depth makes Convert
            // answer 2.
            failed_ = true;
        }
    };
    for (const auto& part : level.parts.inlineParts) {
        const std::string location =
            GMIME_IS_PART(part.get()) ? FromC(g_mime_part_get_content_location(GMIME_PART(part.get()))) : std::string();
        attempt(part.get(), [&] { AddPartAsAttachment(level, target, part.get(), location); });
    }
    for (const auto& part : level.parts.attachments)
        attempt(part.get(), [&] { AddPartAsAttachment(level, target, part.get(), {}); });
    if (extra)
        attempt(extra, [&] { AddPartAsAttachment(level, target, extra, {}); });
    for (const auto& part : level.parts.attachedMessages)
        attempt(GMIME_OBJECT(part.get()), [&] { AddEmbeddedMessage(target, part.get()); });
}

void GMimeToPSTMessageConverter::AddPartAsAttachment(Level& level, const std::shared_ptr<pstsdk::message>& target,
                                                     GMimeObject* object, const std::string& contentLocation)
{
    // Has to come before the leaf test: in GMime a message part is not a GMimePart and would end
    // in the exception below.
    if (GMIME_IS_MESSAGE_PART(object)) {
        // message/global, message/news and the like: kept with their bytes.
        AddMessageAsFile(target, object, g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)));
        return;
    }
    if (!GMIME_IS_PART(object))
        throw std::runtime_error("not a leaf part");
    GMimePart* part = GMIME_PART(object);
    std::string contentId = FromC(g_mime_object_get_content_id(object));
    std::string fileName = FromC(g_mime_part_get_filename(part));
    const std::string mimeType = MimeType(object);
    // An attached message that does not parse keeps its bytes under a name a reader opens it by.
    if (fileName.empty() && Lower(mimeType) == "message/rfc822")
        fileName = "message.eml";
    // Read before add_attachment is called, so a part over the size limit throws with no
    // attachment added.
    const std::vector<uint8_t> data = PartData(part);

    // A content id is kept when the part is marked inline or the rich body mentions it; otherwise
    // it is cleared and the part is written without one. Id "img1" stays for a body with
    // "cid:img1" and goes when the body does not contain it.
    if (!contentId.empty() && !ContainsNoCase(FromC(g_mime_object_get_disposition(object)), "inline")) {
        // An empty string in the cache means that the rich body is missing or has no text, nullopt
        // that it was not looked at yet. So the body is decoded at most once per level, and not at
        // all when no part needs the check.
        if (!level.htmlCache)
            level.htmlCache = level.parts.richBody && GMIME_IS_PART(level.parts.richBody.get())
                                  ? GetPartTextUTF8(GMIME_PART(level.parts.richBody.get()), false)
                                  : std::string();
        if (!ContainsNoCase(*level.htmlCache, contentId))
            contentId.clear();
    }
    const DVWString name = HeaderText(fileName);
    target->add_attachment(name, HeaderText(contentLocation), HeaderText(contentId), name, name, UTF8ToWide(mimeType),
                           data, u"", false);
}

void GMimeToPSTMessageConverter::AddEmbeddedMessage(const std::shared_ptr<pstsdk::message>& target, GMimeMessagePart* part)
{
    GMimeMessage* inner = g_mime_message_part_get_message(part);
    // GMime has no parsed message for this part, so the part's own content is stored instead.
    if (!inner) {
        AddMessageAsFile(target, GMIME_OBJECT(part), nullptr);
        return;
    }
    // The sum is the depth the new message would have: a target one below the limit can still take
    // an embedded message, a target at the limit cannot.
    if (target->get_embedding_depth() + 1 > pstsdk::max_embedded_depth) {
        // Readers refuse embedded messages this deep; the rest of the chain goes in as a file.
        const pstsdk::embedded_message_error guard("embedded messages nested too deep");
        // The exception object is not thrown, it just supplies the text. failed_ is left alone, so
        // a message kept as a file does not by itself make Convert answer 2.
        DV_LOG(DraveneCommon::LogError, "%s WARNING: MIME : %s : the attached message is kept as a file\n", guard.what());
        AddMessageAsFile(target, GMIME_OBJECT(part), inner);
        return;
    }
    // The class is a starting value; the signed and encrypted branches write their own over it.
    const auto sub = target->add_embedded_message(u"IPM.Note");
    ConvertMessage(inner, sub);
    // Has to follow ConvertMessage, which has by then written the held property tree. If that
    // throws, save is not reached and AddAttachments logs the part.
    sub->save();
}

void GMimeToPSTMessageConverter::AddMessageAsFile(const std::shared_ptr<pstsdk::message>& target, GMimeObject* part,
                                                  GMimeMessage* inner)
{
    std::string fileName = GetPartFileName(part);
    if (fileName.empty())
        fileName = "message.eml";
    std::string mimeType = MimeType(part);
    if (mimeType.empty())
        mimeType = "message/rfc822";
    // A parsed message is written with its headers. Without one the part's content is taken alone,
    // so the MIME headers that describe the attachment do not end up in the file.
    const std::vector<uint8_t> data =
        inner ? Serialised(GMIME_OBJECT(inner), nullptr, false) : Serialised(part, nullptr, true);
    const DVWString name = HeaderText(fileName);
    target->add_attachment(name, u"", u"", name, name, UTF8ToWide(mimeType), data, u"", false);
}

int GMimeToPSTMessageConverter::ConvertSignedMessage(GMimeMessage* message, const std::shared_ptr<pstsdk::message>& target)
{
    // AddAttachments is not called for this form: files inside the signed entity stay within
    // SMIME.p7m, which holds the entity as a whole so that a reader can check the signature.
    WritePSTStringProp(target, kTagMessageClass, u"IPM.Note.SMIME.MultipartSigned");
    WriteHeaders(message, target);
    // The signed text as the message's body too; a text/rtf body stays inside the signed entity.
    WriteBody(SignedContentParts(message), target);
    GMimeObject* top = g_mime_message_get_mime_part(message);
    GMimeFormatOptions* options = NewSignedBodyFormat(top);
    std::vector<uint8_t> data;
    try {
        // Written with its own headers, because the boundary between text and signature stands in
        // its Content-Type. The signature covers exact bytes, so a change to the options can make
        // verification fail.
        data = Serialised(top, options, false);
    } catch (...) {
        g_mime_format_options_free(options);
        throw;
    }
    g_mime_format_options_free(options);
    target->add_attachment(u"SMIME.p7m", u"", u"", u"SMIME.p7m", u"SMIME.p7m", u"multipart/signed", data, u"", false);
    return 0;
}

int GMimeToPSTMessageConverter::ConvertEncryptedMessage(GMimeMessage* message,
                                                        const std::shared_ptr<pstsdk::message>& target)
{
    // No body is written for this form: the text is inside the PKCS #7 data, and a reader gets it
    // from the attachment.
    WritePSTStringProp(target, kTagMessageClass, u"IPM.Note.SMIME");
    WriteHeaders(message, target);
    GMimeObject* top = g_mime_message_get_mime_part(message);
    const std::string contentType = FromC(g_mime_object_get_header(top, "Content-Type"));
    // The raw header, parameters and all: readers need smime-type and name as they were.
    try {
        // Runs after WriteHeaders, so when both write this name the raw value is the one that
        // stays. A refused name costs just this property; the attachment is still written.
        const uint32_t tag = uint32_t(file_.lookup_or_add_string_named_prop(kContentTypeName, kInternetHeaders)) << 16 | 0x001F;
        WritePSTStringProp(target, tag, HeaderText(contentType));
    } catch (const pstsdk::named_prop_refused& e) {
        DV_LOG(DraveneCommon::LogError, "%s WARNING: MIME : content-type not written : %s\n", e.what());
    }
    DVWString name = u"smime.p7m";
    std::vector<uint8_t> data;
    if (GMIME_IS_PART(top)) {
        if (const char* file = g_mime_part_get_filename(GMIME_PART(top)))
            name = HeaderText(file);
        data = PartData(GMIME_PART(top));
    }
    target->add_attachment(name, u"", u"", name, name, HeaderText(StripMIMEParameters(contentType)), data, u"", false);
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
