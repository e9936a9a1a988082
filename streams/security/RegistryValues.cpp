/*
 * Forwards reads, writes and deletes of registry values to the host layer, and narrows the host's
 * read status to a yes or no, with the full status as an optional extra.
 */
#include "streams/security/RegistryValues.h"

namespace DraveneMIMEEngineCommon {

bool ReadRegistryValue(DVPlatform::RegistryRoot root, const DVWString& subKey, const DVWString& name,
                       std::vector<uint8_t>& data, DVPlatform::HostStoreStatus* status)
{
    const DVPlatform::HostStoreStatus result = DVPlatform::ReadHostRegistryValue(root, subKey, name, data);
    if (status)
        *status = result;
    // Absent and Unavailable both give false, so a caller that must not replace a value it merely
    // failed to read has to pass `status`.
    return result == DVPlatform::HostStoreStatus::Found;
}

bool WriteRegistryValue(DVPlatform::RegistryRoot root, const DVWString& subKey, uint32_t type, const DVWString& name,
                        const std::vector<uint8_t>& data)
{
    return DVPlatform::WriteHostRegistryValue(root, subKey, type, name, data);
}

bool DeleteRegistryValue(DVPlatform::RegistryRoot root, const DVWString& subKey, const DVWString& name)
{
    DVPlatform::DeleteHostRegistryValue(root, subKey, name);
    return true;
}

}  // namespace DraveneMIMEEngineCommon
