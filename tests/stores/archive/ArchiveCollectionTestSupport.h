// Shared by the collection store tests: a collection over member locations in one real folder,
// pushes, rows read straight from its table, and the move of the cache's archives to "tmp" the
// way the purge makes it.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/Logger.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "tests/stores/archive/ArchiveStoreTestSupport.h"

namespace ArchiveCollectionTest {

using namespace ArchiveStoreTest;

inline constexpr char kMemberA[] = "11111111-2222-4333-8444-555555555555";
inline constexpr char kMemberB[] = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
inline constexpr char kMemberC[] = "99999999-8888-4777-8666-555555555555";

struct Row {
    uint64_t id = 0;
    int type = 0;
    std::string location;
    std::string address;
    bool operator==(const Row&) const = default;
};

class CollectionFolder {
public:
    const std::filesystem::path& Path() const { return folder_.Path(); }
    std::filesystem::path Database() const { return folder_.Path() / "collection.db"; }
    // The cache location's data folder: the folder named by the collection's name.
    std::filesystem::path Cache() const { return folder_.Path() / "cache"; }
    std::filesystem::path MemberRoot(const std::string& id) const { return folder_.Path() / ("member-" + id.substr(0, 8)); }
    std::filesystem::path MemberData(const std::string& id) const { return MemberRoot(id) / id; }

    std::shared_ptr<StorageLocation> Member(const std::string& id, int order = 0) const
    {
        return MakeLocalStorageLocation(DVPlatform::FromHostPath(MemberRoot(id).string()), 0, order, StorageInUse, id, 0);
    }
    std::shared_ptr<ArchiveCollectionStore> Make(const std::vector<std::shared_ptr<StorageLocation>>& members,
                                                 const std::u16string& database = u"") const
    {
        return std::make_shared<ArchiveCollectionStore>(
            CollectionId(), members, u"cache",
            database.empty() ? DVPlatform::FromHostPath(Database().string()) : database);
    }

private:
    StoreFolder folder_;
};

// The lines an opening gives to its caller's logger.
class RecordingLogger : public DraveneCommon::ILogger {
public:
    void Log(const std::u16string& message, bool, bool) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        text_ += std::string(message.begin(), message.end()) + "\n";
    }
    std::shared_ptr<DVDataReadWrite> GetDataStream() override { return nullptr; }
    std::u16string GetLogPath() override { return {}; }
    std::u16string ReadTail(uint64_t) override { return {}; }
    std::string Text()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return text_;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

inline int Open(ArchiveCollectionStore& store, bool create = true,
                std::shared_ptr<DraveneCommon::ILogger> logger = nullptr)
{
    return store.OpenStore({}, nullptr, nullptr, std::move(logger), create, false, nullptr, nullptr);
}

inline ArchiveItemAddress PushTo(ArchiveStore& store, const std::string& text, uint16_t kind = ContentItem,
                                 PropertyMap properties = {}, uint16_t type = Email, uint64_t id = 0)
{
    ArchiveItemAddress out;
    return store.PushItem(out, Stream(text), std::move(properties), type, kind, kRootFolderAddress, id);
}

inline std::string Bytes8(uint64_t id)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>(id >> (8 * i));
    return bytes;
}

inline std::string Bytes16(const ArchiveItemAddress& address)
{
    return std::string(reinterpret_cast<const char*>(&address), sizeof(address));
}

inline std::vector<Row> Rows(ArchiveStore& store)
{
    std::vector<Row> rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(store.GetDatabase(),
                       "SELECT `ItemID`, `ItemType`, `LocationID`, `ItemUUID` FROM "
                       "`ArchiveCollectionStore.ItemRecords` ORDER BY `ItemID`",
                       -1, &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        auto text = [&](int column) {
            const unsigned char* value = sqlite3_column_text(statement, column);
            return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
        };
        rows.push_back({static_cast<uint64_t>(sqlite3_column_int64(statement, 0)), sqlite3_column_int(statement, 1),
                        text(2), text(3)});
    }
    sqlite3_finalize(statement);
    return rows;
}

inline std::string ConfigValue(ArchiveStore& store, const std::string& param)
{
    std::string value = "<none>";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(store.GetDatabase(), "SELECT `Value` FROM `ArchiveCollectionStore.Config` WHERE `Param` = ?",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, param.c_str(), -1, SQLITE_TRANSIENT);
    if (statement && sqlite3_step(statement) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

inline bool RunSQL(ArchiveStore& store, const std::string& sql)
{
    return sqlite3_exec(store.GetDatabase(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// What the purge's first step does: with the store's exclusive access, the cache's category
// folders go to "tmp" and every '00' row becomes '01'.
inline bool MoveCacheToTemp(ArchiveCollectionStore& store, const std::filesystem::path& cache)
{
    auto access = store.TakeExclusiveAccess(std::chrono::seconds(5));
    if (!access)
        return false;
    store.ClearArchiveCache();
    std::filesystem::create_directories(cache / "tmp");
    for (const char* category : {"Mails", "Contacts", "Calenders", "Notes"})
        if (std::filesystem::exists(cache / category))
            std::filesystem::rename(cache / category, cache / "tmp" / category);
    return RunSQL(store, "UPDATE `ArchiveCollectionStore.ItemRecords` SET `LocationID` = '01' WHERE `LocationID` = '00'");
}

inline ArchiveItemAddress CollectionAddress(uint64_t id, uint16_t type = Email)
{
    return ArchiveItemAddress {type, AliasItem, 0, id};
}

}  // namespace ArchiveCollectionTest
