#include "agents/VMRAgentBase.h"

#include <atomic>

#include "agents/AgentNotifications.h"
#include "core/appinfo/IAppInfo.h"
#include "core/files/SafeFileNames.h"
#include "core/log/Logger.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "core/text/CRC32Identifier.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "profiles/managers/IVMRProfileManager.h"

namespace VMRAppCommon {

namespace {
std::atomic<int32_t> agentSenderTypeSlot {0};
[[maybe_unused]] const int32_t agentSenderTypeAssigned =
    DraveneMIMEEngineCommon::AllocateSenderTypeId(agentSenderTypeSlot);
}  // namespace

int32_t VMRAgentBase::SenderTypeId()
{
    return DraveneMIMEEngineCommon::AllocateSenderTypeId(agentSenderTypeSlot);
}

VMRAgentBase::VMRAgentBase(sqlite3* db, std::string agentUID) : database(db), agentUID(std::move(agentUID)) {}

VMRAgentBase::~VMRAgentBase() = default;

int VMRAgentBase::Initialize()
{
    running = true;
    SetRunningState();
    return 0;
}

int VMRAgentBase::Terminate()
{
    running = false;
    // Waits for a start, a stop or an operation that is still under way.
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleLock);
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    return 0;
}

std::u16string VMRAgentBase::GetSafeName()
{
    std::u16string name = Utilities::MakeSafeFileName(GetDisplayName(), 0);
    if (GetAgentType() != 1) {
        const std::string crc = Utilities::CRC32DecimalString(agentUID);
        name += u"-" + std::u16string(crc.begin(), crc.end());
    }
    return name;
}

std::shared_ptr<DraveneCommon::ILogger> VMRAgentBase::GetLogger()
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    return agentLog;
}

int VMRAgentBase::GetState()
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    return state;
}

std::shared_ptr<IVMRProfileManager> VMRAgentBase::GetProfileManager()
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    if (!running)
        return nullptr;
    return profileManager;
}

int VMRAgentBase::ReportError(std::string errorId, std::u16string text)
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    if (agentLog && !text.empty())
        agentLog->Log(text, false, true);
    // An error still reported is not announced again, however often it recurs.
    if (reportedErrors.insert(errorId).second)
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(
            std::make_shared<VMRAgentErrorReportedNotification>(shared_from_this(), errorId, 1));
    return 0;
}

int VMRAgentBase::ClearError(std::string errorId)
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    if (reportedErrors.erase(errorId) != 0)
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(
            std::make_shared<VMRAgentErrorReportedNotification>(shared_from_this(), errorId, 0));
    return 0;
}

std::set<std::string> VMRAgentBase::GetErrors()
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    return reportedErrors;
}

int VMRAgentBase::GetVersionInfo(std::string& version, uint32_t& build, int& kind)
{
    if (auto info = GetAppInfo()) {
        version = info->GetVersionString();
        build = info->GetBuildNumber();
    }
    kind = 1;
    return 0;
}

void VMRAgentBase::SetState(int newState)
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    if (newState == state)
        return;
    state = newState;
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(shared_from_this()));
}

void VMRAgentBase::ReleaseProfileManager()
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    profileManager.reset();
}

}  // namespace VMRAppCommon
