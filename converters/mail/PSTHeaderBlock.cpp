// The RFC 822 header block of a PST message: synthesized from its properties and recipient table,
// or its stored transport headers, filtered. Every value goes out through the encoded-word or
// address writers, so no stored text can start a header line of its own.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "converters/mail/PSTMailTags.h"
#include "converters/mail/PSTMessageToMIMEConverter.h"
#include "converters/mail/PSTPropertyHelpers.h"
#include "converters/mail/StoredHeaderFields.h"
#include "core/text/AddressFormatting.h"
#include "core/text/EncodedWords.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/time/MailDates.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/TimeValues.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::RFC2047Word;
using DraveneStringUtilities::FormatMIMEAddress;
using namespace PSTMailTags;

namespace {


std::string HeaderAddress(const DVWString& name, const DVWString& address, const DVWString& type, const DVWString& smtp,
                    const DVWString& fallback)
{
    std::string out;
    FormatMIMEAddress(name, address, type, smtp, fallback, out);
    return out;
}

// Pieces of `text` cut at any of `separators`, each trimmed of blanks; every piece kept.
std::vector<DVWString> SplitKeepingEmpty(const DVWString& text, const std::u16string& separators)
{
    std::vector<DVWString> pieces(1);
    for (char16_t c : text) {
        if (separators.find(c) != std::u16string::npos)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    for (auto& p : pieces) {
        const auto first = p.find_first_not_of(u" \t");
        const auto last = p.find_last_not_of(u" \t");
        p = first == DVWString::npos ? DVWString() : p.substr(first, last - first + 1);
    }
    return pieces;
}

}  // namespace

std::string ReadStringPropAsUTF8(const pstsdk::const_property_object& object, uint32_t tag)
{
    const std::vector<uint8_t> bytes = object.read_variable_value(tag);
    if (object.get_prop_type(tag) == pstsdk::prop_type_string) {
        auto encoding = object.get_text_encoding();
        if (!encoding)
            encoding = DraveneStringUtilities::EncodingForCodePage(1252);
        return DraveneStringUtilities::BytesToUTF8(bytes, encoding);
    }
    return DraveneStringUtilities::UTF16LEBytesToUTF8(bytes.data(), bytes.size());
}

int64_t PSTMessageToMIMEConverter::HeaderTime(const pstsdk::const_property_object& bag)
{
    if (bag.prop_exists(kClientSubmitTime))
        return pstsdk::ReadPSTTimeAsUnixSeconds(bag, kClientSubmitTime);
    if (bag.prop_exists(kLastModificationTime))
        return pstsdk::ReadPSTTimeAsUnixSeconds(bag, kLastModificationTime);
    return 0;
}

std::string PSTMessageToMIMEConverter::FromValue(const pstsdk::const_property_object& bag, DVWString& name)
{
    // An Exchange sender's own address is no mail address: its SMTP form, when stored, is.
    name = Text(bag, kSentRepresentingName);
    const DVWString address = Text(bag, kSentRepresentingAddress);
    const DVWString smtp = Text(bag, kSentRepresentingSmtp);
    if (!name.empty() || !address.empty() || !smtp.empty())
        if (std::string from = HeaderAddress(name, address, Text(bag, kSentRepresentingType), smtp, u""); !from.empty())
            return from;
    // A message nobody sent on another's behalf may name only its sender (an unsent item does).
    name = Text(bag, kSenderName);
    const DVWString senderAddress = Text(bag, kSenderAddress);
    const DVWString senderSmtp = Text(bag, kSenderSmtp);
    if (name.empty() && senderAddress.empty() && senderSmtp.empty())
        return {};
    return HeaderAddress(name, senderAddress, Text(bag, kSenderType), senderSmtp, u"");
}

bool PSTMessageToMIMEConverter::WriteHeaders(std::ostream& out, const std::shared_ptr<pstsdk::message>& message,
                                             const DVWString* subjectPrefix)
{
    const auto& bag = message->get_property_bag();
    const DVWString returnPath = Text(bag, kReturnPath);
    if (!returnPath.empty())
        out << "Return-Path: <" << RFC2047Word(returnPath, false) << ">" << eol_;

    DVWString fromName;
    const std::string from = FromValue(bag, fromName);
    if (!from.empty())
        out << "From: " << from << eol_;
    const DVWString senderName = Text(bag, kSenderName);
    if (!senderName.empty() && senderName != fromName)
        out << "Sender: "
            << HeaderAddress(senderName, Text(bag, kSenderAddress), Text(bag, kSenderType), Text(bag, kSenderSmtp), u"")
            << eol_;

    WriteRecipients(message, out);

    if (bag.prop_exists(kReplyRecipientNames)) {
        const auto names = SplitKeepingEmpty(bag.read_string_prop(kReplyRecipientNames), u";");
        // Writers join the addresses with ';' as often as with ','.
        const auto addresses = bag.prop_exists(kReplyAddresses) ? SplitKeepingEmpty(bag.read_string_prop(kReplyAddresses), u",;")
                                                                 : std::vector<DVWString>();
        out << "Reply-To: ";
        for (size_t i = 0; i < names.size(); ++i) {
            if (i > 0)
                out << "," << eol_ << " ";
            out << HeaderAddress(names[i], i < addresses.size() ? addresses[i] : DVWString(), u"SMTP", u"", u"");
        }
        out << eol_;
    }

    headerTime_ = HeaderTime(bag);
    if (headerTime_ != 0) {
        const std::string date = Utilities::FormatRFC2822Date(headerTime_, nullptr);
        out << "Date: " << date << eol_ << "Delivery-Date: " << date << eol_
            << "Received: by localhost (Synthesized by Dravene MIME Converter Same as Date. Ignore in case of forensic "
               "analysis.); "
            << date << eol_;
    }

    if (bag.prop_exists(kSubject) || subjectPrefix) {
        const DVWString subject = bag.read_subject();
        DVWString text = subjectPrefix ? *subjectPrefix + subject : subject;
        out << "Subject: " << RFC2047Word(text, false) << eol_;
    }

    const DVWString messageId = Text(bag, kInternetMessageId);
    if (!messageId.empty())
        out << "Message-ID: " << RFC2047Word(messageId, false) << eol_;
    else
        out << "Message-ID: <" << Utilities::GetSeededUUID(int32_t(uint32_t(uint64_t(headerTime_))))
            << "@" << boundarySuffix_ << ">" << eol_;

    if (bag.prop_exists(kPriority)) {
        const int32_t priority = int32_t(bag.read_4byte_value(kPriority));
        if (priority == -1)
            out << "Priority: non-urgent" << eol_ << "X-Priority: 5 (Low)" << eol_;
        else if (priority == 1)
            out << "Priority: urgent" << eol_ << "X-Priority: 1 (High)" << eol_;
        else
            out << "Priority: normal" << eol_ << "X-Priority: 3 (Normal)" << eol_;
    }
    if (bag.prop_exists(kImportance)) {
        const int32_t importance = int32_t(bag.read_4byte_value(kImportance));
        out << (importance == 0 ? "Importance: Low" : importance == 2 ? "Importance: High" : "Importance: Normal") << eol_;
    }
    const DVWString inReplyTo = Text(bag, kInReplyTo);
    if (!inReplyTo.empty())
        out << "In-Reply-To: " << RFC2047Word(inReplyTo, false) << eol_;
    const DVWString references = Text(bag, kReferences);
    if (!references.empty())
        out << "References: " << RFC2047Word(references, false) << eol_;
    out << "MIME-Version: 1.0" << eol_;
    return true;
}

void PSTMessageToMIMEConverter::WriteRecipients(const std::shared_ptr<pstsdk::message>& message, std::ostream& out)
{
    if (message->recipient_count() == 0)
        return;
    std::string lines[3];
    static const char* const kNames[3] = {"To: ", "Cc: ", "Bcc: "};
    for (auto it = message->recipient_begin(); it != message->recipient_end(); ++it) {
        const auto recipient = *it;
        const auto& row = *recipient;
        const uint32_t type = uint32_t(row.read_4byte_value(kRecipientType));
        if (type < 1 || type > 3)
            continue;
        std::string& line = lines[type - 1];
        line += line.empty() ? kNames[type - 1] : std::string(",") + eol_ + " ";
        // The SMTP and fallback addresses only count when the address is not an SMTP one of its
        // own: most rows are, and are spared two reads.
        const DVWString address = Text(row, kEmailAddress);
        const DVWString addressType = Text(row, kAddressType);
        const bool ownSMTP = DraveneStringUtilities::IsOwnSMTPAddress(address, addressType);
        line += HeaderAddress(Text(row, kDisplayName), address, addressType, ownSMTP ? DVWString() : Text(row, kSmtpAddress),
                        ownSMTP ? DVWString() : Text(row, kFallbackAddress));
    }
    for (const auto& line : lines)
        if (!line.empty())
            out << line << eol_;
}

bool PSTMessageToMIMEConverter::WriteStoredHeaders(std::ostream& out, const std::string& storedHeaders,
                                                   const std::string& senderFrom)
{
    const std::string text = storedHeaders.substr(0, storedHeaders.find('\0'));
    std::string kept;
    bool fromSeen = false;
    bool dateSeen = false;
    bool dropping = false;
    // The lines of the field being read: a field is written whole, once its last line is known.
    std::vector<std::string> field;
    auto flush = [&] {
        // A From field left empty (by a client that fills it in on sending) names nobody: the
        // message's own sender stands in its place.
        if (!senderFrom.empty() && headerfields::IsEmptyField(field, "From"))
            kept += "From: " + senderFrom + eol_;
        else
            headerfields::AppendStoredField(std::move(field), eol_, kept, logger_);
        field.clear();
    };
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        const bool hadLineEnd = end < text.size();
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The blank line ends the header block; what follows is a body, not headers.
        if (line.empty()) {
            if (hadLineEnd)
                break;
            continue;
        }
        // A CR or other control character inside a line would start a line of its own.
        for (char& c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                c = ' ';
        const bool continuation = line[0] == ' ' || line[0] == '\t';
        if (!continuation && !headerfields::IsHeaderLine(line)) {
            if (line[0] == '-')
                break;
            continue;
        }
        if (!continuation)
            flush();
        if (headerfields::StartsWithNoCase(line, "From"))
            fromSeen = true;
        if (headerfields::StartsWithNoCase(line, "Date"))
            dateSeen = true;
        if (headerfields::StartsWithNoCase(line, "Content-")) {
            dropping = true;
            continue;
        }
        if (headerfields::StartsWithNoCase(line, "MIME-Version")) {
            kept += "MIME-Version: 1.0";
            kept += eol_;
            dropping = true;
            continue;
        }
        // A continuation with no field before it would continue the previous header written.
        if (continuation && (dropping || field.empty()))
            continue;
        field.push_back(line);
        dropping = false;
    }
    flush();
    if (!fromSeen)
        return false;
    out << kept;
    // Refusing a block for a missing Date would lose every Received, List-* and X-* line.
    if (!dateSeen && headerTime_ != 0)
        out << "Date: " << Utilities::FormatRFC2822Date(headerTime_, nullptr) << eol_;
    return true;
}

}  // namespace DraveneMIMEEngineCommon
