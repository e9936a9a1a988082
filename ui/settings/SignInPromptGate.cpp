#include "ui/settings/SignInPromptGate.h"

#include "core/log/GlobalLog.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/workflows/ActivityShell.h"

namespace VMRAppCommon {

bool SignInPromptMayWait(const std::string& serviceId)
{
    if (!OnGuiThread())
        return true;
    DV_LOG(DraveneCommon::LogError, "%s ERROR: The %s sign-in prompt cannot wait on the GUI thread\n", serviceId.c_str());
    return false;
}

bool ShowSignInPromptAndWait(const std::string& serviceId, DVBaseWindowModel* window, SignInPromptGate& gate)
{
    auto shell = GetActivityShell();
    if (!shell || !shell->LoadQml("qrc:/DVBaseWindow.qml", "windowModel", window)) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The %s sign-in window could not be shown\n", serviceId.c_str());
        return false;
    }
    gate.Wait();
    return true;
}

void LogSignInPromptClosed(const std::string& serviceId, bool quitting, bool given)
{
    DV_LOG(DraveneCommon::LogAlways, "%s The %s sign-in prompt closed %s\n", serviceId.c_str(),
           quitting ? "as the application quits" : given ? "with new credentials" : "without credentials");
}

}  // namespace VMRAppCommon
