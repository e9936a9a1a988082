// The host's os-release file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/OSInfo.h"
#include "platform/ProductVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    DVPlatform::ParseOSRelease(text);
    DVPlatform::VersionTextOf(text.substr(0, 64));
    try {
        DVPlatform::BuildNumberOf(text.substr(0, 64));
    } catch (const std::exception&) {
        // A build part that is no number is refused by design.
    }
    return 0;
}
