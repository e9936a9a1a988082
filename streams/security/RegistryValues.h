// Values of the current user's registry, over the host's registry layer. Other parts of the
// program read registry values through these too.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/HostRegistry.h"
#include "platform/WideString.h"

namespace DraveneMIMEEngineCommon {

// True when the value was read. `status`, when given, tells a missing value (Absent) from a
// registry that could not be read (Unavailable).
bool ReadRegistryValue(DVPlatform::RegistryRoot root, const DVWString& subKey, const DVWString& name,
                       std::vector<uint8_t>& data, DVPlatform::HostStoreStatus* status = nullptr);
bool WriteRegistryValue(DVPlatform::RegistryRoot root, const DVWString& subKey, uint32_t type, const DVWString& name,
                        const std::vector<uint8_t>& data);
// Always true: a value that cannot be deleted is not worth a failure to the caller.
bool DeleteRegistryValue(DVPlatform::RegistryRoot root, const DVWString& subKey, const DVWString& name);

}  // namespace DraveneMIMEEngineCommon
