/*
 * Turns one PST note into plain UTF-8 text. Convert prefers the plain body and looks at the HTML
 * body only when the message has no plain one; either way the text gathers in a local stream and
 * reaches the caller's stream in a single write at the end. Its helper picks the encoding of an
 * 8-bit body, and ConvertPSTNoteToText wraps the call so that a thrown error becomes a log line
 * and the answer 2.
 */
#include "converters/calendar/PSTMessageToNoteConverter.h"

#include <exception>
#include <sstream>

#include "assets/mime/TextFormatConversions.h"
#include "converters/mail/PSTPropertyHelpers.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "pst/messaging/Message.h"

namespace DraveneMIMEEngineCommon {

namespace {
namespace pstnote {

// The type part of these tags does not say how a value is stored: Convert asks the bag for the
// stored type of a body before it decodes it.
constexpr uint32_t kBody = 0x1000001F;
constexpr uint32_t kHtml = 0x10130102;
constexpr uint32_t kMessageCodepage = 0x3FFD0003;
constexpr uint32_t kInternetCodepage = 0x3FDE0003;

// The encoding of an 8-bit text of the message: its own code page, else the file's.
DraveneStringUtilities::TextEncodingRef MessageEncoding(const pstsdk::const_property_object& bag,
                                                        const DraveneStringUtilities::TextEncodingRef& fileEncoding)
{
    // The order matters: the message code page wins over the Internet one. A value of 0 or a code
    // page with no known encoding does not end the search, so 0 followed by 28591 gives the
    // encoding of 28591.
    for (const uint32_t tag : {kMessageCodepage, kInternetCodepage}) {
        if (!bag.prop_exists(tag))
            continue;
        if (const int32_t codePage = int32_t(bag.read_4byte_value(tag)); codePage != 0)
            if (auto encoding = DraveneStringUtilities::EncodingForCodePage(codePage))
                return encoding;
    }
    // The last resort is code page 1252, so a null file encoding still leaves a default to decode
    // with.
    return fileEncoding ? fileEncoding : DraveneStringUtilities::EncodingForCodePage(1252);
}

}  // namespace pstnote
}  // namespace

int PSTMessageToNoteConverter::Convert(pstsdk::message& message,
                                       const DraveneStringUtilities::TextEncodingRef& encoding, std::ostream& out)
{
    using namespace pstnote;
    auto& bag = message.get_property_bag();
    // Collects the text first, because a conversion may fail or throw after part of a long body
    // has been copied.
    std::ostringstream text;
    if (bag.prop_exists(kBody)) {
        // Decoded by the type the body is stored with: a Unicode file may still hold an 8-bit body.
        const auto from = bag.get_prop_type(kBody) == pstsdk::prop_type_string ? MessageEncoding(bag, encoding)
                                                                                 : DraveneStringUtilities::UTF16LEEncoding();
        if (!CopyPSTStreamConverted(bag.open_prop_stream(kBody), from, text, DraveneStringUtilities::UTF8Encoding())) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: the body of PST note %u cannot be converted to UTF-8\n",
                   unsigned(message.get_id()));
            return 2;
        }
    } else if (bag.prop_exists(kHtml)) {
        std::string html;
        if (bag.get_prop_type(kHtml) == pstsdk::prop_type_wstring) {
            html = DraveneStringUtilities::WideToUTF8(bag.read_string_prop(kHtml));
        } else {
            // The HTML bytes are in the message's Internet code page; without one they are taken
            // as they stand.
            const std::vector<uint8_t> bytes = bag.read_variable_value(kHtml);
            const int32_t codePage =
                bag.prop_exists(kInternetCodepage) ? int32_t(bag.read_4byte_value(kInternetCodepage)) : 0;
            // 65001 is UTF-8, which needs no conversion. It shares the null source with a missing
            // or unknown code page, and for all of these the bytes are copied unchanged.
            const auto source = codePage != 0 && codePage != 65001 ? DraveneStringUtilities::EncodingForCodePage(codePage)
                                                                   : nullptr;
            if (source)
                html = DraveneStringUtilities::BytesToUTF8(bytes, source);
            else
                html.assign(bytes.begin(), bytes.end());
        }
        std::string plain;
        if (ConvertHTMLToPlainText(html, plain))
            text << plain;
    }
    const std::string whole = text.str();
    out.write(whole.data(), std::streamsize(whole.size()));
    // The stream's state after the write decides the answer, so a stream that refuses the text
    // gives 2.
    return out ? 0 : 2;
}

int ConvertPSTNoteToText(std::ostream& out, pstsdk::message& message,
                         const DraveneStringUtilities::TextEncodingRef& encoding)
{
    try {
        PSTMessageToNoteConverter converter;
        return converter.Convert(message, encoding, out);
    } catch (const std::exception& e) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: PST note %u not converted: %s\n", unsigned(message.get_id()),
               e.what());
        return 2;
    }
}

}  // namespace DraveneMIMEEngineCommon
