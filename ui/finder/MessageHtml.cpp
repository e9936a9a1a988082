/*
 * Produces the HTML text of a mail's body. RenderMessageHtml asks BodyBytes for the best body and
 * its charset, then decodes the bytes with that charset or with one guessed from the HTML.
 * BodyBytes prefers the rich body over the plain one and converts whatever is not HTML already.
 * RTF has a small scanner of its own, ExtractRTFPlainText, whose output is UTF-8 and passes
 * through the plain-text conversion.
 */
#include "ui/finder/MessageHtml.h"

#include <gmime/gmime.h>

#include <QTextCodec>

#include <cctype>
#include <vector>

#include "assets/mime/MessageParts.h"
#include "assets/mime/PartContent.h"
#include "assets/mime/TextFormatConversions.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::MessagePartSet;

namespace {

// Deeper RTF groups are read as if they were flat; the text still shows.
constexpr size_t kRTFMaxGroupDepth = 256;

// A null part or a part without a content type matches nothing.
bool IsType(GMimeObject* part, const char* type, const char* subtype)
{
    GMimeContentType* contentType = part ? g_mime_object_get_content_type(part) : nullptr;
    return contentType && g_mime_content_type_is_type(contentType, type, subtype);
}

// Windows-1252 for the bytes an RTF writer escapes as \'hh.
void AppendCodePage1252(unsigned char byte, std::string& output)
{
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // Only bytes 0x80 to 0x9F need the table; all others equal their Unicode code point. Byte 0x93
    // takes entry 19, 0x201C, which is appended as UTF-8.
    const char16_t unit = byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char16_t(byte);
    output += QString(QChar(unit)).toUtf8().toStdString();
}

// Whole control words are compared. "fldinst" is here because it holds a field's instruction,
// while the field's visible result stands in a separate group and is kept.
bool IsSkippedDestination(const std::string& word)
{
    static const char* const skipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "object",
                                          "header", "footer", "listtable", "listoverridetable", "rsidtbl",
                                          "generator", "xmlnstbl", "themedata", "colorschememapping",
                                          "datastore", "latentstyles", "fldinst"};
    for (const char* name : skipped) {
        if (word == name)
            return true;
    }
    return false;
}

// The bytes and charset belong together: charset must name the encoding of what is returned. It
// stays empty when there is no body. A rich part of a type not handled below yields empty bytes
// and does not fall back to the plain body.
QByteArray BodyBytes(const MessagePartSet& message, QByteArray& charset)
{
    if (GMimeObject* rich = message.richBody.get(); rich && GMIME_IS_PART(rich)) {
        std::string charsetText;
        const std::string bytes = DraveneMIMEEngineCommon::GetPartContentAndCharset(GMIME_PART(rich), charsetText);
        charset = QByteArray::fromStdString(charsetText);
        std::string html;
        if (IsType(rich, "text", "html")) {
            html = bytes;
        } else if (IsType(rich, "text", "enriched") || IsType(rich, "text", "richtext")) {
            // The conversion works on the undecoded bytes, so the part's own charset still applies
            // to the result.
            DraveneMIMEEngineCommon::ConvertEnrichedToHTML(bytes, html);
        } else if (IsType(rich, "text", "rtf") || IsType(rich, "application", "rtf")) {
            // No RTF renderer: the plain-text body when the mail has one, else the RTF's own text,
            // so the reader sees the words rather than an empty page or a failure.
            std::string text;
            if (GMimeObject* plain = message.textBody.get(); plain && GMIME_IS_PART(plain))
                text = DraveneMIMEEngineCommon::GetPartTextUTF8(GMIME_PART(plain), false);
            else
                text = ExtractRTFPlainText(bytes);
            DraveneMIMEEngineCommon::ConvertPlainTextToHTML(text, html);
            // Replaces the RTF part's charset, because the text converted above is UTF-8 by now.
            charset = "UTF-8";
        }
        return QByteArray::fromStdString(html);
    }
    if (GMimeObject* plain = message.textBody.get(); plain && GMIME_IS_PART(plain)) {
        std::string html;
        DraveneMIMEEngineCommon::ConvertPlainTextToHTML(
            DraveneMIMEEngineCommon::GetPartTextUTF8(GMIME_PART(plain), false), html);
        charset = "UTF-8";
        return QByteArray::fromStdString(html);
    }
    return {};
}

}  // namespace

// Scans once from left to right with a stack of skip flags, one per open group. In "{\fonttbl{\f0
// Arial;}}Hi" the word fonttbl marks its group, the inner group inherits the mark, and only "Hi"
// is output. "Caf\'e9\par" gives "Café" and a line break.
std::string ExtractRTFPlainText(const std::string& rtf)
{
    std::string output;
    // Per open group: whether its text is skipped.
    std::vector<bool> skipped {false};
    // Counts open groups beyond the depth limit, so that their closing braces are matched here and
    // do not pop a flag of an outer group.
    size_t flatDepth = 0;
    int unicodeSkip = 1;
    int pendingSkip = 0;
    size_t at = 0;
    auto skipping = [&] { return skipped.back(); };
    while (at < rtf.size()) {
        const char c = rtf[at];
        if (c == '{') {
            ++at;
            if (skipped.size() >= kRTFMaxGroupDepth) {
                ++flatDepth;
                continue;
            }
            bool skip = skipping();
            // "{\*\dest" marks a destination that readers may ignore.
            if (rtf.compare(at, 2, "\\*") == 0)
                skip = true;
            // A group starts with its parent's flag, so everything nested in a skipped destination
            // is skipped too.
            skipped.push_back(skip);
            continue;
        }
        if (c == '}') {
            ++at;
            // The first flag stands for text outside any group and is not popped, even by surplus
            // closing braces; skipped.back() therefore always has an element.
            if (flatDepth > 0)
                --flatDepth;
            else if (skipped.size() > 1)
                skipped.pop_back();
            continue;
        }
        // Raw line breaks only wrap the RTF source. They are not text and do not count as fallback
        // characters.
        if (c == '\r' || c == '\n') {
            ++at;
            continue;
        }
        if (c != '\\') {
            ++at;
            if (pendingSkip > 0) {
                --pendingSkip;
                continue;
            }
            if (!skipping())
                output += c;
            continue;
        }
        // A control word, a control symbol or an escape.
        ++at;
        if (at >= rtf.size())
            break;
        const char next = rtf[at];
        if (next == '\'') {
            unsigned value = 0;
            int digits = 0;
            for (++at; digits < 2 && at < rtf.size() && std::isxdigit(static_cast<unsigned char>(rtf[at])); ++at, ++digits)
                value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(rtf[at]))
                                                               ? rtf[at] - '0'
                                                               : (std::tolower(static_cast<unsigned char>(rtf[at])) - 'a' + 10));
            // An escaped byte counts as one fallback character, just as a plain one does.
            if (pendingSkip > 0) {
                --pendingSkip;
                continue;
            }
            if (!skipping() && digits == 2)
                AppendCodePage1252(static_cast<unsigned char>(value), output);
            continue;
        }
        // Control symbols are one character long. An escaped brace or backslash is literal text,
        // "\~" becomes an ordinary space, and a backslash before a line break acts as a paragraph
        // mark. Others, such as "\*", output nothing.
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            ++at;
            if (skipping())
                continue;
            if (next == '\\' || next == '{' || next == '}')
                output += next;
            else if (next == '~')
                output += ' ';
            else if (next == '\n' || next == '\r')
                output += '\n';
            continue;
        }
        std::string word;
        while (at < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[at])) && word.size() < 32)
            word += rtf[at++];
        bool hasNumber = false;
        long number = 0;
        bool negative = false;
        if (at < rtf.size() && rtf[at] == '-') {
            negative = true;
            ++at;
        }
        // All digits are consumed but only the first nine are counted, which keeps the number
        // within a 32-bit long.
        for (int digits = 0; at < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[at])); ++at, ++digits) {
            if (digits < 9)
                number = number * 10 + (rtf[at] - '0');
            hasNumber = true;
        }
        if (negative)
            number = -number;
        // One space after a control word ends the word and is not text; a second space would be
        // output.
        if (at < rtf.size() && rtf[at] == ' ')
            ++at;
        if (IsSkippedDestination(word)) {
            // Marks the current group, so the skipping ends at its closing brace.
            skipped.back() = true;
            continue;
        }
        if (skipping())
            continue;
        if (word == "par" || word == "line" || word == "row")
            output += '\n';
        else if (word == "tab" || word == "cell")
            output += '\t';
        else if (word == "uc" && hasNumber)
            unicodeSkip = static_cast<int>(std::max(0L, std::min(number, 8L)));
        else if (word == "u" && hasNumber) {
            // RTF writes the number as a signed 16-bit value, so units above 32767 arrive
            // negative: -3913 + 65536 = 61623, which is 0xF0B7.
            const auto unit = static_cast<char16_t>(number < 0 ? number + 65536 : number);
            output += QString(QChar(unit)).toUtf8().toStdString();
            pendingSkip = unicodeSkip;
        }
    }
    return output;
}

QString RenderMessageHtml(const std::shared_ptr<MessagePartSet>& message, bool addCharsetMeta)
{
    if (!message)
        return {};
    QByteArray charset;
    const QByteArray body = BodyBytes(*message, charset);
    QString text;
    bool prefixAllowed = false;
    // A missing charset and a name Qt does not know both give null and lead to the guess below,
    // which reads the HTML's own declaration and otherwise takes ISO-8859-1. In that case
    // prefixAllowed stays false and no meta tag is added.
    QTextCodec* codec = charset.isEmpty() ? nullptr : QTextCodec::codecForName(charset);
    if (codec) {
        text = codec->toUnicode(body);
        prefixAllowed = true;
    } else if (QTextCodec* guessed = QTextCodec::codecForHtml(body, QTextCodec::codecForName("ISO-8859-1"))) {
        text = guessed->toUnicode(body);
    } else {
        text = QString::fromUtf8(body);
    }
    // The replacement needs "type" as the first attribute after "<object", with one space between.
    // It is skipped when the message has no part that such an object could show.
    if (!message->inlineParts.empty() || !message->attachments.empty())
        text.replace(QStringLiteral("<object type=\"application/x-apple-msg-attachment\""),
                     QStringLiteral("<object type=\"image/png\""), Qt::CaseInsensitive);
    if (addCharsetMeta && prefixAllowed)
        text.prepend(QStringLiteral("<meta charset='UTF-8'>"));
    return text;
}

}  // namespace VMRAppCommon
