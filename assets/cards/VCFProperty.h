// One parsed content line in owned text, and the text helpers every reader of such lines uses.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace DraveneMIMEEngineCommon {

struct VCFProperty {
    std::string name;
    // In written order; a parameter written without "=" has an empty value.
    std::vector<std::pair<std::string, std::string>> parameters;

    // The value of the first parameter whose whole name equals `name` ignoring case; empty when
    // there is none.
    std::string GetParameter(const std::string& name) const;

    // The name without the group that may prefix it: "item1.EMAIL" is an EMAIL whose group,
    // "item1", only ties it to the lines of the same group (a label for it, as address books
    // write them). Readers that map properties by name compare this.
    std::string UngroupedName() const;
};

// Splits a value at unescaped separators; each component is unescaped.
std::vector<std::string> SplitContentLineValue(const std::string& value, char separator);

// Removes vCard/iCalendar backslash escapes ("\n" becomes a line feed).
std::string UnescapeContentLineText(const std::string& text);

// The value in UTF-8 when the property names another charset (vCard 2.1 and vCalendar 1.0
// "CHARSET=ISO-8859-1"), decoded through the code-page layer; binary (base64) values and
// charsets the layer does not know are returned unchanged.
std::string DecodeCharsetParameter(const VCFProperty& property, std::string value);

// Whole-text comparison ignoring ASCII case, as content-line names and keywords are compared.
bool ContentLineEqualsIgnoringCase(const std::string& a, const char* b);

}  // namespace DraveneMIMEEngineCommon
