// What the program knows about itself and the machine: its product version, the operating system
// and the user's known folders (paths in the system's own form).
#pragma once

#include <string>
#include <vector>

namespace VMRAppCommon {

// The program's version record: the ProductVersion text; empty when the build set none.
std::vector<char> ReadVersionFromResource();
// "2.0" from 2.0.24295.0; empty (with a log line) when there is no version.
std::string GetProductVersionString();
// 24295 from 2.0.24295.0; 0 when there is no third part.
int GetProductBuildNumber();

// Family, version name and architecture; each output may be null. Always true.
bool GetOSInfo(std::string* versionName, std::string* family, std::string* architecture);
// The "OS - ..." text of the start-up log: family, a space and the version name (the family alone
// without one), then the architecture in brackets.
std::string FormatOSDescription();

std::u16string GetLocalAppDataPath();
// 0: local application data; 2: documents; any other kind: roaming application data.
std::u16string GetShellFolderPath(int kind);

}  // namespace VMRAppCommon
