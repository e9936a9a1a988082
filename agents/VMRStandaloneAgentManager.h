// The agent manager of the stand-alone program: the agent database "orvane.vmragent" in the
// application-data folder, the storage-space manager over it and exactly one agent, the local
// agent "com.orvane.standaloneagent".
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "agents/IVMRAgentManager.h"

struct sqlite3;

namespace VMRAppCommon {

// The file name of the agent database in the application-data folder.
inline constexpr char16_t kAgentDatabaseName[] = u"orvane.vmragent";

class VMRStandaloneAgentManager : public IVMRAgentManager {
public:
    explicit VMRStandaloneAgentManager(std::u16string dataFolder);
    // Lets go of the agent; closing the database is Terminate's task.
    ~VMRStandaloneAgentManager() override;

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }

    // Database, MIME library, space manager, agent. 2 when the database cannot be opened or was
    // written by a newer program; otherwise the code of the space manager or the agent.
    int Initialize() override;
    // Agent, space manager, database. Always 0.
    int Terminate() override;
    std::string GetLocalAgentUID() override;
    // The agent for kind 2; nothing for the other kinds.
    AgentList GetAgents(int kind) override;
    AgentList GetAllAgents() override;
    std::shared_ptr<IVMRAgent> GetLocalAgent() override { return agent; }
    // Not offered by the stand-alone program: both throw std::logic_error.
    void AddAgent(std::string uid, std::string address) override;
    void RemoveAgent(std::string uid) override;
    std::shared_ptr<IVMRAgent> GetAgent(std::string agentUID) override;
    int GetDatabaseSchemaVersion() override;

    // The agent database; null before Initialize and after Terminate. The caller must not close
    // it.
    sqlite3* GetDatabase();
    // The database file's host path.
    std::string DatabaseHostPath() const;

private:
    std::u16string dataFolder;
    std::shared_ptr<IVMRAgent> agent;
    bool initialised = false;
    std::recursive_mutex lock;
    sqlite3* database = nullptr;
};

}  // namespace VMRAppCommon
