// Relative paths between two path texts of the system.
#pragma once

#include <string>

namespace Utilities {

// The path that leads from `base` to `target`: ".." for every element of the base after the
// common start, then the rest of the target; empty from a path to itself. Elements compare with
// letter case. Local texts use '\'; texts written only with '/' (FTP and cloud) keep '/'.
std::u16string MakeRelativePath(std::u16string base, std::u16string target);

}  // namespace Utilities
