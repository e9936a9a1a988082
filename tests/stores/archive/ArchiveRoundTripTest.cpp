// Items written and read back: contents of every size, properties, encryption, keys, and the
// bytes on disk checked by a separate reader of the format and by the zstd and openssl programs.
#include <gtest/gtest.h>

#include "streams/AESKeys.h"
#include "tests/stores/archive/ArchiveTestSupport.h"
#include "tests/stores/archive/FormatChecker.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace ArchiveTest;

namespace {

// Items are written through an archive that is then closed, and the checks run on what a new
// opening of the file gives back. The main test does this for a fixed table of items, plain and
// encrypted, with the index written at each push or once at the end, and compares the result with
// a separate reader of the format. The key tests cover which keys and damaged headers are refused
// and how archives of one store share its key. The last test hands the stored bytes to openssl and
// zstd, so the result does not rest on the project's own decoding.
struct RoundTripCase {
    size_t size;
    bool withProperties;
};

// Positions matter: the test later adds references to items 1 and 3 by number, and item 1 must
// have properties already, as its tag 7 is the one written twice. The empty item comes first, so a
// length of zero is followed by further blocks.
const RoundTripCase kCases[] = {{0, false}, {1, true}, {4096, false}, {4096, true}, {2 * 1024 * 1024, true}, {1, false}};

// Encrypted or not; pushed one by one or as one deferred run whose index is written once.
class RoundTrip : public testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(RoundTrip, ItemsReadBackByteIdenticalWithTheirProperties)
{
    const auto [encrypted, deferred] = GetParam();
    VelmoorTest::TempDir dir;
    const auto path = dir / "a.orv";
    const DVAESKey key = encrypted ? FixedKey(0x42) : nullptr;
    std::vector<Bytes> contents;
    {
        auto archive = OpenArchive(path, key);
        archive->DeferIndexWrites(deferred);
        // One counter gives the content, the collection and the expected number: the third case
        // has seed 3, goes into collection 103 and must be pushed as item 2.
        uint32_t seed = 1;
        for (const RoundTripCase& c : kCases) {
            contents.push_back(Content(c.size, seed));
            PropertyMap props = c.withProperties ? Props({{-5, "negative tag"}, {0, std::string(16, 'A')}, {7, "x"}}) : PropertyMap {};
            EXPECT_EQ(Push(*archive, contents.back(), props, 100 + seed), static_cast<int64_t>(seed - 1));
            ++seed;
        }
        // Without deferral every push has already stored its index, so nothing is pending; in a
        // deferred run it stays pending until the flush below.
        EXPECT_EQ(archive->IsIndexDirty(), deferred);
        ASSERT_TRUE(archive->FlushIndex());
        EXPECT_FALSE(archive->IsIndexDirty());
        archive->DeferIndexWrites(false);
        // The same tag written again later, after further items: the later value wins.
        ASSERT_TRUE(archive->AddReference(1, 7, *Value("newer")));
        ASSERT_TRUE(archive->AddReference(3, 9, *Value("added")));
    }
    auto archive = OpenArchive(path, key);
    EXPECT_FALSE(archive->IsLocked());
    EXPECT_FALSE(archive->IsIndexDirty());  // the stored index was trusted
    ASSERT_EQ(archive->GetItemCount(), std::size(kCases));
    EXPECT_EQ(archive->GetHeader().Encryption, encrypted ? 2 : 0);
    for (uint32_t n = 0; n < std::size(kCases); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ReadItem(*archive, n), contents[n]);
        auto item = archive->GetItem(n);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetEntry().CollectionID, 101u + n);
        // Built from the table and then adjusted for the two later references: item 1 ends with
        // tag 7 as "newer" and its other tags unchanged, item 3 gains tag 9.
        std::map<int32_t, std::string> expected;
        if (kCases[n].withProperties)
            expected = {{-5, "negative tag"}, {0, std::string(16, 'A')}, {7, "x"}};
        if (n == 1)
            expected[7] = "newer";
        if (n == 3)
            expected[9] = "added";
        EXPECT_EQ(Texts(item->GetProperties()), expected);
        // An item is a stream of its content too.
        EXPECT_EQ(DVByteVectorData(std::shared_ptr<DVDataStreamIn>(item)).Data()->size(), contents[n].size());
    }

    // The separate reader accepts the file and finds the same items.
    const CheckedArchive checked = CheckArchiveFile(FileBytes(path), encrypted ? *key : Bytes {});
    ASSERT_EQ(checked.problem, "");
    ASSERT_EQ(checked.items.size(), std::size(kCases));
    for (size_t n = 0; n < checked.items.size(); ++n)
        EXPECT_EQ(checked.items[n].content, contents[n]) << n;
    // The separate reader must also settle a repeated tag in favour of the later value.
    EXPECT_EQ(checked.items[1].properties.at(7), *Value("newer"));
}

// Gives the four runs the names Plain, PlainDeferred, Encrypted and EncryptedDeferred; they must
// differ, and gtest takes no spaces in them.
INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, RoundTrip, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Encrypted" : "Plain") +
                                    (std::get<1>(info.param) ? "Deferred" : "");
                         });

TEST(ArchiveKeys, WrongMissingKeyAndDamagedDetailsAreRefusedWithTheirTexts)
{
    VelmoorTest::TempDir dir;
    const auto path = dir / "enc.orv";
    {
        auto archive = OpenArchive(path, FixedKey(1));
        ASSERT_EQ(Push(*archive, Content(100, 1)), 0);
    }
    const Bytes good = FileBytes(path);
    struct Case {
        const char* name;
        DVAESKey key;
        size_t flip;  // byte to flip, 0 for none
        const char* text;
    };
    // The damaged files are opened with the right key, so the refusal can only come from the
    // damage. The header takes the first 56 bytes and the encryption details follow, hence the
    // offsets from 56; byte 9 lies in the part of the header that its checksum covers.
    const Case cases[] = {
        {"wrong key", FixedKey(2), 0, "Archive::Archive - Invalid key for encrypted archive."},
        {"no key", nullptr, 0, "Archive::Archive - Invalid key for encrypted archive."},
        {"damaged wrapped key", FixedKey(1), 56 + 270, "Archive::Archive - Unable to read EncryptionDetails for encrypted archive."},
        {"damaged prefix", FixedKey(1), 56, "Archive::Archive - Unable to read EncryptionDetails for encrypted archive."},
        {"damaged header", FixedKey(1), 9, "Corrupt or unsupported archive version"},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        if (c.flip)
            bytes[c.flip] ^= 0x10;
        WriteBytes(path, bytes);
        try {
            // Opening has to throw, so the next line is reached only when a bad file or key was
            // accepted.
            OpenArchive(path, c.key, true);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.text) << c.name;
        }
    }
    // A version above 3 is not an archive this reader knows.
    Bytes future = good;
    // The checksum is computed again over the 48 bytes after the first 8, so that the header is
    // intact and the version alone is the reason for the refusal.
    future[18] = 4;
    const uint32_t crc = DataCrc(future.data() + 8, 48);
    std::memcpy(future.data() + 4, &crc, 4);
    WriteBytes(path, future);
    EXPECT_THROW(OpenArchive(path, FixedKey(1), true), std::runtime_error);
}

TEST(ArchiveKeys, ArchivesOfOneStoreUnlockWithTheStoreKeyAndCarryTheWrappedStoreKey)
{
    VelmoorTest::TempDir dir;
    auto a = OpenArchive(dir / "1.orv", FixedKey(9));
    auto b = OpenArchive(dir / "2.orv", FixedKey(9));
    ASSERT_TRUE(a->GetArchiveKey() && b->GetArchiveKey());
    EXPECT_NE(*a->GetArchiveKey(), *b->GetArchiveKey());  // a key per archive
    EXPECT_EQ(a->GetEncryptionDetails().WrappedStoreKey[1], 7);
    // The store key unwraps the very key the archive uses, and a different store key gives null
    // instead of a wrong key.
    EXPECT_EQ(*UnwrapArchiveKey(a->GetEncryptionDetails(), FixedKey(9)), *a->GetArchiveKey());
    EXPECT_EQ(UnwrapArchiveKey(a->GetEncryptionDetails(), FixedKey(8)), nullptr);
}

// Stored bytes given to the programs themselves: openssl with the unwrapped key and the nonce as
// the counter block, then zstd, give the item's content back.
TEST(ArchiveStoredBytes, OpensslAndZstdProgramsDecodeTheStoredBytes)
{
    VelmoorTest::TempDir dir;
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted);
        const auto path = dir / (encrypted ? "e.orv" : "p.orv");
        const DVAESKey key = encrypted ? FixedKey(0x33) : nullptr;
        const Bytes content = Content(300000, 5);
        {
            auto archive = OpenArchive(path, key);
            // A small item goes first, so the one under test does not start the data and its
            // offset has to be right.
            ASSERT_EQ(Push(*archive, Content(10, 4)), 0);
            ASSERT_EQ(Push(*archive, content, Props({{1, "p"}})), 1);
        }
        const Bytes file = FileBytes(path);
        const CheckedArchive checked = CheckArchiveFile(file, encrypted ? *key : Bytes {});
        ASSERT_EQ(checked.problem, "");
        const CheckedItem& item = checked.items.at(1);
        Bytes stored(file.begin() + item.storedOffset, file.begin() + item.storedOffset + item.dataLength);
        const auto frame = dir / "frame.zst";
        if (encrypted) {
            auto hex = [](const uint8_t* p, size_t n) {
                std::string text;
                char d[3];
                for (size_t i = 0; i < n; ++i) {
                    std::snprintf(d, sizeof(d), "%02x", p[i]);
                    text += d;
                }
                return text;
            };
            // The first 12 stored bytes are the nonce and are not part of the cipher text.
            WriteBytes(dir / "cipher.bin", Bytes(stored.begin() + 12, stored.end()));
            // openssl wants a 16-byte counter block: the 12 nonce bytes make 24 hex digits, and
            // eight zeros add the 4-byte counter, starting at 0.
            ASSERT_TRUE(VelmoorTest::RunCommand({"/usr/bin/openssl", "enc", "-d", "-aes-256-ctr", "-K",
                                                 hex(checked.archiveKey.data(), 32), "-iv",
                                                 hex(stored.data(), 12) + "00000000", "-in", (dir / "cipher.bin").string(),
                                                 "-out", frame.string()}));
            // Counter mode adds no padding, so the stored data is longer than the frame by the
            // nonce only.
            EXPECT_EQ(stored.size(), FileBytes(frame).size() + 12);
        } else {
            WriteBytes(frame, stored);
        }
        const auto plain = dir / "plain.bin";
        // Both passes use the same output name, so the first result is removed lest it stand in
        // for a second that was not written.
        std::filesystem::remove(plain);
        ASSERT_TRUE(VelmoorTest::RunCommand({"/usr/bin/zstd", "-d", "-q", "-f", frame.string(), "-o", plain.string()}));
        EXPECT_EQ(FileBytes(plain), content);
    }
}

}  // namespace
