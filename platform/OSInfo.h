// A short description of the operating system: family, version name and architecture.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace DVPlatform {

// The KEY=value lines of an os-release file; quoted values lose their quotes and escapes.
// Comments, blank lines and malformed lines are skipped.
std::map<std::string, std::string> ParseOSRelease(std::string_view text);

// The name Windows gives a version: "11", "Server 2019", "7", "Server 2008 R2"…; empty when the
// version has none.
std::string WindowsVersionName(int major, int minor, int build, bool server);

// This host: family "Linux" (the kernel's name), the version name from os-release (its
// PRETTY_NAME, else NAME and VERSION_ID), the machine of uname. Each output may be null; true.
bool GetOSInfo(std::string* versionName, std::string* family, std::string* architecture);

}  // namespace DVPlatform
