// Conversions between the body forms of messages: HTML to plain text, plain text to HTML, and
// text/enriched to HTML or plain text. All texts are UTF-8.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

// Appends the text of `html` to `output`: block boundaries become line breaks, neighbouring
// inline content and table cells are separated by one space. False when the HTML parser gives
// no result.
bool ConvertHTMLToPlainText(const std::string& html, std::string& output);

// Replaces `output` by `text` with HTML's special characters and line breaks written as
// entities and <br> (each replacement with a space on both sides).
bool ConvertPlainTextToHTML(const std::string& text, std::string& output);

// Appends the HTML form of text/enriched (or text/richtext) to `output`.
bool ConvertEnrichedToHTML(const std::string& enriched, std::string& output);

// Appends the plain text of text/enriched to `output`: a single line break becomes a space, N
// line breaks become N - 1.
bool ConvertEnrichedToPlainText(const std::string& enriched, std::string& output);

// Stands where an RTF body would be converted: always throws std::runtime_error
// ("Not Implemented").
[[noreturn]] void ThrowNotImplemented(const std::string& rtf, std::string& output);

}  // namespace DraveneMIMEEngineCommon
