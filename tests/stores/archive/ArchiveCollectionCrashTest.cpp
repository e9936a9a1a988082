// A collection pusher killed with SIGKILL: every collection address it reported resolves after
// the next opening to the content it pushed, and no id is handed out twice, also when a second
// killed run follows the first.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <random>
#include <set>

#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/archive/PushedContent.h"

using namespace ArchiveCollectionTest;

namespace {

// The content the child pushed under n: aliases (every fifth) stand for the push before them.
std::string ExpectedContent(uint64_t n, const std::map<uint64_t, uint64_t>& idOf)
{
    const uint64_t source = (n % 5 == 0 && idOf.count(n - 1)) ? n - 1 : n;
    const std::vector<uint8_t> bytes = VelmoorTest::PushedContent(source);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

class ArchiveCollectionCrash : public ::testing::TestWithParam<int> {};

// 0: each push synced and reported on its own; otherwise push groups of that many items, reported
// after their flush.
INSTANTIATE_TEST_SUITE_P(PushModes, ArchiveCollectionCrash, ::testing::Values(0, 7));

TEST_P(ArchiveCollectionCrash, ReportedIdsResolveAfterAKillAndAreNeverGivenTwice)
{
    const std::string groupSize = std::to_string(GetParam());
    std::mt19937 random(20261217 + GetParam());
    CollectionFolder folder;
    VelmoorTest::LogCapture log;
    std::map<uint64_t, uint64_t> idOf;  // n -> collection ItemID
    uint64_t next = 1;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int lines = 20 + static_cast<int>(random() % 30);
        {
            VelmoorTest::ChildProcess child(
                {ARCHIVE_COLLECTION_PUSH_CHILD, folder.Database().string(), std::to_string(next), groupSize});
            ASSERT_TRUE(child.Started());
            std::string line;
            int read = 0;
            while (read < lines && child.ReadLine(line)) {
                ASSERT_NE(line.rfind("FAILED", 0), 0u) << line;
                ArchiveItemAddress address;
                ASSERT_TRUE(ParseAddressText(line.substr(0, 36), address)) << line;
                const uint64_t n = std::stoull(line.substr(37));
                ASSERT_EQ(idOf.count(n), 0u);
                idOf[n] = address.ArchiveID;
                next = n + 1;
                ++read;
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 3000);
            while (std::chrono::steady_clock::now() < until) {
            }
            child.Kill(SIGKILL);
        }
        // Pushes the child began after its last report may have landed: their n is not reused.
        next += 1000;
        std::set<uint64_t> ids;
        for (const auto& [n, id] : idOf)
            EXPECT_TRUE(ids.insert(id).second) << "id " << id << " given twice";

        auto store = folder.Make({});
        ASSERT_EQ(Open(*store, false), 0);
        for (const auto& [n, id] : idOf) {
            std::shared_ptr<IAsset> unused;
            auto item = store->GetItemByID(id);
            ASSERT_TRUE(item) << "id " << id;
            auto content = item->GetEntry().Address.Kind == AliasItem ? store->TranslateAlias(item) : item;
            ASSERT_EQ(Content(content), ExpectedContent(n, idOf)) << "id " << id;
        }
        // Nothing but the reported rows and those of pushes after the last report: a group's
        // rows are never written ahead of its items.
        EXPECT_LE(store->GetMaxItemID(0), *ids.rbegin() + (GetParam() == 0 ? 1 : 0));
        // The ids go on after every reported one.
        const ArchiveItemAddress after = PushTo(*store, "after the crash");
        EXPECT_GT(after.ArchiveID, *ids.rbegin());
        store->CloseStore(nullptr, nullptr);
    }
}
