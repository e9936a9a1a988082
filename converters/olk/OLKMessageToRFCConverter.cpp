#include "converters/olk/OLKMessageToRFCConverter.h"

#include <ctime>
#include <sstream>
#include <string_view>
#include <vector>

#include "converters/mail/ConvertedMailHeaders.h"
#include "core/log/GlobalLog.h"
#include "core/text/EncodedWords.h"
#include "core/text/QuotedPrintable.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr char kOLKMixedPrefix[] = "----=_NEXTPART_MIXED_";
constexpr char kOLKRelatedPrefix[] = "----=_NEXTPART_RELATED_";
constexpr char kOLKAlternatePrefix[] = "----=_NEXTPART_ALTERNATE_";
constexpr char kOLKSynthesizedReceived[] =
    "Received: (Synthesized by Dravene MIME Converter Same as Date. Ignore in case of forensic analysis.); ";

// A message date the record really holds: absent and 0 both mean none.
template <int V>
bool OLKKnownDate(const olkintp::OLKMessage<V>& message, bool (olkintp::OLKMessage<V>::*read)(int64_t&) const,
                  int64_t& value)
{
    value = 0;
    return (message.*read)(value) && value != 0;
}

template <int V>
bool OLKIsInline(const olkintp::OLKAttachment<V>& attachment)
{
    std::string contentId;
    return olkintp::OLKAttachmentGetContentId<V>(attachment, contentId) && !contentId.empty();
}

// The file name of the record (its identity within the data folder, whatever folder holds it).
std::string OLKRecordFileName(const std::u16string& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    return DraveneStringUtilities::WideToUTF8(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

template <int V>
std::string OLKGeneratedMessageId(const olkintp::OLKMessage<V>& message)
{
    std::string content;
    std::u16string text;
    if (message.GetSubject(text))
        content += DraveneStringUtilities::WideToUTF8(text);
    content.push_back('\n');
    int64_t time = 0;
    if (message.GetSentTime(time))
        content += std::to_string(time);
    content.push_back('\n');
    for (const auto& entry : message.GetFromAddresses()) {
        std::string address;
        entry->GetAddress(address);
        content += address + ",";
    }
    content.push_back('\n');
    text.clear();
    if (message.GetPlainTextBody(text) || message.GetHTMLBody(text))
        content += DraveneStringUtilities::WideToUTF8(text);
    return MakeGeneratedMessageId(OLKRecordFileName(message.GetPropertyFile().GetPath()), content);
}

}  // namespace

template <int V>
OLKMessageToRFCConverter<V>::OLKMessageToRFCConverter(uint32_t startingNumber)
    : counter_(startingNumber != 0 ? startingNumber : static_cast<uint32_t>(std::time(nullptr)))
{
}

template <int V>
std::string OLKMessageToRFCConverter<V>::Boundary(const char* prefix) const
{
    return prefix + std::to_string(boundaryNumber_);
}

template <int V>
bool OLKMessageToRFCConverter<V>::Convert(const Message& message, const olkintp::OLKStore& store, std::ostream& out)
{
    ++counter_;
    boundaryNumber_ = counter_;
    partState_ = 0;
    // The message is made whole first and handed over in one write: nothing of a message that
    // fails reaches the caller, and the caller's stream is not fed in small pieces.
    std::ostringstream text;
    ComputeContentFlags(message);
    WriteHeaders(message, text);
    WriteContentType(text);
    WriteBodies(message, text);
    const std::string le = lineEnd_;
    if ((contentFlags_ & kBothBodies) && partState_ != kBothBodies)
        text << le << "--" << Boundary(kOLKAlternatePrefix) << "--" << le << le;
    if (!WriteAttachments(message, store, text))
        return false;
    switch (partState_) {
    case kInlineAttachments: text << le << "--" << Boundary(kOLKRelatedPrefix) << "--" << le << le << le; break;
    case kOtherAttachments: text << le << "--" << Boundary(kOLKMixedPrefix) << "--" << le << le << le; break;
    case kBothBodies: text << le << "--" << Boundary(kOLKAlternatePrefix) << "--" << le << le << le; break;
    default: text << le; break;
    }
    const std::string_view whole = text.view();
    out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    out.flush();
    return static_cast<bool>(out);
}

template <int V>
void OLKMessageToRFCConverter<V>::ComputeContentFlags(const Message& message)
{
    contentFlags_ = 0;
    for (const auto& attachment : message.GetAttachments())
        contentFlags_ |= OLKIsInline<V>(*attachment) ? kInlineAttachments : kOtherAttachments;
    const bool html = message.HasHTMLBody();
    if (message.HasPlainTextBody())
        contentFlags_ |= html ? kBothBodies : kPlainOnly;
    else if (html)
        contentFlags_ |= kHTMLOnly;
}

template <int V>
void OLKMessageToRFCConverter<V>::WriteHeaders(const Message& message, std::ostream& out)
{
    const std::string le = lineEnd_;
    const auto mailbox = [](const typename Message::Address& entry, std::u16string& name) {
        std::string address;
        entry.GetAddress(address);
        entry.GetName(name);
        return FormatRecordMailbox(name, DraveneStringUtilities::UTF8ToWide(address));
    };

    std::u16string fromName;
    const auto from = message.GetFromAddresses();
    if (!from.empty()) {
        const std::string text = mailbox(*from.front(), fromName);
        if (!text.empty())
            out << "From: " << text << le;
    }
    const auto sender = message.GetSenderAddresses();
    if (!sender.empty()) {
        std::u16string senderName;
        const std::string text = mailbox(*sender.front(), senderName);
        if (!senderName.empty() && senderName != fromName && !text.empty())
            out << "Sender: " << text << le;
    }
    WriteAddressHeaders(message, out);

    int64_t sent = 0;
    if (OLKKnownDate<V>(message, &Message::GetSentTime, sent)) {
        const std::string sentText = Utilities::FormatRFC2822Date(sent, nullptr);
        out << "Date: " << sentText << le;
        int64_t delivered = 0;
        const bool hasDelivery = OLKKnownDate<V>(message, &Message::GetReceivedTime, delivered) && delivered != sent;
        const std::string date = hasDelivery ? Utilities::FormatRFC2822Date(delivered, nullptr) : sentText;
        out << "Delivery-Date: " << date << le;
        out << kOLKSynthesizedReceived << date << le;
    }

    std::u16string subject;
    if (message.GetSubject(subject)) {
        std::string encoded;
        DraveneStringUtilities::EncodeRFC2047Word(subject, false, encoded);
        out << "Subject: " << encoded << le;
    }

    std::string messageId;
    if (!message.GetMessageId(messageId) || messageId.size() <= 2)
        messageId = OLKGeneratedMessageId<V>(message);
    out << "Message-ID: " << SafeIdentifierText(messageId) << le;
    out << "X-Priority: " << static_cast<unsigned>(message.GetPriority()) << le;

    std::string inReplyTo;
    message.GetInReplyTo(inReplyTo);
    if (!inReplyTo.empty() && inReplyTo != "<>")
        out << "In-Reply-To: " << SafeIdentifierText(inReplyTo) << le;
    std::string references;
    message.GetReferences(references);
    if (!references.empty())
        out << "References: " << SafeIdentifierText(references) << le;
    out << "MIME-Version: 1.0" << le;
}

template <int V>
void OLKMessageToRFCConverter<V>::WriteAddressHeaders(const Message& message, std::ostream& out)
{
    const std::string lines[] = {
        FormatAddressList("To: ", message.GetToRecipients()),
        FormatAddressList("CC: ", message.GetCcRecipients()),
        FormatAddressList("BCC: ", message.GetBccRecipients()),
        // The records keep no Reply-To list.
        std::string(),
    };
    for (const std::string& line : lines)
        if (!line.empty())
            out << line << lineEnd_;
}

template <int V>
std::string OLKMessageToRFCConverter<V>::FormatAddressList(const char* prefix,
                                                           const typename Message::AddressList& list) const
{
    std::string text;
    for (const auto& entry : list) {
        std::string address;
        std::u16string name;
        entry->GetAddress(address);
        entry->GetName(name);
        const std::string mailbox = FormatRecordMailbox(name, DraveneStringUtilities::UTF8ToWide(address));
        if (mailbox.empty())
            continue;
        if (text.empty())
            text = prefix;
        else
            text.append(",").append(lineEnd_).append(" ");
        text.append(mailbox);
    }
    return text;
}

template <int V>
void OLKMessageToRFCConverter<V>::WriteContentType(std::ostream& out)
{
    const std::string le = lineEnd_;
    const auto multipart = [&](const char* subtype, const char* prefix, uint32_t state) {
        out << "Content-Type: multipart/" << subtype << ";" << le << " boundary=\"" << Boundary(prefix) << "\"" << le
            << le;
        partState_ = state;
    };
    if (contentFlags_ & kOtherAttachments) {
        multipart("mixed", kOLKMixedPrefix, kOtherAttachments);
    } else if (contentFlags_ & kInlineAttachments) {
        multipart("related", kOLKRelatedPrefix, kInlineAttachments);
    } else if (contentFlags_ & kBothBodies) {
        multipart("alternative", kOLKAlternatePrefix, kBothBodies);
    } else if (contentFlags_ & kHTMLOnly) {
        out << "Content-Type: text/html;charset=\"utf-8\"" << le << "Content-Transfer-Encoding: 8bit" << le << le;
        partState_ = kHTMLOnly;
    } else {
        out << "Content-Type: text/plain;charset=\"utf-8\"" << le << "Content-Transfer-Encoding: quoted-printable"
            << le << le;
        partState_ = kPlainOnly;
    }
    if (partState_ == kInlineAttachments || partState_ == kOtherAttachments || partState_ == kBothBodies)
        out << "This is a multi-part message in MIME 1.0 format" << le << le;
    if (partState_ == kOtherAttachments)
        out << "--" << Boundary(kOLKMixedPrefix) << le;
    else if (partState_ == kInlineAttachments)
        out << "--" << Boundary(kOLKRelatedPrefix) << le;
    if (partState_ != kInlineAttachments && (contentFlags_ & kInlineAttachments)) {
        // The boundary holds "=", so it must be quoted: unquoted, readers lose the nested parts.
        out << "Content-Type: multipart/related;" << le << " boundary=\"" << Boundary(kOLKRelatedPrefix) << "\""
            << le << le << "--" << Boundary(kOLKRelatedPrefix) << le;
    }
    if (partState_ != kBothBodies && (contentFlags_ & kBothBodies)) {
        out << "Content-Type: multipart/alternative;" << le << " boundary=\"" << Boundary(kOLKAlternatePrefix) << "\""
            << le << "Content-Disposition: inline;" << le;
    }
}

template <int V>
void OLKMessageToRFCConverter<V>::WriteBodies(const Message& message, std::ostream& out)
{
    const std::string le = lineEnd_;
    std::u16string body;
    if (message.GetPlainTextBody(body)) {
        if (contentFlags_ & kBothBodies)
            out << le << "--" << Boundary(kOLKAlternatePrefix) << le;
        if (partState_ != kPlainOnly)
            out << "Content-Type: text/plain;charset=\"utf-8\"" << le << "Content-Transfer-Encoding: quoted-printable"
                << le << le;
        DraveneStringUtilities::WriteQuotedPrintable(DraveneStringUtilities::WideToUTF8(body), out);
        out << le;
    }
    body.clear();
    if (message.GetHTMLBody(body)) {
        if (contentFlags_ & kBothBodies)
            out << le << "--" << Boundary(kOLKAlternatePrefix) << le;
        if (partState_ != kHTMLOnly)
            out << "Content-Type: text/html;charset=\"utf-8\"" << le << "Content-Transfer-Encoding: 8bit" << le << le;
        out << DraveneStringUtilities::WideToUTF8(body) << le;
    }
}

template <int V>
bool OLKMessageToRFCConverter<V>::WriteAttachments(const Message& message, const olkintp::OLKStore& store,
                                                   std::ostream& out)
{
    const std::string le = lineEnd_;
    const auto attachments = message.GetAttachments();
    std::vector<const olkintp::OLKAttachment<V>*> ordered;
    ordered.reserve(attachments.size());
    for (auto it = attachments.rbegin(); it != attachments.rend(); ++it)
        if (OLKIsInline<V>(**it))
            ordered.push_back(it->get());
    for (const auto& attachment : attachments)
        if (!OLKIsInline<V>(*attachment))
            ordered.push_back(attachment.get());

    bool previousInline = false;
    std::vector<char> buffer(64 * 1024);
    for (const olkintp::OLKAttachment<V>* attachment : ordered) {
        const bool isInline = OLKIsInline<V>(*attachment);
        if (previousInline && !isInline)
            out << le << "--" << Boundary(kOLKRelatedPrefix) << "--" << le << le << le << "--"
                << Boundary(kOLKMixedPrefix) << le;
        else
            out << le << "--" << Boundary(isInline ? kOLKRelatedPrefix : kOLKMixedPrefix) << le;
        previousInline = isInline;

        // An attachment that cannot be copied whole fails the message: an empty part in its
        // place would pass for a complete backup.
        std::u16string name;
        olkintp::OLKAttachmentGetName<V>(*attachment, name);
        const std::shared_ptr<DVDataReadable> entity = olkintp::OLKAttachmentGetContent<V>(*attachment, store);
        if (!entity) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: Outlook for Mac attachment file missing or unreadable: %s (%s)\n",
                   DraveneStringUtilities::WideToUTF8(name).c_str(),
                   DraveneStringUtilities::WideToUTF8(message.GetPropertyFile().GetPath()).c_str());
            return false;
        }
        entity->Lock();
        const uint64_t size = entity->GetSize_UnLocked();
        entity->Seek_UnLocked(0, DVSeekBegin);
        uint64_t copied = 0;
        for (;;) {
            const uint64_t n = entity->Read_UnLocked(buffer.data(), buffer.size());
            if (n == 0)
                break;
            out.write(buffer.data(), static_cast<std::streamsize>(n));
            copied += n;
        }
        entity->Unlock();
        if (copied != size) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: Outlook for Mac attachment %s read %llu of %llu bytes (%s)\n",
                   DraveneStringUtilities::WideToUTF8(name).c_str(), static_cast<unsigned long long>(copied),
                   static_cast<unsigned long long>(size),
                   DraveneStringUtilities::WideToUTF8(message.GetPropertyFile().GetPath()).c_str());
            return false;
        }
        out << le << le;
    }
    return true;
}

template class OLKMessageToRFCConverter<0>;
template class OLKMessageToRFCConverter<1>;

}  // namespace DraveneMIMEEngineCommon
