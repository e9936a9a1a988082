/*
 * Sets and reads the calling thread's name through pthread, shortening it first because Linux
 * refuses a longer one outright.
 */
#include "platform/Thread.h"

#include <pthread.h>

namespace DVPlatform {

namespace {
constexpr size_t kMaxNameBytes = 15;
}

void SetCurrentThreadName(std::string_view name)
{
    // With a two-byte character at offsets 14 and 15, the cut moves from 15 back to 14.
    size_t cut = name.size() < kMaxNameBytes ? name.size() : kMaxNameBytes;
    // Never leave half of a multi-byte character at the end.
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    std::string shortName(name.substr(0, cut));
    pthread_setname_np(pthread_self(), shortName.c_str());
}

std::string GetCurrentThreadName()
{
    char buffer[32] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0)
        return {};
    return buffer;
}

}  // namespace DVPlatform
