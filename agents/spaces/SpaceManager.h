// The storage spaces of the installation, kept in the table 'Spaces' of the agent database: one
// ISpace per row, handed out by UID, name or provider, added, rewritten and deleted with
// notifications. One manager per process, published with SetSpaceManager.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agents/spaces/ISpace.h"

struct sqlite3;
struct sqlite3_stmt;

namespace VMRAppCommon {

// The creation statement and the default row that every load inserts.
extern const char* const kSpacesTableStatement;
extern const char* const kDefaultSpaceRowStatement;

class SpaceManager : public DraveneMIMEEngineCommon::IDVNotificationSender,
                     public std::enable_shared_from_this<SpaceManager> {
public:
    // The connection stays the caller's (the agent manager closes it).
    explicit SpaceManager(sqlite3* db);
    ~SpaceManager() override = default;

    static int32_t SenderTypeId();
    int GetSenderType() override { return SenderTypeId(); }
    virtual std::shared_ptr<ISpace> CreateSpace(const std::u16string& name, const std::string& uid,
                                                const DVFileSystem::DVPath& cloudLocation,
                                                const DVFileSystem::DVPath& localLocation, int replicationMode,
                                                uint64_t flags) = 0;
    // Creates the table and the default row, reads every row, deletes marked spaces nobody uses
    // and initialises the others. 0; 2 when a row could not be read (the rows before it are
    // loaded, the rest is not).
    virtual int LoadSpaces();
    virtual int ReleaseSpaces();
    virtual std::vector<std::shared_ptr<ISpace>> GetSpacesByProvider(int provider);
    virtual std::vector<std::shared_ptr<ISpace>> GetSpaces();
    // Empty when the name is taken or the insert fails.
    virtual std::shared_ptr<ISpace> AddSpace(const std::string& uid, const std::u16string& name,
                                             const DVFileSystem::DVPath& cloudLocation,
                                             const DVFileSystem::DVPath& localLocation, int replicationMode,
                                             uint64_t flags);
    // 0 done, 2 unknown UID or failed statement. An FTP space keeps its credential key and its
    // stored server settings.
    virtual int UpdateSpace(const std::string& uid, const std::u16string& name,
                            const DVFileSystem::DVPath& cloudLocation, const DVFileSystem::DVPath& localLocation,
                            int replicationMode, uint64_t flags);
    // 0 deleted; 2 in use or unknown.
    virtual int DeleteSpace(const std::string& uid);
    virtual std::shared_ptr<ISpace> FindSpaceByName(const std::u16string& name);
    virtual std::shared_ptr<ISpace> GetSpace(const std::string& uid);
    virtual std::u16string MakeDefaultSpaceName(const std::u16string& account, int provider);
    virtual std::u16string MakeUniqueSpaceName(const std::u16string& name);
    // True when a storage location of a profile refers to the space, or when that cannot be told.
    virtual bool IsSpaceInUse(const std::string& uid);

protected:
    sqlite3* db_;

private:
    // Builds the space of the current row of a "SELECT *" statement; throws on a bad number.
    void ReadSpaceRow(sqlite3_stmt* statement);
    void PurgeDeletedSpaces();
    void Post(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification);

    std::map<std::string, std::shared_ptr<ISpace>> spaces_;
    std::recursive_mutex lock_;
};

// Builds ClientSpaces.
class ClientSpaceManager : public SpaceManager {
public:
    using SpaceManager::SpaceManager;
    std::shared_ptr<ISpace> CreateSpace(const std::u16string& name, const std::string& uid,
                                        const DVFileSystem::DVPath& cloudLocation,
                                        const DVFileSystem::DVPath& localLocation, int replicationMode,
                                        uint64_t flags) override;
};

std::shared_ptr<SpaceManager> GetSpaceManager();
void SetSpaceManager(std::shared_ptr<SpaceManager> manager);

}  // namespace VMRAppCommon
