/*
 * Commits changed stores to real files and loads them again, comparing text dumps of the content
 * and, where the form matters, the bytes written. Two kinds of commit are covered: a rewrite,
 * which replaces the whole file by way of a sibling file, and an incremental commit, which appends
 * a group to what is there. In most tests a loader lives in an inner block, so its store is closed
 * before the file is read back. The last test only checks which kind of commit the store picks for
 * a given file length.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sources/thunderbird/mork/MorkRow.h"
#include "sources/thunderbird/mork/MorkRowObject.h"
#include "sources/thunderbird/mork/MorkTable.h"
#include "sources/thunderbird/mork/MorkThumb.h"
#include "tests/sources/thunderbird/mork/MorkLoadSupport.h"

using namespace MorkTest;

namespace {

// Row 1's sender and row 2's subject name the same atom, 91, and rows 1 and 3 share atom 90 as
// subject. A change to one row must therefore not reach another through a shared value.
const std::string kWriterStoreText =
    "< <(a=c)> (80=msgs)(81=k)(82=subject)(83=sender)(84=x)>\n<(90=hello)(91=A)(92=a)b)>\n"
    "{1:^80 {(k^81:c)(s=1u)} [1(^82^90)(^83^91)] [2(^82^91)] [3(^82^90)]}\n";

// A fresh loader is used for each dump, so the result reflects only what is in the file. A failed
// load is returned as text with the recorded errors, which makes a comparison with an expected
// dump fail and show the cause.
std::string DumpFileOf(const std::filesystem::path& inPath)
{
    Loader loader;
    nsIMdbFile* file = nullptr;
    loader.factory->OpenExistingFile(loader.env, nullptr, inPath.string().c_str(), 1, &file);
    if (!loader.LoadFile(file))
        return "<load failed> " + ::testing::PrintToString(loader.hook.errors);
    return loader.Dump();
}

// Commits run on the copy, so the fixture itself is never changed. Overwriting is needed because
// the caller uses one target name for every source.
std::filesystem::path CopyFixture(VelmoorTest::TempDir& inDir, const std::filesystem::path& inFrom, const char* inName)
{
    const auto to = inDir / inName;
    std::filesystem::copy_file(inFrom, to, std::filesystem::copy_options::overwrite_existing);
    return to;
}

// Every fixture, loaded, rewritten whole and loaded again, reads the same.
TEST(MorkWriterTest, WholeRewriteReloadsEqual)
{
    VelmoorTest::TempDir dir;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(VELMOOR_MORK_FIXTURES))
        if (entry.path().extension() != ".json")
            files.push_back(entry.path());
    files.push_back(dir.WriteFile("store.mork", kHeader + kWriterStoreText));
    // A table without rows, beside one with rows: the rewrite keeps both.
    files.push_back(dir.WriteFile("empty-table.mork", kHeader + "< <(a=c)> (80=msgs)(81=k)(82=subject)>\n<(90=x)>\n"
                                                                "{1:^80 {(k^81:c)}}\n{2:^80 {(k^81:c)} [1(^82^90)]}\n"));
    // Cells whose values are atoms of the column space (short and long), named with their scope.
    files.push_back(dir.WriteFile("column-values.mork", kHeader + "< <(a=c)> (80=msgs)(81=k)(82=subject)(83=a-long-name)>\n"
                                                                  "{1:^80 {(k^81:c)} [1(^82^81:c)(^81^83:c)]}\n"));
    for (const auto& source : files) {
        const auto path = CopyFixture(dir, source, "rewrite.mork");
        // Taken before the commit, since the rewrite replaces the content it describes.
        const std::string before = DumpFileOf(path);
        {
            Loader loader;
            ASSERT_TRUE(loader.LoadWritable(path)) << source << ::testing::PrintToString(loader.hook.errors);
            ASSERT_TRUE(loader.Commit(morkThumb::NewRewriteCommitThumb(loader.ev(), loader.ev()->mEnv_Heap,
                                                                      loader.Store())))
                << source << ::testing::PrintToString(loader.hook.errors);
        }
        const std::string text = VelmoorTest::ReadFile(path);
        // The text @$$ opens and closes a group, so finding none shows that groups in the source
        // were folded into the plain content.
        EXPECT_EQ(text.find("@$$"), std::string::npos) << "a whole rewrite has no groups";
        EXPECT_EQ(DumpFileOf(path), before) << source << "\n" << text;
        // The sibling takes the place of the file on success, and none may be left beside it.
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".velmoor-rewrite"));
    }
}

TEST(MorkWriterTest, IncrementalCommitAppendsOnlyTheChange)
{
    VelmoorTest::TempDir dir;
    const auto path = dir.WriteFile("inc.mork", kHeader + kWriterStoreText);
    const std::string original = VelmoorTest::ReadFile(path);
    {
        // A clean store writes nothing.
        Loader loader;
        ASSERT_TRUE(loader.LoadWritable(path));
        ASSERT_TRUE(loader.Commit(
            morkThumb::NewIncrementalCommitThumb(loader.ev(), loader.ev()->mEnv_Heap, loader.Store())));
    }
    EXPECT_EQ(VelmoorTest::ReadFile(path), original);
    {
        Loader loader;
        ASSERT_TRUE(loader.LoadWritable(path));
        morkRow* row = loader.Store()->GetRowByOid(loader.ev(), mdbOid{0x80, 2});
        ASSERT_NE(row, nullptr);
        nsIMdbRow* handle = morkRowObject::GetRowHandle(loader.ev(), row, loader.Store());
        // The closing parenthesis would end the cell early if written as it is, and the line break
        // is not written raw either. The appended text must hold them as \) and $0A.
        const std::string value = "changed)\nvalue";
        const mdbYarn yarn = YarnOf(value);
        handle->SetColumnValue(loader.env, 0x82, &yarn);
        handle->Release();
        ASSERT_TRUE(loader.Commit(
            morkThumb::NewIncrementalCommitThumb(loader.ev(), loader.ev()->mEnv_Heap, loader.Store())))
            << ::testing::PrintToString(loader.hook.errors);
    }
    const std::string text = VelmoorTest::ReadFile(path);
    ASSERT_EQ(text.compare(0, original.size(), original), 0) << "the file is only appended to";
    const std::string appended = text.substr(original.size());
    // The file had no groups before, so this one has id 1, and both its opening and closing marks
    // must be present.
    EXPECT_NE(appended.find("@$${1{@"), std::string::npos) << appended;
    EXPECT_NE(appended.find("@$$}1}@"), std::string::npos) << appended;
    EXPECT_NE(appended.find("changed\\)$0Avalue"), std::string::npos) << appended;
    // Rows 1 and 3 have this value as their subject, so its absence shows that neither was written
    // again.
    EXPECT_EQ(appended.find("hello"), std::string::npos) << "unchanged rows are not written: " << appended;
    // Row 1 keeps sender A although row 2's old subject was the same atom: the change gave row 2
    // another value and left the shared one alone.
    EXPECT_EQ(DumpFileOf(path), "{1:msgs k} [1:msgs subject=hello sender=A] [2:msgs subject=changed)\nvalue] "
                            "[3:msgs subject=hello]");
}

// A table named without a scope keeps its rows in the port's row scope ('r'), a scope the
// writer can name: a later change to one of its rows, appended as a group, reloads into that row
// (in scope 0 it was written under a name the reader takes for another row).
TEST(MorkWriterTest, RowsOfATableNamedWithoutAScopeTakeChangesThroughAGroup)
{
    VelmoorTest::TempDir dir;
    // Both tables have id 1 and differ only in scope, so the reload also shows that they are kept
    // apart.
    const auto path = dir.WriteFile("noscope.mork", kHeader + "< <(a=c)> (80=msgs)(81=k)(82=subject)>\n<(90=hello)>\n"
                                                              "{1 {(k^81:c)} [5(^82^90)]}\n"
                                                              "{1:^80 {(k^81:c)} [1(^82^90)]}\n");
    {
        Loader loader;
        ASSERT_TRUE(loader.LoadWritable(path)) << ::testing::PrintToString(loader.hook.errors);
        // The file writes this row as plain 5; its scope comes from the table that holds it, so it
        // is found under 'r'.
        morkRow* row = loader.Store()->GetRowByOid(loader.ev(), mdbOid{'r', 5});
        ASSERT_NE(row, nullptr);
        nsIMdbRow* handle = morkRowObject::GetRowHandle(loader.ev(), row, loader.Store());
        const std::string value = "changed";
        const mdbYarn yarn = YarnOf(value);
        handle->SetColumnValue(loader.env, 0x82, &yarn);
        handle->Release();
        ASSERT_TRUE(loader.Commit(
            morkThumb::NewIncrementalCommitThumb(loader.ev(), loader.ev()->mEnv_Heap, loader.Store())))
            << ::testing::PrintToString(loader.hook.errors);
    }
    EXPECT_EQ(DumpFileOf(path), "{1:msgs k} [1:msgs subject=hello]\n{1:r k} [5:r subject=changed]")
        << VelmoorTest::ReadFile(path);
}

TEST(MorkWriterTest, IncrementalCommitToAShortFileWritesTheHeaderFirst)
{
    // The header is written ahead of the group when the file is shorter than 128 bytes, so the
    // lengths are an empty file, one byte below the limit, the limit itself and one above.
    for (const size_t length : {0u, 127u, 128u, 129u}) {
        VelmoorTest::TempDir dir;
        // The padding is a comment, so it adds length but no content. For 127, x is added up to
        // 126 characters and the line break is the last one; without it the appended text would
        // become part of the comment. This relies on the header and the two slashes being shorter
        // than 127.
        std::string start = length ? kHeader + "//" : std::string();
        while (start.size() < length)
            start += (start.size() + 1 == length) ? "\n" : "x";
        const auto path = dir.WriteFile("short.mork", start);
        {
            Loader loader;
            nsIMdbFile* file = nullptr;
            loader.factory->OpenExistingFile(loader.env, nullptr, path.string().c_str(), 0, &file);
            ASSERT_NE(file, nullptr);
            // The store is created in the file rather than loaded from it, so whatever the file
            // already holds plays no part in the store's content.
            const mdbOpenPolicy policy;
            loader.factory->CreateStoreInFile(loader.env, nullptr, file, &policy, &loader.store);
            file->Release();
            ASSERT_NE(loader.store, nullptr);
            nsIMdbTable* table = nullptr;
            mdb_token scope = 0, kind = 0, column = 0;
            // The names are turned into tokens first because the table, row and cell below are
            // made with them; a table kind of zero is refused.
            loader.store->NameToToken(loader.env, "msgs", &scope);
            loader.store->NameToToken(loader.env, "kind", &kind);
            loader.store->NameToToken(loader.env, "subject", &column);
            loader.store->NewTable(loader.env, scope, kind, 0, nullptr, &table);
            ASSERT_NE(table, nullptr);
            morkRow* row = loader.Store()->NewRowInScope(loader.ev(), scope);
            static_cast<morkTable*>(table)->InsertRow(loader.ev(), row);
            const std::string value = "a value of a new row";
            const mdbYarn yarn = YarnOf(value);
            row->SetColumnValue(loader.ev(), column, &yarn, loader.Store());
            table->Release();
            // The thumb is made directly, so the group is appended even at lengths where
            // CommitIncremental would choose a rewrite.
            ASSERT_TRUE(loader.Commit(
                morkThumb::NewIncrementalCommitThumb(loader.ev(), loader.ev()->mEnv_Heap, loader.Store())))
                << ::testing::PrintToString(loader.hook.errors);
        }
        const std::string text = VelmoorTest::ReadFile(path);
        const std::string appended = text.substr(start.size());
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the added text begins with the header: yes for 0 and 127, no for 128 and 129. At 127 the
        // file then holds the header twice and must still load.
        EXPECT_EQ(appended.rfind(kHeader.substr(0, 33), 0) == 0, length < 128) << length << ":\n" << appended;
        EXPECT_EQ(DumpFileOf(path), "{1:msgs kind} [1:msgs subject=a value of a new row]") << length << "\n" << text;
    }
}

TEST(MorkWriterTest, ValuesAndIdsAreWrittenAsTheParserReadsThem)
{
    VelmoorTest::TempDir dir;
    const std::string longValue(1100, 'L');
    // Atom ids 80 and 81 are also column ids, but in another scope: 81 is fives as a value and k
    // as a column. Mixing up the scopes would make row 1's sender read k. Row 2 belongs to scope
    // 84 although its table is in scope 80.
    const auto path = dir.WriteFile(
        "values.mork", kHeader + "< <(a=c)> (80=msgs)(81=k)(82=subject)(83=sender)(84=x)>\n"
                                 "<(80=x)(81=fives)>\n"
                                 "{1:^80 {(k^81:c)} [1(^82^80)(^83^81)(^84=" + longValue + ")] [2:^84(^82^80)]}\n");
    {
        Loader loader;
        ASSERT_TRUE(loader.LoadWritable(path));
        morkRow* row = loader.Store()->GetRowByOid(loader.ev(), mdbOid{0x80, 1});
        const std::string odd = "a)b\nc$d\\e";
        // Holds each character that needs escaping: the parenthesis, dollar and backslash get a
        // backslash in front, and the line break becomes $0A. The result in the file is
        // a\)b$0Ac\$d\\e.
        const mdbYarn yarn = YarnOf(odd);
        row->SetColumnValue(loader.ev(), 0x81, &yarn, loader.Store());
        ASSERT_TRUE(loader.Commit(
            morkThumb::NewRewriteCommitThumb(loader.ev(), loader.ev()->mEnv_Heap, loader.Store())));
    }
    const std::string text = VelmoorTest::ReadFile(path);
    // The one-letter value is written into the cell, where =x is shorter than the reference ^80,
    // while fives stays a reference to atom 81.
    EXPECT_NE(text.find("(^82=x)"), std::string::npos) << text;
    EXPECT_NE(text.find("(^83^81)"), std::string::npos) << text;
    EXPECT_NE(text.find("a\\)b$0Ac\\$d\\\\e"), std::string::npos) << text;
    // A backslash at the end of a line continues the value on the next one, and the reader drops
    // both characters. The dump below shows that all 1100 letters come back unbroken.
    EXPECT_NE(text.find("\\\n"), std::string::npos) << "a long value is continued: " << text;
    EXPECT_NE(text.find("[2:^84"), std::string::npos) << "a row of another scope by oid: " << text;
    // Measures each line without its line break, the last one included even if nothing ends it.
    // With at most 90 characters to a line, the long value has to spread over at least 13 lines.
    for (size_t at = 0, end = 0; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        EXPECT_LE(end - at, 90u) << text.substr(at, end - at);
    }
    // The cell added for column k comes after the loaded ones, and row 2 keeps its own scope x.
    EXPECT_EQ(DumpFileOf(path),
              "{1:msgs k} [1:msgs subject=x sender=fives x=" + longValue + " k=a)b\nc$d\\e] [2:x subject=x]");
}

TEST(MorkWriterTest, FailedRewriteLeavesTheFileWhole)
{
    VelmoorTest::TempDir dir;
    const auto path = dir.WriteFile("keep.mork", kHeader + kWriterStoreText);
    const std::string original = VelmoorTest::ReadFile(path);
    // The sibling the rewrite writes first cannot be created.
    std::filesystem::create_directory(path.string() + ".velmoor-rewrite");
    Loader loader;
    ASSERT_TRUE(loader.LoadWritable(path));
    // A directory already has the sibling's name, so the rewrite fails before it gets to the file
    // itself, and the commit has to report that failure.
    EXPECT_FALSE(
        loader.Commit(morkThumb::NewRewriteCommitThumb(loader.ev(), loader.ev()->mEnv_Heap, loader.Store())));
    EXPECT_EQ(VelmoorTest::ReadFile(path), original);
}

}  // namespace

namespace {

// A file of 128 bytes or fewer is rewritten whole; a longer one gets an appended group.
TEST(MorkWriterTest, CommitIncrementalChoosesByFileLength)
{
    for (const size_t length : {128u, 129u}) {
        VelmoorTest::TempDir dir;
        std::string text = kHeader + "//";
        // One character is kept back for the line break, so the text comes to exactly 128 or 129
        // bytes.
        text.append(length - text.size() - 1, 'x');
        text += "\n";
        const auto path = dir.WriteFile("len.mork", text);
        Loader loader;
        ASSERT_TRUE(loader.LoadWritable(path));
        nsIMdbThumb* thumb = nullptr;
        ASSERT_EQ(loader.store->CommitIncremental(loader.env, &thumb), 0u);
        ASSERT_NE(thumb, nullptr);
        // Only the kind of thumb is checked and none of its work is run, so the same store can be
        // asked for a second commit below.
        EXPECT_EQ(static_cast<morkThumb*>(thumb)->mThumb_Magic,
                  length > 128 ? morkThumb_kMagic_LargeCommit : morkThumb_kMagic_CompressCommit)
            << length;
        // The first thumb is given back before its pointer is reused for the next request.
        thumb->Release();
        // An explicit rewrite does not depend on the length: the 129-byte file gets the same kind
        // of thumb as the shorter one.
        ASSERT_EQ(loader.store->CommitRewrite(loader.env, &thumb), 0u);
        EXPECT_EQ(static_cast<morkThumb*>(thumb)->mThumb_Magic, morkThumb_kMagic_CompressCommit);
        thumb->Release();
    }
}

}  // namespace
