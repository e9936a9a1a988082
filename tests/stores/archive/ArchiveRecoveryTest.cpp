// Damaged files: cut at chosen places or with single bytes flipped. Opening never fails on them;
// every whole item reads back; the archive is locked exactly when the scan had to skip bytes or
// found an unfinished item; an unlocked one takes the next push over its uncommitted bytes.
#include <gtest/gtest.h>

#include <functional>

#include "tests/stores/archive/ArchiveTestSupport.h"
#include "tests/stores/archive/FormatChecker.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace ArchiveTest;

namespace {

// Each test starts from one intact archive of four items, which the fixture writes, closes and
// copies into memory along with its block offsets. The damage tests change a fresh copy of those
// bytes, write it over the same path and open it, so the damage of one case does not reach the
// next. The last two tests leave the bytes alone and put a stream with a byte limit under the
// archive, so that a write stops partway. What survives is compared with the remembered contents
// and, where the file should be whole, checked by the separate format reader.
constexpr uint32_t kItems = 4;

// Places in the intact file, from which the cases compute where to cut or flip. A content block is
// a 64-byte header, then the stored data, then a trailer: with a header at 1000 and a DataLength
// of 500, Stored gives 1064 and Trailer 1564. The index starts at dataEnd with 80 bytes for an
// entry, and a 24-byte archive trailer ends the file.
struct Layout {
    std::vector<IndexEntry> entries;
    uint64_t dataEnd = 0;
    uint64_t size = 0;
    uint64_t Stored(uint32_t n) const { return entries[n].HeaderOffset + 64; }
    uint64_t Trailer(uint32_t n) const { return Stored(n) + entries[n].DataLength; }
};

class Recovery : public testing::Test {
protected:
    // Writes contents of 5000, 8000, 11000 and 14000 bytes. Only the last item gets a second
    // property, so its chain has two references and a test can damage the newest while an older
    // one remains. A failed ASSERT here keeps the test body from running on a half-filled layout.
    void SetUp() override
    {
        auto archive = OpenArchive(path);
        for (uint32_t n = 0; n < kItems; ++n) {
            contents.push_back(Content(5000 + 3000 * n, n + 10));
            PropertyMap props = Props({{1, "first " + std::to_string(n)}});
            if (n == kItems - 1)
                props[2] = Value("second");
            ASSERT_EQ(Push(*archive, contents.back(), props, 500 + n), n);
        }
        for (uint32_t n = 0; n < kItems; ++n)
            layout.entries.push_back(archive->GetEntry(n));
        // Entries and dataEnd must be taken while the archive is open. It is closed before the
        // file is copied, so that nothing it still had to write is missing from the copy.
        layout.dataEnd = archive->GetDataEnd();
        archive.reset();
        original = FileBytes(path);
        layout.size = original.size();
    }

    // Every item among the first `whole` reads back by its address with its content.
    void ExpectWholeItems(Archive& archive, uint32_t whole, int32_t damagedItem = -1)
    {
        for (uint32_t n = 0; n < whole; ++n) {
            SCOPED_TRACE(n);
            auto item = archive.GetItemByAddress(layout.entries[n].Address);
            ASSERT_TRUE(item);
            std::string error;
            Bytes read;
            // A damaged item is still found by its address; the damage shows as an exception once
            // the content is read. The text is kept so that one comparison serves both outcomes,
            // with an empty text meaning that the read went through.
            try {
                read = *DVByteVectorData(std::shared_ptr<DVDataStreamIn>(item)).Data();
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (static_cast<int32_t>(n) == damagedItem) {
                EXPECT_EQ(error, kDamagedContent);
            } else {
                EXPECT_EQ(error, "");
                EXPECT_EQ(read, contents[n]);
            }
        }
    }

    // The directory has to stay declared before the path, because members are initialised in this
    // order and the path is built from it.
    VelmoorTest::TempDir dir;
    std::filesystem::path path = dir / "r.orv";
    std::vector<Bytes> contents;
    Layout layout;
    Bytes original;
};

// One damage and what opening must then show. The count of whole items is also the number the next
// push must return, and a damagedItem of -1 means that no content is expected to fail.
struct DamageCase {
    const char* name;
    std::function<void(Bytes&, const Layout&)> damage;
    uint32_t wholeItems;
    bool locked;
    int32_t damagedItem;
};

TEST_F(Recovery, CutsAndFlippedBytes)
{
    const uint32_t last = kItems - 1;
    // The offset is computed only when the case runs, from the layout passed in. The returned
    // function copies the pointer, since the parameter is gone by the time it is called.
    auto cut = [](uint64_t (*at)(const Layout&)) {
        return [at](Bytes& bytes, const Layout& l) { bytes.resize(at(l)); };
    };
    auto flip = [](uint64_t (*at)(const Layout&)) {
        return [at](Bytes& bytes, const Layout& l) { bytes[at(l)] ^= 0x20; };
    };
    // The three expectations are whole items, locked and damaged item. Five bytes of the last item
    // leave three items and no lock, while thirty bytes count as an unfinished item and lock the
    // archive. A cut inside a reference still leaves all four contents whole, yet locks too. Flips
    // in stored data or in a reference do not touch the index, so the archive opens unlocked.
    const DamageCase cases[] = {
        {"fewer than 8 bytes of the last item", cut([](const Layout& l) { return l.entries[3].HeaderOffset + 5; }), last, false, -1},
        {"inside a content header", cut([](const Layout& l) { return l.entries[3].HeaderOffset + 30; }), last, true, -1},
        {"inside stored data", cut([](const Layout& l) { return l.Stored(3) + l.entries[3].DataLength / 2; }), last, true, -1},
        {"inside a content trailer", cut([](const Layout& l) { return l.Trailer(3) + 20; }), last, true, -1},
        {"inside a reference", cut([](const Layout& l) { return l.entries[3].ChainHead + 12; }), kItems, true, -1},
        {"at the end of the data", cut([](const Layout& l) { return l.dataEnd; }), kItems, false, -1},
        {"inside the index", cut([](const Layout& l) { return l.dataEnd + 80 * 2 + 30; }), kItems, true, -1},
        {"inside the archive trailer", cut([](const Layout& l) { return l.size - 10; }), kItems, true, -1},
        {"flipped stored byte", flip([](const Layout& l) { return l.Stored(1) + l.entries[1].DataLength / 2; }), kItems, false, 1},
        {"flipped index byte", flip([](const Layout& l) { return l.dataEnd + 80 * 2 + 20; }), kItems, true, -1},
        {"flipped reference byte", flip([](const Layout& l) { return l.entries[3].ChainHead + 21; }), kItems, false, -1},
        // The scan trusts the intact trailer and does not decode: the damage shows when the item is read.
        {"flipped stored byte, scanned",
         [](Bytes& bytes, const Layout& l) {
             bytes[l.Stored(1) + l.entries[1].DataLength / 2] ^= 0x20;
             // Losing 10 of its 24 bytes makes the archive trailer unusable, which forces the
             // scan. The lock expected here comes from this cut and not from the flipped byte, as
             // the same flip without the cut leaves the archive unlocked.
             bytes.resize(l.size - 10);
         },
         kItems, true, 1},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = original;
        c.damage(bytes, layout);
        WriteBytes(path, bytes);
        VelmoorTest::LogCapture log;
        {
            // The inner scope closes the archive before the file is opened again below. Locked
            // cases end within it, since they must refuse both pushes and references and so have
            // nothing new to reopen.
            auto archive = OpenArchive(path);
            EXPECT_EQ(archive->IsLocked(), c.locked);
            ExpectWholeItems(*archive, c.wholeItems, c.damagedItem);
            if (c.locked) {
                EXPECT_EQ(Push(*archive, Content(10, 1)), -1);
                EXPECT_FALSE(archive->AddReference(0, 5, *Value("v")));
                continue;
            }
            // The next push takes the place of what was not committed.
            EXPECT_EQ(Push(*archive, Content(777, 99), Props({{4, "new"}})), static_cast<int64_t>(c.wholeItems));
        }
        auto reopened = OpenArchive(path);
        EXPECT_FALSE(reopened->IsLocked());
        // A clean index after opening shows that the one stored with the push was accepted and no
        // scan had to rebuild it.
        EXPECT_FALSE(reopened->IsIndexDirty());
        ExpectWholeItems(*reopened, c.wholeItems, c.damagedItem);
        EXPECT_EQ(ReadItem(*reopened, c.wholeItems), Content(777, 99));
        // Bytes flipped in place stay in the file; a cut file is whole again.
        if (bytes.size() < original.size()) {
            EXPECT_EQ(CheckArchiveFile(FileBytes(path)).problem, "");
        }
    }
}

TEST_F(Recovery, ReferencesAfterACutAndADamagedChainKeepWhatWasRead)
{
    // Cut inside the newest reference of the last item: the item keeps its older property.
    Bytes bytes = original;
    // A reference block is 32 bytes before its value, so 12 bytes leave it unfinished. The newest
    // reference holds tag 2, which is lost, while tag 1 lies earlier in the file and survives.
    bytes.resize(layout.entries[3].ChainHead + 12);
    WriteBytes(path, bytes);
    {
        VelmoorTest::LogCapture log;
        auto archive = OpenArchive(path);
        ASSERT_TRUE(archive->IsLocked());
        EXPECT_EQ(Texts(archive->GetItemByAddress(layout.entries[3].Address)->GetProperties()),
                  (std::map<int32_t, std::string> {{1, "first 3"}}));
        EXPECT_EQ(log.Count("Archive::Archive - Attempting recovery on data blocks"), 1u);
        EXPECT_EQ(log.Count("has some partial content in it, only 4 files are valid"), 1u);
    }
    // A damaged newest reference: the walk stops there and reports the damage.
    bytes = original;
    bytes[layout.entries[3].ChainHead + 21] ^= 1;
    WriteBytes(path, bytes);
    VelmoorTest::LogCapture log;
    auto archive = OpenArchive(path);
    PropertyMap map;
    // The damaged block is the first one the walk meets, so nothing has been collected yet and the
    // map stays empty. The chain of item 2 is separate and must still read.
    EXPECT_FALSE(archive->ReadItemReference(3, map));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(log.Count("ReadReferences - Corruput ArchiveItem[Type=101, ID=3] in Archive[ArchiveID=4660]"), 1u);
    EXPECT_EQ(Texts(archive->GetItem(2)->GetProperties()), (std::map<int32_t, std::string> {{1, "first 2"}}));
}

// Numbers the file gives that would size memory or loop: each is refused, nothing hangs.
TEST_F(Recovery, OutsideNumbersNeitherSizeMemoryNorLoop)
{
    // Recomputes a block's checksum, kept at byte 4 and covering everything from byte 8 on.
    // Without it the changed block would be refused for its checksum, and the test would not reach
    // the check of the number itself.
    auto reseal = [](Bytes& bytes, uint64_t at, uint64_t size) {
        const uint32_t crc = DataCrc(bytes.data() + at + 8, size - 8);
        std::memcpy(bytes.data() + at + 4, &crc, 4);
    };
    VelmoorTest::LogCapture log;
    {
        // A trailer that claims four billion entries: not trusted, the scan rebuilds the index.
        Bytes bytes = original;
        // At 80 bytes an entry this count would ask for about 343 GB. It sits 12 bytes into the
        // 24-byte trailer.
        const uint32_t huge = 0xFFFFFFF0u;
        std::memcpy(bytes.data() + bytes.size() - 12, &huge, 4);
        reseal(bytes, bytes.size() - 24, 24);
        WriteBytes(path, bytes);
        auto archive = OpenArchive(path, nullptr, true);
        EXPECT_EQ(archive->GetItemCount(), kItems);
        ExpectWholeItems(*archive, kItems);
    }
    {
        // A reference whose link points at itself, and one whose value claims 4 GiB.
        Bytes bytes = original;
        const uint64_t head = layout.entries[3].ChainHead;
        // The link to the next older reference is at byte 8 of the block and the value's length at
        // byte 24. Item 3 now links to itself, so a walk that just followed links would not end.
        std::memcpy(bytes.data() + head + 8, &head, 8);
        reseal(bytes, head, 32);
        const uint64_t other = layout.entries[2].ChainHead;
        const uint32_t length = 0xFFFFFFFFu;
        std::memcpy(bytes.data() + other + 24, &length, 4);
        reseal(bytes, other, 32);
        WriteBytes(path, bytes);
        auto archive = OpenArchive(path, nullptr, true);
        PropertyMap map;
        EXPECT_FALSE(archive->ReadItemReference(3, map));
        EXPECT_FALSE(archive->ReadItemReference(2, map));
        // Content is found without the reference chain, so a chain that cannot be read must not
        // cost the item its data.
        EXPECT_EQ(ReadItem(*archive, 3), contents[3]);
    }
    {
        // Two index entries swapped, each intact on its own: position n no longer holds item n, so
        // the stored index is not trusted.
        Bytes bytes = original;
        std::swap_ranges(bytes.begin() + layout.dataEnd, bytes.begin() + layout.dataEnd + 80,
                         bytes.begin() + layout.dataEnd + 80);
        WriteBytes(path, bytes);
        auto archive = OpenArchive(path, nullptr, true);
        EXPECT_TRUE(archive->IsIndexDirty());
        for (uint32_t n = 0; n < kItems; ++n)
            EXPECT_EQ(ReadItem(*archive, n), contents[n]) << n;
    }
}

TEST_F(Recovery, LookupByAddressComparesTheWholeAddress)
{
    auto archive = OpenArchive(path, nullptr, true);
    ArchiveItemAddress address = layout.entries[2].Address;
    EXPECT_TRUE(archive->GetItemByAddress(address));
    // Each change alters one field and leaves the rest matching, so a lookup that ignored that
    // field would wrongly find item 2. The plus sign turns every lambda into a plain function
    // pointer, giving the list a single type.
    for (auto change : {+[](ArchiveItemAddress& a) { a.ArchiveID += 1; }, +[](ArchiveItemAddress& a) { a.Kind = AliasItem; },
                        +[](ArchiveItemAddress& a) { a.ItemType = Contact; }, +[](ArchiveItemAddress& a) { a.ItemID = 9; }}) {
        ArchiveItemAddress other = address;
        change(other);
        EXPECT_FALSE(archive->GetItemByAddress(other));
    }
}

// A stream that accepts only so many more bytes, as a full disk does.
class FillingStream : public DVDataReadWrite {
public:
    // The stream passed in must also be a DVDataStreamOut, because writes and flushes reach it
    // through a cast.
    explicit FillingStream(std::shared_ptr<DVDataReadable> inner) : inner_(std::move(inner)) {}
    void Lock() override { inner_->Lock(); }
    void Unlock() override { inner_->Unlock(); }
    uint64_t GetSize_UnLocked() override { return inner_->GetSize_UnLocked(); }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override { return inner_->Read_UnLocked(buffer, count); }
    uint64_t Seek_UnLocked(int64_t offset, int origin) override { return inner_->Seek_UnLocked(offset, origin); }
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override
    {
        // A write beyond the budget is cut short rather than refused: with 40 left, a write of 100
        // stores 40 and returns 40, and the next returns 0. Overwriting old bytes uses up the
        // budget as well.
        const uint64_t n = std::min(count, budget);
        budget -= n;
        return n == 0 ? 0 : std::dynamic_pointer_cast<DVDataStreamOut>(inner_)->Write_UnLocked(bytes, n);
    }
    bool Flush_UnLocked() override { return std::dynamic_pointer_cast<DVDataStreamOut>(inner_)->Flush_UnLocked(); }

    uint64_t budget = UINT64_MAX;

private:
    std::shared_ptr<DVDataReadable> inner_;
};

TEST_F(Recovery, AddReferenceRefusesWhatCannotBeStoredAndKeepsTheChainOnAShortWrite)
{
    auto stream = std::make_shared<FillingStream>(OpenFileStream(path));
    {
        auto archive = std::make_shared<Archive>(stream, Email, kArchiveId, Uuid(1), Uuid(2), nullptr, nullptr);
        // Remembered to show that the chain head moves only once a reference is stored in full.
        // With a budget of 40, the 32-byte block leaves room for just 8 bytes of the value.
        const uint64_t head = archive->GetEntry(1).ChainHead;
        EXPECT_FALSE(archive->AddReference(kItems, 1, *Value("x")));  // no such item
        EXPECT_FALSE(archive->AddReference(1, 1, {}));                // empty value
        stream->budget = 40;                                           // the block, not all of the value
        EXPECT_FALSE(archive->AddReference(1, 8, Bytes(100, 'v')));
        EXPECT_EQ(archive->GetEntry(1).ChainHead, head);
        // The limit must be lifted before the scope ends, since closing writes the index through
        // this same stream.
        stream->budget = UINT64_MAX;
        EXPECT_EQ(Texts(archive->GetItem(1)->GetProperties()), (std::map<int32_t, std::string> {{1, "first 1"}}));
    }
    // The test holds its own share of the stream, so the file stays open until this is dropped
    // too.
    stream.reset();
    // Closing wrote the index back over the partial block: the file is whole again.
    auto reopened = OpenArchive(path);
    EXPECT_FALSE(reopened->IsIndexDirty());
    EXPECT_EQ(CheckArchiveFile(FileBytes(path)).problem, "");
    ExpectWholeItems(*reopened, kItems);
    EXPECT_TRUE(reopened->AddReference(1, 8, *Value("now")));
    EXPECT_EQ(Texts(reopened->GetItem(1)->GetProperties())[8], "now");
}

TEST_F(Recovery, AFailedPushLeavesEveryCommittedItem)
{
    auto stream = std::make_shared<FillingStream>(OpenFileStream(path));
    {
        auto archive = std::make_shared<Archive>(stream, Email, kArchiveId, Uuid(1), Uuid(2), nullptr, nullptr);
        // The content header alone takes 64 bytes, so the push must break off before the item is
        // complete.
        stream->budget = 100;
        VelmoorTest::LogCapture log;
        EXPECT_EQ(archive->PushItem(Source(Content(20000, 3)), {}, Email, ContentItem, Uuid(0), 0), -1);
        EXPECT_EQ(log.Count("Archive::PushItem - Write stream interrupted, partial content written."), 1u);
        EXPECT_EQ(archive->GetItemCount(), kItems);
        stream->budget = UINT64_MAX;
        // The same archive object has to go on working after the failure, and the new item gets
        // number 4, the one the failed push would have had.
        EXPECT_EQ(archive->PushItem(Source(Content(300, 3)), {}, Email, ContentItem, Uuid(0), 0), kItems);
    }
    stream.reset();
    auto reopened = OpenArchive(path);
    EXPECT_FALSE(reopened->IsLocked());
    ExpectWholeItems(*reopened, kItems);
    EXPECT_EQ(ReadItem(*reopened, kItems), Content(300, 3));
    EXPECT_EQ(CheckArchiveFile(FileBytes(path)).problem, "");
}

}  // namespace
