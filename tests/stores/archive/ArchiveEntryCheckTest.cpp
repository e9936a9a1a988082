// An item's index entry and its content trailer each hold the item's length and check value: a
// reader compares them with each other and with the item's header before it decodes anything, so
// an entry that points at other content, or a changed byte of either block whose CRC was made to
// match, fails that item, and nothing altered is handed out.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>

#include "stores/archive/ArchiveFormat.h"
#include "tests/stores/archive/ArchiveTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

using namespace ArchiveTest;

namespace {

// What a reader got of an item.
enum class Outcome {
    // Neither its content nor its properties were handed out.
    Refused,
    // Content and properties as they were pushed.
    Whole,
    // Anything else: a stream that failed only when it was read, or other bytes.
    Altered,
};

const char* Name(Outcome outcome)
{
    return outcome == Outcome::Refused ? "refused" : outcome == Outcome::Whole ? "whole" : "altered";
}

struct Field {
    const char* name;
    size_t offset;
    size_t width;
};

const Field kEntryFields[] = {
    {"Type", offsetof(IndexEntry, Prefix) + offsetof(BlockPrefix, Type), 2},
    {"LengthWords", offsetof(IndexEntry, Prefix) + offsetof(BlockPrefix, LengthWords), 2},
    {"ChainHead", offsetof(IndexEntry, ChainHead), 8},
    {"HeaderOffset", offsetof(IndexEntry, HeaderOffset), 8},
    {"CollectionID", offsetof(IndexEntry, CollectionID), 8},
    {"ArchiveItemAddress", offsetof(IndexEntry, Address), 16},
    {"ItemUUID", offsetof(IndexEntry, ItemUUID), 16},
    {"DataLength", offsetof(IndexEntry, DataLength), 8},
    {"ContentCrc", offsetof(IndexEntry, ContentCrc), 4},
    {"PushTime", offsetof(IndexEntry, PushTime), 4},
};

const Field kTrailerFields[] = {
    {"Type", offsetof(ContentTrailer, Prefix) + offsetof(BlockPrefix, Type), 2},
    {"LengthWords", offsetof(ContentTrailer, Prefix) + offsetof(BlockPrefix, LengthWords), 2},
    {"Crc", offsetof(ContentTrailer, Prefix) + offsetof(BlockPrefix, Crc), 4},
    {"ArchiveItemAddress", offsetof(ContentTrailer, Address), 16},
    {"DataLength", offsetof(ContentTrailer, DataLength), 8},
    {"ContentCrc", offsetof(ContentTrailer, ContentCrc), 4},
    {"PushTime", offsetof(ContentTrailer, PushTime), 4},
};

constexpr uint32_t kItems = 3;
constexpr uint32_t kTampered = 1;

class EntryCheck : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        auto archive = OpenArchive(path);
        for (uint32_t n = 0; n < kItems; ++n) {
            Bytes content = Content(3000 + 500 * n, n + 3);
            // The large case's middle item is read through a window instead of in one piece:
            // bytes that do not compress, past the whole-read limit.
            if (n == kTampered && GetParam()) {
                std::mt19937 random(n);
                content.resize(40000);
                for (auto& byte : content)
                    byte = static_cast<uint8_t>(random());
            }
            contents.push_back(content);
            properties.push_back(Props({{1, "source " + std::to_string(n)}, {3, "flags"}}));
            ASSERT_EQ(Push(*archive, content, properties.back(), 700 + n), n);
        }
        entry = archive->GetEntry(kTampered);
        archive.reset();
        original = FileBytes(path);
        entryAt = original.size() - sizeof(ArchiveTrailer) - kItems * sizeof(IndexEntry) + kTampered * sizeof(IndexEntry);
        trailerAt = entry.HeaderOffset + sizeof(ContentHeader) + entry.DataLength;
    }

    // The tampered item as a reader gets it, and whether the opening rebuilt the index by a scan.
    Outcome Read(bool& rebuilt)
    {
        auto archive = OpenArchive(path, nullptr, true);
        rebuilt = archive->IsIndexDirty();
        for (uint32_t n = 0; n < archive->GetItemCount(); ++n) {
            const IndexEntry found = archive->GetEntry(n);
            if (found.CollectionID != 700 + kTampered && !(found.Address == entry.Address))
                continue;
            auto item = archive->GetItem(n);
            if (!item || !item->HasData() || !item->PropertiesIntact())
                return Outcome::Refused;
            Bytes content;
            try {
                content = ReadItem(*archive, n);
            } catch (const std::exception&) {
                return Outcome::Altered;
            }
            return content == contents[kTampered] && Texts(item->GetProperties()) == Texts(properties[kTampered])
                       ? Outcome::Whole
                       : Outcome::Altered;
        }
        return Outcome::Refused;
    }

    // Changes one byte of a block and makes its CRC match again (unless the byte is the CRC).
    void Tamper(uint64_t blockAt, size_t blockSize, size_t byte)
    {
        Bytes bytes = original;
        uint8_t* block = bytes.data() + blockAt;
        block[byte] ^= 0x01;
        if (byte < offsetof(BlockPrefix, Crc) || byte >= sizeof(BlockPrefix)) {
            const uint32_t crc = BlockCrc(block, blockSize);
            std::memcpy(block + offsetof(BlockPrefix, Crc), &crc, sizeof(crc));
        }
        WriteBytes(path, bytes);
    }

    VelmoorTest::TempDir temp;
    std::filesystem::path path = temp.Path() / "01.orv";
    std::vector<Bytes> contents;
    std::vector<PropertyMap> properties;
    IndexEntry entry;
    Bytes original;
    uint64_t entryAt = 0;
    uint64_t trailerAt = 0;
};

TEST_P(EntryCheck, AChangedByteOfTheIndexEntryFailsTheItemBeforeItsContentIsRead)
{
    VelmoorTest::LogCapture quiet;
    bool rebuilt = false;
    ASSERT_EQ(Read(rebuilt), Outcome::Whole);
    ASSERT_FALSE(rebuilt);
    for (const Field& field : kEntryFields) {
        for (size_t i = 0; i < field.width; ++i) {
            SCOPED_TRACE(std::string(field.name) + " byte " + std::to_string(i));
            Tamper(entryAt, sizeof(IndexEntry), field.offset + i);
            const Outcome outcome = Read(rebuilt);
            // An entry the index check refuses makes the opening rebuild the index from the
            // blocks, which gives the item as it was; an entry it takes must fail the item.
            EXPECT_EQ(Name(outcome), std::string(rebuilt ? "whole" : "refused"));
        }
    }
}

TEST_P(EntryCheck, AChangedByteOfTheContentTrailerFailsTheItem)
{
    VelmoorTest::LogCapture quiet;
    for (const Field& field : kTrailerFields) {
        for (size_t i = 0; i < field.width; ++i) {
            SCOPED_TRACE(std::string(field.name) + " byte " + std::to_string(i));
            Tamper(trailerAt, sizeof(ContentTrailer), field.offset + i);
            bool rebuilt = false;
            EXPECT_EQ(Name(Read(rebuilt)), std::string("refused"));
            EXPECT_FALSE(rebuilt);
        }
    }
    // The other items of the archive are not touched by one item's damage.
    Tamper(trailerAt, sizeof(ContentTrailer), offsetof(ContentTrailer, ContentCrc));
    auto archive = OpenArchive(path, nullptr, true);
    for (uint32_t n = 0; n < kItems; ++n)
        if (n != kTampered) {
            EXPECT_EQ(ReadItem(*archive, n), contents[n]);
        }
}

// An entry that leads to the header of another item of the same archive, everything else of it
// unchanged: the other item's content is never handed out as this one's.
TEST_P(EntryCheck, AnEntryThatPointsAtAnotherItemIsRefused)
{
    VelmoorTest::LogCapture capture;
    auto archive = OpenArchive(path, nullptr, true);
    const IndexEntry other = archive->GetEntry(kTampered + 1);
    archive.reset();
    Bytes bytes = original;
    IndexEntry moved = entry;
    moved.HeaderOffset = other.HeaderOffset;
    moved.ChainHead = other.ChainHead;
    moved.DataLength = other.DataLength;
    moved.ContentCrc = other.ContentCrc;
    SealBlock(&moved, IndexEntryBlock, sizeof(moved));
    std::memcpy(bytes.data() + entryAt, &moved, sizeof(moved));
    WriteBytes(path, bytes);
    bool rebuilt = true;
    EXPECT_STREQ(Name(Read(rebuilt)), "refused");
    EXPECT_FALSE(rebuilt);
    EXPECT_NE(capture.Text().find("leads to another item's content"), std::string::npos) << capture.Text();
}

INSTANTIATE_TEST_SUITE_P(SmallAndLarge, EntryCheck, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Windowed" : "WholeRead"; });

}  // namespace
