/*
 * Loads Mork text into a store and checks the result, the reported errors and warnings, and a dump
 * of the tables. Short inputs are rows of one case table, run by a single parameterized test;
 * longer or computed inputs have tests of their own that also look into the store's atoms, rows,
 * tables and group positions. Bodies are put together from a shared dictionary text and a helper
 * that wraps rows in a table. The Loader owns the store, so whatever a test takes from the store
 * is used while its Loader lives.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "sources/thunderbird/mork/MorkAtom.h"
#include "sources/thunderbird/mork/MorkAtomSpace.h"
#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkStore.h"
#include "sources/thunderbird/mork/MorkTable.h"
#include "tests/sources/thunderbird/mork/MorkLoadSupport.h"

using namespace MorkTest;

namespace {

// Column names and two values every case may use; inline values must be defined in a dict
// before they are used, as in the client's own files.
const std::string kDicts =
    "< <(a=c)> (80=msgs)(81=k)(82=subject)(83=sender)(84=x)(85=y)>\n<(90=hello)(91=A)>\n";

// Wraps the rows in table 1 of row scope 0x80, which the dictionary names msgs, with kind 0x81,
// named k. A row without a scope of its own takes the table's, so [1(^82^90)] is dumped as [1:msgs
// subject=hello].
std::string LoadTable(const std::string& inRows)
{
    return "{1:^80 {(k^81:c)} " + inRows + "}\n";
}

// A count of zero or less gives an empty string.
std::string RepeatText(const std::string& inText, int inCount)
{
    std::string all;
    for (int i = 0; i < inCount; ++i)
        all += inText;
    return all;
}

// One input with its expected outcome. Since a null error demands that none is reported, a case
// that fails to load has to name its error.
struct LoadCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string body;
    bool loads;
    const char* error;    // expected among the reported errors, or null
    // Null leaves the warnings unchecked, unlike a null error, so a stray warning does not fail
    // the case.
    const char* warning;  // expected among the warnings, or null
    // An empty string is still compared and demands that the dump shows no table; only null skips
    // the check.
    const char* dump;     // expected tables, or null when not checked
};

class MorkLoadCases : public ::testing::TestWithParam<LoadCase> {};

TEST_P(MorkLoadCases, LoadsAsTheFormatSays)
{
    const LoadCase& c = GetParam();
    Loader loader;
    // The reported errors are printed on a mismatch, as the bare true or false says nothing about
    // the cause.
    EXPECT_EQ(loader.Load(c.body), c.loads) << ::testing::PrintToString(loader.hook.errors);
    if (c.error)
        EXPECT_TRUE(loader.HasError(c.error)) << ::testing::PrintToString(loader.hook.errors);
    else
        EXPECT_TRUE(loader.hook.errors.empty()) << ::testing::PrintToString(loader.hook.errors);
    if (c.warning)
        EXPECT_TRUE(loader.HasWarning(c.warning)) << ::testing::PrintToString(loader.hook.warnings);
    // The rows in the dump follow the table's order, which is how RowPosition sees that 2!0 moved
    // row 2 to the front, ahead of row 1.
    if (c.dump)
        EXPECT_EQ(loader.Dump(), c.dump);
}

// In a dump, {1:msgs k} is table 1 with scope msgs and kind k, followed by its rows. In Escapes,
// $29 is the byte ')', $41$42 reads AB, and a backslash before a line break removes both, so e and
// f join as ef. A minus before a row in a table cuts that row; before a table or row id it empties
// the old content first. A group's content counts only if the group is ended with its own id.
// NineHexDigitsWrap keeps the low 32 bits: 123456789 becomes 23456789.
const LoadCase kLoadCases[] = {
    {"HeaderOnly", "", true, nullptr, nullptr, ""},
    {"OneRow", kDicts + LoadTable("[1(^82^90)]"), true, nullptr, nullptr, "{1:msgs k} [1:msgs subject=hello]"},
    {"Escapes", "< <(a=c)> (80=msgs)(81=k)(82=subject)(83=sender)(84=x)(85=y)>\n"
                "<(90=a$29b)(91=$41$42)(92=c\\)d)(93=e\\\nf)(94=\\\n$24)>\n" +
                    LoadTable("[1(^82^90)(^83^91)(^84^92)(^85^93)(^81^94)]"),
     true, nullptr, nullptr, "{1:msgs k} [1:msgs subject=a)b sender=AB x=c)d y=ef k=$]"},
    {"InlineValueFoundInDict", kDicts + LoadTable("[1(^82=hello)]"), true, nullptr, nullptr,
     "{1:msgs k} [1:msgs subject=hello]"},
    {"InlineValueNotInDict", kDicts + LoadTable("[1(^82=other)]"), false, "false mStore_CanAutoAssignAtomIdentity",
     nullptr, nullptr},
    {"BlankAfterParen", kDicts + LoadTable("[1( ^82^90)]"), false, "not a name char", nullptr, nullptr},
    {"BlankAfterEqualsIsValue", kDicts + "<(92= hello)>" + LoadTable("[1(^82= hello)]"), true, nullptr, nullptr,
     "{1:msgs k} [1:msgs subject= hello]"},
    {"BlanksBeforeEquals", kDicts + LoadTable("[1(^82  \n =hello)]"), true, nullptr, nullptr,
     "{1:msgs k} [1:msgs subject=hello]"},
    {"ColumnNameByText", kDicts + LoadTable("[1(subject^90)]"), true, nullptr, nullptr,
     "{1:msgs k} [1:msgs subject=hello]"},
    {"DigitInColumnName", kDicts + LoadTable("[1(subject1^90)]"), false, "unknown cell syntax", nullptr, nullptr},
    {"NestedComments", "/* a /* b */ c */ // line\n" + kDicts + LoadTable("[1(^82^90)]"), true, nullptr, nullptr,
     "{1:msgs k} [1:msgs subject=hello]"},
    {"UnendedComment", kDicts + "/* a /* b */", true, nullptr, "EOF before end of comment", ""},
    {"CommittedGroup", kDicts + "@$${1{@\n" + LoadTable("[1(^82^90)]") + "@$$}1}@\n", true, nullptr, nullptr,
     "{1:msgs k} [1:msgs subject=hello]"},
    {"AbortedGroupSkipped", kDicts + LoadTable("[1(^82^90)]") + "@$${2{@\n[1:^80(^83^91)]\n@$$}~~}@\n", true, nullptr,
     nullptr, "{1:msgs k} [1:msgs subject=hello]"},
    {"UnendedGroupSkipped", kDicts + LoadTable("[1(^82^90)]") + "@$${2{@\n[1:^80(^83^91)]\n", true, nullptr, nullptr,
     "{1:msgs k} [1:msgs subject=hello]"},
    {"AbortThenGroup", kDicts + LoadTable("[1(^82^90)]") + "@$${2{@[1:^80(^83^91)]@$$}~~}@\n@$${3{@@$$}3}@\n", false,
     "expected '}' after @$$", nullptr, nullptr},
    {"GroupIdMismatch", kDicts + "@$${2{@" + LoadTable("[1(^82^90)]") + "@$$}3}@\n", false, "end group id mismatch",
     nullptr, nullptr},
    {"GroupEndOutsideGroup", kDicts + "@$$}3}@\n", false, "unmatched @$$} outside any group", nullptr, nullptr},
    {"TableWithoutKind", kDicts + "{1:^80 [1(^82^90)]}", false, "missing table kind", nullptr, nullptr},
    {"KindWithoutColumnScope", kDicts + "{1:^80 {(k^81)} [1(^82^90)]}", false, "column space != 'c'", nullptr,
     nullptr},
    {"UndefinedAlias", kDicts + LoadTable("[1(^82^99)]"), false, "undefined cell value alias", nullptr, nullptr},
    {"DuplicateAliasSameValue", kDicts + "<(90=hello)>" + LoadTable("[1(^82^90)]"), true, nullptr, nullptr,
     "{1:msgs k} [1:msgs subject=hello]"},
    {"DuplicateAliasOtherValue", kDicts + "<(90=other)>", false, "duplicate alias ID", nullptr, nullptr},
    {"CutRowFromTable", kDicts + LoadTable("[1(^82^90)] [2(^82^91)] -1"), true, nullptr, nullptr,
     "{1:msgs k} [2:msgs subject=A]"},
    {"CutAllRowsOfTable", kDicts + LoadTable("[1(^82^90)]") + "{-1:^80 {(k^81:c)} [2(^82^91)]}", true, nullptr, nullptr,
     "{1:msgs k} [2:msgs subject=A]"},
    {"CutAllCellsOfRow", kDicts + LoadTable("[1(^82^90)(^83^91)]") + "[-1:^80(^83^90)]", true, nullptr, nullptr,
     "{1:msgs k} [1:msgs sender=hello]"},
    {"RowPosition", kDicts + LoadTable("[1(^82^90)] [2(^82^91)]") + "{1:^80 {(k^81:c)} 2!0 }", true, nullptr,
     nullptr, "{1:msgs k} [2:msgs subject=A] [1:msgs subject=hello]"},
    {"NineHexDigitsWrap", kDicts + LoadTable("[123456789(^82^90)]"), true, nullptr, nullptr,
     "{1:msgs k} [23456789:msgs subject=hello]"},
    {"UnexpectedBytesInTable", kDicts + LoadTable("xyz [1(^82^90)]"), true, nullptr, "unexpected byte in table",
     "{1:msgs k} [1:msgs subject=hello]"},
    {"UnexpectedTopLevelByte", kDicts + "% " + LoadTable("[1(^82^90)]"), true, nullptr,
     "unexpected byte in ReadContent()", "{1:msgs k} [1:msgs subject=hello]"},
    {"CellSyntaxNotSupported", kDicts + LoadTable("[1(^82\"x\")]"), false, "cell syntax not yet supported", nullptr,
     nullptr},
    {"RowsNestedTooDeep", kDicts + "{1:^80 {(k^81:c)} " + RepeatText("[1[", 10000), false, "nesting too deep", nullptr,
     nullptr},
    {"CommentsNestedDeep", kDicts + RepeatText("/*", 100000) + RepeatText("*/", 100000) + LoadTable("[1(^82^90)]"), true,
     nullptr, nullptr, "{1:msgs k} [1:msgs subject=hello]"},
};

// The generator replaces the numeric suffixes with the case names, so a failure or a filter refers
// to MorkLoadCases by words.
INSTANTIATE_TEST_SUITE_P(Mork, MorkLoadCases, ::testing::ValuesIn(kLoadCases),
                         [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// A value over 1,024 bytes is not interned, so it needs no dict and may repeat.
TEST(MorkBuilderTest, LongValuesNeedNoDict)
{
    // One byte over the limit. At 1,024 bytes the value would be interned, and the load would fail
    // as in InlineValueNotInDict.
    const std::string value(1025, 'x');
    Loader loader;
    ASSERT_TRUE(loader.Load(kDicts + LoadTable("[1(^82=" + value + ")] [2(^82=" + value + ")]")));
    EXPECT_EQ(loader.Dump(), "{1:msgs k} [1:msgs subject=" + value + "] [2:msgs subject=" + value + "]");
}

// A value longer than the reader's buffer, with escapes after the refill, reads whole.
TEST(MorkBuilderTest, ValuesReadWholeAcrossTheBuffer)
{
    const std::string plain(40000, 'x');
    Loader loader;
    // After the plain part the file holds \)$41\\y, which reads as )A\y. The unescaped parenthesis
    // that follows ends the cell.
    ASSERT_TRUE(loader.Load(kDicts + LoadTable("[1(^82=" + plain + "\\)$41\\\\y)]")));
    EXPECT_EQ(loader.Dump(), "{1:msgs k} [1:msgs subject=" + plain + ")A\\y]");
}

// The values of a load are found by their bytes afterwards: of two aliases with the same bytes
// the later one, and each distinct value counted once, also when lookups and loads alternate.
TEST(MorkBuilderTest, LoadedValuesAreFoundByTheirBytes)
{
    Loader loader;
    // The dict names no scope, so its aliases land in the space for values, which is the one
    // examined below.
    ASSERT_TRUE(loader.Load("<(100=same)(101=other)(102=same)>"));
    morkAtomSpace* space = loader.Store()->ValueAtomSpace(loader.ev());
    ASSERT_NE(space, nullptr);
    // Three aliases but two distinct byte strings: the space counts "same" once.
    EXPECT_EQ(space->mAtomSpace_AtomBodies.AtomCount(loader.ev()), 2u);
    // "same" was defined as 0x100 and again as 0x102, and the lookup by bytes has to give the
    // later id.
    const std::pair<std::string, mork_aid> expected[] = {{"same", 0x102}, {"other", 0x101}};
    for (const auto& [text, aid] : expected) {
        mdbYarn yarn = YarnOf(text);
        // The false asks for a lookup that makes no new atom. The cast holds because short values
        // like these are book atoms.
        auto* atom = static_cast<morkBookAtom*>(loader.Store()->ValueToAtom(loader.ev(), &yarn, false));
        ASSERT_NE(atom, nullptr) << text;
        EXPECT_EQ(atom->mBookAtom_Id, aid) << text;
    }
    const std::string freshText = "fresh";
    mdbYarn yarn = YarnOf(freshText);
    // The value is added after lookups have already taken place, so the search by bytes must take
    // in a later atom too. The next lookup gives the same pointer, and the count goes from 2 to 3.
    morkAtom* fresh = loader.Store()->ValueToAtom(loader.ev(), &yarn, true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(loader.Store()->ValueToAtom(loader.ev(), &yarn, false), fresh);
    EXPECT_EQ(space->mAtomSpace_AtomBodies.AtomCount(loader.ev()), 3u);
}

// Cells are handed to their row in batches of 64.
TEST(MorkBuilderTest, SeventyCellsReachTheRow)
{
    std::string cells;
    // The columns run from 0x100 to 0x145 and all use the value 0x90. Seventy cells make one full
    // batch of 64 and a rest of 6, so a rest not handed over at the row's end would leave the
    // length at 64.
    for (int i = 0; i < 70; ++i)
        cells += "(^" + Loader::Hex(0x100 + i) + "^90)";
    Loader loader;
    ASSERT_TRUE(loader.Load(kDicts + LoadTable("[1" + cells + "]")));
    morkRow* row = loader.Store()->GetRowByOid(loader.ev(), mdbOid{0x80, 1});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->mRow_Length, 70);
    // Column 0x145 is the last one and comes from the second, partly filled batch.
    EXPECT_NE(row->FindCell(loader.ev(), 0x100 + 69, nullptr), nullptr);
}

TEST(MorkBuilderTest, TableMetaSetsStatusAndMetaRow)
{
    struct Case {
        const char* meta;
        bool loads;
        mork_priority priority;
        // Holds only the unique and verbose bits that are expected; other table flags are masked
        // out before the comparison.
        mork_u1 flags;
    };
    // In s=1uv the digit is the priority, u sets the unique bit and v the verbose bit. The x in
    // the second case is neither, so the priority stays at its default of 9. Naming meta row 1:m
    // twice adds to the same row, while 2:m after 1:m is a second meta row and fails the load.
    for (const Case& c : {Case{"(s=1uv)[1:m(^82^90)]", true, 1, morkTable_kUniqueBit | morkTable_kVerboseBit},
                          Case{"(s=x)", true, 9, 0},
                          Case{"[1:m(^82^90)][1:m(^83^91)]", true, 9, 0},
                          Case{"[1:m(^82^90)][2:m(^82^90)]", false, 9, 0}}) {
        Loader loader;
        // The meta text goes inside the inner braces beside the kind; outside them [1:m...] would
        // be an ordinary row of the table.
        const bool loaded = loader.Load(kDicts + "{1:^80 {(k^81:c)" + c.meta + "} [1(^82^90)]}");
        EXPECT_EQ(loaded, c.loads) << c.meta;
        if (!loaded) {
            EXPECT_TRUE(loader.HasError("duplicate table meta row")) << c.meta;
            // The table is not looked at after a failed load; the error is all that is expected
            // there.
            continue;
        }
        morkTable* table = loader.Store()->GetTableByOid(loader.ev(), mdbOid{0x80, 1});
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->mTable_Priority, c.priority) << c.meta;
        EXPECT_EQ(table->mTable_Flags & (morkTable_kUniqueBit | morkTable_kVerboseBit), c.flags) << c.meta;
        if (std::string(c.meta).find("[1:m") != std::string::npos) {
            ASSERT_NE(table->mTable_MetaRow, nullptr) << c.meta;
            // The meta row and the member row both have id 1 and differ only in their scope, m
            // against msgs.
            EXPECT_EQ(table->mTable_MetaRow->mRow_Oid.mOid_Scope, static_cast<mork_scope>('m'));
            EXPECT_EQ(table->GetRowCount(), 1u) << "the meta row is no member row";
        }
    }
}

TEST(MorkBuilderTest, GroupPositionsAreRecorded)
{
    // The text is built from named pieces so that the expected byte positions can be added up from
    // their sizes.
    const std::string before = kDicts + LoadTable("[1(^82^90)]");
    const std::string group1 = "@$${5{@";
    const std::string group2 = "@$${6{@";
    const std::string content1 = "[1:^80(^83^91)]@$$}5}@\n";
    const std::string body = before + group1 + content1 + group2 + "[2:^80(^83^91)]@$$}6}@\n" +
                             "@$${7{@[3:^80(^83^91)]@$$}7}@\n";
    Loader loader;
    ASSERT_TRUE(loader.Load(body));
    // A group's position is that of the first byte after its start mark. The header counts as
    // well, because the Loader puts it in front of the body.
    const mork_u4 first = static_cast<mork_u4>((kHeader + before + group1).size());
    EXPECT_EQ(loader.Store()->mStore_FirstGroupPos, first);
    // From the first content on, the second lies further by that content, with its end mark and
    // line break, and by the start mark of group 6.
    EXPECT_EQ(loader.Store()->mStore_SecondGroupPos, first + content1.size() + group2.size());
    // One more than the highest group id read, 7. The third group has no position of its own
    // recorded in the fields checked here.
    EXPECT_EQ(loader.Store()->mStore_NextGroupId, 8u);
}

}  // namespace
