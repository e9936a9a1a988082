// Whether the desktop asks applications for dark colours: the desktop portal's
// "org.freedesktop.appearance" "color-scheme" (1 = prefer dark). False without a portal.
// VELMOOR_DARK_MODE=1 or 0 answers instead (tests, and desktops without a portal).
#pragma once

namespace DVPlatform {

bool DesktopPrefersDark();

}  // namespace DVPlatform
