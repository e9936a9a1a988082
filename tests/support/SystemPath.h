// The system's path text for a host path, as the code under test expects it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/HostPath.h"

namespace VelmoorTest {

inline std::u16string SystemPath(const std::filesystem::path& host)
{
    return DVPlatform::FromHostPath(host.string());
}

}  // namespace VelmoorTest
