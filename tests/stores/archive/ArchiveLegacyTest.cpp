// Archives of versions 1 and 2, as older writers left them: read like any other, never written.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/stores/archive/ArchiveTestSupport.h"
#include "tests/stores/archive/LegacyArchiveBuilder.h"
#include "tests/streams/ZStdLegacyFrame.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace ArchiveTest;

namespace {

Bytes LegacyText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A version-1 item in format-0.3 frames: a raw block, then a compressed block whose match
// reaches back into the raw one.
LegacyItem LegacyFrameItem()
{
    LegacyItem item;
    const Bytes head = LegacyText("Subject: legacy frames\r\n\r\nbody ");
    const Bytes literals = LegacyText("0123456789");
    item.stored = VelmoorTest::LegacyFrame().Raw(head).Compressed(literals, 4, 10, 20).End().bytes;
    item.content = head;
    item.content.insert(item.content.end(), literals.begin(), literals.begin() + 4);
    for (int i = 0; i < 20; ++i)
        item.content.push_back(item.content[item.content.size() - 10]);
    item.content.insert(item.content.end(), literals.begin() + 4, literals.end());
    item.compression = 0;
    Bytes value(16, 0);
    value[0] = 0xAB;
    item.properties = {{-3, value}, {5, Bytes(16, 'v')}, {5, Bytes(16, 'w')}};
    return item;
}

LegacyItem ZstdItem(const Bytes& content, uint64_t collectionId, std::vector<std::pair<int32_t, Bytes>> props)
{
    LegacyItem item;
    item.content = content;
    item.stored = LegacyArchiveBuilder::ZstdFrame(content);
    item.collectionId = collectionId;
    item.properties = std::move(props);
    return item;
}

struct LegacyCase {
    uint16_t version;
    std::vector<uint32_t> order;
    bool lastHasReference;
    bool indexTrusted;
};

TEST(ArchiveLegacy, VersionOneAndTwoFilesReadBackAndRefuseWrites)
{
    VelmoorTest::TempDir dir;
    const LegacyCase cases[] = {
        {1, {2, 0, 1}, true, true},
        {2, {1, 2, 0}, true, true},
        // The newest reference of the last item lies more than 120 bytes before the index.
        {2, {}, false, false},
    };
    for (const LegacyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " reference " << c.lastHasReference);
        LegacyArchiveBuilder builder(c.version, kArchiveId);
        std::vector<LegacyItem> items;
        if (c.version == 1)
            items.push_back(LegacyFrameItem());
        else
            items.push_back(ZstdItem(Content(2000, 1), 41, {{7, LegacyText("a value")}, {7, LegacyText("later value")}}));
        items.push_back(ZstdItem(Content(0, 2), 42, {}));
        items.push_back(ZstdItem(Content(70000, 3), 43,
                                 c.lastHasReference ? std::vector<std::pair<int32_t, Bytes>> {{1, Bytes(16, 'z')}}
                                                    : std::vector<std::pair<int32_t, Bytes>> {}));
        for (const LegacyItem& item : items)
            builder.Add(item);
        const auto path = dir / ("v" + std::to_string(c.version) + ".orv");
        const Bytes file = builder.Finish(c.order);
        WriteBytes(path, file);

        VelmoorTest::LogCapture log;
        auto archive = OpenArchive(path);
        EXPECT_EQ(archive->GetHeader().Version, c.version);
        EXPECT_FALSE(archive->IsLocked());
        EXPECT_EQ(archive->IsIndexDirty(), !c.indexTrusted);
        ASSERT_EQ(archive->GetItemCount(), items.size());
        for (uint32_t n = 0; n < items.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(ReadItem(*archive, n), items[n].content);
            EXPECT_EQ(archive->GetEntry(n).CollectionID, c.version == 1 ? 0 : items[n].collectionId);
            EXPECT_EQ(archive->GetEntry(n).ItemUUID[1], n * 16 + 1);
        }
        const auto props = archive->GetItem(0)->GetProperties();
        if (c.version == 1) {
            // A 16-bit tag widened with its sign; the value written last wins.
            ASSERT_EQ(props.size(), 2u);
            EXPECT_EQ(props.at(-3)->at(0), 0xAB);
            EXPECT_EQ(*props.at(5), Bytes(16, 'w'));
            EXPECT_EQ(archive->GetHeader().CollectionUUID[0], 0);
        } else {
            EXPECT_EQ(Texts(props), (std::map<int32_t, std::string> {{7, "later value"}}));
            EXPECT_EQ(archive->GetHeader().CollectionUUID[0], 0xC0);
        }
        // Never written: no push, no added reference, and the file stays as it was.
        EXPECT_EQ(Push(*archive, Content(10, 1)), -1);
        EXPECT_EQ(log.Count("Archive::PushItem - called for locked archive"), 1u);
        EXPECT_FALSE(archive->AddReference(0, 9, *Value("x")));
        archive.reset();
        EXPECT_EQ(FileBytes(path), file);
    }
}

// Pushing a version-1 item into a current archive: a zstd frame moves as stored, byte for byte;
// format-0.3 frames are decoded and written as the zstd frame a current reader expects.
TEST(ArchiveLegacy, VersionOneItemsMoveAsStoredOnlyWhenTheyHoldAZstdFrame)
{
    VelmoorTest::TempDir dir;
    LegacyArchiveBuilder builder(1, kArchiveId);
    const std::vector<LegacyItem> items = {ZstdItem(Content(5000, 7), 0, {}), LegacyFrameItem()};
    for (const LegacyItem& item : items)
        builder.Add(item);
    WriteBytes(dir / "v1.orv", builder.Finish());
    auto source = OpenArchive(dir / "v1.orv", nullptr, true);
    auto target = OpenArchive(dir / "current.orv");
    ASSERT_EQ(source->GetHeader().Version, 1);
    ASSERT_EQ(target->GetHeader().Version, ArchivedStorage::kCurrentArchiveVersion);
    struct Case {
        uint32_t n;
        bool carriedAsStored;
    };
    for (const Case c : {Case {0, true}, Case {1, false}}) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(target->PushItem(source->GetItem(c.n), {}, Email, ArchivedStorage::ContentItem, Uuid(9), 0),
                  static_cast<int64_t>(c.n));
        EXPECT_EQ(ReadItem(*target, c.n), items[c.n].content);
        const IndexEntry entry = target->GetEntry(c.n);
        const Bytes file = FileBytes(dir / "current.orv");
        ArchivedStorage::ContentHeader header;
        ASSERT_LE(entry.HeaderOffset + sizeof(header) + entry.DataLength, file.size());
        std::memcpy(&header, file.data() + entry.HeaderOffset, sizeof(header));
        EXPECT_EQ(header.Compression, ArchivedStorage::kZStdCompression);
        const Bytes stored(file.begin() + static_cast<std::ptrdiff_t>(entry.HeaderOffset + sizeof(header)),
                           file.begin() + static_cast<std::ptrdiff_t>(entry.HeaderOffset + sizeof(header) + entry.DataLength));
        EXPECT_EQ(stored == items[c.n].stored, c.carriedAsStored);
    }
}

TEST(ArchiveLegacy, AnEntryOutsideTheIndexOrTwiceInItIsNotTrusted)
{
    VelmoorTest::TempDir dir;
    for (uint32_t badId : {3u, 1000000u, 1u}) {
        SCOPED_TRACE(badId);
        LegacyArchiveBuilder builder(2, kArchiveId);
        for (uint32_t n = 0; n < 3; ++n)
            builder.Add(ZstdItem(Content(100 + n, n), n, {{1, LegacyText("p")}}));
        WriteBytes(dir / "bad.orv", builder.Finish({}, 0, badId));
        VelmoorTest::LogCapture log;
        auto archive = OpenArchive(dir / "bad.orv", nullptr, true);
        EXPECT_TRUE(archive->IsIndexDirty());  // rebuilt by the scan
        ASSERT_EQ(archive->GetItemCount(), 3u);
        for (uint32_t n = 0; n < 3; ++n)
            EXPECT_EQ(ReadItem(*archive, n), Content(100 + n, n));
    }
}

TEST(ArchiveReadOnly, AReadOnlyStreamOpensAndRefusesPushes)
{
    VelmoorTest::TempDir dir;
    {
        auto archive = OpenArchive(dir / "a.orv", FixedKey(3));
        ASSERT_EQ(Push(*archive, Content(500, 1), Props({{1, "p"}})), 0);
    }
    const Bytes before = FileBytes(dir / "a.orv");
    VelmoorTest::LogCapture log;
    auto archive = OpenArchive(dir / "a.orv", FixedKey(3), true);
    EXPECT_EQ(ReadItem(*archive, 0), Content(500, 1));
    EXPECT_EQ(Push(*archive, Content(10, 1)), -1);
    EXPECT_EQ(log.Count("Archive::PushItem - called on read only archive."), 1u);
    EXPECT_FALSE(archive->AddReference(0, 2, *Value("x")));
    archive.reset();
    EXPECT_EQ(FileBytes(dir / "a.orv"), before);
}

}  // namespace
