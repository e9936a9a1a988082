// Path texts of a Thunderbird profile: narrow and wide forms (UTF-8 on this host), comparisons
// without regard to ASCII case, and the moving of a recorded path onto the profile's folder.
#pragma once

#include <string>

namespace DraveneMIMEEngineCommon::TBPathText {

std::string Narrow(const std::u16string& path);
std::u16string Wide(const std::string& path);

bool EqualsNoCase(const std::u16string& a, const std::u16string& b);
bool EqualsNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool EndsWithNoCase(const std::string& text, const std::string& suffix);
// The file name's last extension (".msf"), compared without regard to case.
bool ExtensionEqualsNoCase(const std::u16string& path, const std::u16string& extension);

// "." and ".." resolved and repeated separators folded, without looking at the disk.
std::u16string LexicallyNormal(const std::u16string& path);
// True when `path` is `base` or lies below it, element by element without regard to case.
bool IsWithin(const std::u16string& path, const std::u16string& base);

// A path the client recorded under `recorded` is moved below `storePath`; the part after the
// recorded prefix may use "\" (a profile written on Windows) and is read with "/". Paths
// outside the recorded folder stay as they are.
std::u16string Rebase(const std::u16string& path, const std::u16string& recorded, const std::u16string& storePath);

}  // namespace DraveneMIMEEngineCommon::TBPathText
