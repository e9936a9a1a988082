// One setting line of "prefs.js": user_pref("name", value); with blanks allowed before it and
// after the comma. Matched by hand with the groups the regular expression
// \s*user_pref\("(.+)",\s*(.+)\); would give for a whole-line match (std::regex recurses per
// character and overflows the stack on the long lines some profiles hold).
#pragma once

#include <string>
#include <string_view>

namespace DraveneMIMEEngineCommon {

// True when the whole line matches; the setting name and the raw value are then set.
bool MatchPrefsLine(std::string_view line, std::string& name, std::string& value);

// The raw value with blanks trimmed and, when it begins with a double quote, its first and last
// characters removed. Escapes inside are kept.
std::string PrefsValueText(const std::string& raw);

}  // namespace DraveneMIMEEngineCommon
