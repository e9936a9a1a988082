// The system's wide strings are UTF-16 whatever the host's wchar_t is (32-bit here).
#pragma once

#include <string>
#include <string_view>

namespace DVPlatform {

using WChar = char16_t;
using WString = std::u16string;
using WStringView = std::u16string_view;

// Plain UTF-8 <-> UTF-16 transcoding without ICU, for logging and the platform layer itself.
// Ill-formed input becomes U+FFFD on the way in and EF BF BD on the way out, never a shorter string.
std::string ToUTF8(WStringView text);
WString FromUTF8(std::string_view text);

}  // namespace DVPlatform

// Wide literals of the system: u"..." literals are char16_t already; this keeps call sites short.
using DVWString = DVPlatform::WString;
