#include "core/types/SourceTypePredicates.h"

namespace DraveneCommon {

bool IsIMAPSourceType(int sourceType)
{
    return sourceType == 19 || (sourceType >= 22 && sourceType <= 35) || sourceType == 44;
}

bool IsEWSSourceType(int sourceType)
{
    return sourceType >= 41 && sourceType <= 43;
}

bool IsPOPSourceType(int sourceType)
{
    return sourceType == 20;
}

bool IsServerSourceType(int sourceType)
{
    return IsIMAPSourceType(sourceType) || IsEWSSourceType(sourceType) || IsPOPSourceType(sourceType);
}

}  // namespace DraveneCommon
