#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "sources/thunderbird/mork/TBMorkTables.h"
#include "tests/support/TempDir.h"

namespace {

std::string RunDump(const std::filesystem::path& inFile)
{
    const std::string command = std::string(VELMOOR_MORK_DUMP) + " '" + inFile.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<no pipe>";
    std::string out;
    std::array<char, 4096> buffer;
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// Every checked-in summary and folder cache loads, and its dump equals the JSON beside it, which
// records what each header must read as (flags changed by a later group, a row cut, a row
// added, a row rewritten whole, an aborted group ignored).
TEST(MorkFixtureTest, EveryFixtureLoadsAndDumpsAsRecorded)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VELMOOR_MORK_FIXTURES)) {
        const auto path = entry.path();
        if (path.extension() == ".json")
            continue;
        ++files;
        EXPECT_NO_THROW(TBMork::MorkDB(path.u16string())) << path;
        auto expected = path;
        expected += ".json";
        if (std::filesystem::exists(expected))
            EXPECT_EQ(RunDump(path), VelmoorTest::ReadFile(expected)) << path;
    }
    EXPECT_GE(files, 2);
}

TEST(MorkFixtureTest, SummaryRowsAfterIncrementalGroups)
{
    TBMork::MorkDB db(std::filesystem::path(VELMOOR_MORK_FIXTURES "/local-4.msf").u16string());
    TBMork::MessageHdrTable table(db);
    ASSERT_TRUE(table.HasTable());
    const auto& rows = table.GetRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]->GetFlags(), 5u);
    EXPECT_EQ(rows[1]->GetSubject().size(), 300u);
    EXPECT_EQ(rows[2]->GetMessageKey(), 4u);
    EXPECT_EQ(rows[2]->GetSubject(), "Re: =?ISO-8859-1?Q?caf=E9?= (and $ \\ )");
    EXPECT_EQ(rows[3]->GetMessageKey(), 5u);
    for (const auto& row : rows)
        EXPECT_EQ(row->GetMsgOffset(), row->GetMessageKey()) << "no row has msgOffset";
}

}  // namespace
