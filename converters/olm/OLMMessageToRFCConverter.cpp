#include "converters/olm/OLMMessageToRFCConverter.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <sstream>
#include <string_view>
#include <vector>

#include "converters/mail/ConvertedMailHeaders.h"
#include "converters/mail/MIMEParameters.h"
#include "core/log/GlobalLog.h"
#include "core/text/EncodedWords.h"
#include "core/text/FromLineQuoting.h"
#include "core/text/QuotedPrintable.h"
#include "core/text/StreamWriters.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint32_t kOLMSentTime = 0x00390040;
constexpr uint32_t kOLMSubject = 0x0037001F;
constexpr uint32_t kOLMPriority = 0x00170003;
constexpr uint32_t kOLMReceivedTime = 0x0E060040;
constexpr uint32_t kOLMMessageId = 0x1035001F;
constexpr uint32_t kOLMReferences = 0x1039001F;
constexpr uint32_t kOLMInReplyTo = 0x1042001F;
constexpr uint32_t kOLMModDate = 0x30080040;

constexpr char kOLMSynthesizedReceived[] =
    "Received: (Synthesized by Dravene MIME Converter Same as Date. Ignore in case of forensic analysis.); ";

// A time the item really holds: a missing element, and one that reads as 0, mean none.
std::optional<int64_t> OLMKnownTime(OLMEmailMessage& message, uint32_t tag)
{
    int64_t value = 0;
    if (message.GetTime(tag, value) && value != 0)
        return value;
    return std::nullopt;
}

std::optional<int64_t> OLMMessageDate(OLMEmailMessage& message)
{
    if (auto sent = OLMKnownTime(message, kOLMSentTime))
        return sent;
    return OLMKnownTime(message, kOLMModDate);
}

std::string OLMMailbox(const OLMRecipient& entry)
{
    return FormatRecordMailbox(DraveneStringUtilities::UTF8ToWide(entry.name),
                               DraveneStringUtilities::UTF8ToWide(entry.address));
}

std::string OLMGeneratedMessageId(OLMEmailMessage& message)
{
    std::string identity;
    for (const uint32_t tag : {kOLMSentTime, kOLMReceivedTime, kOLMModDate}) {
        int64_t time = 0;
        if (message.GetTime(tag, time))
            identity += std::to_string(time);
        identity.push_back(',');
    }
    if (const OLMRecipient* from = message.GetFromAddresses())
        identity += from->address;
    // The bodies are read where they lie in the item: a copy of them was the size of the item.
    std::string subject;
    message.GetString(kOLMSubject, subject);
    const std::string_view body = message.GetRawTextView(0x1000001F);
    std::string_view html;
    if (!message.HasHTMLBody() || !message.GetHTMLBodyView(html))
        html = {};
    return MakeGeneratedMessageId(identity, {subject, "\n", body, "\n", html});
}

// The stored id as an angle-bracketed identifier; kept otherwise as stored.
std::string OLMBracketedId(std::string id)
{
    if (id.empty())
        return id;
    if (id.front() != '<')
        id.insert(id.begin(), '<');
    if (id.back() != '>')
        id.push_back('>');
    return id;
}

std::string OLMLowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A header text from the item: controls never raw, other than ASCII as encoded words.
std::string OLMHeaderText(std::string text)
{
    DraveneStringUtilities::EncodeRFC2047IfNeeded(text);
    return text;
}

// Writes bytes with every line end (CR LF, lone CR, lone LF) as CR LF; `pendingCR` carries a CR
// that ended the previous chunk. Each piece of the chunk is rewritten in memory and written at
// once: memory stays at a piece however long the text.
void WriteCRLF(std::ostream& out, const char* bytes, size_t count, bool& pendingCR)
{
    constexpr size_t kPiece = 64 * 1024;
    std::string rewritten;
    rewritten.reserve(std::min(count, kPiece) * 33 / 32 + 2);
    for (size_t start = 0; start < count; start += kPiece) {
        rewritten.clear();
        const size_t end = std::min(count, start + kPiece);
        for (size_t i = start; i < end; ++i) {
            const char c = bytes[i];
            if (pendingCR) {
                pendingCR = false;
                rewritten.append("\r\n");
                if (c == '\n')
                    continue;
            }
            if (c == '\r')
                pendingCR = true;
            else if (c == '\n')
                rewritten.append("\r\n");
            else
                rewritten.push_back(c);
        }
        out.write(rewritten.data(), static_cast<std::streamsize>(rewritten.size()));
    }
}

}  // namespace

OLMMessageToRFCConverter::OLMMessageToRFCConverter(bool writeFromLine, bool mbox, int32_t seed)
    : writeFromLine_(writeFromLine), mbox_(mbox), lineEnd_(mbox ? "\n" : "\r\n"),
      counter_(seed != 0 ? seed : static_cast<int32_t>(std::time(nullptr)))
{
}

int OLMMessageToRFCConverter::Convert(std::ostream& out, OLMEmailMessage* message,
                                      const std::shared_ptr<OLMFileProxy>& reader, CancelPtr cancel, LoggerPtr logger)
{
    return ConvertWithSubjectPrefix(out, message, std::nullopt, reader, std::move(cancel), std::move(logger));
}

std::string OLMMessageToRFCConverter::Boundary(uint32_t kind) const
{
    const char* name = kind == kMixed ? "----=_NEXTPART_MIXED_"
        : kind == kRelated             ? "----=_NEXTPART_RELATED_"
                                       : "----=_NEXTPART_ALTERNATE_";
    return name + std::to_string(boundaryNumber_);
}

void OLMMessageToRFCConverter::WriteText(std::ostream& out, std::string_view text) const
{
    if (mbox_) {
        DraveneStringUtilities::EscapeFromLineState state;
        DraveneStringUtilities::EscapeFromLines(text.data(), text.size(), true, state, out);
        return;
    }
    bool pendingCR = false;
    WriteCRLF(out, text.data(), text.size(), pendingCR);
    if (pendingCR)
        out.write("\r\n", 2);
}

int OLMMessageToRFCConverter::ConvertWithSubjectPrefix(std::ostream& out, OLMEmailMessage* message,
                                                       const std::optional<std::string>& subjectPrefix,
                                                       const std::shared_ptr<OLMFileProxy>& reader, CancelPtr,
                                                       LoggerPtr)
{
    if (message == nullptr)
        return 2;
    std::string_view source;
    if (message->GetSourceView(source) && !source.empty()) {
        WriteText(out, source);
        out.flush();
        return out ? 0 : 2;
    }

    ++counter_;
    boundaryNumber_ = counter_;
    contentFlags_ = 0;
    for (auto it = message->AttachmentsBegin(); it != message->AttachmentsEnd(); ++it)
        contentFlags_ |= it->contentId.empty() ? kMixed : kRelated;
    contentFlags_ |= message->HasHTMLBody() ? kAlternative : kPlainOnly;

    // The text around the bodies is made whole before any of it reaches the caller: a message that
    // fails on an attachment leaves nothing behind. The bodies, which cannot fail, are encoded
    // straight into the output from where they lie in the item: made in memory with the rest, a
    // body was held three times beside the item.
    std::ostringstream text;
    std::ostringstream tail;
    if (writeFromLine_ && mbox_) {
        char date[64] = {};
        const std::optional<int64_t> received = OLMKnownTime(*message, kOLMReceivedTime);
        Utilities::FormatMboxFromDate(received ? *received : static_cast<int64_t>(std::time(nullptr)), date,
                                      sizeof date, nullptr);
        text << "From - " << date << lineEnd_;
    }
    WriteHeaders(text, *message, subjectPrefix);
    WriteStructure(text);
    if ((contentFlags_ & kAlternative) && topKind_ != kAlternative)
        tail << lineEnd_ << "--" << Boundary(kAlternative) << "--" << lineEnd_ << lineEnd_;
    if (!WriteAttachments(tail, *message, reader.get()))
        return 2;
    if (topKind_ == kMixed || topKind_ == kRelated || topKind_ == kAlternative)
        tail << lineEnd_ << "--" << Boundary(topKind_) << "--" << lineEnd_ << lineEnd_;
    tail << lineEnd_;
    const std::string_view head = text.view();
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    WriteBodies(out, *message);
    const std::string_view rest = tail.view();
    out.write(rest.data(), static_cast<std::streamsize>(rest.size()));
    out.flush();
    return out ? 0 : 2;
}

void OLMMessageToRFCConverter::WriteHeaders(std::ostream& out, OLMEmailMessage& message,
                                            const std::optional<std::string>& subjectPrefix)
{
    const std::string le = lineEnd_;
    const std::optional<int64_t> date = OLMMessageDate(message);
    const std::string dateText = date ? Utilities::FormatRFC2822Date(*date, nullptr) : std::string();
    if (date)
        out << kOLMSynthesizedReceived << dateText << le;
    if (const OLMRecipient* from = message.GetFromAddresses()) {
        const std::string mailbox = OLMMailbox(*from);
        if (!mailbox.empty())
            out << "From: " << mailbox << le;
    }
    if (const OLMRecipient* sender = message.GetSenderAddress()) {
        const std::string mailbox = OLMMailbox(*sender);
        if (!mailbox.empty())
            out << "Sender: " << mailbox << le;
    }
    WriteRecipientHeaders(out, message);
    if (date)
        out << "Date: " << dateText << le;

    std::string subject;
    const bool hasSubject = message.GetString(kOLMSubject, subject);
    if (hasSubject || subjectPrefix)
        out << "Subject: " << OLMHeaderText(subjectPrefix.value_or(std::string()) + subject) << le;

    // Stored ids are kept as they are: rewriting them would break threading in every client.
    std::string messageId;
    message.GetString(kOLMMessageId, messageId);
    messageId = OLMBracketedId(messageId);
    if (messageId.size() <= 2)
        messageId = OLMGeneratedMessageId(message);
    out << "Message-ID:" << SafeIdentifierText(messageId) << le;

    int32_t priority = 0;
    if (message.GetLong(kOLMPriority, priority))
        out << (priority == 2 ? "Importance: High" : priority == 4 ? "Importance: Low" : "Importance: Normal") << le;
    std::string value;
    if (message.GetString(kOLMInReplyTo, value) && !value.empty())
        out << "In-Reply-To:" << SafeIdentifierText(value) << le;
    if (message.GetString(kOLMReferences, value) && !value.empty())
        out << "References: " << SafeIdentifierText(value) << le;
    out << "MIME-Version: 1.0 (Converted by Dravene MIME Engine Ver 2.0)" << le;
}

void OLMMessageToRFCConverter::WriteRecipientHeaders(std::ostream& out, OLMEmailMessage& message) const
{
    struct Line {
        int32_t kind;
        const char* prefix;
        std::string text;
    } lines[] = {{OLMRecipientTo, "To: ", {}},
                 {OLMRecipientCc, "Cc: ", {}},
                 {OLMRecipientBcc, "Bcc: ", {}},
                 {OLMRecipientReplyTo, "Reply-To: ", {}}};
    for (auto it = message.RecipientsBegin(); it != message.RecipientsEnd(); ++it) {
        for (Line& line : lines) {
            if (line.kind != it->kind)
                continue;
            const std::string mailbox = OLMMailbox(*it);
            if (mailbox.empty())
                break;
            if (line.text.empty())
                line.text = line.prefix;
            else
                line.text.append(",").append(lineEnd_).append(" ");
            line.text.append(mailbox);
            break;
        }
    }
    for (const Line& line : lines)
        if (!line.text.empty())
            out << line.text << lineEnd_;
}

void OLMMessageToRFCConverter::WriteStructure(std::ostream& out)
{
    const std::string le = lineEnd_;
    topKind_ = (contentFlags_ & kMixed) ? kMixed
        : (contentFlags_ & kRelated)    ? kRelated
        : (contentFlags_ & kAlternative) ? kAlternative
                                          : kPlainOnly;
    switch (topKind_) {
    case kMixed:
        out << "Content-Type: multipart/mixed;" << le << "  boundary=\"" << Boundary(kMixed) << "\"" << le << le;
        break;
    case kRelated:
        out << "Content-Type: multipart/related;" << le << "    boundary=\"" << Boundary(kRelated) << "\"" << le << le;
        break;
    case kAlternative:
        out << "Content-Type: multipart/alternative;" << le << "    boundary=\"" << Boundary(kAlternative) << "\"" << le
            << le;
        break;
    default:
        out << "Content-Type: text/plain;charset=\"utf-8\"" << le << "Content-Transfer-Encoding: quoted-printable" << le
            << le;
        break;
    }
    if (topKind_ != kPlainOnly)
        out << "This is a multi-part message in MIME 1.0 format" << le << le;
    if (topKind_ == kMixed || topKind_ == kRelated)
        out << "--" << Boundary(topKind_) << le;
    if ((contentFlags_ & kRelated) && topKind_ != kRelated) {
        // The boundary holds "=", so it is quoted: unquoted, readers lose the parts inside.
        out << "Content-Type: multipart/related;" << le << "   boundary=\"" << Boundary(kRelated) << "\"" << le << le
            << "--" << Boundary(kRelated) << le;
    }
    if ((contentFlags_ & kAlternative) && topKind_ != kAlternative)
        out << "Content-Type: multipart/alternative;" << le << "    boundary=\"" << Boundary(kAlternative) << "\""
            << le;
}

void OLMMessageToRFCConverter::WriteBodies(std::ostream& out, OLMEmailMessage& message) const
{
    const std::string le = lineEnd_;
    const auto part = [&](const char* type, std::string_view body) {
        if (contentFlags_ & kAlternative)
            out << le << "--" << Boundary(kAlternative) << le;
        if (topKind_ != kPlainOnly)
            out << "Content-Type: " << type << ";charset=\"utf-8\"" << le
                << "Content-Transfer-Encoding: quoted-printable" << le << le;
        // The encoding's only line ends are its CR LF soft breaks: the EML form takes it as it is.
        if (mbox_) {
            DraveneStringUtilities::EscapeFromLineState state;
            DraveneStringUtilities::EncodeQuotedPrintable(body, [&](const char* bytes, size_t count) {
                DraveneStringUtilities::EscapeFromLines(bytes, count, false, state, out);
            });
            DraveneStringUtilities::EscapeFromLines(nullptr, 0, true, state, out);
        } else {
            DraveneStringUtilities::WriteQuotedPrintable(body, out);
        }
        out << le;
    };
    if (message.HasPlainBody()) {
        // Made from the HTML body when the item keeps no plain one; held only while it is written.
        std::string converted;
        std::string_view body;
        if (!message.GetPlainBodyView(body, converted))
            body = {};
        part("text/plain", body);
    }
    if (message.HasHTMLBody()) {
        std::string_view body;
        if (!message.GetHTMLBodyView(body))
            body = {};
        part("text/html", body);
    }
}

bool OLMMessageToRFCConverter::WriteAttachments(std::ostream& out, OLMEmailMessage& message,
                                                OLMFileProxy* reader) const
{
    const std::string le = lineEnd_;
    std::vector<const OLMAttachment*> ordered;
    for (auto it = message.AttachmentsBegin(); it != message.AttachmentsEnd(); ++it)
        if (!it->contentId.empty())
            ordered.push_back(&*it);
    std::reverse(ordered.begin(), ordered.end());
    for (auto it = message.AttachmentsBegin(); it != message.AttachmentsEnd(); ++it)
        if (it->contentId.empty())
            ordered.push_back(&*it);

    bool previousInline = false;
    for (const OLMAttachment* attachment : ordered) {
        if (attachment->url.empty()) {
            // The archive keeps no file for it: there is nothing to copy.
            DV_LOG(DraveneCommon::LogError, "%s WARNING: Attachment without archive entry passed over: %s\n",
                   attachment->name.c_str());
            continue;
        }
        const bool isInline = !attachment->contentId.empty();
        if (previousInline && !isInline)
            out << le << "--" << Boundary(kRelated) << "--" << le << le;
        out << le << "--" << Boundary(isInline ? kRelated : kMixed) << le;
        previousInline = isInline;

        const std::optional<uint64_t> locator = message.GetAttachmentLocator(attachment->url);
        bool written = false;
        const bool isMessage =
            attachment->attachMethod == 5 || OLMLowerCase(attachment->contentType) == "message/rfc822";
        if (isMessage && locator && reader)
            written = WriteMessageAttachmentPart(out, *attachment, *locator, *reader);
        else
            written = WriteFileAttachmentPart(out, *attachment, isInline, locator, reader);
        if (!written)
            return false;
    }
    return true;
}

bool OLMMessageToRFCConverter::WriteFileAttachmentPart(std::ostream& out, const OLMAttachment& attachment,
                                                       bool isInline, std::optional<uint64_t> locator,
                                                       OLMFileProxy* reader) const
{
    const std::string le = lineEnd_;
    // An empty attachment (size 0) may have no entry of its own; any other must be copied whole.
    const bool empty = attachment.attachMethod == 4;
    if ((!locator || !reader) && !empty) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Attachment entry not found: %s\n", attachment.url.c_str());
        return false;
    }
    // Types that cannot stand over base64 content, and the archive's misspelt default, become the
    // generic type.
    std::string type = attachment.contentType;
    const std::string lower = OLMLowerCase(type);
    if (type.empty() || lower == "multipart/appledouble" || lower == "application/octetstream" ||
        lower.rfind("multipart/", 0) == 0 || lower == "message/rfc822" || !IsMIMEType(type))
        type = "application/octet-stream";
    const std::u16string name = DraveneStringUtilities::UTF8ToWide(attachment.name);
    out << "Content-Type: " << type << NameParameter("name", name) << le;
    out << "Content-Transfer-Encoding: base64" << le;
    if (!attachment.contentLocation.empty())
        out << "Content-Location: " << OLMHeaderText(attachment.contentLocation) << le;
    if (!attachment.contentId.empty()) {
        std::string id = attachment.contentId;
        if (id.front() == '<' && id.back() == '>' && id.size() >= 2)
            id = id.substr(1, id.size() - 2);
        out << "Content-ID: <" << SafeIdentifierText(id) << ">" << le;
    }
    out << "Content-Disposition: " << (isInline ? "inline" : "attachment") << NameParameter("filename", name) << le
        << le;
    if (!locator || !reader) {
        DV_LOG(DraveneCommon::LogError, "%s WARNING: Empty attachment without archive entry written empty: %s\n",
               attachment.url.c_str());
        return true;
    }
    if (!reader->SelectEntry(*locator)) {
        reader->Close();
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Attachment entry could not be opened: %s\n", attachment.url.c_str());
        return false;
    }
    DraveneStringUtilities::WriteStreamBase64Lines(*reader, out, le);
    const bool failed = reader->StreamFailed();
    reader->Close();
    if (failed) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Attachment entry could not be read whole: %s\n",
               attachment.url.c_str());
        return false;
    }
    out << le << le;
    return true;
}

bool OLMMessageToRFCConverter::WriteMessageAttachmentPart(std::ostream& out, const OLMAttachment& attachment,
                                                          uint64_t locator, OLMFileProxy& reader) const
{
    const std::string le = lineEnd_;
    if (!reader.SelectEntry(locator)) {
        reader.Close();
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Attachment entry could not be opened: %s\n", attachment.url.c_str());
        return false;
    }
    out << "Content-Type: message/rfc822" << le << "Content-Transfer-Encoding: 7bit" << le
        << "Content-Disposition: attachment"
        << NameParameter("filename", DraveneStringUtilities::UTF8ToWide(attachment.name)) << le << le;
    if (mbox_) {
        DraveneStringUtilities::CopyStreamEscapingFromLines(reader, out);
    } else {
        reader.Seek(0, 0);
        std::vector<char> chunk(64 * 1024);
        bool pendingCR = false;
        for (;;) {
            const uint32_t got = reader.Read(chunk.data(), static_cast<uint32_t>(chunk.size()));
            if (got == 0)
                break;
            WriteCRLF(out, chunk.data(), got, pendingCR);
        }
        if (pendingCR)
            out.write("\r\n", 2);
    }
    const bool failed = reader.StreamFailed();
    reader.Close();
    if (failed) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Attachment entry could not be read whole: %s\n",
               attachment.url.c_str());
        return false;
    }
    out << le << le;
    return true;
}

}  // namespace DraveneMIMEEngineCommon
