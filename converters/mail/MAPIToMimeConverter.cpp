#include "converters/mail/MAPIToMimeConverter.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <sstream>
#include <string_view>
#include <vector>

#include <gmime/gmime.h>

#include "converters/mail/MAPIMessageReading.h"
#include "converters/mail/MIMEParameters.h"
#include "converters/mail/StoredHeaderFields.h"
#include "core/log/GlobalLog.h"
#include "core/text/AddressFormatting.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/EncodedWords.h"
#include "core/text/FromLineQuoting.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "sources/mapi/props/MAPIStreamWriters.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::RFC2047Word;
using namespace mapiread;

// Named, not anonymous: the unity build joins this file with the PST writer's, whose helpers
// share some of these names.
namespace mapimime {

const char kMixed[] = "----=_NEXTPART_MIXED_";
const char kRelated[] = "----=_NEXTPART_RELATED_";
const char kAlternate[] = "----=_NEXTPART_ALTERNATE_";

constexpr uint32_t kHasInline = 0x1;
constexpr uint32_t kHasOrdinary = 0x2;
constexpr uint32_t kAlternative = 0x4;

constexpr ULONG kTransportHeaders = 0x007D001F;
constexpr ULONG kInternetCodepage = 0x3FDE0003;
constexpr ULONG kHtml8 = 0x1013001E;
constexpr ULONG kAttachContentLocation = 0x3713001F;
constexpr ULONG kAttachmentFlags = 0x7FFD0003;

// The longest 8bit line RFC 5322 allows, without its line end.
constexpr size_t kMaxEightBitLine = 998;
// The hexadecimal of an entry id kept in the boundaries: they must stay within 70 characters.
constexpr size_t kMaxSuffixDigits = 32;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

using headerfields::IsHeaderLine;
using headerfields::StartsWithNoCase;

// The pieces of `text` cut at any of `separators`, trimmed of blanks; empty pieces dropped.
std::vector<DVWString> Split(const DVWString& text, std::u16string_view separators)
{
    std::vector<DVWString> pieces(1);
    for (char16_t c : text) {
        if (separators.find(c) != std::u16string_view::npos)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    std::vector<DVWString> out;
    for (auto& p : pieces) {
        const auto first = p.find_first_not_of(u" \t");
        if (first == DVWString::npos)
            continue;
        const auto last = p.find_last_not_of(u" \t");
        out.push_back(p.substr(first, last - first + 1));
    }
    return out;
}

std::string Address(const DVWString& name, const DVWString& address, const DVWString& type, const DVWString& smtp,
                    const DVWString& fallback)
{
    std::string out;
    DraveneStringUtilities::FormatMIMEAddress(name, address, type, smtp, fallback, out);
    // A name without any address is no mailbox, and readers report the header as damaged: it
    // goes out as an empty group, which keeps the name.
    if (!out.empty() && out.find('@') == std::string::npos)
        out = RFC2047Word(name.empty() ? address : name, true) + ":;";
    return out;
}

// Messages without an entry id (embedded ones never have one) still need boundaries of their
// own: a message inside another would otherwise close its parent's parts.
std::string NextAnonymousSuffix()
{
    static std::atomic<uint64_t> counter {0};
    std::ostringstream text;
    text << "N" << std::hex << std::uppercase << ++counter;
    return text.str();
}

// Every line end of `text` as `eol`.
std::string WithLineEnds(std::string_view text, const char* eol)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += eol;
        } else if (c == '\n') {
            out += eol;
        } else {
            out += c;
        }
    }
    return out;
}

bool HasLongLine(std::string_view text)
{
    size_t run = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            run = 0;
        } else if (++run > kMaxEightBitLine) {
            return true;
        }
    }
    return false;
}

std::string QuotedPrintable(std::string_view text)
{
    GMimeEncoding state;
    g_mime_encoding_init_encode(&state, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    std::string out;
    const size_t block = 4096;
    std::vector<char> buffer(g_mime_encoding_outlen(&state, block) + 16);
    for (size_t at = 0; at < text.size(); at += block) {
        const size_t n = std::min(block, text.size() - at);
        const size_t written = g_mime_encoding_step(&state, text.data() + at, n, buffer.data());
        out.append(buffer.data(), written);
    }
    const size_t written = g_mime_encoding_flush(&state, nullptr, 0, buffer.data());
    out.append(buffer.data(), written);
    return out;
}

// The bytes of a UTF-16LE text.
DVWString Wide(const std::string& bytes)
{
    return DraveneStringUtilities::UTF16LEBytesToWide(bytes.data(), bytes.size());
}

}  // namespace mapimime

using namespace mapimime;

MAPIToMimeConverter::MAPIToMimeConverter(bool separatorLine, bool mboxForm)
    : separatorLine_(separatorLine), mboxForm_(mboxForm), eol_(mboxForm ? "\n" : "\r\n")
{
}

std::string MAPIToMimeConverter::Boundary(const char* prefix) const
{
    return std::string(prefix) + boundarySuffix_ + "_" + std::to_string(depth_);
}

int32_t MAPIToMimeConverter::Convert(std::ostream& out, IMessage* message, std::shared_ptr<void> handle1,
                                     std::shared_ptr<void> handle2)
{
    return Convert(out, message, nullptr, std::move(handle1), std::move(handle2));
}

int32_t MAPIToMimeConverter::Convert(std::ostream& out, IMessage* message, const DVWString* subjectPrefix,
                                     std::shared_ptr<void> handle1, std::shared_ptr<void> handle2)
{
    if (!message)
        return 2;
    // Written whole into memory first: a failure leaves the caller's stream without half a message.
    std::ostringstream buffer;
    if (!WriteMessage(buffer, message, subjectPrefix, handle1, handle2) || !buffer)
        return 2;
    const std::string text = buffer.str();
    out.write(text.data(), std::streamsize(text.size()));
    return out ? 0 : 2;
}

bool MAPIToMimeConverter::WriteMessage(std::ostream& out, IMessage* message, const DVWString* subjectPrefix,
                                       const std::shared_ptr<void>& handle1, const std::shared_ptr<void>& handle2)
{
    codePage_ = 0;
    structure_ = 0;
    if (!ScanAttachments(message))
        return false;

    enum { kDeliveryTime, kHeaders, kHasAttach, kCodepage, kEntryId };
    static const TagList<5> kTop {5, {PR_MESSAGE_DELIVERY_TIME, kTransportHeaders, PR_HASATTACH, kInternetCodepage, PR_ENTRYID}};
    PropSet top;
    if (!top.Read(message, kTop.get())) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The message's properties cannot be read\n");
        return false;
    }
    if (top.Has(kEntryId)) {
        std::string hex;
        const std::string id = top.Bytes(kEntryId);
        DraveneStringUtilities::BytesToHex(std::vector<uint8_t>(id.begin(), id.end()), hex);
        // The end of an entry id tells messages of one store apart; its start names the store.
        boundarySuffix_ = hex.size() > kMaxSuffixDigits ? hex.substr(hex.size() - kMaxSuffixDigits) : hex;
    }
    if (boundarySuffix_.empty())
        boundarySuffix_ = NextAnonymousSuffix();
    if (top.Has(kCodepage))
        codePage_ = top.Long(kCodepage);

    if (mboxForm_ && separatorLine_) {
        const int64_t time = top.Has(kDeliveryTime) ? top.Time(kDeliveryTime) : int64_t(std::time(nullptr));
        char date[64];
        Utilities::FormatMboxFromDate(time, date, sizeof date, nullptr);
        out << "From - " << date << eol_;
    }

    if (top.Has(kHeaders) && !subjectPrefix) {
        WriteStoredHeaders(out, DraveneStringUtilities::WideToUTF8(top.Text(kHeaders)), FromValue(message));
    } else if (!WriteHeaders(out, message, subjectPrefix)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The message's header properties cannot be read\n");
        return false;
    }
    WriteMultipartHeader(out);
    if (!WriteBodies(out, message))
        return false;
    // The scan's finding counts too: an attachment must not be lost to a stale flag.
    if ((top.Bool(kHasAttach) || (structure_ & (kHasInline | kHasOrdinary))) && !WriteAttachments(out, message, handle1, handle2))
        return false;
    out << eol_ << "--"
        << Boundary((structure_ & kHasOrdinary) ? kMixed : (structure_ & kHasInline) ? kRelated : kAlternate) << "--"
        << eol_ << eol_ << eol_;
    return bool(out);
}

bool MAPIToMimeConverter::ScanAttachments(IMessage* message)
{
    Held<IMAPITable> table;
    if (SUCCEEDED(message->GetAttachmentTable(MAPI_UNICODE, table.Receive())) && table) {
        static const TagList<4> kScan {4, {PR_ATTACH_METHOD, PR_ATTACH_CONTENT_ID_W, kAttachContentLocation, kAttachmentFlags}};
        if (SUCCEEDED(table->SetColumns(kScan.get(), 0))) {
            for (;;) {
                DVPlatform::MAPIRowSetPtr rows;
                if (FAILED(table->QueryRows(1, 0, rows.Receive())) || !rows || rows->cRows == 0)
                    break;
                PropSet row;
                row.Over(rows->aRow[0].lpProps, rows->aRow[0].cValues, kScan.get());
                if (row.Has(3) && (row.Long(3) & 0x2))
                    continue;
                if (row.Text(1).empty() && row.Text(2).empty())
                    structure_ |= kHasOrdinary;
                else
                    structure_ |= kHasInline;
            }
        }
    }
    structure_ |= kAlternative;
    return true;
}

std::string MAPIToMimeConverter::FromValue(IMessage* message)
{
    enum { kFromName, kFromAddress, kFromType, kFromSmtp, kSenderName, kSenderAddress, kSenderType, kSenderSmtp, kCount };
    static const TagList<kCount> kTags {kCount, {0x0042001F, 0x0065001F, 0x0064001F, 0x5D02001F, 0x0C1A001F, 0x0C1F001F,
                                                 0x0C1E001F, 0x5D01001F}};
    PropSet p;
    if (!p.Read(message, kTags.get()))
        return {};
    // The one it was sent for, else the sender itself (an unsent message may name only that).
    for (const size_t first : {size_t(kFromName), size_t(kSenderName)})
        if (p.Has(first) || p.Has(first + 1))
            if (std::string from = Address(p.Text(first), p.Text(first + 1), p.Text(first + 2), p.Text(first + 3), {});
                !from.empty())
                return from;
    return {};
}

void MAPIToMimeConverter::WriteStoredHeaders(std::ostream& out, const std::string& stored, const std::string& senderFrom)
{
    std::string text;
    bool skipping = true;  // a continuation line before any header continues nothing
    bool hasMimeVersion = false;
    // The lines of the field being read: a field is written whole once its last line is known,
    // and one holding 8-bit text is written again in 7-bit form.
    std::vector<std::string> field;
    auto flush = [&] {
        // A From field left empty (by a client that fills it in on sending) names nobody: the
        // message's own sender stands in its place.
        if (!senderFrom.empty() && headerfields::IsEmptyField(field, "From"))
            text.append("From: ").append(senderFrom).append(eol_);
        else
            headerfields::AppendStoredField(std::move(field), eol_, text, logger_);
        field.clear();
    };
    size_t start = 0;
    while (start <= stored.size()) {
        size_t end = stored.find('\n', start);
        if (end == std::string::npos)
            end = stored.size();
        std::string_view line(stored.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty()) {
            // The blank line ends the header block: what follows is no header of this message.
            if (!text.empty() || !field.empty())
                break;
            continue;
        }
        const bool continuation = IsBlank(line.front());
        if (!continuation && !IsHeaderLine(line)) {
            if (line.front() == '-')
                break;
            flush();
            skipping = true;
            continue;
        }
        if (continuation) {
            if (!skipping)
                field.emplace_back(line);
            continue;
        }
        flush();
        // This message gets a structure of its own: none of the stored Content- fields stays, in
        // whatever letter case the sender wrote them.
        if (StartsWithNoCase(line, "Content-")) {
            skipping = true;
            continue;
        }
        skipping = false;
        if (StartsWithNoCase(line, "MIME-Version")) {
            hasMimeVersion = true;
            text.append(line).append(" (Converted by Tarsel MIME Engine V 1.5)").append(eol_);
            skipping = true;
            continue;
        }
        field.emplace_back(line);
    }
    flush();
    out << text;
    if (!hasMimeVersion)
        out << "MIME-Version: 1.0" << eol_;
}

bool MAPIToMimeConverter::WriteHeaders(std::ostream& out, IMessage* message, const DVWString* subjectPrefix)
{
    enum {
        kSenderName, kSenderAddress, kSenderType, kFromName, kFromAddress, kFromType, kReplyNames, kReplyAddresses,
        kMessageId, kSubmitTime, kReceivedByName, kImportance, kInReplyTo, kSubject, kHasAttach, kReturnPath,
        kReferences, kFlags, kPriority, kSenderSmtp, kFromSmtp, kCount
    };
    static const TagList<kCount> kTags {kCount,
                                        {0x0C1A001F, 0x0C1F001F, 0x0C1E001F, 0x0042001F, 0x0065001F, 0x0064001F,
                                         0x0050001F, 0x3FFC001F, 0x1035001F, 0x00390040, 0x0040001F, 0x00170003,
                                         0x1042001F, 0x0037001F, 0x0E1B000B, 0x1046001F, 0x1039001F, 0x0E070003,
                                         0x00260003, 0x5D01001F, 0x5D02001F}};
    PropSet p;
    if (!p.Read(message, kTags.get()))
        return false;

    if (p.Has(kReturnPath))
        out << "Return-Path: <" << RFC2047Word(p.Text(kReturnPath), false) << ">" << eol_;
    // An Exchange sender's own address is no mail address: its SMTP form, when stored, is.
    const bool hasFrom = p.Has(kFromName) || p.Has(kFromAddress);
    if (hasFrom) {
        const std::string from = Address(p.Text(kFromName), p.Text(kFromAddress), p.Text(kFromType), p.Text(kFromSmtp), {});
        if (!from.empty())
            out << "From: " << from << eol_;
    }
    const bool hasSender = p.Has(kSenderName) || p.Has(kSenderAddress);
    if (hasSender) {
        const bool same = hasFrom && p.Text(kSenderName) == p.Text(kFromName) &&
                          p.Text(kSenderAddress) == p.Text(kFromAddress);
        bool sameNoCase = hasFrom;
        if (sameNoCase) {
            const std::string a = DraveneStringUtilities::WideToUTF8(p.Text(kSenderName));
            const std::string b = DraveneStringUtilities::WideToUTF8(p.Text(kFromName));
            sameNoCase = a.size() == b.size() && StartsWithNoCase(a, b);
        }
        if (!same && !sameNoCase) {
            const std::string sender =
                Address(p.Text(kSenderName), p.Text(kSenderAddress), p.Text(kSenderType), p.Text(kSenderSmtp), {});
            if (!sender.empty())
                out << "Sender: " << sender << eol_;
        }
    }
    WriteRecipients(out, message);

    const std::vector<DVWString> replyNames = Split(p.Text(kReplyNames), u";");
    if (!replyNames.empty()) {
        // The addresses are stored joined by ";" or by ",", depending on who wrote them.
        const std::vector<DVWString> replyAddresses = Split(p.Text(kReplyAddresses), u";,");
        std::string line;
        for (size_t i = 0; i < replyNames.size(); ++i) {
            const std::string entry = Address(replyNames[i], i < replyAddresses.size() ? replyAddresses[i] : DVWString(),
                                              u"SMTP", {}, {});
            if (entry.empty())
                continue;
            if (!line.empty())
                line += std::string(",") + eol_ + " ";
            line += entry;
        }
        if (!line.empty())
            out << "Reply-To: " << line << eol_;
    }
    if (p.Has(kSubmitTime))
        out << "Date: " << Utilities::FormatRFC2822Date(p.Time(kSubmitTime), nullptr) << eol_;
    if (p.Has(kSubject) || (subjectPrefix && !subjectPrefix->empty())) {
        const DVWString subject = (subjectPrefix ? *subjectPrefix : DVWString()) + p.Text(kSubject);
        out << "Subject: " << RFC2047Word(subject, false) << eol_;
    }
    if (p.Has(kMessageId))
        out << "Message-ID: " << RFC2047Word(p.Text(kMessageId), false) << eol_;
    if (p.Has(kPriority)) {
        const int32_t priority = p.Long(kPriority);
        if (priority == -1)
            out << "Priority: non-urgent" << eol_ << "X-Priority: 5 (Low)" << eol_;
        else if (priority == 1)
            out << "Priority: urgent" << eol_ << "X-Priority: 1 (High)" << eol_;
        else
            out << "Priority: normal" << eol_ << "X-Priority: 3 (Normal)" << eol_;
    }
    if (p.Has(kImportance)) {
        const int32_t importance = p.Long(kImportance);
        out << "Importance: " << (importance == 0 ? "Low" : importance == 2 ? "High" : "Normal") << eol_;
    }
    if (p.Has(kInReplyTo))
        out << "In-Reply-To: " << RFC2047Word(p.Text(kInReplyTo), false) << eol_;
    if (p.Has(kReferences))
        out << "References: " << RFC2047Word(p.Text(kReferences), false) << eol_;
    out << "MIME-Version: 1.0" << eol_;
    return true;
}

void MAPIToMimeConverter::WriteRecipients(std::ostream& out, IMessage* message)
{
    Held<IMAPITable> table;
    if (FAILED(message->GetRecipientTable(MAPI_UNICODE, table.Receive())) || !table)
        return;
    static const TagList<6> kColumns {6, {PR_DISPLAY_NAME_W, PR_RECIPIENT_TYPE, PR_ADDRTYPE_W, PR_EMAIL_ADDRESS_W,
                                          PR_SMTP_ADDRESS_W, 0x403E001F}};
    if (FAILED(table->SetColumns(kColumns.get(), 0)))
        return;
    std::string lines[3];
    // Read in batches: the table's own count is not needed to walk it.
    for (;;) {
        DVPlatform::MAPIRowSetPtr rows;
        if (FAILED(table->QueryRows(100, 0, rows.Receive())) || !rows || rows->cRows == 0)
            break;
        for (ULONG r = 0; r < rows->cRows; ++r) {
            PropSet row;
            row.Over(rows->aRow[r].lpProps, rows->aRow[r].cValues, kColumns.get());
            const int32_t type = row.Has(1) ? row.Long(1) : 1;
            if (type < 1 || type > 3)
                continue;
            const std::string entry = Address(row.Text(0), row.Text(3), row.Text(2), row.Text(4), row.Text(5));
            if (entry.empty())
                continue;
            std::string& line = lines[type - 1];
            if (!line.empty())
                line += std::string(",") + eol_ + " ";
            line += entry;
        }
    }
    static const char* const kNames[3] = {"To: ", "Cc: ", "Bcc: "};
    for (int i = 0; i < 3; ++i)
        if (!lines[i].empty())
            out << kNames[i] << lines[i] << eol_;
}

void MAPIToMimeConverter::WriteMultipartHeader(std::ostream& out)
{
    if (structure_ & kHasOrdinary)
        out << "Content-Type: multipart/mixed;" << eol_ << " boundary=\"" << Boundary(kMixed) << "\"" << eol_ << eol_;
    else if (structure_ & kHasInline)
        out << "Content-Type: multipart/related;" << eol_ << " boundary=\"" << Boundary(kRelated) << "\"" << eol_ << eol_;
    else
        out << "Content-Type: multipart/alternative;" << eol_ << " boundary=\"" << Boundary(kAlternate) << "\"" << eol_
            << eol_;
    out << "This is a multi-part message in MIME 1.0 format" << eol_;
    if (structure_ & kHasOrdinary) {
        out << eol_ << "--" << Boundary(kMixed) << eol_;
        if (structure_ & kHasInline)
            out << "Content-Type: multipart/related;" << eol_ << " boundary=\"" << Boundary(kRelated) << "\"" << eol_
                << eol_ << "--" << Boundary(kRelated) << eol_;
    } else if (structure_ & kHasInline) {
        out << eol_ << "--" << Boundary(kRelated) << eol_;
    } else {
        out << eol_ << "--" << Boundary(kAlternate) << eol_;
    }
}

void MAPIToMimeConverter::WriteBodyText(std::ostream& out, const std::string& text, const char* type,
                                        const std::string& charset)
{
    const bool quoted = HasLongLine(text);
    out << "Content-Type: " << type << ";charset=\"" << charset << "\"" << eol_
        << "Content-Transfer-Encoding: " << (quoted ? "quoted-printable" : "8bit") << eol_ << eol_;
    const std::string body = WithLineEnds(quoted ? QuotedPrintable(text) : text, eol_);
    if (mboxForm_) {
        DraveneStringUtilities::EscapeFromLineState state;
        DraveneStringUtilities::EscapeFromLines(body.data(), body.size(), true, state, out);
    } else {
        out << body;
    }
    out << eol_;
}

bool MAPIToMimeConverter::WriteBodies(std::ostream& out, IMessage* message)
{
    const bool nested = structure_ & (kHasInline | kHasOrdinary);
    if (nested)
        out << "Content-Type: multipart/alternative;" << eol_ << " boundary=\"" << Boundary(kAlternate) << "\"" << eol_
            << "Content-Disposition: inline" << eol_;

    bool wroteBody = false;
    std::string bytes;
    switch (ReadPropStream(message, PR_BODY_W, bytes)) {
    case StreamRead::Failed:
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The message's text body cannot be read\n");
        return false;
    case StreamRead::Read: {
        if (nested)
            out << eol_ << "--" << Boundary(kAlternate) << eol_;
        // The text goes out in the message's own code page only when that holds every character;
        // otherwise in UTF-8, so that nothing becomes "?".
        const DVWString text = Wide(bytes);
        std::string encoded;
        std::string charset = "UTF-8";
        const auto entry = codePage_ != 0 && codePage_ != 65001 ? DraveneStringUtilities::EncodingForCodePage(codePage_)
                                                                : DraveneStringUtilities::TextEncodingRef();
        if (entry && entry->IsConverterAvailable()) {
            const std::vector<uint8_t> converted = DraveneStringUtilities::WideToBytes(text, entry);
            if (DraveneStringUtilities::BytesToWide(converted, entry) == text) {
                encoded.assign(converted.begin(), converted.end());
                charset = entry->CharsetName();
            }
        }
        if (charset == "UTF-8")
            encoded = DraveneStringUtilities::WideToUTF8(text);
        WriteBodyText(out, encoded, "text/plain", charset);
        wroteBody = true;
        break;
    }
    case StreamRead::Missing:
        break;
    }

    switch (ReadPropStream(message, kHtml8, bytes)) {
    case StreamRead::Failed:
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The message's HTML body cannot be read\n");
        return false;
    case StreamRead::Read: {
        out << eol_ << "--" << Boundary(kAlternate) << eol_;
        const auto entry = codePage_ != 0 ? DraveneStringUtilities::EncodingForCodePage(codePage_)
                                          : DraveneStringUtilities::TextEncodingRef();
        WriteBodyText(out, bytes, "text/html", entry ? entry->CharsetName() : std::string("UTF-8"));
        wroteBody = true;
        break;
    }
    case StreamRead::Missing:
        break;
    }
    // A multipart/alternative without a part is a damaged message to every reader: a message
    // without bodies gets an empty text.
    if (!wroteBody) {
        if (nested)
            out << eol_ << "--" << Boundary(kAlternate) << eol_;
        WriteBodyText(out, std::string(), "text/plain", "UTF-8");
    }
    if (nested)
        out << eol_ << "--" << Boundary(kAlternate) << "--" << eol_ << eol_;
    return bool(out);
}

bool MAPIToMimeConverter::WriteAttachments(std::ostream& out, IMessage* message, const std::shared_ptr<void>& handle1,
                                           const std::shared_ptr<void>& handle2)
{
    Held<IMAPITable> table;
    if (FAILED(message->GetAttachmentTable(MAPI_UNICODE, table.Receive())) || !table)
        return true;
    enum { kNum, kMethod, kContentId, kLocation, kFlags, kAttachmentFlagsColumn };
    static const TagList<6> kColumns {6, {PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_ATTACH_CONTENT_ID_W, kAttachContentLocation,
                                          PR_ATTACH_FLAGS, kAttachmentFlags}};
    if (FAILED(table->SetColumns(kColumns.get(), 0)))
        return true;
    struct {
        ULONG cSorts = 2, cCategories = 0, cExpanded = 0;
        SSortOrder sorts[2] = {{PR_ATTACH_CONTENT_ID_W, TABLE_SORT_DESCEND}, {kAttachContentLocation, TABLE_SORT_DESCEND}};
    } order;
    table->SortTable(reinterpret_cast<const SSortOrderSet*>(&order), 0);

    bool previousInline = false;
    for (;;) {
        DVPlatform::MAPIRowSetPtr rows;
        if (FAILED(table->QueryRows(1, 0, rows.Receive())) || !rows || rows->cRows == 0)
            break;
        PropSet row;
        row.Over(rows->aRow[0].lpProps, rows->aRow[0].cValues, kColumns.get());
        if (row.Has(kAttachmentFlagsColumn) && (row.Long(kAttachmentFlagsColumn) & 0x2))
            continue;
        const bool isInline = !row.Text(kContentId).empty() || !row.Text(kLocation).empty();
        if (previousInline && !isInline && (structure_ & kHasOrdinary))
            out << eol_ << "--" << Boundary(kRelated) << "--" << eol_ << eol_;
        previousInline = isInline;

        Held<IAttach> attachment;
        if (!row.Has(kNum) || FAILED(message->OpenAttach(ULONG(row.Long(kNum)), nullptr, 0, attachment.Receive())) ||
            !attachment) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: An attachment of the message cannot be opened\n");
            return false;
        }
        out << eol_ << "--" << Boundary(isInline && (structure_ & kHasInline) ? kRelated : kMixed) << eol_;
        const int32_t method = row.Long(kMethod);
        if (method == 1) {
            if (!WriteValueAttachment(out, attachment.get()))
                return false;
        } else if (method == 5) {
            if (!WriteEmbeddedMessage(out, attachment.get(), handle1, handle2))
                return false;
        }
    }
    return bool(out);
}

bool MAPIToMimeConverter::WriteValueAttachment(std::ostream& out, IAttach* attachment)
{
    enum { kContentId, kLongName, kMimeTag, kDisplayName, kLocation };
    static const TagList<5> kTags {5, {PR_ATTACH_CONTENT_ID_W, PR_ATTACH_LONG_FILENAME_W, PR_ATTACH_MIME_TAG_W,
                                       PR_DISPLAY_NAME_W, kAttachContentLocation}};
    PropSet p;
    if (!p.Read(attachment, kTags.get())) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: An attachment's properties cannot be read\n");
        return false;
    }
    std::string data;
    if (ReadPropStream(attachment, PR_ATTACH_DATA_BIN, data) == StreamRead::Failed) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: An attachment's data cannot be read\n");
        return false;
    }
    const std::string type = DraveneStringUtilities::WideToUTF8(p.Text(kMimeTag));
    out << "Content-Type: " << (IsMIMEType(type) ? type : std::string("application/octet-stream"))
        << NameParameter("name", p.Text(kDisplayName)) << eol_ << "Content-Transfer-Encoding: base64" << eol_
        << "Content-Disposition: attachment"
        << NameParameter("filename", p.Has(kLongName) ? p.Text(kLongName) : p.Text(kDisplayName)) << eol_;
    const std::string location = RFC2047Word(p.Text(kLocation), false);
    if (!location.empty())
        out << "Content-Location: " << location << eol_;
    const std::string contentId = RFC2047Word(p.Text(kContentId), false);
    if (!contentId.empty())
        out << "Content-ID: <" << contentId << ">" << eol_;
    out << eol_;
    // 57 input bytes a line; a line end after every full line.
    constexpr size_t kChunk = 57 * 1024;
    for (size_t at = 0; at < data.size(); at += kChunk) {
        const size_t n = std::min(kChunk, data.size() - at);
        WriteBase64Lines(data.data() + at, int32_t(n), out, eol_);
        if (n % 57 == 0)
            out << eol_;
    }
    out << eol_ << eol_;
    return bool(out);
}

bool MAPIToMimeConverter::WriteEmbeddedMessage(std::ostream& out, IAttach* attachment,
                                               const std::shared_ptr<void>& handle1, const std::shared_ptr<void>& handle2)
{
    if (depth_ + 1 > kMaxMAPIEmbeddingDepth) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: embedded messages nested too deep\n");
        return false;
    }
    Held<IMessage> embedded;
    if (FAILED(attachment->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, embedded.ReceiveUnknown())) ||
        !embedded) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: An embedded message cannot be opened\n");
        return false;
    }
    out << "Content-Type: message/rfc822" << eol_ << "Content-Transfer-Encoding: 7bit" << eol_
        << "Content-Disposition: attachment" << eol_ << eol_;
    MAPIToMimeConverter nested(false, mboxForm_);
    nested.depth_ = depth_ + 1;
    nested.SetLogger(logger_);
    return nested.WriteMessage(out, embedded.get(), nullptr, handle1, handle2);
}

}  // namespace DraveneMIMEEngineCommon
