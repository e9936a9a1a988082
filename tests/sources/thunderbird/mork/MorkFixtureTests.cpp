#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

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

// A command's standard output and exit status.
std::pair<std::string, int> RunForStatus(const std::string& inCommand)
{
    FILE* pipe = popen(inCommand.c_str(), "r");
    if (!pipe)
        return {"<no pipe>", -1};
    std::string out;
    std::array<char, 4096> buffer;
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int status = pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string Quote(const std::string& inText)
{
    return "'" + inText + "'";
}

// Summaries the mail client wrote itself: every table, row, cell and header mork-dump prints
// equals the reading of an independent reader of the format (a Python reader that shares no
// code with the engine), and every header equals Thunderbird's own reading of the file,
// recorded beside it. The check is shown to notice a dump that differs: a dump tool that
// changes one header's flags, one cell or drops a table row makes it fail.
TEST(MorkFixtureTest, DumpEqualsAnIndependentReadingOfThunderbirdFiles)
{
    const std::string files[] = {VELMOOR_TB_FIXTURES "/local-300/Inbox.msf",
                                 VELMOOR_TB_FIXTURES "/local-300/Inbox-mutated.msf",
                                 VELMOOR_TB_FIXTURES "/imap-40/INBOX.msf", VELMOOR_MORK_FIXTURES "/local-4.msf",
                                 VELMOOR_MORK_FIXTURES "/panacea.dat"};
    std::string fileArgs;
    for (const auto& file : files)
        fileArgs += " " + Quote(file);
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string check = python + " " + Quote(VELMOOR_MORK_CHECK) + " ";

    const auto [equal, equalStatus] = RunForStatus(check + Quote(VELMOOR_MORK_DUMP) + fileArgs + " 2>&1");
    EXPECT_EQ(equalStatus, 0) << equal;
    EXPECT_NE(equal.find("5 files, 642 headers: equal; 638 of them also to Thunderbird's reading"), std::string::npos)
        << equal;

    VelmoorTest::TempDir dir;
    struct Case {
        const char* name;
        std::string filter;  // applied to mork-dump's output
        const char* reported;
    };
    const Case cases[] = {
        {"flags of one header", "sed 's/\"key\": 20, \\(.*\\)\"flags\": 129/\"key\": 20, \\1\"flags\": 1/'",
         "header 20 dumped"},
        {"a cell value", "sed 's/\"Message 10019\"/\"Message 10018\"/'", "cells"},
        // A middle row of a table (a one-row table's line ends "]},").
        {"a row left out", "sed '/\"id\": \"14\", \"cells\".*}},$/d'", "rows"},
    };
    for (const auto& c : cases) {
        const auto tool = dir.WriteFile("dump.sh", "#!/bin/sh\n" + Quote(VELMOOR_MORK_DUMP) + " \"$1\" | " + c.filter + "\n");
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        const auto [out, status] =
            RunForStatus(check + Quote(tool.string()) + " " + Quote(VELMOOR_TB_FIXTURES "/imap-40/INBOX.msf") + " 2>&1");
        EXPECT_EQ(status, 1) << c.name << "\n" << out;
        EXPECT_NE(out.find(c.reported), std::string::npos) << c.name << "\n" << out;
    }

    // Thunderbird's recorded reading differing in one header's flags.
    const auto copy = dir / "INBOX.msf";
    std::filesystem::copy_file(VELMOOR_TB_FIXTURES "/imap-40/INBOX.msf", copy);
    std::string recorded = VelmoorTest::ReadFile(VELMOOR_TB_FIXTURES "/imap-40/INBOX.msf.thunderbird.json");
    const std::string flags = "\"flags\": 129";
    const auto at = recorded.find(flags, recorded.find("\"key\": 20,"));
    ASSERT_NE(at, std::string::npos);
    recorded.replace(at, flags.size(), "\"flags\": 128");
    dir.WriteFile("INBOX.msf.thunderbird.json", recorded);
    const auto [out, status] = RunForStatus(check + Quote(VELMOOR_MORK_DUMP) + " " + Quote(copy.string()) + " 2>&1");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("header 20 dumped"), std::string::npos) << out;
    EXPECT_NE(out.find("Thunderbird read"), std::string::npos) << out;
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
