// What a collection's archives can no longer give back, found from their indexes: an archive cut
// short loses the items behind the cut, a removed archive all of its items, an item whose blocks
// fail their check once a read met it; a location that is away is not judged at all.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "stores/archive/ArchiveFormat.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/archive/ArchiveTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveCollectionTest;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kItems = 6;

std::string Text(uint64_t n)
{
    std::string text = "Subject: lost " + std::to_string(n) + "\r\n\r\n";
    for (int line = 0; line < 40; ++line)
        text += std::to_string((line + 1) * (n + 5) * 7919 % 100003) + " words of item " + std::to_string(n) + "\r\n";
    return text;
}

std::map<uint64_t, std::string> Reasons(const std::vector<LostItem>& lost)
{
    std::map<uint64_t, std::string> reasons;
    for (const auto& item : lost)
        reasons[item.itemId] = item.reason;
    return reasons;
}

TEST(CollectionLostItems, FoundFromTheIndexesOfTheArchivesAndFromFailedReads)
{
    VelmoorTest::LogCapture quiet;
    enum class Damage { None, CutTo60Percent, Removed, LocationAway, TrailerChanged, CacheCut };
    const struct {
        const char* name;
        Damage damage;
        bool purged;
    } cases[] = {
        {"intact", Damage::None, true},
        {"member archive cut to 60 %", Damage::CutTo60Percent, true},
        {"member archive removed", Damage::Removed, true},
        {"member location away", Damage::LocationAway, true},
        {"content trailer of item 3 changed", Damage::TrailerChanged, true},
        {"cache archive cut to 60 %", Damage::CacheCut, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectionFolder folder;
        auto store = folder.Make({folder.Member(kMemberA)});
        ASSERT_EQ(Open(*store), 0);
        for (uint64_t n = 1; n <= kItems; ++n) {
            ASSERT_EQ(PushTo(*store, Text(n)), CollectionAddress(n));
        }
        uint64_t moved = 0;
        if (c.purged) {
            ASSERT_EQ(store->DoPurge(nullptr, moved), 0);
        }
        store->CloseStore(nullptr, nullptr);

        const fs::path archive =
            (c.purged ? folder.MemberData(kMemberA) : folder.Cache()) / "Mails" / "00.orv";
        ASSERT_TRUE(fs::exists(archive));
        const uint64_t size = fs::file_size(archive);
        switch (c.damage) {
        case Damage::CutTo60Percent:
        case Damage::CacheCut:
            fs::resize_file(archive, size * 6 / 10);
            break;
        case Damage::Removed:
            fs::remove(archive);
            break;
        case Damage::LocationAway:
            fs::rename(folder.MemberRoot(kMemberA), folder.Path() / "unplugged");
            break;
        case Damage::TrailerChanged: {
            auto bytes = ArchiveTest::FileBytes(archive);
            IndexEntry entry;
            const uint64_t indexAt = bytes.size() - sizeof(ArchiveTrailer) - kItems * sizeof(IndexEntry);
            std::memcpy(&entry, bytes.data() + indexAt + 2 * sizeof(IndexEntry), sizeof(entry));
            uint8_t* trailer = bytes.data() + entry.HeaderOffset + sizeof(ContentHeader) + entry.DataLength;
            trailer[offsetof(ContentTrailer, PushTime)] ^= 1;
            const uint32_t crc = BlockCrc(trailer, sizeof(ContentTrailer));
            std::memcpy(trailer + offsetof(BlockPrefix, Crc), &crc, sizeof(crc));
            ArchiveTest::WriteBytes(archive, bytes);
            break;
        }
        case Damage::None:
            break;
        }

        store = folder.Make({folder.Member(kMemberA)});
        ASSERT_EQ(Open(*store, false), 0);
        std::vector<LostItem> lost;
        uint64_t unjudged = 0;
        ASSERT_TRUE(store->FindLostItems(lost, unjudged));
        const auto reasons = Reasons(lost);
        switch (c.damage) {
        case Damage::None:
        case Damage::TrailerChanged:
            // The index holds every item: only a read finds the changed trailer.
            EXPECT_TRUE(lost.empty());
            EXPECT_EQ(unjudged, 0u);
            break;
        case Damage::CutTo60Percent:
        case Damage::CacheCut:
            ASSERT_FALSE(lost.empty());
            EXPECT_LT(lost.size(), kItems);
            // The items behind the cut, the last one among them, and each read fails.
            EXPECT_EQ(reasons.rbegin()->first, kItems);
            for (const auto& [id, reason] : reasons) {
                EXPECT_EQ(reason, "its archive file ends before it");
                EXPECT_FALSE(store->GetItemByID(id));
            }
            for (uint64_t id = 1; id <= kItems; ++id)
                if (!reasons.count(id)) {
                    EXPECT_TRUE(store->GetItemByID(id) && store->GetItemByID(id)->HasData()) << id;
                }
            break;
        case Damage::Removed:
            EXPECT_EQ(lost.size(), kItems);
            EXPECT_EQ(reasons.begin()->second, "its archive file is missing or cannot be read");
            // What is written next, the new copies among them, goes to a new archive.
            EXPECT_EQ(store->GetLocationStores().front().second->GetOutArchiveID(Email), 1u);
            break;
        case Damage::LocationAway:
            EXPECT_TRUE(lost.empty());
            EXPECT_EQ(unjudged, kItems);
            break;
        }
        if (c.damage == Damage::TrailerChanged) {
            // A reader (an export, a restore) is refused the item.
            std::shared_ptr<IAsset> asset;
            EXPECT_EQ(store->RetrieveAsset(CollectionAddress(3), asset), 2);
            EXPECT_FALSE(asset);
            ASSERT_TRUE(store->FindLostItems(lost, unjudged));
            ASSERT_EQ(lost.size(), 1u);
            EXPECT_EQ(lost.front().itemId, 3u);
            EXPECT_EQ(lost.front().reason, "it fails its check");
            EXPECT_NE(lost.front().location.find(u"[Local Disk] "), std::u16string::npos);
            // Still failing, it is named by the next check too; its archive takes no more items,
            // so that no purge ever takes the damaged copy for a new one of the same item.
            ASSERT_TRUE(store->FindLostItems(lost, unjudged));
            EXPECT_EQ(lost.size(), 1u);
            EXPECT_EQ(store->GetLocationStores().front().second->GetOutArchiveID(Email), 1u);
        }
        store->CloseStore(nullptr, nullptr);
    }
}

}  // namespace
