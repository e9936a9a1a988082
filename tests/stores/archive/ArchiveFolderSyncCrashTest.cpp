// A folder sync, followed by rewrites of the target's folder archive, killed with SIGKILL at a
// random moment: the target still opens, and the next sync leaves it with the source's records
// at the source's addresses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveStoreIterator.h"
#include "tests/stores/archive/ArchiveStoreTestSupport.h"

namespace ArchiveStoreTest {
namespace {

// Eight items to an archive keeps the archives small, so a few dozen folders spread over several
// files. A failed opening gives null instead of a test failure, because the forked children call
// this too and have to leave through _exit.
std::shared_ptr<ArchiveStore> OpenAt(const StoreFolder& folder, const std::string& database)
{
    auto store = std::make_shared<ArchiveStore>(CollectionId(), MakeLocation(folder), ArchiveStore::kDefaultMaxArchiveSize,
                                                8, DVPlatform::FromHostPath(database), 18);
    if (store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0)
        return nullptr;
    return store;
}

// Walks the folder records from index 0 until the iterator has no item. The root's own record is
// included and store order is kept, so comparing two results checks position as well as content.
std::vector<ArchiveItemAddress> Records(const std::shared_ptr<ArchiveStore>& store)
{
    std::vector<ArchiveItemAddress> addresses;
    for (ArchiveStoreIterator at(store, FolderRecord, 0); at.Current().item; at.MoveNext())
        addresses.push_back(at.Current().item->GetEntry().Address);
    return addresses;
}

TEST(ArchiveFolderSyncCrash, KilledSyncOrRewriteIsCaughtUpByTheNextSync)
{
    // The fixed seed repeats the same delays in every run, though where the kill lands still
    // depends on scheduling.
    std::mt19937 random(20261217);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        StoreFolder sourceFolder, targetFolder;
        const std::string sourceDb = (sourceFolder.Path() / "store.db").string();
        const std::string targetDb = (targetFolder.Path() / "store.db").string();
        {
            // Both stores are closed and destroyed before the fork, since an open SQLite
            // connection must not be carried into a child process.
            auto source = OpenAt(sourceFolder, sourceDb);
            ASSERT_TRUE(source);
            // Several folder archives of 8 records each.
            for (int i = 0; i < 40; ++i) {
                // Names repeat after 26 folders (i = 26 gives "Fa" again), while the ids id0 to
                // id39 stay distinct.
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
            // The 200 rewrites keep the child busy after the sync, so a late kill can land inside
            // a rewrite and an early one inside the opening or the sync.
            if (source && target && source->SyncFolders(target))
                for (int i = 0; i < 200; ++i)
                    target->RewriteArchive(FolderRecord, target->GetOutArchiveID(FolderRecord));
            // _exit skips destructors and exit handlers, so the child does not tear down its
            // copies of the parent's objects, such as the two store folders.
            _exit(0);
        }
        // Waits between 0 and 59999 microseconds.
        usleep(static_cast<useconds_t>(random() % 60000));
        kill(child, SIGKILL);
        int status = 0;
        // The parent may open the files only once the child is gone. The status is not checked, as
        // the child may have finished before the signal came.
        waitpid(child, &status, 0);

        auto source = OpenAt(sourceFolder, sourceDb);
        auto target = OpenAt(targetFolder, targetDb);
        ASSERT_TRUE(source);
        ASSERT_TRUE(target);
        EXPECT_FALSE(std::filesystem::exists(targetFolder.Data() / "Folders" / "04.orv.tmp"));
        ASSERT_TRUE(source->SyncFolders(target));
        EXPECT_EQ(Records(target), Records(source));
        // The 40 pushed folders and the root record.
        EXPECT_EQ(Records(target).size(), 41u);
    }
}


// Where a rewrite swaps its copy in, the steps of a storage without a replacing rename when asked,
// and a stop at one step: the child tells the parent through a pipe and waits there to be killed.
enum class StopAt { Nowhere, ReplacingRename, RemovingOriginal, RenamingCopy };

// Each override stops before it calls the base step, so a kill there leaves the disk as it was
// before that step. With nonLocal set, RenameReplacing answers NotSupported, which sends the
// rewrite through Remove and then Rename.
class StoppingSteps : public ArchiveFileSteps {
public:
    StoppingSteps(bool nonLocal, StopAt stop, int signalFd) : nonLocal_(nonLocal), stop_(stop), signalFd_(signalFd) {}

    int RenameReplacing(const DVPath& from, const DVPath& to) override
    {
        StopIf(StopAt::ReplacingRename);
        return nonLocal_ ? DVFileSystem::NotSupported : ArchiveFileSteps::RenameReplacing(from, to);
    }
    int Remove(const DVPath& path) override
    {
        StopIf(StopAt::RemovingOriginal);
        return ArchiveFileSteps::Remove(path);
    }
    int Rename(const DVPath& from, const DVPath& to) override
    {
        StopIf(StopAt::RenamingCopy);
        return ArchiveFileSteps::Rename(from, to);
    }

private:
    void StopIf(StopAt here)
    {
        if (here != stop_)
            return;
        const char stopped = 's';
        // If the parent cannot be told, the child ends. Its end of the pipe then closes, and the
        // parent sees end of file instead of waiting for ever.
        if (write(signalFd_, &stopped, 1) != 1)
            _exit(3);
        // pause returns after a handled signal, hence the loop; SIGKILL is what ends it.
        for (;;)
            pause();
    }

    bool nonLocal_;
    StopAt stop_;
    int signalFd_;
};

// Sorted because directory iteration has no defined order.
std::vector<std::filesystem::path> FolderArchiveFiles(const StoreFolder& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Data() / "Folders"))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ArchiveFolderSyncCrash, RewriteKilledAtEachStepLeavesAnArchiveThatOpens)
{
    struct Case {
        const char* name;
        bool nonLocal;
        StopAt stop;
        // What the kill leaves, before the next opening: the original and the copy.
        bool originalLeft;
        bool copyLeft;
    };
    // The third case is the one where the records exist only under the copy's name, so the next
    // opening must put the copy in place rather than drop it.
    const Case cases[] = {
        {"local, before the replacing rename", false, StopAt::ReplacingRename, true, true},
        {"non-local, before the original is removed", true, StopAt::RemovingOriginal, true, true},
        {"non-local, original removed, copy not yet renamed", true, StopAt::RenamingCopy, false, true},
        {"non-local, not killed", true, StopAt::Nowhere, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFolder folder;
        const std::string database = (folder.Path() / "store.db").string();
        std::vector<ArchiveItemAddress> before;
        {
            auto store = OpenAt(folder, database);
            ASSERT_TRUE(store);
            // Five folders and the root make six records, below the limit of eight, so exactly one
            // archive file is expected.
            for (int i = 0; i < 5; ++i) {
                ArchiveFolderAsset block(std::weak_ptr<ArchiveStore>(), nullptr, u"F" + std::u16string(1, u'a' + i),
                                         FolderTypeMail, "id" + std::to_string(i));
                ArchiveItemAddress out;
                store->PushItem(out, block.GetDataStream(), {}, FolderRecord, ContentItem, kRootFolderAddress, 0);
                ASSERT_FALSE(out.IsNull());
            }
            before = Records(store);
            store->CloseStore(nullptr, nullptr);
        }
        const auto files = FolderArchiveFiles(folder);
        ASSERT_EQ(files.size(), 1u);
        const std::filesystem::path original = files.front();
        const std::filesystem::path copy = original.string() + ".tmp";

        int signal[2];
        ASSERT_EQ(pipe(signal), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(signal[0]);
            auto store = OpenAt(folder, database);
            if (!store)
                _exit(2);
            // Installed after the opening, so that the opening's own file steps cannot trigger the
            // stop, and in the child alone, so the parent reopens with the ordinary steps.
            ScopedSteps steps(std::make_shared<StoppingSteps>(c.nonLocal, c.stop, signal[1]));
            _exit(store->RewriteArchive(FolderRecord, 0) ? 0 : 1);
        }
        // While the parent holds a write end, read cannot report end of file, and the case that is
        // not killed would block here.
        close(signal[1]);
        char stopped = 0;
        const bool reached = read(signal[0], &stopped, 1) == 1;
        close(signal[0]);
        // Without the byte the child is ending by itself, and its exit code is needed below.
        if (reached)
            kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.stop == StopAt::Nowhere) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            ASSERT_TRUE(reached);
            ASSERT_TRUE(WIFSIGNALED(status));
        }
        // Checked before the store is opened again, because the opening tidies up both files.
        EXPECT_EQ(std::filesystem::exists(original), c.originalLeft);
        EXPECT_EQ(std::filesystem::exists(copy), c.copyLeft);

        auto store = OpenAt(folder, database);
        ASSERT_TRUE(store);
        EXPECT_TRUE(std::filesystem::exists(original));
        EXPECT_FALSE(std::filesystem::exists(copy));
        EXPECT_EQ(Records(store), before);
        ASSERT_EQ(store->AssignItemsToFolders(), 0);
        auto root = store->GetFolderAsset(kRootFolderAddress);
        ASSERT_TRUE(root);
        // Matching addresses do not show that the contents can be read; building the tree from the
        // records does.
        EXPECT_EQ(root->GetSubFolderCount(), 5u);
    }
}

}  // namespace
}  // namespace ArchiveStoreTest
