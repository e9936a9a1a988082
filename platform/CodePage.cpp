/*
 * Both answers are constants and must keep naming the same encoding.
 */
#include "platform/CodePage.h"

namespace DVPlatform {

int HostAnsiCodePage()
{
    return 65001;
}

const char* HostNarrowCharset()
{
    return "UTF-8";
}

}  // namespace DVPlatform
