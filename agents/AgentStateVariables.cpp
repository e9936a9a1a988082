// The agent's state variables: rows of "AgentStateVariables" keyed by agent uid and key. Failed
// statements are not reported: a read gives no value, a write answers 0.
#include <sqlite3.h>

#include <algorithm>

#include "agents/VMRAgentBase.h"
#include "core/sqlite/SQLiteStatement.h"

namespace VMRAppCommon {

namespace {

constexpr char kStateVariablesTable[] =
    "CREATE TABLE IF NOT EXISTS 'AgentStateVariables' ('ROWID' INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, "
    "'AGENTUID' TEXT, 'KEY' TEXT, 'VALUE' BLOB, UNIQUE(AGENTUID, KEY));";

void EnsureStateVariablesTable(sqlite3* db)
{
    sqlite3_exec(db, kStateVariablesTable, nullptr, nullptr, nullptr);
}

std::string GroupMemberKey(const std::string& group, const std::string& name)
{
    return group + "." + name;
}

}  // namespace

AgentStateValue VMRAgentBase::GetStateVariable(std::string group, std::string name)
{
    return GetStateVariable(GroupMemberKey(group, name));
}

AgentStateValue VMRAgentBase::GetStateVariable(std::string key)
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    EnsureStateVariablesTable(database);
    constexpr char kSelect[] = "SELECT VALUE FROM `AgentStateVariables` WHERE AGENTUID=?1 AND KEY=?2;";
    auto statement = DraveneCommon::SQLitePrepare(database, kSelect, -1, agentUID, key);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return nullptr;
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement.get(), 0));
    const int size = sqlite3_column_bytes(statement.get(), 0);
    auto value = std::make_shared<std::vector<uint8_t>>();
    if (bytes && size > 0)
        value->assign(bytes, bytes + size);
    return value;
}

int VMRAgentBase::SetStateVariable(std::string key, AgentStateValue value)
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    EnsureStateVariablesTable(database);
    if (!value) {
        constexpr char kDelete[] = "DELETE FROM `AgentStateVariables` WHERE AGENTUID=?1 AND KEY=?2;";
        DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(database, kDelete, -1, agentUID, key));
        return 0;
    }
    constexpr char kInsert[] = "INSERT OR REPLACE INTO `AgentStateVariables` VALUES(NULL, ?1, ?2, ?3)";
    auto statement = DraveneCommon::SQLitePrepare(database, kInsert, -1, agentUID, key);
    if (!statement)
        return 0;
    // A blob of no bytes is still a value: bound as such, never as NULL.
    const int bound = value->empty() ? sqlite3_bind_zeroblob(statement.get(), 3, 0)
                                     : sqlite3_bind_blob(statement.get(), 3, value->data(),
                                                         static_cast<int>(value->size()), SQLITE_TRANSIENT);
    if (bound == SQLITE_OK)
        DraveneCommon::SQLiteStepToDone(statement);
    return 0;
}

std::vector<std::string> VMRAgentBase::ReadGroupIndex(const std::string& group)
{
    std::vector<std::string> members;
    const AgentStateValue index = GetStateVariable(group);
    if (!index)
        return members;
    std::string current;
    for (uint8_t byte : *index) {
        if (byte == '\n') {
            if (!current.empty())
                members.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(byte));
        }
    }
    if (!current.empty())
        members.push_back(current);
    return members;
}

int VMRAgentBase::SetStateVariable(std::string group, std::string name, AgentStateValue value)
{
    if (group.empty() || name.empty())
        return 2;
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    std::vector<std::string> members = ReadGroupIndex(group);
    const std::string memberKey = GroupMemberKey(group, name);
    const int written = SetStateVariable(memberKey, value);
    if (written != 0)
        return written;
    const auto found = std::find(members.begin(), members.end(), memberKey);
    if (value) {
        if (found != members.end())
            return 0;
        members.push_back(memberKey);
    } else {
        if (found == members.end())
            return 0;
        members.erase(found);
    }
    if (members.empty())
        return SetStateVariable(group, AgentStateValue());
    auto index = std::make_shared<std::vector<uint8_t>>();
    for (const std::string& member : members) {
        index->insert(index->end(), member.begin(), member.end());
        index->push_back('\n');
    }
    return SetStateVariable(group, index);
}

int VMRAgentBase::ClearStateVariables()
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    EnsureStateVariablesTable(database);
    constexpr char kDeleteAll[] = "DELETE FROM `AgentStateVariables` WHERE AGENTUID=?1;";
    DraveneCommon::SQLiteStepToDone(DraveneCommon::SQLitePrepare(database, kDeleteAll, -1, agentUID));
    return 0;
}

std::vector<std::string> VMRAgentBase::GetStateVariableNames(std::string group)
{
    std::lock_guard<std::recursive_mutex> hold(agentLock);
    std::vector<std::string> names;
    for (const std::string& member : ReadGroupIndex(group))
        names.push_back(member.size() > group.size() + 1 ? member.substr(group.size() + 1) : std::string());
    return names;
}

}  // namespace VMRAppCommon
