#include "agents/VMRLocalAgent.h"

#include "core/text/StringConversions.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/team/VMRTeamProfileManager.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "streams/log/DraveneLogger.h"

namespace VMRAppCommon {

namespace {

constexpr int64_t kAgentLogCap = 0xA00000;

}  // namespace

VMRLocalAgent::VMRLocalAgent(sqlite3* db, std::string agentUID, const std::u16string& appDataFolder)
    : VMRAgentBase(db, std::move(agentUID))
{
    DVFileSystem::DVPath folder(std::make_shared<DVFileSystem::DVPathTraitsFile>(), appDataFolder);
    agentFolder = folder.Combine(DraveneStringUtilities::UTF8ToWide(this->agentUID)).path;
    logPath = DVFileSystem::DVPath(folder.traits, agentFolder).Combine(std::u16string_view(u"orvane.agent.log")).path;
}

int VMRLocalAgent::Initialize()
{
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleLock);
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    if (running)
        return 0;
    VMRAgentBase::Initialize();
    DVFileSystem::CreateFolderTree(
        DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), agentFolder));
    agentLog = std::make_shared<DraveneMIMEEngineCommon::DraveneLogger>(logPath, true, kAgentLogCap);
    CreateProfileManager();
    int result = 0;
    if (state != AgentSuspended) {
        OnProfileManagerStarting();
        result = profileManager->Initialize();
    }
    running = result == 0;
    return result;
}

int VMRLocalAgent::Terminate()
{
    running = false;
    {
        std::lock_guard<std::recursive_mutex> lifecycle(lifecycleLock);
        std::lock_guard<std::recursive_mutex> hold(agentLock);
        if (profileManager)
            profileManager->Terminate();
    }
    return VMRAgentBase::Terminate();
}

void VMRLocalAgent::SetRunningState()
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    state = AgentRunning;
}

void VMRLocalAgent::CreateProfileManager()
{
    auto self = std::static_pointer_cast<IVMRAgent>(shared_from_this());
    auto manager = std::make_shared<VMRTeamProfileManager>(database, self, agentFolder);
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    profileManager = manager;
}

int VMRLocalAgent::Suspend()
{
    if (GetState() == AgentSuspended)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    if (profileManager)
        profileManager->Terminate();
    SetState(AgentSuspended);
    return 0;
}

int VMRLocalAgent::Resume()
{
    if (GetState() != AgentSuspended)
        return 0;
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    if (!profileManager)
        return 0;
    OnProfileManagerStarting();
    const int started = profileManager->Initialize();
    if (started != 0)
        return started;
    profileManager->OpenAllProfiles(nullptr, nullptr, nullptr, 0);
    SetState(AgentRunning);
    return 0;
}

}  // namespace VMRAppCommon
