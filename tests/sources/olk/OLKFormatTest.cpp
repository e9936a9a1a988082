// The record layout: golden bytes, the property table's consistency rules, the typed readers and
// the list readers, in both layouts.
#include <gtest/gtest.h>

#include "sources/olk/OLKLists.h"
#include "sources/olk/OLKMessage.h"
#include "sources/olk/OLKPropertyData.h"
#include "sources/olk/OLKTime.h"
#include "tests/sources/olk/OLKTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace olkintp;
using namespace OLKTest;
using olkbuild::Bytes;

const Bytes kGoldenV1 = {0x02, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x03, 0x04, 0x00, 0x00, 0x00, 0x36, 0x01, 0x00, 0x1F,
                         0x04, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x41, 0x00, 0x42, 0x00};
const Bytes kGoldenV0 = {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x08,
                         0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x1F, 0x01,
                         0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07, 0x00, 0x41, 0x00, 0x42};

uint32_t FormatU32(const OLKWrappedDataPtr& value)
{
    uint32_t out = 0;
    value->Seek(0, 0);
    OLKStreamReadUInt32(*value, out);
    return out;
}

std::u16string FormatWide(const OLKWrappedDataPtr& value)
{
    std::u16string out;
    OLKReadWideText(*value, out);
    return out;
}

TEST(OLKFormat, GoldenFolderTableReadsInBothLayouts)
{
    for (int v : {1, 0}) {
        SCOPED_TRACE(v);
        const Bytes& golden = v == 1 ? kGoldenV1 : kGoldenV0;
        const Bytes built = olkbuild::BuildTable(v, {{{olkbuild::Id(v, 0x03000000, 0x2000), olkbuild::U32(v, 7)},
                                                      {olkbuild::Id(v, 0x1F000136, 0x1F01), olkbuild::Wide(v, u"AB")}}});
        EXPECT_EQ(built, golden);
        OLKPropertyData table(Wrap(golden, v), false);
        EXPECT_EQ(table.GetCount(), 2);
        EXPECT_EQ(table.GetValueOffset(), 28u);
        EXPECT_EQ(table.GetValueLength(), 8u);
        EXPECT_EQ(FormatU32(table.FindProperty(v == 1 ? 0x03000000 : 0x2000)), 7u);
        EXPECT_EQ(FormatWide(table.FindProperty(v == 1 ? 0x1F000136 : 0x1F01)), u"AB");
    }
}

TEST(OLKFormat, SignatureBytesFollowTheLayout)
{
    VelmoorTest::TempDir dir;
    const Bytes flrc = {'F', 'L', 'R', 'C'};
    const Bytes crlf = {'C', 'R', 'L', 'F'};
    Bytes v0 = flrc;
    v0.resize(20 + 36);
    const auto v0Path = dir.WriteFile("a.olk14folder", std::string(v0.begin(), v0.end()));
    EXPECT_EQ(OLKFile<0>(OpenOLKRecordStream(SystemPath(v0Path)), SystemPath(v0Path)).GetSignature(), 0x464C5243u);
    for (const auto& [bytes, expected] : {std::pair{flrc, false}, std::pair{crlf, true}}) {
        Bytes v1(32, 0);
        v1.insert(v1.end(), bytes.begin(), bytes.end());
        v1.resize(40 + 36);
        const auto path = dir.WriteFile("b.olk15folder", std::string(v1.begin(), v1.end()));
        EXPECT_EQ(OLKFile<1>(OpenOLKRecordStream(SystemPath(path)), SystemPath(path)).GetSignature() == 0x464C5243u,
                  expected);
    }
}

TEST(OLKFormat, HeaderSizesAndShortFiles)
{
    VelmoorTest::TempDir dir;
    struct Case {
        int v;
        size_t size;
        uint64_t dataSize;
        bool logged;
    } cases[] = {{1, 40, 0, false}, {1, 39, 0, true}, {0, 19, 0, true}, {0, 20, 0, false}, {0, 32, 12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << "/" << c.size);
        const auto path = dir.WriteFile("f.bin", std::string(c.size, '\x01'));
        LogCapture log;
        if (c.v == 1) {
            OLKPropertyFile<1> file(OpenOLKRecordStream(SystemPath(path)), SystemPath(path));
            EXPECT_EQ(file.GetDataSize(), c.dataSize);
            EXPECT_TRUE(file.GetTable().GetEntries().empty());
        } else {
            OLKPropertyFile<0> file(OpenOLKRecordStream(SystemPath(path)), SystemPath(path));
            EXPECT_EQ(file.GetDataSize(), c.dataSize);
            EXPECT_TRUE(file.GetTable().GetEntries().empty());
        }
        EXPECT_EQ(log.Count("Unable to get file data for"), c.logged ? 1u : 0u);
    }
}

TEST(OLKFormat, TableRulesInBothLayouts)
{
    for (int v : {1, 0}) {
        SCOPED_TRACE(v);
        const uint32_t id = olkbuild::Id(v, 0x03000000, 0x2000);
        // Equal ids: the first in the file is served.
        OLKPropertyData twice(Wrap(olkbuild::BuildTable(v, {{{id, olkbuild::U32(v, 1)}, {0x10, olkbuild::U32(v, 5)},
                                                              {id, olkbuild::U32(v, 2)}}}),
                                   v),
                              false);
        EXPECT_EQ(FormatU32(twice.FindProperty(id)), 1u);
        EXPECT_EQ(FormatU32(twice.FindProperty(0x10)), 5u);
        // A value area past the section's end: no properties.
        olkbuild::Table far{{{id, olkbuild::U32(v, 1)}}};
        far.valueOffset = 1000;
        Bytes farBytes = olkbuild::BuildTable(v, far);
        farBytes.resize(40);
        EXPECT_TRUE(OLKPropertyData(Wrap(farBytes, v), false).GetEntries().empty());
        // A count larger than the section's entries allow gives only the entries it holds.
        olkbuild::Table two{{{id, olkbuild::U32(v, 1)}, {0x10, olkbuild::U32(v, 5)}}};
        Bytes overcounted = olkbuild::BuildTable(v, two);
        overcounted[v == 1 ? 0 : 1] = 0x5B;
        overcounted[v == 1 ? 1 : 0] = 0x02;
        overcounted.resize(12 + 2 * 8);
        OLKPropertyData clipped(Wrap(overcounted, v), false);
        EXPECT_EQ(clipped.GetEntries().size(), 2u);
        // Twelve bytes or less hold no table.
        EXPECT_TRUE(OLKPropertyData(Wrap(Bytes(12, 1), v), false).GetEntries().empty());
        // A value area longer than the section is cut to it.
        olkbuild::Table longer{{{id, olkbuild::U32(v, 9)}}};
        longer.valueLength = 5000;
        OLKPropertyData cut(Wrap(olkbuild::BuildTable(v, longer), v), false);
        EXPECT_EQ(cut.GetValueLength(), 4u);
        EXPECT_EQ(FormatU32(cut.FindProperty(id)), 9u);
        // An inline value partly past the end reads the bytes there and zeros.
        olkbuild::Table partial{{{id, olkbuild::U32(v, 0x01020304)}}};
        Bytes partialBytes = olkbuild::BuildTable(v, partial);
        partialBytes.resize(partialBytes.size() - 2);
        OLKPropertyData zeroFilled(Wrap(partialBytes, v), false);
        EXPECT_EQ(FormatU32(zeroFilled.FindProperty(id)), v == 1 ? 0x0304u : 0x01020000u);
        // The 2011 attachment form keeps ids in the upper half.
        olkbuild::Table upper{{{0x1F01, olkbuild::Wide(v, u"x.txt")}}};
        upper.idsInUpperHalf = true;
        EXPECT_EQ(FormatWide(OLKPropertyData(Wrap(olkbuild::BuildTable(v, upper), v), true).FindProperty(0x1F01)),
                  u"x.txt");
    }
}

TEST(OLKFormat, InlineValueSeeksClamp)
{
    OLKPropertyData table(Wrap(olkbuild::BuildTable(1, {{{0x03000000, olkbuild::U32(1, 7)}}}), 1), false);
    const auto value = table.FindProperty(0x03000000);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->Size(), 4u);
    EXPECT_EQ(value->Seek(-1, 0), 0u);
    EXPECT_EQ(value->Seek(10, 0), 4u);
    EXPECT_EQ(value->Seek(-2, 2), 2u);
}

TEST(OLKFormat, TypedReadersTable)
{
    struct Case {
        int v;
        Bytes bytes;
        uint32_t u32;
    } ints[] = {{0, {0x00, 0x00, 0x01, 0x02}, 258}, {1, {0x02, 0x01, 0x00, 0x00}, 258}, {0, {0x01, 0x02}, 0x0102}};
    for (const auto& c : ints) {
        uint32_t out = 0;
        EXPECT_TRUE(OLKStreamReadUInt32(*Wrap(c.bytes, c.v), out));
        EXPECT_EQ(out, c.u32);
    }
    uint32_t untouched = 77;
    EXPECT_FALSE(OLKStreamReadUInt32(*Wrap({}, 1), untouched));
    EXPECT_EQ(untouched, 77u);

    struct WideCase {
        int v;
        Bytes bytes;
        bool ok;
        std::u16string text;
    } wides[] = {{0, {0xFF, 0xFF, 0x61, 0x62}, true, u"ab"},       {1, {0xFF, 0xFF, 0x61, 0x62}, true, u"ab"},
                 {1, {0x61, 0x00, 0x62, 0x00}, true, u"ab"},       {0, {0x00, 0x61, 0x00, 0x62}, true, u"ab"},
                 {1, {}, false, u""},                              {0, {}, false, u""},
                 {1, {0xFF, 0xFF}, true, u""},                     {0, {0xFF, 0xFF}, true, u""},
                 {1, {0x61, 0x00, 0x00, 0x00}, true, std::u16string(u"a\0", 2)},
                 {1, {0x61, 0x00, 0x62}, true, u"a"},              {0, {0x00, 0x61, 0x00}, true, u"a"},
                 {1, {0xFF, 0xFF, 0xC3, 0xA9}, true, u"\u00e9"}};
    for (const auto& c : wides) {
        std::u16string out = u"old";
        EXPECT_EQ(OLKReadWideText(*Wrap(c.bytes, c.v), out), c.ok);
        EXPECT_EQ(out, c.text);
    }
    // A caller's count below two after the marker reads as the empty text.
    std::u16string marker = u"old";
    auto ff = Wrap({0xFF, 0xFF, 0x61}, 1);
    EXPECT_TRUE(OLKStreamReadWideString(*ff, 1, marker));
    EXPECT_EQ(marker, u"");

    std::string narrow = "untouched";
    EXPECT_FALSE(OLKReadNarrowText(*Wrap({}, 1), narrow));
    EXPECT_EQ(narrow, "untouched");
    EXPECT_TRUE(OLKReadNarrowText(*Wrap({'h', 'i'}, 0), narrow));
    EXPECT_EQ(narrow, "hi");
}

TEST(OLKFormat, EpochsOfDates)
{
    int64_t t = -1;
    EXPECT_TRUE(OLKReadMacTime(*Wrap(olkbuild::U64(0, 2082844800), 0), t));
    EXPECT_EQ(t, 0);
    EXPECT_TRUE(OLKReadMinutesTime(*Wrap(olkbuild::U32(1, 0), 1), t));
    EXPECT_EQ(t, -11644473600LL);
    EXPECT_TRUE(OLKReadDoubleTime(*Wrap(olkbuild::Double(0.0), 1), t));
    EXPECT_EQ(t, 978307200);
    EXPECT_TRUE(OLKReadDoubleTime(*Wrap(olkbuild::Double(-978307200.0), 1), t));
    EXPECT_EQ(t, 0);
    // One readable byte is enough to report a time.
    EXPECT_TRUE(OLKReadDoubleTime(*Wrap({0x00}, 1), t));
    EXPECT_FALSE(OLKReadDoubleTime(*Wrap({}, 1), t));
}

struct FormatListRecord {
    explicit FormatListRecord(const OLKWrappedDataPtr& data) : size(data->Size()) {}
    uint64_t size;
};

TEST(OLKFormat, RecordListsInBothLayouts)
{
    for (int v : {1, 0}) {
        SCOPED_TRACE(v);
        const Bytes a(10, 'a'), b(20, 'b'), c(30, 'c');
        auto whole = ReadOLKRecordList<FormatListRecord>(Wrap(olkbuild::RecordList(v, {a, b, c}), v));
        ASSERT_EQ(whole.size(), 3u);
        EXPECT_EQ(whole[2]->size, 30u);
        Bytes cut = olkbuild::RecordList(v, {a, b, c});
        cut.resize(cut.size() - 1);
        LogCapture log;
        EXPECT_EQ(ReadOLKRecordList<FormatListRecord>(Wrap(cut, v)).size(), 2u);
        EXPECT_EQ(log.Count("Mismatching data encountered in a record"), 1u);
        // Count 3 in a value of 6 bytes; count 0; a count whose doubling wraps 32 bits.
        EXPECT_TRUE(ReadOLKRecordList<FormatListRecord>(Wrap(olkbuild::Concat({olkbuild::U32(v, 3), Bytes(2, 0)}), v)).empty());
        EXPECT_TRUE(ReadOLKRecordList<FormatListRecord>(Wrap(olkbuild::U32(v, 0), v)).empty());
        EXPECT_TRUE(ReadOLKRecordList<FormatListRecord>(
                        Wrap(olkbuild::Concat({olkbuild::U32(v, 0x80000001u), Bytes(12, 0x01)}), v))
                        .empty());
    }
}

TEST(OLKFormat, RecipientListsKeepWhatWasRead)
{
    for (int v : {1, 0}) {
        SCOPED_TRACE(v);
        const Bytes first = olkbuild::AddressEntry(v, "ann@example.org", u"Ann");
        Bytes list = olkbuild::RecipientList(v, {first, first});
        list.resize(list.size() - 3);
        LogCapture log;
        const auto entries = ReadOLKRecipientList<OLKMailAddress<0>>(Wrap(list, v));
        EXPECT_EQ(entries.size(), 1u);
        EXPECT_EQ(log.Count("Corrupt data while reading recipient list"), 1u);
        // A count of 2^32 - 1 over two entries ends at the value's end.
        const auto hostile = ReadOLKRecipientList<OLKMailAddress<0>>(
            Wrap(olkbuild::RecipientList(v, {first, first}, 0xFFFFFFFFu), v));
        EXPECT_EQ(hostile.size(), 2u);
    }
}

TEST(OLKFormat, HostileLengthsEndAtOnce)
{
    for (int v : {1, 0}) {
        SCOPED_TRACE(v);
        // An entry of length 0xFFFFFFF0 puts the next value far past the section.
        olkbuild::Table table;
        table.entries.push_back({0x1F000001, olkbuild::Wide(v, u"abcdefgh"), 0xFFFFFFF0u});
        table.entries.push_back({0x1F000002, olkbuild::Wide(v, u"abcdefgh")});
        table.entries.push_back({0x1E000003, olkbuild::Narrow("0123456789")});
        OLKPropertyData data(Wrap(olkbuild::BuildTable(v, table), v), false);
        for (uint32_t id : {0x1F000001u, 0x1F000002u}) {
            const auto value = data.FindProperty(id);
            ASSERT_TRUE(value);
            EXPECT_LE(value->Size(), 64u);
            std::u16string wide;
            value->Seek(0, 0);
            OLKStreamReadWideString(*value, 0xFFFFFFF0u, wide);
            EXPECT_LE(wide.size(), 32u);
        }
        std::string narrow;
        const auto past = data.FindProperty(0x1E000003);
        ASSERT_TRUE(past);
        EXPECT_EQ(past->Size(), 0u);
        EXPECT_FALSE(OLKStreamReadString(*past, 0xFFFFFFF0u, narrow));
        EXPECT_TRUE(narrow.empty());

        // Address and name lengths of 2^32 - 1 are cut to the entry.
        const Bytes entry = olkbuild::AddressEntry(v, "a@b.c", u"Name", 0xFFFFFFFFu, 0xFFFFFFFFu);
        std::string text;
        std::u16string name;
        if (v == 1) {
            EXPECT_TRUE(OLKMailAddress<1>(Wrap(entry, 1)).GetAddress(text));
            EXPECT_TRUE(OLKMailAddress<1>(Wrap(entry, 1)).GetName(name));
        } else {
            EXPECT_TRUE(OLKMailAddress<0>(Wrap(entry, 0)).GetAddress(text));
            EXPECT_TRUE(OLKMailAddress<0>(Wrap(entry, 0)).GetName(name));
        }
        EXPECT_EQ(text.size(), entry.size() - (v == 1 ? 32u : 26u));
        EXPECT_TRUE(name.empty());
    }
}

TEST(OLKFormat, MailAddressEntries)
{
    for (int v : {1, 0}) {
        SCOPED_TRACE(v);
        std::string address = "old";
        std::u16string name;
        if (v == 1) {
            const OLKMailAddress<1> entry(Wrap(olkbuild::AddressEntry(1, "", u"Only Name"), 1));
            EXPECT_FALSE(entry.GetAddress(address));
            EXPECT_TRUE(entry.GetName(name));
        } else {
            const OLKMailAddress<0> entry(Wrap(olkbuild::AddressEntry(0, "", u"Only Name"), 0));
            EXPECT_FALSE(entry.GetAddress(address));
            EXPECT_TRUE(entry.GetName(name));
        }
        EXPECT_EQ(address, "old");
        EXPECT_EQ(name, u"Only Name");
    }
}

}  // namespace
