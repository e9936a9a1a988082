// The HTML or plain text that Outlook wraps in an RTF body (marked "\fromhtml1" or "\fromtext" in
// the RTF header), given back as the text it was before the wrapping.
#pragma once

#include <string>
#include <string_view>

namespace DraveneMIMEEngineCommon {

enum class RTFEncapsulation {
    None,  // an RTF document of its own (or one that could not be read): nothing to give back
    HTML,
    Text,
};

// Recognises the wrapping and writes the wrapped text into `utf8` as UTF-8: the HTML markup of the
// tag groups and the text between them, without the parts marked as RTF-only rendering. 8-bit text
// is read in the document's code page ("\ansicpg", or that of the font's character set outside
// the tag groups). For `None`, `utf8` is left empty.
RTFEncapsulation DeencapsulateRTF(std::string_view rtf, std::string& utf8);

// An RTF document of its own (no wrapped body) as an HTML page in UTF-8: its text, escaped, with
// its paragraph and line breaks and tabs kept (white-space: pre-wrap) and its bold, italic and
// underlined runs; what is not body text (the font and colour tables, pictures, field
// instructions, starred destinations) is left out. 8-bit text is read as DeencapsulateRTF reads
// it. Empty when `rtf` is no RTF document or nests beyond what is read.
std::string RTFDocumentToHTML(std::string_view rtf);

}  // namespace DraveneMIMEEngineCommon
