// Setting lines of "prefs.js": the hand-written matcher gives the groups std::regex gives on
// short lines, keeps escapes and non-ASCII bytes, and copes with lines std::regex cannot take.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "sources/thunderbird/discovery/PrefsLine.h"
#include "sources/thunderbird/discovery/TBProfileSettings.h"

using namespace DraveneMIMEEngineCommon;

namespace {

TEST(PrefsLineTest, LinesAndValues)
{
    struct Case {
        std::string line;
        bool matches;
        std::string name;
        std::string value;  // after trimming and unquoting
    };
    const Case cases[] = {
        {"user_pref(\"mail.root.none\", \"/home/u/Mail\");", true, "mail.root.none", "/home/u/Mail"},
        {"  \tuser_pref(\"a\",1);", true, "a", "1"},
        {"user_pref(\"a\", \"C:\\\\Users\\\\x\");", true, "a", "C:\\\\Users\\\\x"},
        {"user_pref(\"a\", \"quote \\\" inside\");", true, "a", "quote \\\" inside"},
        {"user_pref(\"name\", \"Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x89\");", true, "name", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x89"},
        {"user_pref(\"a\", \"b\", \"c\");", true, "a\", \"b", "c"},
        {"user_pref(\"a\", true);", true, "a", "true"},
        {"user_pref(\"a\", \"x\"); // note", false, "", ""},
        {"user_pref(\"\", \"x\");", false, "", ""},
        {"user_pref(\"a\",);", false, "", ""},
        {"user_pref(\"a\", \");", true, "a", ""},
        {"pref(\"a\", \"x\");", false, "", ""},
        {"// user_pref(\"a\", \"x\");", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string name;
        std::string raw;
        ASSERT_EQ(MatchPrefsLine(c.line, name, raw), c.matches) << c.line;
        if (!c.matches)
            continue;
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(PrefsValueText(raw), c.value) << c.line;
    }
}

// Random short lines built from the pieces that matter, matched both ways.
TEST(PrefsLineTest, SameGroupsAsTheRegularExpression)
{
    const std::regex pattern(R"re(\s*user_pref\("(.+)",\s*(.+)\);)re");
    const char* pieces[] = {"user_pref(\"", "\",", "\", ", ");", "\"", ",", " ", "\t", "\r", "\n", "a", "b",
                            ")", "(", "\\", "\x01", "\xC3\xA4", "user_pref"};
    std::mt19937 random(52);
    for (int round = 0; round < 20000; ++round) {
        std::string line = (random() % 4) ? "user_pref(\"" : "";
        const int count = static_cast<int>(random() % 8);
        for (int i = 0; i < count; ++i)
            line += pieces[random() % std::size(pieces)];
        if (random() % 3)
            line += ");";
        std::smatch match;
        const bool expected = std::regex_match(line, match, pattern);
        std::string name;
        std::string raw;
        ASSERT_EQ(MatchPrefsLine(line, name, raw), expected) << line;
        if (expected) {
            EXPECT_EQ(name, match[1].str()) << line;
            EXPECT_EQ(raw, match[2].str()) << line;
        }
    }
}

TEST(PrefsLineTest, LongLinesAndTheRecordedProfileFolder)
{
    std::string name;
    std::string raw;
    const std::string longLine = "user_pref(\"sig\", \"" + std::string(200000, '\\') + "\");";
    ASSERT_TRUE(MatchPrefsLine(longLine, name, raw));
    EXPECT_EQ(raw.size(), 200002u);
    const std::string manyCommas = "user_pref(\"" + [] {
        std::string s;
        for (int i = 0; i < 30000; ++i)
            s += "\", ";
        return s;
    }() + "x);";
    EXPECT_TRUE(MatchPrefsLine(manyCommas, name, raw));

    struct Case {
        std::vector<std::string> lines;
        std::string recorded;
    };
    const Case cases[] = {
        {{"user_pref(\"mail.root.none\", \"/home/u/p/Mail\");", "user_pref(\"mail.root.none-rel\", \"[ProfD]Mail\");"},
         "/home/u/p/"},
        {{"user_pref(\"mail.root.none\", \"C:\\\\P\\\\Mail\");", "user_pref(\"mail.root.none-rel\", \"[ProfD]Mail\");"},
         "C:\\P\\"},
        {{"user_pref(\"mail.root.none\", \"/x/Mail\");", "user_pref(\"mail.root.none-rel\", \"[ProfD]Other\");",
          "user_pref(\"mail.server.server2.directory\", \"/y/ImapMail/h\");",
          "user_pref(\"mail.server.server2.directory-rel\", \"[profd]ImapMail/h\");"},
         "/y/"},
        {{"user_pref(\"mail.root.none-rel\", \"Mail\");", "user_pref(\"mail.root.none\", \"/x/Mail\");"}, ""},
    };
    for (const auto& c : cases) {
        TBProfileSettings settings;
        for (const auto& line : c.lines)
            AddTBProfileSetting(settings, line);
        EXPECT_EQ(RecordedProfileDirectory(settings), c.recorded) << c.lines[0];
    }
}

}  // namespace
