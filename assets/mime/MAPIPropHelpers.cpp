#include "assets/mime/MAPIPropHelpers.h"

namespace DraveneMIMEEngineCommon {

bool MAPIGetLongProp(IMessage*, uint32_t, uint32_t, int32_t&)
{
    return false;
}

int32_t MAPISetLongProp(IMessage*, uint32_t, int32_t)
{
    return 2;
}

}  // namespace DraveneMIMEEngineCommon
