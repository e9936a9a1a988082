// The program's product version, fixed when it is built ("2.0.24295.0": major.minor.build.revision),
// and the two readings every caller makes of it.
#pragma once

#include <string>
#include <string_view>

namespace DVPlatform {

// The version text compiled into the program; empty only in a build that sets none.
std::string ProductVersionText();

// "major.minor"; a text of fewer than two parts comes back whole. Runs of dots count as one.
std::string VersionTextOf(std::string_view productVersion);

// The third part as a decimal int (optional sign); 0 with fewer than three parts. A third part
// that is no number or out of range throws std::invalid_argument / std::out_of_range.
int BuildNumberOf(std::string_view productVersion);

}  // namespace DVPlatform
