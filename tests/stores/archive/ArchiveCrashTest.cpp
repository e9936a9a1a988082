// A writer killed at random points: every item it reported as pushed is in the file, byte for
// byte, when the file is opened again; a locked archive is given up for a new file, as the store
// does.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "tests/stores/archive/ArchiveTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/archive/PushedContent.h"

using namespace ArchiveTest;

namespace {

// Killed writers lose nothing the kernel already took, on any file system: memory-backed files
// keep the many syncs of the pushes from waiting for a disk.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        if (std::filesystem::is_directory("/dev/shm"))
            base = "/dev/shm";
        path_ = base / ("velmoor-crash-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Batch 0 syncs after every push; a batch defers the index of its pushes and syncs once at its
// end, and the child reports its items only then.
void KillWritersAndReopen(uint64_t batch)
{
    ScratchFolder dir;
    std::mt19937 random(20261217);
    std::map<std::string, std::map<uint64_t, uint32_t>> reported;  // file -> collection id -> ItemID
    int fileNumber = 0;
    uint64_t nextId = 1;
    int locked = 0;
    VelmoorTest::LogCapture log;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "crash" + std::to_string(fileNumber) + ".orv";
        const auto path = dir / name;
        VelmoorTest::ChildProcess child({ARCHIVE_PUSH_CHILD, path.string(), std::to_string(nextId),
                                         fileNumber % 2 ? "encrypted" : "plain", std::to_string(batch)});
        ASSERT_TRUE(child.Started());
        const int lines = 1 + static_cast<int>(random() % 4);
        std::string line;
        bool lockedFile = false;
        for (int i = 0; i < lines && child.ReadLine(line); ++i) {
            if (line == "LOCKED") {
                lockedFile = true;
                break;
            }
            ASSERT_NE(line.rfind("FAILED", 0), 0u) << line;
            unsigned long long itemId = 0, collectionId = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%llu %llu", &itemId, &collectionId), 2) << line;
            reported[name][collectionId] = static_cast<uint32_t>(itemId);
            nextId = collectionId + 1;
        }
        // Let the next push get some way before the kill.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 30000);
        while (std::chrono::steady_clock::now() < until) {
        }
        child.Kill(SIGKILL);
        if (lockedFile) {
            ++locked;
            ++fileNumber;
            continue;
        }
        nextId += 1 + batch;  // the ids of pushes that may have been cut off are never reused

        auto archive = OpenArchive(path, fileNumber % 2 ? FixedKey(0x5A) : nullptr, true);
        for (const auto& [collectionId, itemId] : reported[name]) {
            SCOPED_TRACE(collectionId);
            auto item = archive->GetItemByAddress({Email, ContentItem, itemId, 9});
            ASSERT_TRUE(item);
            EXPECT_EQ(item->GetEntry().CollectionID, collectionId);
            EXPECT_EQ(*DVByteVectorData(std::shared_ptr<DVDataStreamIn>(item)).Data(), VelmoorTest::PushedContent(collectionId));
            EXPECT_EQ(item->GetProperties().at(1)->at(0), static_cast<uint8_t>(collectionId));
        }
        if (archive->IsLocked())
            ++fileNumber;  // the next child finds it locked, as the store would, and moves on
    }
    EXPECT_FALSE(reported.empty());
}

TEST(ArchiveCrash, ItemsReportedBeforeAKillSurviveIt)
{
    KillWritersAndReopen(0);
}

TEST(ArchiveCrash, ItemsOfAFlushedDeferredBatchSurviveAKill)
{
    KillWritersAndReopen(7);
}

}  // namespace
