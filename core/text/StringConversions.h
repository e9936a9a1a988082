// The conversions between UTF-8 and UTF-16 that nearly every subsystem calls.
#pragma once

#include <string>
#include <string_view>

namespace DraveneStringUtilities {

std::u16string UTF8ToWide(std::string_view text);
std::string WideToUTF8(std::u16string_view text);

}  // namespace DraveneStringUtilities
