// Items taken into memory, property-list items, the archive assets, and items copied from one
// archive into another.
#include <gtest/gtest.h>

#include "assets/PropertyData.h"
#include "stores/archive/ArchiveAssets.h"
#include "stores/archive/ArchiveSerializeableItem.h"
#include "tests/stores/archive/ArchiveTestSupport.h"
#include "tests/stores/archive/FormatChecker.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace ArchiveTest;

namespace {

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

TEST(ArchiveItems, SerializeableItemHoldsContentPropertiesAndIdentity)
{
    VelmoorTest::TempDir dir;
    auto archive = OpenArchive(dir / "a.orv", FixedKey(4));
    ASSERT_EQ(Push(*archive, Content(9000, 2), Props({{3, "\x04"}, {0, std::string(16, 'q')}}), 77), 0);
    ArchivedStorage::ArchiveSerializeableItem item(archive->GetItem(0));
    EXPECT_EQ(*item.content, Content(9000, 2));
    EXPECT_EQ(item.address, archive->GetEntry(0).Address);
    EXPECT_EQ(item.itemUUID, Uuid(77));
    EXPECT_EQ(item.pushTime, archive->GetEntry(0).PushTime);
    EXPECT_EQ(item.GetDataCrc(), archive->GetEntry(0).ContentCrc);
    EXPECT_EQ(item.GetDataStream()->Data(), item.content);  // shared, not copied
    EXPECT_NE(item.GetDataCopy(), item.content);
    EXPECT_EQ(*item.GetDataCopy(), *item.content);
    EXPECT_EQ(CopyPropertyValue16(item.properties.at(0)), CopyPropertyValue16(Value(std::string(16, 'q'))));
    EXPECT_EQ(CopyPropertyValue16(item.properties.at(0))[0], 'q');
    EXPECT_EQ(CopyPropertyValue16(Value("short")), (std::array<uint8_t, 16> {}));
    EXPECT_EQ(CopyPropertyValue16(nullptr), (std::array<uint8_t, 16> {}));
}

TEST(ArchiveItems, PropertyListItemsLoseOnlyADamagedTail)
{
    VelmoorTest::TempDir dir;
    auto archive = OpenArchive(dir / "f.orv");
    DVPropertyData list;
    list.SetProperty(1, Text("folder name"));
    list.SetProperty(4, Text("id"));
    const Bytes whole = *list.Data();
    Bytes damaged = whole;
    const uint8_t cutRecord[] = {9, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 'x', 'y'};
    damaged.insert(damaged.end(), std::begin(cutRecord), std::end(cutRecord));
    ASSERT_EQ(Push(*archive, whole), 0);
    ASSERT_EQ(Push(*archive, damaged), 1);

    VelmoorTest::LogCapture log;
    ArchivedStorage::ArchivePropertyBackedItem good(archive->GetItem(0));
    EXPECT_EQ(good.GetStringProperty(1), "folder name");
    EXPECT_EQ(log.Count("Truncting"), 0u);
    ArchivedStorage::ArchivePropertyBackedItem cut(archive->GetItem(1));
    EXPECT_EQ(*cut.content, whole);
    EXPECT_EQ(cut.GetStringProperty(4), "id");
    EXPECT_EQ(log.Count("Truncting ArchivePropertyBackedItem, the data is corrupt."), 1u);

    ArchivedStorage::ArchivePropertyBackedItem empty;
    EXPECT_TRUE(empty.content->empty());
    EXPECT_TRUE(empty.address.IsNull());
}

TEST(ArchiveItems, AssetsOverArchivedMailContactsAndEvents)
{
    VelmoorTest::TempDir dir;
    auto archive = OpenArchive(dir / "assets.orv");
    const std::string mail = "From: a@example.org\r\nTo: b@example.org\r\nSubject: Archived hello\r\n"
                             "Message-ID: <m1@example.org>\r\n\r\nbody\r\n";
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nUID:card-1\r\nEND:VCARD\r\n";
    const std::string event = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:ev-1\r\nSUMMARY:Launch\r\n"
                              "DTSTART:20260101T100000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_EQ(Push(*archive, Text(mail), Props({{3, std::string("\x04\x00", 2)}})), 0);
    ASSERT_EQ(Push(*archive, Text(card)), 1);
    ASSERT_EQ(Push(*archive, Text(event)), 2);

    auto email = MakeArchiveEmailAsset(archive->GetItem(0));
    EXPECT_EQ(email->GetSubject(), u"Archived hello");
    EXPECT_EQ(email->GetAssetId(), "m1@example.org");
    EXPECT_EQ(email->GetFlags(), IAsset::PartialFlag);
    EXPECT_EQ(*email->GetContent(), Text(mail));
    EXPECT_EQ(email->GetContent(), email->content);  // one copy of the bytes

    auto contact = MakeArchiveContactAsset(archive->GetItem(1));
    EXPECT_NE(contact->GetDisplayName().find(u"Ada Lovelace"), std::u16string::npos);
    EXPECT_EQ(contact->GetFlags(), 0);
    auto calendar = MakeArchiveCalenderAsset(archive->GetItem(2));
    EXPECT_NE(calendar->GetDisplayName().find(u"Launch"), std::u16string::npos);
    EXPECT_EQ(calendar->GetAssetType(), AssetTypeCalendarEvent);
}

TEST(ArchiveItems, AnItemWhoseContentCannotBeMadeFailsLoudly)
{
    VelmoorTest::TempDir dir;
    const auto path = dir / "x.orv";
    {
        auto archive = OpenArchive(path);
        ASSERT_EQ(Push(*archive, Content(100, 1)), 0);
    }
    Bytes bytes = FileBytes(path);
    bytes[56 + 10] ^= 1;  // inside the content header; the index stays intact
    WriteBytes(path, bytes);
    VelmoorTest::LogCapture log;
    auto archive = OpenArchive(path, nullptr, true);
    auto item = archive->GetItem(0);
    EXPECT_EQ(item->GetDataStream(), nullptr);
    EXPECT_THROW(ArchivedStorage::ArchiveSerializeableItem {item}, std::runtime_error);
    // Copied as its stored bytes (plain to plain) or encoded again, it is refused and adds nothing.
    for (const DVAESKey& key : {DVAESKey(), FixedKey(3)}) {
        auto target = OpenArchive(dir / (key ? "e.orv" : "p.orv"), key);
        EXPECT_EQ(target->PushItem(item, {}, Email, ContentItem, Uuid(1), 7), -1);
        EXPECT_EQ(target->GetItemCount(), 0u);
    }
    EXPECT_EQ(Push(*OpenArchive(dir / "y.orv"), Bytes {}), 0);
}

// Items copied between archives: stored bytes move unchanged between archives that share a key
// (or have none), and are encoded again otherwise.
TEST(ArchiveItems, ItemsCopiedFromOtherArchives)
{
    VelmoorTest::TempDir dir;
    const Bytes content = Content(40000, 8);
    auto plainSource = OpenArchive(dir / "ps.orv");
    auto encryptedSource = OpenArchive(dir / "es.orv", FixedKey(6));
    ASSERT_EQ(Push(*plainSource, content, {}, 1), 0);
    ASSERT_EQ(Push(*encryptedSource, content, {}, 1), 0);

    struct Case {
        const char* name;
        std::shared_ptr<Archive> source;
        DVAESKey targetKey;
        bool sameStoredBytes;
    };
    const Case cases[] = {
        {"plain to plain", plainSource, nullptr, true},
        {"encrypted to a new archive of its store", encryptedSource, FixedKey(6), true},
        {"plain to encrypted", plainSource, FixedKey(6), false},
        {"encrypted to plain", encryptedSource, nullptr, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / ("t" + std::to_string(n++) + ".orv");
        {
            auto target = OpenArchive(path, c.targetKey);
            ASSERT_EQ(target->PushItem(c.source->GetItem(0), Props({{1, "copied"}}), Email, ContentItem, Uuid(1), 5), 0);
            EXPECT_EQ(target->GetArchiveKey() == c.source->GetArchiveKey(), c.sameStoredBytes);
            // Within one archive the stored bytes are copied too.
            ASSERT_EQ(target->PushItem(target->GetItem(0), {}, Email, ContentItem, Uuid(2), 6), 1);
        }
        auto target = OpenArchive(path, c.targetKey);
        EXPECT_EQ(ReadItem(*target, 0), content);
        EXPECT_EQ(ReadItem(*target, 1), content);
        EXPECT_EQ(target->GetEntry(0).ContentCrc, c.source->GetEntry(0).ContentCrc);
        const Bytes file = FileBytes(path);
        const CheckedArchive checked = CheckArchiveFile(file, c.targetKey ? *c.targetKey : Bytes {});
        ASSERT_EQ(checked.problem, "");
        const Bytes sourceFile = FileBytes(dir / (c.source == plainSource ? "ps.orv" : "es.orv"));
        const IndexEntry& from = c.source->GetEntry(0);
        const Bytes sourceStored(sourceFile.begin() + from.HeaderOffset + 64,
                                 sourceFile.begin() + from.HeaderOffset + 64 + from.DataLength);
        const Bytes targetStored(file.begin() + checked.items[0].storedOffset,
                                 file.begin() + checked.items[0].storedOffset + checked.items[0].dataLength);
        EXPECT_EQ(sourceStored == targetStored, c.sameStoredBytes);
    }
}

}  // namespace
