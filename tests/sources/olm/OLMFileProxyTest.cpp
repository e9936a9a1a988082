#include "sources/olm/OLMFileProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/text/StringConversions.h"
#include "tests/sources/olm/OLMTestSupport.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::vector<OLMArchiveEntryInfo> Enumerate(OLMFileProxy& proxy)
{
    std::vector<OLMArchiveEntryInfo> entries;
    proxy.ResetEnumeration();
    OLMArchiveEntryInfo info;
    while (proxy.GetNextEntry(info))
        entries.push_back(info);
    return entries;
}

std::vector<uint8_t> Stream(OLMFileProxy& proxy, uint64_t locator, uint32_t piece)
{
    std::vector<uint8_t> bytes;
    if (!proxy.SelectEntry(locator) || !proxy.Seek(0, 0))
        return bytes;
    std::vector<uint8_t> buffer(piece);
    while (const uint32_t got = proxy.Read(buffer.data(), piece))
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    proxy.CloseEntryStream();
    return bytes;
}

// Each listed entry has the name and size zipfile gives the entry in its place, and reads whole
// and streamed (in pieces of `piece` bytes) to zipfile's bytes.
void ExpectListedEntries(OLMFileProxy& proxy, const std::vector<OLMArchiveEntryInfo>& entries,
                         const std::vector<OLMTest::ListedEntry>& expected, uint32_t piece = 7)
{
    ASSERT_LE(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].size, expected[i].size);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(proxy.ReadEntry(entries[i].locator, bytes));
        EXPECT_EQ(bytes, expected[i].data);
        EXPECT_EQ(Stream(proxy, entries[i].locator, piece), expected[i].data);
        EXPECT_FALSE(proxy.StreamFailed());
    }
}

class OLMFileProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (OLMTest::Fixtures().empty())
            GTEST_SKIP() << "python3 is not installed";
    }
};

}  // namespace

// Every variant zipfile can read: the same entries (names, sizes, CRCs) in the same order, whole
// reads and streamed reads (in odd pieces) equal to zipfile's read().
TEST_F(OLMFileProxyTest, EnumerationAndReadsEqualZipfile)
{
    for (const char* name : {"deflated.olm", "stored.olm", "zip64.olm", "zip64-deflated.olm", "descriptors.olm",
                             "mixed.olm", "hostile.olm"}) {
        SCOPED_TRACE(name);
        const auto expected = OLMTest::ListWithZipfile(OLMTest::Fixtures() / name);
        ASSERT_FALSE(expected.empty());
        OLMFileProxy proxy(OLMTest::FixturePath(name));
        ASSERT_TRUE(proxy.Open());
        EXPECT_FALSE(proxy.IsDirectMode());
        const auto entries = Enumerate(proxy);
        ASSERT_EQ(entries.size(), expected.size());
        ExpectListedEntries(proxy, entries, expected);
        // A second enumeration starts again at the first entry.
        EXPECT_EQ(Enumerate(proxy).size(), expected.size());
    }
}

// Without a central directory the archive is walked through its local headers: all entries of a
// stored archive, and of one that mixes stored and deflated entries.
TEST_F(OLMFileProxyTest, DirectWalkWithoutCentralDirectory)
{
    struct Case {
        const char* archive;
        const char* intact;
        size_t entries;
    };
    for (const Case& c : {Case {"no-central.olm", "stored.olm", 10}, Case {"mixed-truncated.olm", "mixed.olm", 9}}) {
        SCOPED_TRACE(c.archive);
        const auto expected = OLMTest::ListWithZipfile(OLMTest::Fixtures() / c.intact);
        OLMFileProxy proxy(OLMTest::FixturePath(c.archive));
        ASSERT_TRUE(proxy.Open());
        EXPECT_TRUE(proxy.IsDirectMode());
        const auto entries = Enumerate(proxy);
        ASSERT_EQ(entries.size(), c.entries);
        EXPECT_EQ(entries[0].locator, 0u);
        ExpectListedEntries(proxy, entries, expected, 1000);
        EXPECT_EQ(Enumerate(proxy).size(), c.entries);
        EXPECT_EQ(proxy.ListingCutShort().reason, "");
    }
}

// Deflated entries written as a stream (general-purpose bit 3, the sizes only in a data descriptor
// behind the data) without a central directory: each is inflated to its end and the walk reads on
// after its descriptor, in every descriptor form, and every entry reads whole, streamed too. A
// stream damaged mid-way, or cut off with the file as a download that stopped, ends the walk at
// that entry with the reason; the entries before it are kept and read.
TEST_F(OLMFileProxyTest, DirectWalkOverStreamedEntries)
{
    const auto expected = OLMTest::ListWithZipfile(OLMTest::Fixtures() / "descriptors.olm");
    ASSERT_EQ(expected.size(), 9u);
    struct Case {
        const char* archive;
        size_t entries;
        std::string reason;
    };
    const Case cases[] = {
        {"streamed-no-central.olm", 9, ""},
        {"streamed-zip64-no-central.olm", 9, ""},
        {"streamed-unsigned-no-central.olm", 9, ""},
        {"streamed-zip64-unsigned-no-central.olm", 9, ""},
        {"streamed-damaged.olm", 4, "its compressed data are damaged"},
        {"streamed-cut.olm", 4, "the archive ends inside its compressed data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        OLMFileProxy proxy(OLMTest::FixturePath(c.archive));
        ASSERT_TRUE(proxy.Open());
        EXPECT_TRUE(proxy.IsDirectMode());
        const auto entries = Enumerate(proxy);
        ASSERT_EQ(entries.size(), c.entries);
        ExpectListedEntries(proxy, entries, expected);
        const OLMFileProxy::ListingStop stop = proxy.ListingCutShort();
        EXPECT_EQ(stop.reason, c.reason);
        if (c.entries < expected.size()) {
            EXPECT_EQ(stop.entry, expected[c.entries].name);
            EXPECT_GT(stop.offset, entries.back().locator);
        }
        // A second listing ends the same way.
        EXPECT_EQ(Enumerate(proxy).size(), c.entries);
        EXPECT_EQ(proxy.ListingCutShort().reason, stop.reason);
        EXPECT_EQ(proxy.ListingCutShort().offset, stop.offset);
    }
}

// Claims the archive cannot back: a ZIP64 size of 2^40 (with and without central directory), a
// 200 MB deflate bomb, a flipped CRC. Each read fails without allocating what the claim says.
TEST_F(OLMFileProxyTest, RefusesImpossibleSizesBombsAndBadChecksums)
{
    struct Case {
        const char* archive;
        bool direct;
        uint64_t declaredSize;
    };
    // The zip reader may take the 32-bit marker of huge.olm for its size: either claim is refused.
    for (const Case& c : {Case {"huge.olm", false, 0}, Case {"huge-direct.olm", true, 0},
                          Case {"bomb.olm", false, 200ull << 20}, Case {"badcrc.olm", false, 500},
                          Case {"badcrc-direct.olm", true, 500}}) {
        SCOPED_TRACE(c.archive);
        OLMFileProxy proxy(OLMTest::FixturePath(c.archive));
        ASSERT_TRUE(proxy.Open());
        EXPECT_EQ(proxy.IsDirectMode(), c.direct);
        proxy.ResetEnumeration();
        OLMArchiveEntryInfo info;
        if (!proxy.GetNextEntry(info)) {
            // The direct walk refuses the entry that claims more than the file holds.
            EXPECT_TRUE(c.direct);
            continue;
        }
        if (c.declaredSize != 0) {
            EXPECT_EQ(info.size, c.declaredSize);
        } else {
            EXPECT_GE(info.size, 0xFFFFFFFFull);
        }
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(proxy.ReadEntry(info.locator, bytes));
        EXPECT_LE(bytes.size(), 500u);
        std::vector<uint8_t> streamed;
        if (proxy.SelectEntry(info.locator)) {
            uint8_t buffer[4096];
            while (const uint32_t got = proxy.Read(buffer, sizeof buffer))
                streamed.insert(streamed.end(), buffer, buffer + got);
            EXPECT_TRUE(proxy.StreamFailed());
        }
        EXPECT_LE(streamed.size(), 500u);
    }
}

// An entry longer than a read piece, and not a whole number of them, comes whole onto the end of
// what the bytes held, in zip mode (deflated and stored) and in the direct walk; one whose data
// inflates to a byte less than it claims is refused.
TEST_F(OLMFileProxyTest, EntriesOfSeveralPiecesAppendWhole)
{
    std::vector<uint8_t> expected(3 * OLMFileProxy::kReadPiece + 7);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<uint8_t>((i * 7 + i / 251) % 256);
    const std::vector<uint8_t> held = {'h', 'e', 'l', 'd'};
    struct Case {
        const char* archive;
        bool direct;
        bool whole;
    };
    for (const Case& c : {Case {"pieces.olm", false, true}, Case {"pieces-stored.olm", false, true},
                          Case {"pieces-direct.olm", true, true}, Case {"pieces-short.olm", false, false}}) {
        SCOPED_TRACE(c.archive);
        OLMFileProxy proxy(OLMTest::FixturePath(c.archive));
        ASSERT_TRUE(proxy.Open());
        EXPECT_EQ(proxy.IsDirectMode(), c.direct);
        const auto entries = Enumerate(proxy);
        ASSERT_EQ(entries.size(), 1u);
        std::vector<uint8_t> bytes = held;
        ASSERT_EQ(proxy.ReadEntry(entries[0].locator, bytes), c.whole);
        ASSERT_GE(bytes.size(), held.size());
        EXPECT_TRUE(std::equal(held.begin(), held.end(), bytes.begin()));
        if (c.whole) {
            EXPECT_EQ(bytes.size(), held.size() + expected.size());
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + held.size()));
        } else {
            EXPECT_LE(bytes.size(), held.size() + expected.size());
        }
    }
}

// What is not an archive: a text file is refused; an empty file is an archive without entries.
TEST_F(OLMFileProxyTest, OpensOnlyArchives)
{
    OLMFileProxy text(OLMTest::FixturePath("not-a-zip.olm"));
    EXPECT_FALSE(text.Open());
    OLMFileProxy missing(OLMTest::FixturePath("missing.olm"));
    EXPECT_FALSE(missing.Open());
    OLMFileProxy empty(OLMTest::FixturePath("empty.olm"));
    ASSERT_TRUE(empty.Open());
    EXPECT_TRUE(Enumerate(empty).empty());
}

// The header edge cases of the direct walk, on hand-made local headers.
TEST_F(OLMFileProxyTest, DirectHeaderEdgeCases)
{
    VelmoorTest::TempDir dir;
    const auto header = [](const std::string& name, const std::string& data, uint32_t compressed,
                           uint32_t uncompressed, const std::string& extra, uint16_t method = 0, uint16_t flags = 0) {
        std::string h = "PK\x03\x04";
        const auto put16 = [&](uint16_t v) { h.push_back(char(v & 0xFF)), h.push_back(char(v >> 8)); };
        const auto put32 = [&](uint32_t v) { put16(uint16_t(v & 0xFFFF)), put16(uint16_t(v >> 16)); };
        put16(20), put16(flags), put16(method), put16(0), put16(0), put32(0);
        put32(compressed), put32(uncompressed), put16(uint16_t(name.size())), put16(uint16_t(extra.size()));
        return h + name + extra + data;
    };
    const auto le64 = [](uint64_t v) {
        std::string s;
        for (int i = 0; i < 8; ++i)
            s.push_back(char((v >> (8 * i)) & 0xFF));
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        size_t entries;
        uint64_t firstSize;
        // Why the walk ended before the file's end; empty when it did not.
        std::string stop = "";
    };
    const std::string hello = OLMTest::RawDeflated("hello");
    const uint32_t helloLength = static_cast<uint32_t>(hello.size());
    // An empty deflate stream, and data descriptors of it: signature, checksum 0, sizes 2 and 0.
    const std::string emptyStream("\x03\x00", 2), signature("PK\x07\x08", 4), zeroCrc(4, '\0');
    const auto le32 = [](uint32_t v) { return std::string {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const std::string zip64Both = std::string("\x01\x00\x10\x00", 4) + le64(3) + le64(3);
    const std::string zip64Compressed = std::string("\x01\x00\x08\x00", 4) + le64(3);
    const std::string timestamp = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
    const Case cases[] = {
        {"zip64 sizes from offsets 4 and 12", header("a", "abc", 0xFFFFFFFF, 0xFFFFFFFF, zip64Both), 1, 3},
        {"only the compressed size from offset 4", header("a", "abc", 0xFFFFFFFF, 3, zip64Compressed), 1, 3},
        {"zip64 record after a timestamp record", header("a", "abc", 0xFFFFFFFF, 0xFFFFFFFF, timestamp + zip64Both), 1, 3},
        {"marked sizes without a zip64 record", header("a", "abc", 0xFFFFFFFF, 0xFFFFFFFF, timestamp), 0, 0,
         "the entry header there is damaged"},
        {"zip64 record too short for both sizes",
         header("a", "abc", 0xFFFFFFFF, 0xFFFFFFFF, std::string("\x01\x00\x08\x00", 4) + le64(3)), 0, 0,
         "the entry header there is damaged"},
        {"extra field of 1023 bytes", header("a", "abc", 3, 3, std::string(1023, '\0')) + header("b", "", 0, 0, ""), 2, 3},
        {"extra field of 1024 bytes", header("a", "abc", 3, 3, std::string(1024, '\0')), 0, 0,
         "the entry header there is damaged"},
        {"empty name", header("", "abc", 3, 3, ""), 0, 0, "the entry header there is damaged"},
        {"directory entry", header("d/", "", 0, 0, "") + header("d/f", "x", 1, 1, ""), 2, 0},
        {"deflated entry with its sizes", header("a", hello, helloLength, 5, "", 8) + header("b", "x", 1, 1, ""), 2, 5},
        {"stored data past the file's end", header("a", "abc", 4, 4, ""), 0, 0, "the archive ends inside its data"},
        {"bytes that are no header after an entry", header("a", "abc", 3, 3, "") + "junk", 1, 3,
         "no entry header begins there"},
        {"a header cut off", header("a", "abc", 3, 3, "") + "PK\x03\x04\x14", 1, 3,
         "the archive ends inside the entry header there"},
        {"central record after the last entry", header("a", "abc", 3, 3, "") + "PK\x01\x02" + std::string(42, '\0'),
         1, 3},
        {"empty stored entry with its descriptor",
         header("a", signature + zeroCrc + le32(0) + le32(0), 0, 0, "", 0, 8) + header("b", "x", 1, 1, ""), 2, 0},
        {"stored entry that leaves its length to its descriptor", header("a", "abc", 0, 0, "", 0, 8), 0, 0,
         "it leaves the length of its data (compression method 0) to a data descriptor"},
        // A 32-bit reading of the 64-bit descriptor agrees too (sizes 2 and the high word 0); only the
        // 64-bit one is followed by a header.
        {"64-bit descriptor after a header without ZIP64 sizes",
         header("a", emptyStream + signature + zeroCrc + le64(2) + le64(0), 0, 0, "", 8, 8) +
             header("b", "x", 1, 1, ""),
         2, 0},
        {"descriptor without its signature",
         header("a", hello + le32(DraveneStringUtilities::CRC32Update(0, "hello", 5)) + le32(helloLength) + le32(5), 0,
                0, "", 8, 8) +
             header("b", "x", 1, 1, ""),
         2, 5},
        {"descriptor that disagrees with the data",
         header("a", hello + signature + zeroCrc + le32(helloLength) + le32(6), 0, 0, "", 8, 8) +
             header("b", "x", 1, 1, ""),
         0, 0, "the data descriptor after its data is missing or does not match them"},
        {"deflate stream that does not inflate", header("a", "\xff\xff\xff\xff", 0, 0, "", 8, 8), 0, 0,
         "its compressed data are damaged"},
        {"deflate stream of 8 MiB of zeros, a few kilobytes long",
         header("a", OLMTest::RawDeflated(std::string(8u << 20, '\0')), 0, 0, "", 8, 8), 0, 0,
         "its compressed data would inflate to more than 200 times their size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir.WriteFile("case.olm", c.bytes);
        OLMFileProxy proxy(VelmoorTest::SystemPath(path));
        ASSERT_TRUE(proxy.Open());
        ASSERT_TRUE(proxy.IsDirectMode());
        const auto entries = Enumerate(proxy);
        ASSERT_EQ(entries.size(), c.entries);
        if (c.entries > 0) {
            EXPECT_EQ(entries[0].size, c.firstSize);
        }
        EXPECT_EQ(proxy.ListingCutShort().reason, c.stop);
    }
}

TEST(OLMFileProxyStreamTest, SeekAndReadWithoutSelection)
{
    OLMFileProxy proxy(u"\\nowhere.olm");
    uint8_t buffer[8];
    EXPECT_EQ(proxy.Read(buffer, sizeof buffer), 0u);
    ASSERT_TRUE(proxy.Seek(4, 0));
    EXPECT_FALSE(proxy.Seek(10, 2));
    EXPECT_EQ(proxy.GetPosition(), 4u);
    EXPECT_TRUE(proxy.Seek(3, 2));
    EXPECT_EQ(proxy.GetPosition(), 1u);
    EXPECT_FALSE(proxy.Seek(1, 3));
    EXPECT_FALSE(proxy.Seek(-1, 0));
}

TEST_F(OLMFileProxyTest, StreamSeeksInsideEntriesAndStopsAtTheEnd)
{
    for (const char* name : {"deflated.olm", "no-central.olm"}) {
        SCOPED_TRACE(name);
        OLMFileProxy proxy(OLMTest::FixturePath(name));
        ASSERT_TRUE(proxy.Open());
        const auto entries = Enumerate(proxy);
        const auto& message = entries[2];
        std::vector<uint8_t> whole;
        ASSERT_TRUE(proxy.ReadEntry(message.locator, whole));
        ASSERT_TRUE(proxy.SelectEntry(message.locator));
        uint8_t buffer[16];
        ASSERT_TRUE(proxy.Seek(100, 0));
        ASSERT_EQ(proxy.Read(buffer, 16), 16u);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 16), std::vector<uint8_t>(whole.begin() + 100, whole.begin() + 116));
        ASSERT_TRUE(proxy.Seek(50, 2));
        ASSERT_EQ(proxy.Read(buffer, 16), 16u);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 16), std::vector<uint8_t>(whole.begin() + 66, whole.begin() + 82));
        ASSERT_TRUE(proxy.Seek(whole.size() + 5, 0));
        EXPECT_EQ(proxy.Read(buffer, 16), 0u);
        proxy.CloseEntryStream();
        EXPECT_EQ(proxy.Read(buffer, 16), 0u);
        // By name, as the stream writers open entries.
        ASSERT_TRUE(proxy.Open(DraveneStringUtilities::UTF8ToWide(message.name)));
        EXPECT_EQ(proxy.Read(buffer, 16), 16u);
    }
}

TEST(OLMSplitEntryPathTest, Components)
{
    struct Case {
        std::u16string path;
        bool lastIsFolder;
        std::vector<std::pair<std::u16string, bool>> expected;
    };
    const Case cases[] = {
        {u"a/b/", true, {{u"a", true}, {u"b", true}}},
        {u"a/b/c", false, {{u"a", true}, {u"b", true}, {u"c", false}}},
        {u"a//b", false, {{u"a", true}, {u"", true}, {u"b", false}}},
        {u"/a", false, {{u"", true}, {u"a", false}}},
        {u"", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<OLMPathComponent> components;
        SplitEntryPath(c.path, components, c.lastIsFolder);
        ASSERT_EQ(components.size(), c.expected.size());
        for (size_t i = 0; i < components.size(); ++i) {
            EXPECT_EQ(components[i].name, c.expected[i].first);
            EXPECT_EQ(components[i].isFolder, c.expected[i].second);
        }
    }
}

// A whole-entry read with a cap: an entry larger than it is refused before a byte of it is read,
// and says so; one of the cap's size or smaller is read. Zip mode (deflated and stored) and the
// direct walk alike.
TEST_F(OLMFileProxyTest, EntriesOverTheCapAreRefusedUnread)
{
    EXPECT_LT(OLMFileProxy::kMaxItemEntryBytes, OLMFileProxy::kMaxEntryBytes);
    for (const char* name : {"deflated.olm", "stored.olm", "no-central.olm"}) {
        SCOPED_TRACE(name);
        OLMFileProxy proxy(OLMTest::FixturePath(name));
        ASSERT_TRUE(proxy.Open());
        size_t refused = 0;
        for (const auto& entry : Enumerate(proxy)) {
            if (entry.size < 2)
                continue;
            SCOPED_TRACE(entry.name);
            std::vector<uint8_t> bytes;
            EXPECT_FALSE(proxy.ReadEntry(entry.locator, bytes, entry.size - 1));
            EXPECT_TRUE(proxy.EntryWasTooLarge());
            EXPECT_TRUE(bytes.empty());
            EXPECT_TRUE(proxy.ReadEntry(entry.locator, bytes, entry.size));
            EXPECT_FALSE(proxy.EntryWasTooLarge());
            EXPECT_EQ(bytes.size(), entry.size);
            ++refused;
        }
        EXPECT_GT(refused, 0u);
    }
}

// An archive whose local headers disagree with its central directory, as some writers leave them, or
// whose every record takes its ZIP64 form: the zip reader refuses such an entry (or would read it
// at the marker), and it is read from its local header instead, whole and streamed, with the
// central record's checksum and sizes, the cap and the checksum check as ever.
TEST(OLMFileProxyLocalHeaders, EntriesTheZipReaderRefusesAreReadFromTheirLocalHeaders)
{
    std::string large = "LARGE:";
    for (int i = 0; large.size() < 3 * OLMFileProxy::kReadPiece + 17; ++i)
        large += std::to_string(i) + ",";
    const std::vector<std::pair<std::string, std::string>> entries {
        {"Categories.xml", "<categories/>"},
        {"Local/", ""},
        {"Local/Address Book/Address Book (B\xC3\xBCro)/Contacts.xml", "<contacts elementCount=\"0\"/>"},
        {"Local/com.microsoft.__Messages/Inbox/\xC3\x84lter/message_00000.xml", "<emails><email/></emails>"},
        {"Local/com.microsoft.__Messages/Inbox/com.microsoft.__Attachments/1001_0000", large},
        {"Local/empty.txt", ""},
    };
    using How = OLMTest::LocalHeaderDisagreement;
    struct Form {
        How how;
        bool deflated;
    };
    for (const Form form : {Form {How::DescriptorFlagInCentralOnly, false}, Form {How::DecomposedLocalName, false},
                            Form {How::ZeroLocalChecksum, false}, Form {How::Zip64Records, false},
                            Form {How::Zip64Records, true}, Form {How::DescriptorFlagInCentralOnly, true}}) {
        const How how = form.how;
        SCOPED_TRACE(static_cast<int>(how) * 2 + form.deflated);
        VelmoorTest::TempDir dir;
        const auto path = dir.Path() / "disagreeing.olm";
        ASSERT_TRUE(OLMTest::WriteDisagreeingArchive(path, entries, how, form.deflated));
        OLMFileProxy proxy(VelmoorTest::SystemPath(path));
        ASSERT_TRUE(proxy.Open());
        EXPECT_FALSE(proxy.IsDirectMode());
        const auto listed = Enumerate(proxy);
        ASSERT_EQ(listed.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(entries[i].first);
            EXPECT_EQ(listed[i].name, entries[i].first);
            EXPECT_EQ(listed[i].size, entries[i].second.size());
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(proxy.ReadEntry(listed[i].locator, bytes));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), entries[i].second);
            const auto streamed = Stream(proxy, listed[i].locator, 1000);
            EXPECT_EQ(std::string(streamed.begin(), streamed.end()), entries[i].second);
            EXPECT_FALSE(proxy.StreamFailed());
        }
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(proxy.ReadEntry(listed[4].locator, bytes, large.size() - 1));
        EXPECT_TRUE(proxy.EntryWasTooLarge());
        EXPECT_TRUE(bytes.empty());

        // A seek back inside a streamed entry, which a deflated one takes by inflating it again.
        ASSERT_TRUE(proxy.SelectEntry(listed[4].locator));
        uint8_t piece[16];
        ASSERT_TRUE(proxy.Seek(150000, 0));
        ASSERT_EQ(proxy.Read(piece, sizeof piece), sizeof piece);
        ASSERT_TRUE(proxy.Seek(70000, 0));
        ASSERT_EQ(proxy.Read(piece, sizeof piece), sizeof piece);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(piece), sizeof piece), large.substr(70000, sizeof piece));
        proxy.CloseEntryStream();

        // One byte of the large entry damaged: that entry fails its checksum (or does not inflate),
        // the rest still read, whole and streamed.
        {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // The large entry's data begin after its name (and the local ZIP64 form's 29 bytes of
            // extra fields); stored, its text shows.
            const size_t name = all.find("1001_0000");
            ASSERT_NE(name, std::string::npos);
            const size_t at = form.deflated ? name + 9 + (how == How::Zip64Records ? 29 : 0) + 1000
                                            : all.find("LARGE:") + 100;
            file.seekp(static_cast<std::streamoff>(at));
            file.put(static_cast<char>(all[at] ^ 0x5A));
        }
        OLMFileProxy damaged(VelmoorTest::SystemPath(path));
        ASSERT_TRUE(damaged.Open());
        const auto again = Enumerate(damaged);
        ASSERT_EQ(again.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            bytes.clear();
            EXPECT_EQ(damaged.ReadEntry(again[i].locator, bytes), i != 4) << entries[i].first;
            Stream(damaged, again[i].locator, 1000);
            EXPECT_EQ(damaged.StreamFailed(), i == 4) << entries[i].first;
        }
    }
}
