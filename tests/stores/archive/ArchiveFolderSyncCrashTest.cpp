// A folder sync, followed by rewrites of the target's folder archive, killed with SIGKILL at a
// random moment: the target still opens, and the next sync leaves it with the source's records
// at the source's addresses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveStoreIterator.h"
#include "tests/stores/archive/ArchiveStoreTestSupport.h"

namespace ArchiveStoreTest {
namespace {

std::shared_ptr<ArchiveStore> OpenAt(const StoreFolder& folder, const std::string& database)
{
    auto store = std::make_shared<ArchiveStore>(CollectionId(), MakeLocation(folder), ArchiveStore::kDefaultMaxArchiveSize,
                                                8, DVPlatform::FromHostPath(database), 18);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
        return nullptr;
    return store;
}

std::vector<ArchiveItemAddress> Records(const std::shared_ptr<ArchiveStore>& store)
{
    std::vector<ArchiveItemAddress> addresses;
    for (ArchiveStoreIterator at(store, FolderRecord, 0); at.Current().item; at.MoveNext())
        addresses.push_back(at.Current().item->GetEntry().Address);
    return addresses;
}

TEST(ArchiveFolderSyncCrash, KilledSyncOrRewriteIsCaughtUpByTheNextSync)
{
    std::mt19937 random(20261217);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        StoreFolder sourceFolder, targetFolder;
        const std::string sourceDb = (sourceFolder.Path() / "store.db").string();
        const std::string targetDb = (targetFolder.Path() / "store.db").string();
        {
            auto source = OpenAt(sourceFolder, sourceDb);
            ASSERT_TRUE(source);
            // Several folder archives of 8 records each.
            for (int i = 0; i < 40; ++i) {
                ArchiveFolderAsset block(std::weak_ptr<ArchiveStore>(), nullptr, u"F" + std::u16string(1, u'a' + i % 26),
                                         FolderTypeMail, "id" + std::to_string(i));
                ArchiveItemAddress out;
                source->PushItem(out, block.GetDataStream(), {}, FolderRecord, ContentItem, kRootFolderAddress, 0);
                ASSERT_FALSE(out.IsNull());
            }
            source->CloseStore(nullptr, nullptr);
            auto target = OpenAt(targetFolder, targetDb);
            ASSERT_TRUE(target);
            target->CloseStore(nullptr, nullptr);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto source = OpenAt(sourceFolder, sourceDb);
            auto target = OpenAt(targetFolder, targetDb);
            if (source && target && source->SyncFolders(target))
                for (int i = 0; i < 200; ++i)
                    target->RewriteArchive(FolderRecord, target->GetOutArchiveID(FolderRecord));
            _exit(0);
        }
        usleep(static_cast<useconds_t>(random() % 60000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        auto source = OpenAt(sourceFolder, sourceDb);
        auto target = OpenAt(targetFolder, targetDb);
        ASSERT_TRUE(source);
        ASSERT_TRUE(target);
        EXPECT_FALSE(std::filesystem::exists(targetFolder.Data() / "Folders" / "04.orv.tmp"));
        ASSERT_TRUE(source->SyncFolders(target));
        EXPECT_EQ(Records(target), Records(source));
        EXPECT_EQ(Records(target).size(), 41u);
    }
}

}  // namespace
}  // namespace ArchiveStoreTest
