#include "app/ProgramEntry.h"

namespace VMRAppCommon {

int VelmoorMain(int, char**)
{
    return 0;
}

}  // namespace VMRAppCommon
