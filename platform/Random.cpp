/*
 * Fills a buffer from getrandom, looping until every byte is there.
 */
#include "platform/Random.h"

#include <cerrno>
#include <sys/random.h>

namespace DVPlatform {

bool SecureRandomBytes(void* buffer, size_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        // One call may deliver fewer bytes than asked, so the rest is requested again.
        ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += got;
        count -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace DVPlatform
