// Free names next to existing files, and short counter-based names.
#pragma once

#include <cstdint>
#include <string>

namespace Utilities {

// The first of directory\name.ext, directory\name (1).ext, directory\name (2).ext, ... at which
// nothing exists (a dangling link counts as taken). `directory` is a local path text of the
// system (backslash form); the extension comes without its dot and may be empty. The name and
// extension are made safe first, so the result always lies directly in `directory`. Another
// process can still create the path before the caller does.
std::u16string MakeUniqueFilePath(const std::u16string& directory, const std::u16string& name,
                                  const std::u16string& extension);

// The name with its last characters replaced by the counter written in letters ('0' is 'A',
// '1' 'B', ... '9' 'J'); a name shorter than the letters is replaced whole.
std::u16string ReplaceNameTailWithCounter(std::u16string name, uint32_t counter);

}  // namespace Utilities
