// Values under the machine-wide registry root (HKEY_LOCAL_MACHINE), where installed programs
// register themselves. The program only reads them. This host keeps no such values, so every
// lookup finds nothing unless a stand-in reader was installed (tests do, to play an installed
// program).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/HostStoreStatus.h"
#include "platform/WideString.h"

namespace DVPlatform {

// Reads one value: its bytes (a string value as UTF-16LE with its terminator) and its type
// (RegistryValueType).
using LocalMachineReader =
    std::function<HostStoreStatus(WStringView subKey, WStringView name, std::vector<uint8_t>& data, uint32_t* type)>;

// The value `name` (empty: the key's default value) of `subKey`; Absent when there is none.
HostStoreStatus ReadLocalMachineValue(WStringView subKey, WStringView name, std::vector<uint8_t>& data,
                                      uint32_t* type = nullptr);

// Installs `reader` in place of the host's (an empty one puts the host's back) and returns the
// reader it replaces.
LocalMachineReader InstallLocalMachineReader(LocalMachineReader reader);

}  // namespace DVPlatform
