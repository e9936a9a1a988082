// Naming the calling thread so debuggers, ps and perf show the system's thread names.
#pragma once

#include <string>
#include <string_view>

namespace DVPlatform {

// Linux keeps 15 bytes of a thread name; a longer name is cut at a UTF-8 character boundary.
void SetCurrentThreadName(std::string_view name);
std::string GetCurrentThreadName();

}  // namespace DVPlatform
