// The view cache and source of the repair tests: view-cache rows written straight into a real view
// cache (or into a database of the older layout), and a source store whose one folder hands out
// messages by their source ids.
#pragma once

#include <map>

#include "assets/AssetFolderBase.h"
#include "assets/mime/EMLEmailAsset.h"
#include "profiles/engine/BackupTrackId.h"
#include "profiles/engine/MissingItemRepair.h"
#include "tests/profiles/engine/MirrorTestSupport.h"

namespace RepairTest {

using namespace MirrorTest;

class SourceFolder : public AssetFolderBase {
public:
    SourceFolder(std::weak_ptr<IAssetStore> store, const std::u16string& name, std::weak_ptr<AssetFolderBase> parent)
        : AssetFolderBase(name, name, std::move(store), std::move(parent), false) {}
    // The root, and under it the folder of that uid.
    static std::shared_ptr<SourceFolder> Under(const std::shared_ptr<SourceFolder>& root, const std::string& uid)
    {
        auto child = std::make_shared<SourceFolder>(root->GetStore(), u"Inbox", root);
        child->SetFolderId(uid);
        root->AddSubFolder(child);
        return child;
    }
    int RetrieveAsset(const std::string& assetId, ProgressPtr, CancelPtr, LoggerPtr,
                      std::shared_ptr<IAsset>* asset) override
    {
        auto found = messages.find(assetId);
        if (found == messages.end())
            return 2;
        *asset = std::make_shared<EMLEmailAsset>(
            std::make_shared<std::vector<uint8_t>>(found->second.begin(), found->second.end()), 0);
        return 0;
    }
    std::map<std::string, std::string> messages;
};

class SourceStore : public ScriptedStore {
public:
    SourceStore() : ScriptedStore(u"source") {}
    std::shared_ptr<IAssetFolder> GetFolderById(const std::string& id) override
    {
        if (!folder) {
            root = std::make_shared<SourceFolder>(weak_from_this(), u"", std::weak_ptr<AssetFolderBase>());
            folder = SourceFolder::Under(root, "f-inbox");
        }
        return id == "f-inbox" ? folder : nullptr;
    }
    std::shared_ptr<SourceFolder> root;
    std::shared_ptr<SourceFolder> folder;
};

struct CacheRow {
    uint64_t item = 0;
    std::string text;           // the content whose hash and size the row records
    std::string messageId;      // "" for NULL
    std::string sourceId;
    bool inFolder = true;       // FOLDERID NULL otherwise
    uint32_t hash = 0;          // 0: computed from the text
};

// A view cache with the folder "f-inbox"; rows go into its current detail table.
class RepairViewCache {
public:
    RepairViewCache()
    {
        cacheFolder.Seed("");
        store = cacheFolder.Make();
        EXPECT_EQ(ViewCacheTest::Open(*store), 0);
        auto root = std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(store->GetRootFolderMutable());
        std::shared_ptr<IAssetFolderMutable> created;
        EXPECT_EQ(root->CreateFolder(u"Inbox", 4, "f-inbox", false, nullptr, nullptr, created, 0), 0);
        folderRow = std::dynamic_pointer_cast<DVViewCacheAssetFolder>(created)->GetRowId();
    }
    ~RepairViewCache() { store->CloseStore(nullptr, nullptr); }
    void Add(const CacheRow& row, const char* table = "MessageDetailsV1", sqlite3* db = nullptr)
    {
        const uint32_t hash =
            row.hash ? row.hash
                     : VMRAppCommon::ComputeItemHash(ArchivedStorage::Email,
                                                     std::vector<uint8_t>(row.text.begin(), row.text.end()));
        const std::string messageId = row.messageId.empty() ? "NULL" : "'" + row.messageId + "'";
        ViewCacheTest::Exec(db ? db : store->GetCacheDatabase(),
                            std::string("INSERT INTO ") + table +
                                " (MESSAGEID, SIZE, FOLDERID, ASSETHASH, SOURCEASSETTRACKID, BACKUPASSETTRACKID) "
                                "VALUES (" +
                                messageId + ", " + std::to_string(row.text.size()) + ", " +
                                (row.inFolder ? std::to_string(folderRow) : "NULL") + ", " + std::to_string(hash) +
                                ", '" + row.sourceId + "', '" + VMRAppCommon::BackupTrackIdText(row.item, 101) + "');");
    }

    ViewCacheTest::CacheFolder cacheFolder;
    std::shared_ptr<DVViewCacheAssetStore> store;
    int64_t folderRow = 0;
};

inline std::string SourceRecordText(const VMRAppCommon::CollectionItemCopy& copy)
{
    auto found = copy.properties.find(1);
    if (found == copy.properties.end() || !found->second)
        return "<none>";
    return std::string(found->second->begin(), found->second->end());
}

}  // namespace RepairTest
