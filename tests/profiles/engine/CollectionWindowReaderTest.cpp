// Items read by number through windows of rows: the edges of a window, holes, rows of a push group
// not yet in the table, rows a purge has moved since they were read; and the repair that copies
// another mirror's stored item, which must pass over a damaged copy for the next mirror's whole one
// and, between encrypted mirrors, leave the target readable under its own key and without clear text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "profiles/engine/CollectionWindowReader.h"
#include "profiles/engine/MissingItemRepair.h"
#include "stores/archive/ArchiveItem.h"
#include "streams/security/RSAEncryption.h"
#include "tests/profiles/engine/MirrorTestSupport.h"

using namespace MirrorTest;
using VMRAppCommon::CollectionItemCopy;
using VMRAppCommon::CollectionWindowReader;

namespace {

std::string WindowItemText(const std::shared_ptr<ArchiveCollectionStore>& store,
                           const std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
{
    CollectionItemCopy copy;
    if (!VMRAppCommon::ReadCollectionItem(store, item, false, copy))
        return "<none>";
    return std::string(copy.data->begin(), copy.data->end());
}

// A body zstd cannot shrink much, so that the middle of the archive file lies in its stored bytes.
std::string NoisyMail(uint64_t n)
{
    std::string noise;
    uint32_t state = 2463534242u + static_cast<uint32_t>(n);
    for (int i = 0; i < 6000; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        noise += static_cast<char>('!' + state % 90);
    }
    return Mail(n, noise);
}

// Flips one byte in the middle of the largest file under the folder: the one archive of content.
void DamageLargestFile(const std::filesystem::path& folder)
{
    std::filesystem::path largest;
    uintmax_t size = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.file_size() > size) {
            size = entry.file_size();
            largest = entry.path();
        }
    ASSERT_GT(size, 4000u);
    std::fstream file(largest, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(size / 2));
    char byte = 0;
    file.read(&byte, 1);
    file.seekp(static_cast<std::streamoff>(size / 2));
    byte = static_cast<char>(byte ^ 0x5A);
    file.write(&byte, 1);
}

}  // namespace

TEST(CollectionWindowReader, FindsEachItemAcrossWindowEdgesHolesAndAnOpenPushGroup)
{
    Mirror a;
    Mirror b;
    for (uint64_t id : {1, 1023, 1024, 1025, 2049})
        a.Push(id, Mail(id));
    b.Push(7, Mail(7));
    b.store->BeginPushGroup();
    b.Push(3, Mail(3));  // its row waits for the group's flush
    CollectionWindowReader reader({a.store, b.store});
    struct Case {
        uint64_t id;
        int answer;
        size_t in;
    };
    // Out of order on purpose: each jump reads another window.
    const Case cases[] = {{2049, 0, 0}, {1, 0, 0}, {2, 2, 0},    {1023, 0, 0}, {1024, 0, 0},
                          {1025, 0, 0}, {3, 0, 1}, {7, 0, 1},    {1026, 2, 0}, {0, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.id));
        std::shared_ptr<ArchivedStorage::ArchiveItem> item;
        size_t in = 99;
        EXPECT_EQ(reader.Find(c.id, item, &in), c.answer);
        if (c.answer != 0)
            continue;
        ASSERT_TRUE(item);
        EXPECT_EQ(in, c.in);
        EXPECT_EQ(item->GetEntry().CollectionID, c.id);
        EXPECT_EQ(WindowItemText(reader.Collection(in), item), Mail(c.id));
    }
    EXPECT_TRUE(b.store->EndPushGroup());
}

TEST(CollectionWindowReader, ARowReadBeforeAPurgeStillLeadsToItsOwnItem)
{
    Mirror a;
    for (uint64_t id = 1; id <= 6; ++id)
        a.Push(id, Mail(id));
    // No archive held between items: a purge cannot take a held one.
    CollectionWindowReader reader({a.store}, false);
    ASSERT_EQ(WindowItemText(a.store, reader.ItemOf(0, 1)), Mail(1));  // the window's rows are read here
    uint64_t moved = 0;
    ASSERT_EQ(a.store->DoPurge(nullptr, moved), 0);
    ASSERT_GT(moved, 0u);
    for (uint64_t id = 1; id <= 6; ++id) {
        auto item = reader.ItemOf(0, id);
        ASSERT_TRUE(item) << "item " << id;
        EXPECT_EQ(item->GetEntry().CollectionID, id);
        EXPECT_EQ(WindowItemText(a.store, item), Mail(id)) << "item " << id;
    }
}

// Both ways of finding the copy (item by item, and through a reader as the mirror check does) skip
// a copy whose stored bytes no longer decode to its CRC: it is not written into the target.
TEST(CollectionWindowReader, TheRepairPassesOverADamagedCopyForTheNextMirrorsWholeOne)
{
    for (const bool throughReader : {false, true}) {
        SCOPED_TRACE(throughReader ? "through a reader" : "item by item");
        Mirror damaged;
        Mirror whole;
        Mirror target;
        damaged.Push(1, NoisyMail(1), "f-inbox");
        whole.Push(1, NoisyMail(1), "f-inbox");
        DamageLargestFile(damaged.folder->Cache());
        ASSERT_EQ(damaged.Content(1), "<none>");
        CollectionWindowReader reader({damaged.store, whole.store}, false);
        VMRAppCommon::MissingItemRepairContext context;
        context.others = {damaged.store, whole.store};
        context.target = target.store;
        context.othersReader = throughReader ? &reader : nullptr;
        CollectionItemCopy found;
        EXPECT_EQ(VMRAppCommon::RepairMissingItem(context, 1, found), 0);
        EXPECT_EQ(found.store.get(), whole.store.get());
        EXPECT_TRUE(target.Content(1) == NoisyMail(1)) << "the target's item is not the whole copy";
        CollectionItemCopy written;
        ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(target.store, 1, false, written));
        EXPECT_EQ(written.folder, target.Folder("f-inbox"));
    }
}

TEST(CollectionWindowReader, TheRepairOfAnEncryptedMirrorLeavesEachItemWholeUnderTheTargetsKey)
{
    std::string publicPEM, privatePEM;
    ASSERT_TRUE(RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM));
    auto holder = std::make_shared<RSAEncryption>(RSAEncryption::ReadPEMPrivateKey(privatePEM));
    auto key = std::make_shared<std::vector<uint8_t>>(32);
    for (int i = 0; i < 32; ++i)
        (*key)[i] = static_cast<uint8_t>(7 * i + 5);
    struct EncryptedMirror {
        CollectionFolder folder;
        std::shared_ptr<ArchiveCollectionStore> store;
    };
    EncryptedMirror source;
    EncryptedMirror target;
    for (EncryptedMirror* mirror : {&source, &target}) {
        mirror->store = mirror->folder.Make({mirror->folder.Member(ArchiveCollectionTest::kMemberA)});
        ASSERT_EQ(mirror->store->OpenStore({}, nullptr, nullptr, nullptr, true, false, key, holder), 0);
    }
    for (uint64_t id = 1; id <= 3; ++id) {
        ArchivedStorage::ArchiveItemAddress out;
        source.store->PushItem(out, ArchiveStoreTest::Stream(Mail(id)), {}, ArchivedStorage::Email,
                               ArchivedStorage::ContentItem, ArchivedStorage::kRootFolderAddress, id);
        ASSERT_FALSE(out.IsNull());
    }
    {
        CollectionWindowReader reader({source.store});
        VMRAppCommon::MissingItemRepairContext context;
        context.others = {source.store};
        context.target = target.store;
        context.othersReader = &reader;
        for (uint64_t id = 1; id <= 3; ++id) {
            CollectionItemCopy found;
            EXPECT_EQ(VMRAppCommon::RepairMissingItem(context, id, found), 0) << "item " << id;
        }
    }
    target.store->CloseStore(nullptr, nullptr);
    ASSERT_EQ(target.store->OpenStore({}, nullptr, nullptr, nullptr, false, false, key, holder), 0);
    for (uint64_t id = 1; id <= 3; ++id) {
        CollectionItemCopy copy;
        ASSERT_TRUE(VMRAppCommon::ReadCollectionItem(target.store, id, false, copy)) << "item " << id;
        EXPECT_EQ(std::string(copy.data->begin(), copy.data->end()), Mail(id));
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(target.folder.Path()))
        if (entry.is_regular_file())
            EXPECT_EQ(VelmoorTest::ReadFile(entry.path()).find("Body of item"), std::string::npos) << entry.path();
    source.store->CloseStore(nullptr, nullptr);
    target.store->CloseStore(nullptr, nullptr);
}
