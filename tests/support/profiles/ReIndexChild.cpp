// The child of the re-index crash test: re-indexes a profile's view cache from its archive
// collection until it is done or killed, printing "READ <id>" before each item is read. The last
// indexed item id lives in a file, replaced whole on every write, as a profile stores it.
//
// Arguments: collection database, member root, member location id, cache database, position
// file, "full" or "incremental".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/HostPath.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "streams/MimeLibrary.h"
#include "tests/profiles/engine/MemoryProfile.h"

using namespace DraveneMIMEEngineCommon;
using namespace VMRAppCommon;

namespace {

// A profile whose store rows live in memory while its index position lives in a file, so the
// position outlasts a killed process and the next run can go on from it.
class ChildProfile : public ProfileEngineTest::MemoryProfile {
public:
    ChildProfile(const std::string& folder, std::vector<std::shared_ptr<StoreInfo>> rows, std::string positionFile)
        : MemoryProfile(u"Crash profile", "profile-c", DVPlatform::FromHostPath(folder), ProfileKindBackup),
          rows_(std::move(rows)), positionFile_(std::move(positionFile))
    {
    }
    int LoadProfile() override
    {
        for (const auto& row : rows_)
            stores[row->storeUID] = row;
        return 0;
    }
    // The rows arrive with their store objects already set, so there is nothing to prepare.
    int PrepareStoreInfo(const std::shared_ptr<StoreInfo>&) override { return 0; }
    int EnsureBackingStoreStatusMatched(std::shared_ptr<DraveneCommon::IProgressPresenter>,
                                        std::shared_ptr<DraveneCommon::ICancelable>, const std::set<std::string>&, bool,
                                        bool) override
    {
        return 1;
    }
    uint64_t GetLastIndexedItemID() override
    {
        // A missing or empty file leaves the value at 0, which is what a first run reads.
        std::ifstream in(positionFile_);
        uint64_t value = 0;
        in >> value;
        return value;
    }
    int SetLastIndexedItemID(uint64_t value) override
    {
        const std::string next = positionFile_ + ".new";
        {
            // The inner scope closes the stream, and so flushes it, before the rename. Without it
            // the renamed file could still be empty.
            std::ofstream out(next, std::ios::trunc);
            out << value;
        }
        // The old position stays in place until the new file is complete. If the process dies
        // while 42 is being written over 41, the next run still reads 41; the leftover ".new" file
        // is truncated by the next write. A failed rename throws instead of returning a code.
        std::filesystem::rename(next, positionFile_);
        return 0;
    }
    int FindItemInStores(const std::vector<std::shared_ptr<ArchiveCollectionStore>>& list,
                         std::shared_ptr<DraveneCommon::ICancelable> cancel, uint64_t itemId, bool resolveAliases,
                         std::shared_ptr<ArchiveCollectionStore>& store,
                         std::shared_ptr<ArchivedStorage::ArchiveItem>& item) override
    {
        // Printed and flushed ahead of the read, so the parent sees the id even if the process
        // dies during it. A printed id therefore does not mean that the item was indexed.
        std::printf("READ %llu\n", static_cast<unsigned long long>(itemId));
        std::fflush(stdout);
        return VMRProfileBase::FindItemInStores(list, cancel, itemId, resolveAliases, store, item);
    }

private:
    std::vector<std::shared_ptr<StoreInfo>> rows_;
    std::string positionFile_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 7)
        return 2;
    InitMimeLibrary();
    ArchivedStorage::UUIDBytes collectionId;
    // The same bytes on every run, 0xC0, 0xC1 and so on, so that a restarted child names the same
    // collection.
    for (size_t i = 0; i < collectionId.size(); ++i)
        collectionId[i] = static_cast<uint8_t>(0xC0 + i);
    // One location object serves both the collection and the backup row's location list below.
    auto member = MakeLocalStorageLocation(DVPlatform::FromHostPath(argv[2]), 0, 0, StorageInUse, argv[3], 0);
    auto collection = std::make_shared<ArchiveCollectionStore>(
        collectionId, std::vector<std::shared_ptr<StorageLocation>> {member}, u"cache", DVPlatform::FromHostPath(argv[1]));
    auto cache = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath(argv[4]), u"", u"", u"");

    auto viewCacheRow = std::make_shared<StoreInfo>();
    viewCacheRow->storeUID = "viewcache";
    viewCacheRow->storeRole = StoreRoleViewCache;
    viewCacheRow->store = cache;
    auto backupRow = std::make_shared<StoreInfo>();
    backupRow->storeUID = "backup";
    backupRow->storeRole = StoreRoleBackup;
    backupRow->storeType = ArchiveCollectionStore::kCollectionStoreType;
    backupRow->store = collection;
    backupRow->locations = {member};

    // A sibling of the position file: "/t/pos" gives "/t/profile".
    const std::filesystem::path folder = std::filesystem::path(argv[5]).parent_path() / "profile";
    auto profile = std::make_shared<ChildProfile>(folder.string(), std::vector<std::shared_ptr<StoreInfo>> {viewCacheRow, backupRow},
                                                  argv[5]);
    profile->Initialize();
    // Only the exact word "full" asks for a full run; any other text means incremental.
    const int result = profile->ReIndex(std::string(argv[6]) == "full");
    // Comes before Terminate, so a parent that reads this line may still find the process running.
    // The same result becomes the exit status.
    std::printf("DONE %d\n", result);
    std::fflush(stdout);
    profile->Terminate();
    return result;
}
