// A store pusher killed with SIGKILL during the splits of its category folder: every address it
// reported resolves after the next opening, which completes a split cut short between its
// renames and catches up a depth that was not recorded.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <random>

#include "tests/stores/archive/ArchiveStoreTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveStoreTest;

namespace {

struct Round {
    const char* name;
    int killAfterRename;  // 0: killed from outside after some pushes
    int linesBeforeKill;
};

// The child's first push fills archive 0; then it gives out ids up to 0xfc, so that its fourth
// push (into 0xff) rolls over into the split for 0x100.

}  // namespace

TEST(ArchiveStoreCrash, AddressesReportedBeforeAKillDuringASplitStillResolve)
{
    std::mt19937 random(20261217);
    const Round rounds[] = {
        {"between the two renames", 1, 0},
        {"after the second rename, before the depth was recorded", 2, 0},
        {"around the split", 0, 3 + static_cast<int>(random() % 3)},
    };
    VelmoorTest::LogCapture log;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        StoreFolder folder;
        const std::string database = (folder.Path() / "store.db").string();
        std::map<uint64_t, ArchiveItemAddress> reported;
        {
            VelmoorTest::ChildProcess child({ARCHIVE_STORE_PUSH_CHILD, folder.Path().string(), database,
                                             std::to_string(round.killAfterRename), "1",
                                             "251"});
            ASSERT_TRUE(child.Started());
            std::string line;
            while ((round.linesBeforeKill == 0 || static_cast<int>(reported.size()) < round.linesBeforeKill) &&
                   child.ReadLine(line)) {
                ASSERT_NE(line.rfind("FAILED", 0), 0u) << line;
                ArchiveItemAddress address;
                ASSERT_TRUE(ParseAddressText(line.substr(0, 36), address)) << line;
                reported[std::stoull(line.substr(37))] = address;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 3000);
            while (std::chrono::steady_clock::now() < until) {
            }
            child.Kill(SIGKILL);
        }
        ASSERT_GE(reported.size(), 2u);

        auto location = MakeLocation(folder);
        auto store = std::make_shared<ArchiveStore>(CollectionId(), location, ArchiveStore::kDefaultMaxArchiveSize, 1,
                                                    DVPlatform::FromHostPath(database), 18);
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr), 0);
        EXPECT_FALSE(std::filesystem::exists(folder.Data() / "_00_"));
        for (const auto& [n, address] : reported)
            ASSERT_EQ(Content(store->GetItem(address)), "n " + std::to_string(n)) << AddressText(address);
        // The store goes on where the killed one stopped.
        const ArchiveItemAddress next = Push(*store, "after the crash");
        EXPECT_FALSE(next.IsNull());
        EXPECT_EQ(Content(store->GetItem(next)), "after the crash");
        if (round.killAfterRename > 0)
            EXPECT_EQ(store->GetHierarchyLevel(Email), 1);
        store->CloseStore(nullptr, nullptr);
    }
}
