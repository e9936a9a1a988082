// The system keeps local paths in its own backslash normal form ("\home\me\file.txt"); only this
// layer turns them into host paths and back.
#pragma once

#include <string>

#include "platform/WideString.h"

namespace DVPlatform {

// "\a\b" -> "/a/b" as host (UTF-8) bytes.
std::string ToHostPath(WStringView systemPath);

// "/a/b" -> "\a\b".
WString FromHostPath(std::string_view hostPath);

}  // namespace DVPlatform
