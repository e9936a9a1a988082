/*
 * Lists the local agent's profiles as tab-separated text, one line per profile under a leading
 * "OK".
 */
#include "app/TestControlProfiles.h"

#ifdef VELMOOR_TEST_CONTROL

#include "agents/IVMRAgentManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "ui/dashboard/ProfileInfoTexts.h"

namespace VMRAppCommon {

QString DescribeTestControlProfiles()
{
    auto manager = GetAgentManager();
    auto agent = manager ? manager->GetLocalAgent() : nullptr;
    auto profiles = agent ? agent->GetProfileManager() : nullptr;
    // Each step above passes null on, so this one test covers an absent manager, agent or profile
    // manager.
    if (!profiles)
        return "ERROR no profile manager";
    QString answer = "OK";
    // The filter accepts whatever profile it is handed, so it leaves none out.
    for (const ProfilePtr& profile : profiles->GetProfiles([](ProfilePtr) { return true; })) {
        answer += '\n' + QString::fromStdString(profile->GetProfileUID()) + '\t' +
                  QString::fromStdU16String(profile->GetProfileName()) + '\t' +
                  QString::fromStdString(ProfileStatusText(profile->GetStatus())) + '\t' +
                  QString::fromStdString(profile->GetLastSyncStatus().ToText());
    }
    return answer;
}

}  // namespace VMRAppCommon

#endif
