// Mirror sync between location data folders: whole archives copied byte for byte, a missing
// category skipped, the target's current archive topped up without a scan, a scan after a whole
// copy, and the source pruned or its section removed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveCollectionTest;

namespace {

// Reads in binary mode, so no line-end translation can hide a difference. A file that cannot be
// opened yields an empty string, so two missing files would compare equal; the callers' comparison
// of file sets has to come first.
std::string MirrorFileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Names are kept relative to the folder, so the sets of two different roots can be compared
// directly. Files with other extensions are left out, and a missing folder gives an empty set,
// because the iterator would throw on it.
std::set<std::string> MirrorArchiveFiles(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".orv")
                files.insert(std::filesystem::relative(entry.path(), folder).string());
    return files;
}

// Null stores mean a sync between plain data folders, with no collection open on either side. The
// first test leaves the type list empty and still gets mails, contacts and folders across.
bool Sync(const std::filesystem::path& from, const std::shared_ptr<ArchiveCollectionStore>& source,
          const std::filesystem::path& to, const std::shared_ptr<ArchiveCollectionStore>& target, bool prune = false,
          bool removeSection = false, std::vector<int> types = {})
{
    return ArchiveCollectionStore::SyncSourceVLMToTarget(LocalPath(from), source, LocalPath(to), target, true, prune,
                                                         removeSection, nullptr, nullptr, nullptr, std::move(types));
}

}  // namespace

TEST(CollectionMirror, PlainFoldersAreCopiedByteForBytePrunedAndRemoved)
{
    CollectionFolder folder;
    VelmoorTest::LogCapture log;
    const auto location = folder.Member(kMemberA);
    {
        // This store is opened on the location itself, without a collection, so the pushes pass
        // their item ids by hand: 1 to 5 for the mails, 9 for the contact. It is closed before the
        // sync, which works on the files alone.
        auto store = OpenStore(location, 2);
        ASSERT_TRUE(store);
        for (int n = 0; n < 5; ++n)
            ASSERT_FALSE(PushTo(*store, "mail " + std::to_string(n), ContentItem, {}, Email, n + 1).IsNull());
        ASSERT_FALSE(PushTo(*store, "contact", ContentItem, {}, Contact, 9).IsNull());
        store->CloseStore(nullptr, nullptr);
    }
    const auto source = folder.MemberData(kMemberA);
    const auto target = folder.MemberData(kMemberB);
    // No notes and no calendar at the source: both are skipped.
    ASSERT_TRUE(Sync(source, nullptr, target, nullptr)) << log.Text();
    const auto copied = MirrorArchiveFiles(source);
    EXPECT_EQ(MirrorArchiveFiles(target), copied);
    // Two empty sets would also be equal, so this proves that archives were really there: the five
    // mails reach a third archive, 02, which the pruning below relies on.
    EXPECT_EQ(copied.count("Mails/02.orv"), 1u);
    for (const std::string& file : copied)
        EXPECT_TRUE(MirrorFileBytes(source / file) == MirrorFileBytes(target / file)) << file;
    EXPECT_FALSE(std::filesystem::exists(target / "Notes"));

    // Pruning keeps only the source's current archive of each type.
    ASSERT_TRUE(Sync(source, nullptr, target, nullptr, true));
    EXPECT_FALSE(std::filesystem::exists(source / "Mails" / "00.orv"));
    EXPECT_FALSE(std::filesystem::exists(source / "Mails" / "01.orv"));
    EXPECT_TRUE(std::filesystem::exists(source / "Mails" / "02.orv"));
    EXPECT_TRUE(std::filesystem::exists(source / "Folders" / "00.orv"));
    // Removing the section takes the category folder away once it is brought over.
    ASSERT_TRUE(Sync(source, nullptr, target, nullptr, false, true, {Contact}));
    EXPECT_FALSE(std::filesystem::exists(source / "Contacts"));
    EXPECT_TRUE(std::filesystem::exists(target / "Contacts" / "00.orv"));
}

TEST(CollectionMirror, TopUpAddsItemsWithoutAScanAndAWholeCopyScans)
{
    CollectionFolder folder;
    VelmoorTest::LogCapture log;
    auto source = folder.Make({folder.Member(kMemberA)});
    ASSERT_EQ(Open(*source), 0);
    CollectionFolder otherFolder;
    auto target = otherFolder.Make({otherFolder.Member(kMemberB)});
    ASSERT_EQ(Open(*target), 0);
    auto sourceMember = source->GetLocationStores()[0].second;
    auto targetMember = target->GetLocationStores()[0].second;
    std::map<uint64_t, std::string> texts;
    // Pushes straight into the member, past the source collection's own table. The texts add up
    // over both calls, so the last loop checks ids 1 to 5. A failed assertion leaves only this
    // lambda, not the test.
    auto pushToSource = [&](uint64_t first, uint64_t count) {
        for (uint64_t id = first; id < first + count; ++id) {
            texts[id] = "mirrored " + std::to_string(id);
            ASSERT_FALSE(PushTo(*sourceMember, texts[id], ContentItem, {}, Email, id).IsNull());
        }
    };
    const auto from = folder.MemberData(kMemberA);
    const auto to = otherFolder.MemberData(kMemberB);

    pushToSource(1, 3);
    ASSERT_TRUE(Sync(from, source, to, target)) << log.Text();
    EXPECT_EQ(Rows(*target).size(), 3u) << "the whole copy was followed by a scan";
    const std::string scanned = ConfigValue(*target, "LastScanNewItemsTime");

    pushToSource(4, 2);
    // A scan stamps this value, so a planted 7 that survives the sync shows that none ran. The
    // update needs the row which the first scan wrote.
    ASSERT_TRUE(RunSQL(*target, "UPDATE `ArchiveCollectionStore.Config` SET `Value` = '7' WHERE `Param` = "
                                "'LastScanNewItemsTime'"));
    ASSERT_TRUE(Sync(from, source, to, target)) << log.Text();
    EXPECT_EQ(ConfigValue(*target, "LastScanNewItemsTime"), "7") << "a top-up alone scans nothing";
    // The topped-up items 4 and 5 are in the target's archive but not yet in its table; the forced
    // scan adds them to the three known rows.
    EXPECT_TRUE(target->ScanNewItems(nullptr, true));
    ASSERT_EQ(Rows(*target).size(), 5u);
    for (const auto& [id, text] : texts)
        EXPECT_EQ(Content(target->GetItemByID(id)), text) << id;
    target->CloseStore(nullptr, nullptr);
    source->CloseStore(nullptr, nullptr);
}
