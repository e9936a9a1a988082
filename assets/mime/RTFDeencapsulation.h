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

}  // namespace DraveneMIMEEngineCommon
