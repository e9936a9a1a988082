// The user's locale, as Windows' GetUserDefaultLocaleName gives it: a BCP 47 tag such as "en-US".
#pragma once

#include <string>

namespace DVPlatform {

// From LC_ALL, LC_TIME, LANG (in that order); "en-US" when none names a language.
std::string UserLocaleName();

}  // namespace DVPlatform
