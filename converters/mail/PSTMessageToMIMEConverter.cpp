/*
 * Turns a PST message into RFC 822 text, with CR LF line ends or in mbox form with LF. Convert
 * buffers the whole message and hands it over once WriteMessage succeeds; WriteMessage picks one
 * of three writers: clear-signed, opaque S/MIME or standard. The standard path first settles
 * encodings and the body's source, then AnalyseContent sets flags, WriteContentStructure opens the
 * multipart levels, and WriteBodies and WriteAttachments fill and close them. These steps share
 * member state about one message, so their order matters and an embedded message gets a converter
 * of its own. A false from any writer travels up and fails the whole conversion.
 */
#include "converters/mail/PSTMessageToMIMEConverter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "assets/mime/CompressedRTF.h"
#include "assets/mime/RTFDeencapsulation.h"
#include "converters/mail/PSTMailTags.h"
#include "converters/mail/MIMEParameters.h"
#include "converters/mail/PSTPropertyHelpers.h"
#include "core/log/GlobalLog.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/EncodedWords.h"
#include "core/text/FromLineQuoting.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/TimeValues.h"
#include "streams/GMimeEncodeFilter.h"
#include "streams/IStreamAdapter.h"
#include "streams/StringEncodingFilter.h"

namespace DraveneMIMEEngineCommon {

using DraveneStringUtilities::RFC2047Word;
using namespace PSTMailTags;

namespace {



// The values are distinct bits, but topLevelKind_ holds exactly one of them and is compared with
// ==. Combinations of content are kept in contentFlags_ instead.
constexpr int32_t kKindText = 1;
constexpr int32_t kKindHtml = 2;
constexpr int32_t kKindRelated = 4;
constexpr int32_t kKindMixed = 8;
constexpr int32_t kKindAlternative = 16;

// Boundary() adds the message's numbers to these prefixes. The "=_" in them cannot occur in base64
// or in valid quoted-printable text, so an encoded part cannot contain a line that looks like a
// boundary.
const char kMixed[] = "----=_NEXTPART_MIXED_";
const char kRelated[] = "----=_NEXTPART_RELATED_";
const char kAlternate[] = "----=_NEXTPART_ALTERNATE_";

// A bag without the flags property counts as visible. AnalyseContent and WriteAttachments both
// skip hidden attachments through this test; if they disagreed, a multipart could be announced for
// parts that are never written.
bool Hidden(const pstsdk::const_property_object& bag)
{
    return bag.prop_exists(kAttachmentFlags) && (bag.read_4byte_value(kAttachmentFlags) & 0x2) != 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts keep bytes above 0x7F from reaching std::tolower as negative values, which is
    // undefined behaviour.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The disposition's file name: the long one, else the short one, else the display name (so that
// a non-ASCII name is never left to the Content-Type's stand-in alone).
std::string FileNameParameter(const pstsdk::const_property_object& a)
{
    if (a.prop_exists(kAttachLongFilename))
        return NameParameter("filename", a.read_string_prop(kAttachLongFilename));
    if (a.prop_exists(kAttachFilename))
        return NameParameter("filename", a.read_string_prop(kAttachFilename));
    return NameParameter("filename", Text(a, kDisplayName));
}

// Reads a pull chain to its end, LF line ends written as `eol` (the encoders write LF only).
bool CopyEncoded(const std::shared_ptr<DVDataStreamIn>& source, std::ostream& out, const char* eol, bool mboxForm)
{
    // The source is read with Read_UnLocked, so the lock is taken once for the whole copy. The
    // local struct releases it on each way out of the function, an exception included.
    source->Lock();
    struct Unlock {
        const std::shared_ptr<DVDataStreamIn>& s;
        ~Unlock() { s->Unlock(); }
    } unlock{source};
    char chunk[4096];
    // Lives outside the loop because a line start or a "From " can be split between two reads, for
    // instance "Fr" at the end of one chunk and "om " at the start of the next.
    DraveneStringUtilities::EscapeFromLineState state;
    const size_t eolSize = std::strlen(eol);
    for (;;) {
        const uint64_t got = source->Read_UnLocked(chunk, sizeof chunk);
        if (mboxForm) {
            // The mbox form ends its lines with LF, as the encoders do, so `eol` is not needed
            // here. The escaper is also called for the final empty read, which tells it that the
            // text has ended.
            DraveneStringUtilities::EscapeFromLines(chunk, size_t(got), got == 0, state, out);
        } else {
            // The text between line ends goes out as it is, each LF as `eol`.
            const char* at = chunk;
            const char* const end = chunk + got;
            while (at < end) {
                // With CR LF as `eol`, "ab\ncd" goes out as "ab", CR LF, "cd". A chunk without a
                // further LF writes its rest and leaves the line open for the next read.
                const auto* lf = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
                const char* stop = lf ? lf : end;
                out.write(at, std::streamsize(stop - at));
                if (!lf)
                    break;
                out.write(eol, std::streamsize(eolSize));
                at = lf + 1;
            }
        }
        // Tested before the end of the input, so that a failure of the last write is reported and
        // not taken for a complete copy.
        if (!out)
            return false;
        if (got == 0)
            return true;
    }
}

}  // namespace

// The form fixes the line end for everything this converter writes. `separatorLine` has an effect
// in mbox form alone, and `defaultCodePage` is what the 8-bit bodies fall back to when the message
// names no usable code page.
PSTMessageToMIMEConverter::PSTMessageToMIMEConverter(bool separatorLine, bool mboxForm, bool unicodeStore,
                                                     int32_t defaultCodePage)
    : eol_(mboxForm ? "\n" : "\r\n"), mboxForm_(mboxForm), separatorLine_(separatorLine), unicodeStore_(unicodeStore),
      defaultCodePage_(defaultCodePage)
{
}

// With id 2097188 at depth 1 the mixed boundary is "----=_NEXTPART_MIXED_2097188_1". The result
// depends on members that WriteMessage sets, so opening and closing lines match as long as those
// stay unchanged while the message is written.
std::string PSTMessageToMIMEConverter::Boundary(const char* prefix) const
{
    // Node ids repeat between a message and the messages embedded in it: the depth keeps every
    // level's boundaries apart.
    return std::string(prefix) + std::to_string(boundarySuffix_) + "_" + std::to_string(nesting_);
}

// Converts without a subject prefix, which lets WriteHeaderBlock use the message's stored
// transport headers.
int32_t PSTMessageToMIMEConverter::Convert(std::ostream& out, std::shared_ptr<pstsdk::message> message,
                                           std::shared_ptr<void> handle1, std::shared_ptr<void> handle2)
{
    return Convert(out, std::move(message), nullptr, std::move(handle1), std::move(handle2));
}

// Returns 0 on success and 2 for a null message, a failed writer or a failing stream. A non-null
// `subjectPrefix` has the headers built anew instead of taken from the stored ones.
int32_t PSTMessageToMIMEConverter::Convert(std::ostream& out, std::shared_ptr<pstsdk::message> message,
                                           const DVWString* subjectPrefix, std::shared_ptr<void> handle1,
                                           std::shared_ptr<void> handle2)
{
    if (!message)
        return 2;
    // The message is written whole into memory first, so a failure leaves the caller's stream
    // untouched instead of holding half a message. The buffer starts at about the size the
    // message will have (its stored size, base64 taken into account, within bounds; the file's
    // figure is only a hint), sparing the copies of growing it step by step.
    const auto& bag = message->get_property_bag();
    std::string initial;
    {
        constexpr uint64_t kLeast = 16 * 1024;
        constexpr uint64_t kMost = 4 * 1024 * 1024;
        // The cast to uint32_t keeps a stored size with its top bit set from being sign-extended
        // into a huge 64-bit number. A missing size counts as 0 and ends at the lower bound.
        const uint64_t stored = bag.prop_exists(kMessageSize) ? uint32_t(bag.read_4byte_value(kMessageSize)) : 0;
        // Base64 makes four characters of three bytes, and 8192 is added for headers. A stored
        // size of 30000 gives 30000 / 3 * 4 + 8192 = 48192; a size of 0 gives 8192, raised to
        // 16384. However large the stored figure is, 4 MiB is the most reserved up front.
        initial.reserve(size_t(std::clamp(stored / 3 * 4 + 8192, kLeast, kMost)));
    }
    std::ostringstream buffer(std::move(initial));
    if (mboxForm_ && separatorLine_) {
        // Prefers the delivery time, then the time of submission; a message with neither, such as
        // a draft, gets the current time, so its separator line differs from run to run.
        const int64_t time = bag.prop_exists(kDeliveryTime)       ? pstsdk::ReadPSTTimeAsUnixSeconds(bag, kDeliveryTime)
                             : bag.prop_exists(kClientSubmitTime) ? pstsdk::ReadPSTTimeAsUnixSeconds(bag, kClientSubmitTime)
                                                                  : int64_t(std::time(nullptr));
        char date[64];
        Utilities::FormatMboxFromDate(time, date, sizeof date, nullptr);
        buffer << "From - " << date << eol_;
    }
    // The buffer's own state is tested too, since a writer may return true after a stream failure
    // it did not look at.
    if (!WriteMessage(buffer, message, subjectPrefix, handle1, handle2) || !buffer)
        return 2;
    // Handed over from the buffer itself: a copy of a large message costs a second allocation of
    // its size and the time to fill and release it.
    const std::string_view text = buffer.view();
    out.write(text.data(), std::streamsize(text.size()));
    return out ? 0 : 2;
}

// Writes one message at the stream's position, without the mbox separator line.
// WriteEmbeddedMessage calls it directly for that reason, so that nested text lands in the outer
// message's buffer.
bool PSTMessageToMIMEConverter::WriteMessage(std::ostream& out, const std::shared_ptr<pstsdk::message>& message,
                                             const DVWString* subjectPrefix, const std::shared_ptr<void>& handle1,
                                             const std::shared_ptr<void>& handle2)
{
    // Both numbers feed Boundary() and must be set before any writer runs.
    boundarySuffix_ = message->get_id();
    nesting_ = uint32_t(message->get_embedding_depth());
    switch (ClassifySecureMessage(message)) {
    case 1:
        return WriteSignedMessage(out, message, subjectPrefix);
    case 2:
        return WriteOpaqueMessage(out, message, subjectPrefix);
    default:
        // Counted once: a message without an attachment table answers each count with a failed
        // lookup.
        attachmentCount_ = message->attachment_count();
        return WriteStandardMessage(out, message, subjectPrefix, handle1, handle2);
    }
}

// Returns 1 for a clear-signed message, 2 for an opaque one and 0 for one that takes the standard
// path. A secure message class alone is not enough: the message must also have exactly one
// attachment of a fitting type, otherwise it is written like any other.
int32_t PSTMessageToMIMEConverter::ClassifySecureMessage(const std::shared_ptr<pstsdk::message>& message)
{
    const auto& bag = message->get_property_bag();
    if (!bag.prop_exists(kMessageClass))
        return 0;
    // The class first: opening the attachment table costs more, and most messages are plain notes.
    const std::string messageClass = DraveneStringUtilities::WideToUTF8(bag.read_string_prop(kMessageClass));
    if (!EqualsNoCase(messageClass, "IPM.Note.SMIME.MultipartSigned") && !EqualsNoCase(messageClass, "IPM.Note.SMIME") &&
        !EqualsNoCase(messageClass, "IPM.Note.GpgOL.OpaqueEncrypted"))
        return 0;
    // WriteSignedMessage and WriteOpaqueMessage dereference attachment_begin() without a test of
    // their own; this check is what guarantees them an attachment.
    if (message->attachment_count() != 1)
        return 0;
    const auto attachment = *message->attachment_begin();
    const auto& a = attachment->get_property_bag();
    const std::string tag = DraveneStringUtilities::WideToUTF8(Text(a, kAttachMimeTag));
    if (tag == "multipart/signed")
        return 1;
    if (tag == "application/pkcs7-mime" || tag == "application/x-pkcs7-mime")
        return 2;
    // A generic type says nothing about the content, so the file name decides. "smime.p7m" gives
    // 2. The size test comes first because the subtraction would wrap for a name shorter than four
    // characters.
    if (tag == "application/octet-stream" && a.prop_exists(kAttachFilename)) {
        const DVWString name = a.read_string_prop(kAttachFilename);
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, u".p7m") == 0)
            return 2;
    }
    return 0;
}

// Writes the message's headers but not the content headers: each caller adds its Content-Type and
// the closing empty line itself.
void PSTMessageToMIMEConverter::WriteHeaderBlock(std::ostream& out, const std::shared_ptr<pstsdk::message>& message,
                                                 const DVWString* subjectPrefix)
{
    const auto& bag = message->get_property_bag();
    // Set before either way of writing the headers, so both find the time of this message.
    headerTime_ = HeaderTime(bag);
    DVWString fromName;
    // Stored headers are passed over when a prefix is given, because they carry the subject as it
    // was. If WriteStoredHeaders declines them, the block is built from the message's properties.
    if (bag.prop_exists(kTransportHeaders) && !subjectPrefix &&
        WriteStoredHeaders(out, ReadStringPropAsUTF8(bag, kTransportHeaders), FromValue(bag, fromName)))
        return;
    WriteHeaders(out, message, subjectPrefix);
}

bool PSTMessageToMIMEConverter::WriteSignedMessage(std::ostream& out, const std::shared_ptr<pstsdk::message>& message,
                                                   const DVWString* subjectPrefix)
{
    WriteHeaderBlock(out, message, subjectPrefix);
    auto attachment = *message->attachment_begin();
    auto& a = attachment->get_property_bag();
    // Without the stored entity there is nothing to send as the signed content. Headers are
    // already in the buffer by now, but the false makes Convert discard them.
    if (!a.prop_exists(kAttachDataBinary))
        return false;
    if (!WriteSignedContent(out, a.open_prop_stream(kAttachDataBinary)))
        return false;
    out.flush();
    return bool(out);
}

// The attachment's value is a whole MIME entity with headers of its own. Its Content-Type is
// lifted into the message's header block, and what follows its empty line becomes the message's
// body.
bool PSTMessageToMIMEConverter::WriteSignedContent(std::ostream& out, pstsdk::hnid_stream_device value)
{
    // The entity's own header block: lines up to the first empty one (CRs dropped).
    value.seek(0, std::ios_base::beg);
    pstsdk::hnid_istream input(value);
    std::vector<std::string> lines;
    std::string line;
    uint64_t consumed = 0;
    bool ended = false;
    for (int c = input.get(); c != EOF; c = input.get()) {
        // Counts the CRs as well, although they are dropped from the lines, because the number
        // serves later as an offset into the raw value. For "Content-Type: a", CR LF, CR LF it
        // reaches 15 + 2 + 2 = 19, the first byte of the body.
        ++consumed;
        if (c == '\r')
            continue;
        if (c == '\n') {
            if (line.empty()) {
                ended = true;
                break;
            }
            lines.push_back(line);
            line.clear();
        } else {
            line += char(c);
        }
    }
    (void)ended;
    bool belongs = false;
    for (const auto& l : lines) {
        const bool continuation = !l.empty() && (l[0] == ' ' || l[0] == '\t');
        // A folded line belongs to the header above it. After "Content-Type: multipart/signed;" a
        // line starting with a tab and holding the boundary is kept too; losing it would leave the
        // parts unfindable. A following "MIME-Version:" line sets the flag back to false.
        belongs = (continuation && belongs) || (l.size() >= 13 && EqualsNoCase(std::string_view(l).substr(0, 13), "Content-Type:"));
        if (belongs)
            out << l << eol_;
    }
    out << eol_;
    if (!mboxForm_) {
        // The body is copied byte for byte from the raw value, with no change of line ends, since
        // the signature covers the exact bytes of the signed part.
        value.seek(std::streamoff(consumed), std::ios_base::beg);
        return CopyPSTStream(value, out);
    }
    return WritePSTStreamEscapingFrom(value, out);
}

// Writes the single attachment as the message's own base64 body, with no multipart around it.
bool PSTMessageToMIMEConverter::WriteOpaqueMessage(std::ostream& out, const std::shared_ptr<pstsdk::message>& message,
                                                   const DVWString* subjectPrefix)
{
    WriteHeaderBlock(out, message, subjectPrefix);
    auto attachment = *message->attachment_begin();
    auto& a = attachment->get_property_bag();
    std::string type = DraveneStringUtilities::WideToUTF8(Text(a, kAttachMimeTag));
    // A type that is not well formed would spoil the header line, so the S/MIME type takes its
    // place.
    if (!IsMIMEType(type))
        type = "application/pkcs7-mime";
    const DVWString name = Text(a, kAttachFilename);
    // NameParameter's result follows the type directly and so brings its own separator, which is
    // why the literal used for an empty name starts with "; ".
    out << "Content-Type: " << type << (name.empty() ? "; name=smime.p7m" : NameParameter("name", name)) << eol_
        << "Content-Transfer-Encoding: base64" << eol_ << "Content-Disposition: attachment; filename=smime.p7m" << eol_
        << eol_;
    if (!a.prop_exists(kAttachDataBinary))
        return false;
    if (!WritePSTStreamBase64(a.open_prop_stream(kAttachDataBinary), out, eol_))
        return false;
    out << eol_ << eol_;
    return bool(out);
}

// Sets contentFlags_ from the visible attachments and the bodies. It needs attachmentCount_,
// rtfForm_ and rtfPictures_ to be final, and its conditions must match those in WriteBodies and
// WriteAttachments, or the structure announced would differ from the parts written.
void PSTMessageToMIMEConverter::AnalyseContent(const std::shared_ptr<pstsdk::message>& message)
{
    contentFlags_ = 0;
    if (attachmentCount_ > 0)
        for (auto it = message->attachment_begin(); it != message->attachment_end(); ++it) {
            const auto attachment = *it;
            const auto& a = attachment->get_property_bag();
            if (Hidden(a))
                continue;
            // An attachment with a content id can be referred to from the HTML body and goes into
            // the related level; one without goes into the mixed level.
            contentFlags_ |= Text(a, kAttachContentId).empty() ? kFileAttachments : kInlineAttachments;
        }
    const auto& bag = message->get_property_bag();
    const bool html = bag.prop_exists(kHtml) || rtfForm_ == RTFBodyForm::HTML;
    const bool body = bag.prop_exists(kBody) || rtfForm_ == RTFBodyForm::Text;
    // Pictures taken from an RTF body, and an RTF body kept whole, are written as parts of the
    // mixed level, so they need it even when the message has no attachments.
    if (rtfForm_ == RTFBodyForm::Attached || !rtfPictures_.empty())
        contentFlags_ |= kFileAttachments;
    if (body && html)
        contentFlags_ |= kBothBodies;
    else if (body)
        contentFlags_ |= kPlainOnly;
    else if (html)
        contentFlags_ |= kHtmlOnly;
}

// Opens the levels from the outside in: mixed, related, alternative. A message with both bodies,
// an inline picture and a file becomes mixed(related(alternative(text, HTML), picture), file). The
// outermost level needed gives the message its Content-Type, and the inner ones are opened as the
// first part of the level around them.
void PSTMessageToMIMEConverter::WriteContentStructure(std::ostream& out)
{
    auto multipart = [&](const char* subtype, const char* prefix) {
        out << "Content-Type: multipart/" << subtype << ";" << eol_ << " boundary=\"" << Boundary(prefix) << "\"" << eol_
            << eol_;
    };
    if (contentFlags_ & kFileAttachments) {
        topLevelKind_ = kKindMixed;
        multipart("mixed", kMixed);
    } else if (contentFlags_ & kInlineAttachments) {
        topLevelKind_ = kKindRelated;
        multipart("related", kRelated);
    } else if (contentFlags_ & kBothBodies) {
        topLevelKind_ = kKindAlternative;
        multipart("alternative", kAlternate);
    } else if (contentFlags_ & kHtmlOnly) {
        topLevelKind_ = kKindHtml;
        WriteHTMLPartHeader(out);
    } else {
        // Also taken when the message has no body at all; the result is then a text message with
        // empty content.
        topLevelKind_ = kKindText;
        WriteTextPartHeader(out);
    }
    if (topLevelKind_ == kKindRelated || topLevelKind_ == kKindMixed || topLevelKind_ == kKindAlternative)
        out << "This is a multi-part message in MIME 1.0 format" << eol_ << eol_;
    // Opens the first part, which holds the bodies. A top-level alternative gets no boundary here
    // because WriteBodies writes one before each body.
    if (topLevelKind_ == kKindMixed)
        out << "--" << Boundary(kMixed) << eol_;
    else if (topLevelKind_ == kKindRelated)
        out << "--" << Boundary(kRelated) << eol_;
    // Inline attachments without files make related the top level, so this nested form occurs
    // inside mixed.
    if (topLevelKind_ != kKindRelated && (contentFlags_ & kInlineAttachments))
        out << "Content-Type: multipart/related;" << eol_ << " boundary=\"" << Boundary(kRelated) << "\"" << eol_ << eol_
            << "--" << Boundary(kRelated) << eol_;
    // This header block ends without its empty line: the line end WriteBodies puts before its
    // first boundary supplies it.
    if (topLevelKind_ != kKindAlternative && (contentFlags_ & kBothBodies))
        out << "Content-Type: multipart/alternative;" << eol_ << " boundary=\"" << Boundary(kAlternate) << "\"" << eol_
            << "Content-Disposition: inline" << eol_;
}

namespace {

// Tries the given code page, then the fallback, then 1252. A code page of 0 means that none is
// named and goes straight to the fallback.
DraveneStringUtilities::TextEncodingRef EntryOr(int32_t codePage, int32_t fallback)
{
    auto entry = codePage != 0 ? DraveneStringUtilities::EncodingForCodePage(codePage) : nullptr;
    if (!entry)
        entry = DraveneStringUtilities::EncodingForCodePage(fallback);
    if (!entry)
        entry = DraveneStringUtilities::EncodingForCodePage(1252);
    return entry;
}

// A convertible text is announced as quoted-printable UTF-8; any other keeps its own charset name
// and travels as base64. WriteBodyStream makes the same choice from the same test, so the two must
// change together.
void WritePartHeader(std::ostream& out, const char* type, const DraveneStringUtilities::TextEncodingRef& source,
                     const char* eol)
{
    const bool convertible = source->IsConverterAvailable();
    out << "Content-Type: " << type << ";charset=\"" << (convertible ? std::string("UTF-8") : source->CharsetName())
        << "\"" << eol << "Content-Transfer-Encoding: " << (convertible ? "quoted-printable" : "base64") << eol << eol;
}

}  // namespace

void PSTMessageToMIMEConverter::WriteTextPartHeader(std::ostream& out)
{
    WritePartHeader(out, "text/plain", textSource_, eol_);
}

void PSTMessageToMIMEConverter::WriteHTMLPartHeader(std::ostream& out)
{
    WritePartHeader(out, "text/html", htmlSource_, eol_);
}

// Writes a message that is not a single S/MIME entity. The encodings and the RTF form must be
// known before AnalyseContent, the flags before WriteContentStructure, and the part headers before
// the bodies they describe.
bool PSTMessageToMIMEConverter::WriteStandardMessage(std::ostream& out, const std::shared_ptr<pstsdk::message>& message,
                                                     const DVWString* subjectPrefix,
                                                     const std::shared_ptr<void>& handle1,
                                                     const std::shared_ptr<void>& handle2)
{
    const auto& bag = message->get_property_bag();
    textCodePage_ = htmlCodePage_ = bag.prop_exists(kInternetCodepage) ? int32_t(bag.read_4byte_value(kInternetCodepage)) : 0;
    // The plain body is decoded by its stored type: a Unicode file may still hold an 8-bit body.
    if (bag.prop_exists(kBody) && bag.get_prop_type(kBody) == pstsdk::prop_type_string) {
        const int32_t messageCodePage = bag.prop_exists(kMessageCodepage) ? int32_t(bag.read_4byte_value(kMessageCodepage)) : 0;
        textSource_ = EntryOr(messageCodePage, defaultCodePage_);
    } else if (bag.prop_exists(kBody) || unicodeStore_) {
        textSource_ = DraveneStringUtilities::UTF16LEEncoding();
    } else {
        textSource_ = EntryOr(textCodePage_, defaultCodePage_);
    }
    // An HTML body stored as a wide string is UTF-16 whatever code page the message names; an
    // 8-bit one is read in the internet code page or the fallback.
    htmlSource_ = bag.prop_exists(kHtml) && bag.get_prop_type(kHtml) == pstsdk::prop_type_wstring
                      ? DraveneStringUtilities::UTF16LEEncoding()
                      : EntryOr(htmlCodePage_, defaultCodePage_);
    // Cleared here because a converter may be used for several messages, and a body left from the
    // one before would be written again.
    rtfForm_ = RTFBodyForm::None;
    rtfBody_.clear();
    rtfPictures_.clear();
    // The RTF body is read when there is neither a plain nor an HTML one. ReadRTFBody may replace
    // the encodings chosen above, so it has to run after them.
    if (!bag.prop_exists(kBody) && !bag.prop_exists(kHtml) && bag.prop_exists(kRtfCompressed) && !ReadRTFBody(bag))
        return false;
    AnalyseContent(message);
    WriteHeaderBlock(out, message, subjectPrefix);
    WriteContentStructure(out);
    if (!WriteBodies(out, message))
        return false;
    // A nested alternative level has to close before the first attachment; otherwise the
    // attachments would count as further versions of the body. A top-level one is closed below
    // with the other outermost kinds.
    if (topLevelKind_ != kKindAlternative && (contentFlags_ & kBothBodies))
        out << eol_ << "--" << Boundary(kAlternate) << "--" << eol_ << eol_;
    if ((attachmentCount_ > 0 || rtfForm_ == RTFBodyForm::Attached || !rtfPictures_.empty()) &&
        !WriteAttachments(out, message, handle1, handle2))
        return false;
    if (topLevelKind_ == kKindMixed || topLevelKind_ == kKindRelated || topLevelKind_ == kKindAlternative)
        out << eol_ << "--"
            << Boundary(topLevelKind_ == kKindMixed ? kMixed : topLevelKind_ == kKindRelated ? kRelated : kAlternate)
            << "--" << eol_ << eol_;
    out << eol_;
    return bool(out);
}

// The plain text goes before the HTML because multipart/alternative lists its versions in rising
// order of preference, and readers show the last one they can handle.
bool PSTMessageToMIMEConverter::WriteBodies(std::ostream& out, const std::shared_ptr<pstsdk::message>& message)
{
    const auto& bag = message->get_property_bag();
    if (bag.prop_exists(kBody) || rtfForm_ == RTFBodyForm::Text) {
        if (contentFlags_ & kBothBodies)
            out << eol_ << "--" << Boundary(kAlternate) << eol_;
        // When this body is the whole message, WriteContentStructure has already written its
        // header.
        if (topLevelKind_ != kKindText)
            WriteTextPartHeader(out);
        if (!WriteBody(out, message, kBody, false))
            return false;
        out << eol_;
    }
    if (bag.prop_exists(kHtml) || rtfForm_ == RTFBodyForm::HTML) {
        if (contentFlags_ & kBothBodies)
            out << eol_ << "--" << Boundary(kAlternate) << eol_;
        if (topLevelKind_ != kKindHtml)
            WriteHTMLPartHeader(out);
        if (!WriteBody(out, message, kHtml, true))
            return false;
        out << eol_;
    }
    return bool(out);
}

bool PSTMessageToMIMEConverter::WriteBody(std::ostream& out, const std::shared_ptr<pstsdk::message>& message,
                                          uint32_t tag, bool html)
{
    // A body derived from RTF is read from rtfBody_; the message has no property of that tag in
    // this case.
    if (rtfForm_ == (html ? RTFBodyForm::HTML : RTFBodyForm::Text)) {
        std::istringstream input(rtfBody_);
        return WriteBodyStream(out, input, html);
    }
    auto& bag = message->get_property_bag();
    pstsdk::hnid_istream input(bag.open_prop_stream(tag));
    return WriteBodyStream(out, input, html);
}

// Builds a pull chain of stream, optional conversion to UTF-8 and transfer encoding, then drains
// it. The adapter keeps a bare pointer to `input`, which the caller owns and which outlives the
// chain.
bool PSTMessageToMIMEConverter::WriteBodyStream(std::ostream& out, std::istream& input, bool html)
{
    const auto& source = html ? htmlSource_ : textSource_;
    std::shared_ptr<DVDataStreamIn> chain = std::make_shared<DVIStreamAdapter>(&input);
    const bool convertible = source->IsConverterAvailable();
    // Text already in UTF-8 (code page 65001) skips the conversion step.
    if (convertible && source->CodePage() != 65001)
        chain = std::make_shared<DVStringEncodingFilter>(chain, source, DraveneStringUtilities::UTF8Encoding());
    // The 2 goes with the quoted-printable header and the 0 with the base64 one that
    // WritePartHeader writes for the same source.
    chain = std::make_shared<GMimeEncodeFilter>(chain, convertible ? 2 : 0, true);
    if (!CopyEncoded(chain, out, eol_, mboxForm_))
        return false;
    // A body the file cannot deliver whole fails the message rather than ending it short.
    return !input.bad();
}

bool PSTMessageToMIMEConverter::WriteAttachments(std::ostream& out, const std::shared_ptr<pstsdk::message>& message,
                                                 const std::shared_ptr<void>& handle1,
                                                 const std::shared_ptr<void>& handle2)
{
    std::vector<std::shared_ptr<pstsdk::attachment>> ordered;
    size_t inlineCount = 0;
    // A message without attachments has no attachment table to walk (its RTF body may still be
    // written as one).
    if (attachmentCount_ > 0)
        for (auto it = message->attachment_begin(); it != message->attachment_end(); ++it) {
            auto attachment = *it;
            if (!Text(attachment->get_property_bag(), kAttachContentId).empty()) {
                // Inline parts must come first, since the related level sits inside mixed and
                // cannot be reopened once closed. Inserting at the front reverses them: file A,
                // inline B, inline C, file D are written as C, B, A, D.
                ordered.insert(ordered.begin(), attachment);
                ++inlineCount;
            } else {
                ordered.push_back(attachment);
            }
        }
    bool inRelated = false;
    bool allWritten = true;
    for (const auto& attachment : ordered) {
        const auto& a = attachment->get_property_bag();
        if (Hidden(a))
            continue;
        const bool inlinePart = !Text(a, kAttachContentId).empty();
        // The first file after inline parts ends the related level and opens a mixed part; files
        // after it take the other branch. For C, B, A, D the boundaries are related, related,
        // closing related plus mixed, mixed.
        if (inRelated && !inlinePart) {
            out << eol_ << "--" << Boundary(kRelated) << "--" << eol_ << eol_;
            inRelated = false;
            out << eol_ << "--" << Boundary(kMixed) << eol_;
        } else {
            inRelated = inlinePart;
            out << eol_ << "--" << Boundary(inlinePart ? kRelated : kMixed) << eol_;
        }
        // A missing method counts as 0 and goes to WriteUnsupportedAttachment, which still writes
        // any data it finds.
        const uint32_t method = a.prop_exists(kAttachMethod) ? uint32_t(a.read_4byte_value(kAttachMethod)) : 0;
        bool written = false;
        if (method == 1)
            written = WriteValueAttachment(out, attachment, inlinePart);
        else if (method == pstsdk::attach_method_embedded)
            written = WriteEmbeddedMessage(out, attachment, handle1, handle2);
        else
            written = WriteUnsupportedAttachment(out, attachment, method);
        // A failed attachment does not stop the loop, so problems in later ones reach the log too,
        // but the message as a whole still fails.
        allWritten = allWritten && written;
    }
    if (rtfForm_ == RTFBodyForm::Attached || !rtfPictures_.empty()) {
        // With inline parts and no file after them the related level is still open here, and the
        // RTF parts belong to mixed.
        if (inRelated)
            out << eol_ << "--" << Boundary(kRelated) << "--" << eol_ << eol_;
        for (const auto& picture : rtfPictures_) {
            out << eol_ << "--" << Boundary(kMixed) << eol_;
            // The call stands before the && so that it runs even after an earlier failure.
            allWritten = WriteRTFPicture(out, picture) && allWritten;
        }
        if (rtfForm_ == RTFBodyForm::Attached) {
            out << eol_ << "--" << Boundary(kMixed) << eol_;
            allWritten = WriteRTFAttachment(out) && allWritten;
        }
    }
    (void)inlineCount;
    return allWritten && bool(out);
}

// Decompresses the RTF body and settles rtfForm_, rtfBody_ and the matching encoding. HTML or text
// wrapped in RTF is unwrapped, a genuine RTF document becomes HTML with its pictures as
// attachments, and one that yields no HTML is kept as an attachment. False means that the body
// could not be decoded.
bool PSTMessageToMIMEConverter::ReadRTFBody(const pstsdk::const_property_object& bag)
{
    std::vector<uint8_t> rtf;
    std::vector<RTFPicture> pictures;
    try {
        const std::vector<uint8_t> compressed = bag.read_variable_value(kRtfCompressed);
        DecompressRTF(compressed, rtf, pictures);
        if (rtf.empty()) {
            // An empty document is an empty body; a form this reader does not know is a body that
            // cannot be written.
            const uint32_t type = uint32_t(compressed[8]) | (uint32_t(compressed[9]) << 8) |
                                  (uint32_t(compressed[10]) << 16) | (uint32_t(compressed[11]) << 24);
            // The form is read as a little-endian number: the bytes 4C 5A 46 75 give 0x75465A4C.
            // For either known form rtfForm_ stays None, and the message is written with no body.
            if (type == 0x75465A4C || type == 0x414C454D)
                return true;
            DV_LOG(DraveneCommon::LogError, "%s ERROR: Compressed RTF body of unknown form %08x\n", type);
            return false;
        }
    } catch (const std::string& e) {
        // A thrown std::string is not a std::exception and needs this handler of its own.
        DV_LOG(DraveneCommon::LogError, "%s ERROR: RTF body not decoded: %s\n", e.c_str());
        return false;
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: RTF body not read: %s\n", e.what());
        return false;
    }
    const std::string_view document(reinterpret_cast<const char*>(rtf.data()), rtf.size());
    switch (DeencapsulateRTF(document, rtfBody_)) {
    case RTFEncapsulation::HTML:
        rtfForm_ = RTFBodyForm::HTML;
        // Replaces the encoding WriteStandardMessage derived from the code page, because the text
        // now comes from rtfBody_ and not from the stored property.
        htmlSource_ = DraveneStringUtilities::UTF8Encoding();
        break;
    case RTFEncapsulation::Text:
        rtfForm_ = RTFBodyForm::Text;
        textSource_ = DraveneStringUtilities::UTF8Encoding();
        break;
    case RTFEncapsulation::None: {
        // A document of its own is the message's body: its text as HTML, each picture an
        // attachment named where the picture stood.
        std::vector<uint8_t> withPlaceholders;
        std::vector<RTFImageAttachment> found;
        InsertRTFAttachmentPlaceholders(rtf, pictures, withPlaceholders, found);
        rtfBody_ = RTFDocumentToHTML(
            std::string_view(reinterpret_cast<const char*>(withPlaceholders.data()), withPlaceholders.size()));
        if (!rtfBody_.empty()) {
            rtfForm_ = RTFBodyForm::HTML;
            htmlSource_ = DraveneStringUtilities::UTF8Encoding();
            // The pictures are taken over together with the HTML that has their placeholders. If
            // no HTML results, they stay behind, as the attached document still contains them.
            rtfPictures_ = std::move(found);
            break;
        }
        // Not readable as RTF: kept whole, for a reader that makes more of it.
        rtfForm_ = RTFBodyForm::Attached;
        // Takes the document as decompressed, without the placeholders, and copies it, since
        // `document` is a view into a local vector.
        rtfBody_.assign(document);
        break;
    }
    }
    return true;
}

bool PSTMessageToMIMEConverter::WriteRTFPicture(std::ostream& out, const RTFImageAttachment& picture)
{
    std::vector<uint8_t> bytes;
    if (picture.hexEncoded != 0) {
        // Hex digits, with line ends and blanks between them; a last odd digit stands for nothing.
        int high = -1;
        for (uint8_t c : picture.data) {
            const int value = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (value < 0)
                continue;
            if (high < 0) {
                // Holds the first digit of a pair until the second arrives, across any blanks. "4
                // 1", a line end and "4" give the single byte 0x41; the last 4 is dropped.
                high = value;
            } else {
                bytes.push_back(uint8_t(high * 16 + value));
                high = -1;
            }
        }
    } else {
        bytes = picture.data;
    }
    const DVWString name = DraveneStringUtilities::UTF8ToWide(picture.name);
    out << "Content-Type: " << picture.mimeType << NameParameter("name", name) << eol_
        << "Content-Transfer-Encoding: base64" << eol_ << "Content-Disposition: attachment"
        << NameParameter("filename", name) << eol_ << eol_;
    const std::string encoded = DraveneStringUtilities::Base64Encode(bytes.data(), bytes.size());
    // MIME limits encoded lines to 76 characters. A picture of 100 bytes encodes to 136
    // characters, written as lines of 76 and 60.
    for (size_t at = 0; at < encoded.size(); at += 76)
        out << std::string_view(encoded).substr(at, 76) << eol_;
    out << eol_;
    return bool(out);
}

bool PSTMessageToMIMEConverter::WriteRTFAttachment(std::ostream& out)
{
    out << "Content-Type: text/rtf; name=\"body.rtf\"" << eol_ << "Content-Transfer-Encoding: base64" << eol_
        << "Content-Disposition: attachment; filename=\"body.rtf\"" << eol_ << eol_;
    // In the Attached form rtfBody_ holds the raw RTF bytes, not text for a body part.
    const std::string encoded = DraveneStringUtilities::Base64Encode(rtfBody_.data(), rtfBody_.size());
    for (size_t at = 0; at < encoded.size(); at += 76)
        out << std::string_view(encoded).substr(at, 76) << eol_;
    out << eol_;
    return bool(out);
}

// Writes an attachment whose bytes are stored in the file. An exception from a damaged one is
// logged and becomes false, so it reaches the caller as a failed message and not as an exception.
bool PSTMessageToMIMEConverter::WriteValueAttachment(std::ostream& out, const std::shared_ptr<pstsdk::attachment>& attachment,
                                                     bool inlinePart)
{
    try {
        auto& a = attachment->get_property_bag();
        // An empty file stores no data value; it is still a part, with its name and no content.
        const bool hasData = attachment->has_content();
        const std::string type = DraveneStringUtilities::WideToUTF8(Text(a, kAttachMimeTag));
        // A missing or malformed type becomes application/octet-stream, the general type for plain
        // bytes.
        out << "Content-Type: " << (IsMIMEType(type) ? type : std::string("application/octet-stream"))
            << NameParameter("name", Text(a, kDisplayName)) << eol_ << "Content-Transfer-Encoding: base64" << eol_
            << "Content-Disposition: " << (inlinePart ? "inline" : "attachment");
        out << FileNameParameter(a) << eol_;
        // Location and content id are written when present, since the HTML body can refer to an
        // inline part by either; without them its pictures would not be found.
        const std::string location = RFC2047Word(Text(a, kAttachContentLocation), false);
        if (!location.empty())
            out << "Content-Location: " << location << eol_;
        const std::string contentId = RFC2047Word(Text(a, kAttachContentId), false);
        if (!contentId.empty())
            out << "Content-ID: <" << contentId << ">" << eol_;
        out << eol_;
        if (hasData && !WritePSTStreamBase64(attachment->open_content_stream(), out, eol_))
            return false;
        out << eol_ << eol_;
        return bool(out);
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Corrupt VALUE attachment: %s\n", e.what());
        return false;
    }
}

bool PSTMessageToMIMEConverter::WriteEmbeddedMessage(std::ostream& out, const std::shared_ptr<pstsdk::attachment>& attachment,
                                                     const std::shared_ptr<void>& handle1,
                                                     const std::shared_ptr<void>& handle2)
{
    try {
        auto embedded = attachment->open_as_message();
        out << "Content-Type: message/rfc822" << eol_ << "Content-Transfer-Encoding: 7bit" << eol_
            << "Content-Disposition: attachment" << eol_ << eol_;
        // A separate converter is needed because WriteMessage overwrites the boundary numbers,
        // flags and body state. Reusing this one would give the outer message closing boundaries
        // that no longer match its opening ones. No separator line is asked for, as the nested
        // message is a part and not an mbox entry.
        PSTMessageToMIMEConverter nested(false, mboxForm_, unicodeStore_, defaultCodePage_);
        nested.SetLogger(logger_);
        return nested.WriteMessage(out, embedded, nullptr, handle1, handle2);
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Embedded message not converted: %s\n", e.what());
        return false;
    }
}

// Handles the methods WriteAttachments has no writer for: a reference becomes a short text naming
// the path, stored data goes out as octet stream, and an attachment with neither becomes an empty
// part.
bool PSTMessageToMIMEConverter::WriteUnsupportedAttachment(std::ostream& out,
                                                           const std::shared_ptr<pstsdk::attachment>& attachment,
                                                           uint32_t method)
{
    try {
        auto& a = attachment->get_property_bag();
        // By reference: the file stays where it was; the part names it.
        if (method >= 2 && method <= 4) {
            // The long path is preferred, with the short one as its substitute.
            DVWString path = Text(a, kAttachLongPathname);
            if (path.empty())
                path = Text(a, kAttachPathname);
            DV_LOG(DraveneCommon::LogDiagnostic, "%s Attachment by reference written as its path\n");
            std::string utf8 = DraveneStringUtilities::WideToUTF8(path);
            // The part holds a note and not the file, so ".txt" is added to the name: "plan.doc"
            // becomes "plan.doc.txt" and is not opened as a document.
            out << "Content-Type: text/plain;charset=\"UTF-8\"" << eol_ << "Content-Transfer-Encoding: base64" << eol_
                << "Content-Disposition: attachment" << NameParameter("filename", Text(a, kAttachLongFilename).empty()
                                                                                        ? Text(a, kAttachFilename) + u".txt"
                                                                                        : Text(a, kAttachLongFilename) + u".txt")
                << eol_ << eol_;
            const std::string note = "Attached by reference: " + utf8;
            out << DraveneStringUtilities::Base64Encode(note.data(), note.size()) << eol_ << eol_;
            return bool(out);
        }
        // OLE objects (their whole storage) and anything else holding data: the bytes as they are.
        if (attachment->has_content()) {
            DV_LOG(DraveneCommon::LogDiagnostic, "%s Attachment of method %u written as octet stream\n", method);
            out << "Content-Type: application/octet-stream" << NameParameter("name", Text(a, kDisplayName)) << eol_
                << "Content-Transfer-Encoding: base64" << eol_ << "Content-Disposition: attachment";
            out << FileNameParameter(a) << eol_ << eol_;
            if (!WritePSTStreamBase64(attachment->open_content_stream(), out, eol_))
                return false;
            out << eol_ << eol_;
            return bool(out);
        }
        // Nothing stored to write (an attachment without data): an empty part says so.
        out << "Content-Type: application/octet-stream" << eol_ << "Content-Disposition: attachment" << eol_ << eol_;
        return bool(out);
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Corrupt attachment: %s\n", e.what());
        return false;
    }
}

}  // namespace DraveneMIMEEngineCommon
