// One mail as one HTML page: its HTML, enriched or plain-text body in the encoding the web
// engine reads, for the preview, the printout and the PDF conversion.
#pragma once

#include <QString>

#include <memory>
#include <string>

namespace DraveneMIMEEngineCommon {
struct MessagePartSet;
}

namespace VMRAppCommon {

// The body as HTML text; "" for no message or a message without body. With addCharsetMeta a
// "<meta charset='UTF-8'>" goes in front when the body's encoding was known (a charset the codecs
// know, or a plain-text body). Never throws for the message's content: an RTF body is shown as
// its plain text.
QString RenderMessageHtml(const std::shared_ptr<DraveneMIMEEngineCommon::MessagePartSet>& message,
                          bool addCharsetMeta);

// The visible text of an RTF document (paragraph marks as line breaks, hexadecimal and Unicode
// escapes decoded as Windows-1252 and UTF-16), without fonts, colours, pictures or other
// destinations. Nesting beyond a fixed depth is read as flat text.
std::string ExtractRTFPlainText(const std::string& rtf);

}  // namespace VMRAppCommon
