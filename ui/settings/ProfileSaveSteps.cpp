#include "ui/settings/ProfileSaveSteps.h"

namespace VMRAppCommon {

bool RelocationTally::Add(int result)
{
    if (result == 0)
        return true;
    if (result == 3) {
        result_ = 3;
        return true;
    }
    result_ = result;
    return false;
}

std::string RelocationTally::Message() const
{
    switch (result_) {
    case 0:
    case 1:
        return {};
    case 3:
        return kPartialMountMessage;
    default:
        return kMountFailedMessage;
    }
}

int CombineSaveResult(int storeResult, int renameResult)
{
    if (renameResult != 0)
        return renameResult;
    return storeResult == 3 ? 3 : 0;
}

}  // namespace VMRAppCommon
