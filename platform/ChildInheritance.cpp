/*
 * Adds close-on-exec to the descriptor's present flags, since F_SETFD replaces the whole set.
 */
#include "platform/ChildInheritance.h"

#include <fcntl.h>

namespace DVPlatform {

bool KeepFromChildPrograms(int handle)
{
    const int flags = ::fcntl(handle, F_GETFD);
    return flags >= 0 && ::fcntl(handle, F_SETFD, flags | FD_CLOEXEC) == 0;
}

}  // namespace DVPlatform
