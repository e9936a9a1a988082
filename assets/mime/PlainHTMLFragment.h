// The text of HTML of the plainest kind, read in one pass without building its tree: text free of
// character references and control characters, and attribute-less tags of a few elements (span,
// b, i, u, em, strong, p, div, br) that are strictly nested and closed, no block opened inside a
// paragraph. For such input the HTML5 tree is the one written, so its text is what the gumbo walk
// gives (HTMLTextLayout.h); anything else is left to gumbo.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon {

// Appends the text of `html` and returns true when it is of that kind; otherwise returns false
// with the output unchanged.
bool AppendPlainHTMLFragmentText(const std::string& html, std::string& output);

}  // namespace DraveneMIMEEngineCommon
