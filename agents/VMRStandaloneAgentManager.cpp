#include "agents/VMRStandaloneAgentManager.h"

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>

#include "agents/VMRLocalAgent.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceManagerProfileSpaces.h"
#include "core/log/GlobalLog.h"
#include "core/notify/NotificationTypeIds.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/types/OperationResultCode.h"
#include "platform/HostPath.h"
#include "streams/MimeLibrary.h"
#include "streams/fs/DVPath.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"

namespace VMRAppCommon {

using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

std::atomic<int32_t> agentManagerSenderTypeSlot {0};
[[maybe_unused]] const int32_t agentManagerSenderTypeAssigned =
    DraveneMIMEEngineCommon::AllocateSenderTypeId(agentManagerSenderTypeSlot);

constexpr char kAttributesTable[] =
    "CREATE TABLE IF NOT EXISTS 'DBAttributes' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "'KEY' TEXT, 'VALUE' TEXT);";

constexpr char kNotImplemented[] = "The method or operation is not implemented in standalone app.";

DVFileSystem::DVPath AgentDataPath(const std::u16string& path)
{
    return DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), path);
}

}  // namespace

int32_t VMRStandaloneAgentManager::SenderTypeId()
{
    return DraveneMIMEEngineCommon::AllocateSenderTypeId(agentManagerSenderTypeSlot);
}

VMRStandaloneAgentManager::VMRStandaloneAgentManager(std::u16string dataFolder) : dataFolder(std::move(dataFolder)) {}

VMRStandaloneAgentManager::~VMRStandaloneAgentManager()
{
    // The agent's profile manager refers back to the agent: without this the two would keep each
    // other alive.
    if (auto base = std::dynamic_pointer_cast<VMRAgentBase>(agent))
        base->ReleaseProfileManager();
    agent.reset();
}

std::string VMRStandaloneAgentManager::DatabaseHostPath() const
{
    return DVPlatform::ToHostPath(AgentDataPath(dataFolder).Combine(std::u16string_view(kAgentDatabaseName)).path);
}

int VMRStandaloneAgentManager::Initialize()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (initialised)
        return OperationSuccess;
    const DVFileSystem::DVPath folder = AgentDataPath(dataFolder);
    bool folderExists = false;
    DVFileSystem::CheckExists(folder, &folderExists);
    if (!folderExists)
        DVFileSystem::CreateFolderTree(folder);

    // A start that failed before kept its connection until Terminate.
    if (database) {
        sqlite3_close_v2(database);
        database = nullptr;
    }
    bool fileExists = false;
    DVFileSystem::CheckExists(folder.Combine(std::u16string_view(kAgentDatabaseName)), &fileExists);
    // The landed busy time-out of every connection of the program: a statement that meets a lock
    // waits for it, but not for ever.
    const int opened = DraveneCommon::SQLiteOpenDatabase(DatabaseHostPath(), 0, &database);
    if (opened != SQLITE_OK || !database) {
        // Going on would leave the spaces, the agent and the profiles on a connection that
        // answers nothing.
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: VMRStandaloneAgentManager::Initialize - Failed to open the agent database. [%s]\n",
               sqlite3_errstr(opened));
        return OperationFailed;
    }
    if (!fileExists) {
        DraveneCommon::WriteDBSchemaVersion(database);
    } else {
        const int32_t version = DraveneCommon::ReadDBSchemaVersion(database);
        if (version > DraveneCommon::kDBSchemaVersion) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: ERROR: Application downgraded. Please use newer version of Velmoor. Velmoor Database "
                   "version is: %d. Please contact for support.\n",
                   version);
            return OperationFailed;
        }
    }
    // A file that is not a database opens, and fails at its first statement.
    char* message = nullptr;
    if (sqlite3_exec(database, kAttributesTable, nullptr, nullptr, &message) != SQLITE_OK) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: VMRStandaloneAgentManager::Initialize - Failed to open the agent database. [%s]\n",
               message ? message : "");
        sqlite3_free(message);
        return OperationFailed;
    }

    DraveneMIMEEngineCommon::InitMimeLibrary();

    auto spaces = std::make_shared<ClientSpaceManager>(database);
    const int loaded = spaces->LoadSpaces();
    SetSpaceManager(spaces);
    SetProfileSpaces(std::make_shared<SpaceManagerProfileSpaces>());
    if (loaded != OperationSuccess)
        return loaded;

    agent = std::make_shared<VMRStandaloneAgent>(database, kStandaloneAgentUID, dataFolder);
    const int started = agent->Initialize();
    if (started != OperationSuccess)
        return started;
    initialised = true;
    return OperationSuccess;
}

int VMRStandaloneAgentManager::Terminate()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (agent)
        agent->Terminate();
    if (auto spaces = GetSpaceManager())
        spaces->ReleaseSpaces();
    if (database) {
        sqlite3_close_v2(database);
        database = nullptr;
    }
    return OperationSuccess;
}

std::string VMRStandaloneAgentManager::GetLocalAgentUID()
{
    return agent ? agent->GetUID() : std::string();
}

AgentList VMRStandaloneAgentManager::GetAgents(int kind)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (kind == 2)
        return {agent};
    return {};
}

AgentList VMRStandaloneAgentManager::GetAllAgents()
{
    return {agent};
}

void VMRStandaloneAgentManager::AddAgent(std::string, std::string)
{
    throw std::logic_error(kNotImplemented);
}

void VMRStandaloneAgentManager::RemoveAgent(std::string)
{
    throw std::logic_error(kNotImplemented);
}

std::shared_ptr<IVMRAgent> VMRStandaloneAgentManager::GetAgent(std::string agentUID)
{
    if (agent && agent->GetUID() == agentUID)
        return agent;
    return nullptr;
}

int VMRStandaloneAgentManager::GetDatabaseSchemaVersion()
{
    bool exists = false;
    DVFileSystem::CheckExists(AgentDataPath(dataFolder).Combine(std::u16string_view(kAgentDatabaseName)), &exists);
    if (!exists)
        return DraveneCommon::kDBSchemaVersion;
    sqlite3* own = nullptr;
    if (DraveneCommon::SQLiteOpenDatabase(DatabaseHostPath(), 0, &own) != SQLITE_OK)
        return -1;
    const int32_t version = DraveneCommon::ReadDBSchemaVersion(own);
    sqlite3_close_v2(own);
    return version;
}

sqlite3* VMRStandaloneAgentManager::GetDatabase()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return database;
}

}  // namespace VMRAppCommon
