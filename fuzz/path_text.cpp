// Host names and path texts from anywhere: every host name must survive the trip through the
// system's text, and the path-text rules must stay within the text they are given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/HostPath.h"
#include "streams/fs/PathText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string host(reinterpret_cast<const char*>(data), size);
    const std::u16string system = DVPlatform::FromHostPath(host);
    if (DVPlatform::ToHostPath(system) != host)
        std::abort();
    if (DVPlatform::WideToSystemNarrow(DVPlatform::SystemNarrowToWide(host)) != host)
        std::abort();

    using namespace DVFileSystem;
    if (PathText::Compare(system, system) != 0)
        std::abort();
    const std::u16string parent = PathText::Parent(system);
    if (parent.size() >= system.size() && !system.empty())
        std::abort();
    if (system.compare(0, parent.size(), parent) != 0)
        std::abort();
    std::u16string joined = parent;
    PathText::Join(joined, system);
    if (joined.size() > parent.size() + system.size() + 1)
        std::abort();
    return 0;
}
