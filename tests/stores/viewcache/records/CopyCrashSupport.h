// The stores of the copy crash test, opened the same way by the child that is killed and by the
// test that checks what it left: a view cache with one mail folder over one archive collection,
// both in one folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "assets/mime/EMLEmailAsset.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "platform/HostPath.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheTestSupport.h"

namespace ViewCacheTest {

// The text depends on the number alone, so two processes build the same bytes for the same i.
// Different numbers differ in subject, Message-ID and body: 3 gives <crash3@x> and "body 3".
inline std::string CrashMail(int i)
{
    const std::string n = std::to_string(i);
    return "From: a@x\r\nTo: b@x\r\nSubject: crash item " + n + "\r\nMessage-ID: <crash" + n +
           "@x>\r\nDate: Tue, 02 Jan 2024 10:00:00 +0000\r\n\r\nbody " + n + "\r\n";
}

// The bytes are copied into a shared vector, so the asset does not refer to the local string.
inline std::shared_ptr<DraveneMIMEEngineCommon::EMLEmailAsset> CrashItem(int i)
{
    const std::string text = CrashMail(i);
    return std::make_shared<DraveneMIMEEngineCommon::EMLEmailAsset>(
        std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
}

// Open comes first and fills the three pointers in order. If it returns false, some of them may
// already be set, so Close checks the two stores one by one.
struct CopyWorld {
    std::shared_ptr<DraveneMIMEEngineCommon::ArchiveCollectionStore> collection;
    std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetStore> cache;
    std::shared_ptr<DraveneMIMEEngineCommon::DVViewCacheAssetFolderMutable> inbox;

    bool Open(const std::filesystem::path& folder)
    {
        using namespace DraveneMIMEEngineCommon;
        const std::filesystem::path cachePath = folder / "cache.db";
        // The tables and folders are created only when there is no cache file yet. Opening a
        // folder that was used before keeps the rows in it, which a check after a crash depends
        // on.
        if (!std::filesystem::exists(cachePath)) {
            Db db = OpenDb(cachePath.string());
            CreateViewCacheTables(db.get());
            DraveneCommon::WriteDBSchemaVersion(db.get());
            // Inbox has row id 2 below the root with row id 1; the folder lookup at the end of
            // Open uses that 2.
            Exec(db.get(), "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
                           "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'inbox', 1, 4, 0, 0, 0, 0);");
        }
        auto member = MakeLocalStorageLocation(DVPlatform::FromHostPath((folder / "member").string()), 0, 0,
                                               StorageInUse, ArchiveCollectionTest::kMemberA, 0);
        collection = std::make_shared<ArchiveCollectionStore>(
            ArchiveStoreTest::CollectionId(), std::vector<std::shared_ptr<StorageLocation>> {member}, u"cache",
            DVPlatform::FromHostPath((folder / "collection.db").string()));
        if (ArchiveCollectionTest::Open(*collection) != 0)
            return false;
        cache = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath(cachePath.string()), u"", u"", u"");
        if (cache->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
            return false;
        // The collection joins the cache once both stores are open.
        cache->AddBackingStore(collection);
        inbox = cache->GetFolderByRowID(2);
        return inbox != nullptr;
    }
    void Close()
    {
        // The cache closes first because the collection is its backing store.
        if (cache)
            cache->CloseStore(nullptr, nullptr);
        if (collection)
            collection->CloseStore(nullptr, nullptr);
    }
};

}  // namespace ViewCacheTest
