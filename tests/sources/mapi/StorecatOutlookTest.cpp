#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

// Runs storecat with fixed arguments, standard error joined to the output.
ToolRun Storecat(const std::string& arguments)
{
    ToolRun run;
    FILE* pipe = ::popen((std::string(VELMOOR_STORECAT) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer {};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    return fields;
}

const std::string kFixture = std::string("'") + VELMOOR_OUTLOOK_FIXTURES + "/outlook-profile.json'";

}  // namespace

TEST(StorecatOutlook, ListsTheTreeAndEveryItemOfAFakeProfile)
{
    for (const bool summaries : {true, false}) {
        SCOPED_TRACE(summaries ? "summaries" : "content hashes");
        const ToolRun run = Storecat(std::string(summaries ? "-s " : "") + "--fake-outlook " + kFixture + " 16 'x|0A1B'");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::map<std::string, std::string> counts;
        std::map<std::string, size_t> items;
        std::map<std::string, size_t> failed;
        std::istringstream lines(run.output);
        std::string line;
        while (std::getline(lines, line)) {
            const auto fields = Fields(line);
            ASSERT_GE(fields.size(), 4u) << line;
            if (fields[0] == "folder")
                counts[fields[1]] = fields[3];
            else if (fields[0] == "item" && fields[2] == "failed")
                ++failed[fields[1]];
            else if (fields[0] == "item")
                ++items[fields[1]];
        }
        // The task folder stays for the mail below it; the custom-form and search folders do not.
        const std::map<std::string, std::string> expectedCounts {
            {"\\", "0"},
            {"\\Archive", "0"},
            {"\\Archive\\Inbox", "0"},
            {"\\Archive\\Old Mail", "1"},
            {"\\Mailbox", "0"},
            {"\\Mailbox\\Calendar", "1"},
            {"\\Mailbox\\Contacts", "2"},
            {"\\Mailbox\\Inbox", "2"},
            {"\\Mailbox\\Tasks", "0"},
            {"\\Mailbox\\Tasks\\Task Mail", "1"},
        };
        EXPECT_EQ(counts, expectedCounts) << run.output;
        std::map<std::string, size_t> listed = items;
        for (const auto& [folder, count] : failed)
            listed[folder] += count;
        for (const auto& [folder, count] : expectedCounts)
            if (count != "0") {
                EXPECT_EQ(listed[folder], std::stoul(count)) << folder;
            }
        // Mail converts; contacts and calendar items are listed (as failed until their writers exist).
        EXPECT_EQ(items["\\Mailbox\\Inbox"], 2u);
        EXPECT_EQ(items["\\Archive\\Old Mail"], 1u);
        EXPECT_EQ(items["\\Mailbox\\Tasks\\Task Mail"], 1u);
    }
}

TEST(StorecatOutlook, WithoutAnOutlookTheStoreSaysSo)
{
    const ToolRun run = Storecat("16 'x|0A1B'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("It seems that Outlook is not installed on your system."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("storecat: open failed with 2"), std::string::npos) << run.output;
}
