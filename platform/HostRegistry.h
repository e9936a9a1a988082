// The registry of this host: values under a root key, a sub-key path and a value name, kept in a
// small SQLite database in the per-user configuration folder ("registry.db", owner-only). Sub-key
// paths and value names are stored exactly as the system forms them (backslash paths, UTF-8 of the
// wide text) and compared byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/HostStoreStatus.h"
#include "platform/WideString.h"

namespace DVPlatform {

enum class RegistryRoot {
    CurrentUser,  // HKEY_CURRENT_USER
    LocalMachine,  // HKEY_LOCAL_MACHINE
};

// The system's value types.
enum RegistryValueType : uint32_t {
    RegNone = 0,
    RegString = 1,
    RegExpandString = 2,
    RegBinary = 3,
    RegDword = 4,
};

std::filesystem::path HostRegistryFile();

HostStoreStatus ReadHostRegistryValue(RegistryRoot root, WStringView subKey, WStringView name,
                                      std::vector<uint8_t>& data, uint32_t* type = nullptr);
// Creates the sub-key as needed and sets the value.
bool WriteHostRegistryValue(RegistryRoot root, WStringView subKey, uint32_t type, WStringView name,
                            const std::vector<uint8_t>& data);
// True when the value is gone afterwards (also when it never existed).
bool DeleteHostRegistryValue(RegistryRoot root, WStringView subKey, WStringView name);

}  // namespace DVPlatform
