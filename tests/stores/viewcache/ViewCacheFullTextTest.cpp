// The tokenizer "icu" of the full-text tables: case folding beyond ASCII, word breaks of scripts
// without spaces, and the same tables read by the sqlite3 program through the loadable module.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "stores/viewcache/ViewCacheSchema.h"
#include "tests/stores/viewcache/ViewCacheTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

// Checks that text indexed by the tokenizer "icu" is found across scripts, first on a connection
// in this process and then from other programs. Both tests make the view cache tables, insert the
// same multilingual rows and compare the row ids a MATCH returns. The second test leaves its cache
// file on disk, and the sqlite3 program and Python each load the ICU module before they search it.
// The samples must go in after the tables are made, and the expected ids below are the ROWID and
// docid values given here.
constexpr const char* kSamples =
    "INSERT INTO MessageDetailsV1(ROWID, SUBJECT, FLAGS) VALUES(1, 'Le café est chaud', 0), "
    "(2, 'Привет, мир', 0), (3, '東京都に住んでいます', 0), (4, 'Straße und Maße', 0);"
    "INSERT INTO Conversation(Conversation) VALUES('rebuild');"
    "INSERT INTO MessageContent(docid, TEXT) VALUES(1, 'Rendez-vous au CAFÉ demain'), "
    "(2, 'ОТЧЁТ за квартал'), (3, '北京大学の会議'), (4, 'plain ascii words');"
    "INSERT INTO ContactContent(docid, TEXT) VALUES(9, 'Zoë Ødegård');"
    "INSERT INTO CalendarSummary(rowid, SUMMARY) VALUES(5, 'Réunion trimestrielle');";

struct MatchCase {
    const char* table;
    const char* query;
    const char* rows;
};

// Case folding is not the expansion that upper() does: upper('straße') gives STRASSE, yet a search
// for STRASSE must not find row 4, which holds 'Straße und Maße'.
const MatchCase kMatches[] = {
    {"Conversation", "CAFÉ", "1"},
    {"Conversation", "cafe", ""},  // diacritics are kept, only case is folded
    {"Conversation", "ПРИВЕТ", "2"},
    {"Conversation", "東京", "3"},
    {"Conversation", "STRASSE", ""},
    {"MessageContent", "café", "1"},
    {"MessageContent", "отчёт", "2"},
    {"MessageContent", "会議", "3"},
    {"MessageContent", "ASCII", "4"},
    {"ContactContent", "zoë", "9"},
    {"CalendarSummary", "réunion", "5"},
};

// Table and query are pasted into the SQL, so a query with a single quote would break the
// statement. Naming the table itself on the left of MATCH searches all its indexed columns.
std::string MatchRows(sqlite3* db, const MatchCase& c)
{
    return Query(db, std::string("SELECT rowid FROM ") + c.table + " WHERE " + c.table + " MATCH '" + c.query +
                         "' ORDER BY rowid");
}

}  // namespace

TEST(ViewCacheFullText, IcuTokenizerFoldsCaseAndSplitsEveryScript)
{
    VelmoorTest::TempDir dir;
    Db db = OpenDb((dir / "cache.db").string());
    CreateViewCacheTables(db.get());
    // The 'rebuild' command fills Conversation from the subjects in MessageDetailsV1, so that
    // insert has to stay ahead of it in the samples.
    Exec(db.get(), kSamples);
    for (const MatchCase& c : kMatches)
        EXPECT_EQ(MatchRows(db.get(), c), c.rows) << c.table << " MATCH " << c.query;
    // The ICU functions are on the connection too.
    EXPECT_EQ(Query(db.get(), "SELECT upper('straße ё')"), "STRASSE Ё");
}

TEST(ViewCacheFullText, SqliteProgramWithTheLoadableModuleSearchesACacheMadeHere)
{
    VelmoorTest::TempDir dir;
    const std::string path = (dir / "cache.db").string();
    {
        // The inner scope drops this handle before another process opens the same file.
        Db db = OpenDb(path);
        CreateViewCacheTables(db.get());
        Exec(db.get(), kSamples);
    }
    if (std::FILE* probe = std::fopen("/usr/bin/sqlite3", "r"))
        std::fclose(probe);
    else
        GTEST_SKIP() << "the sqlite3 program (Debian package sqlite3) is not installed";
    // The shell's double quotes let the single quotes of the SQL through. The arguments run in
    // order, so .load comes before the first MATCH, and 2>&1 brings error text into the compared
    // output.
    const std::string command = std::string("/usr/bin/sqlite3 -batch '") + path + "' '.load " +
                                VELMOOR_SQLITE_ICU_EXTENSION +
                                "' \"SELECT name FROM sqlite_master WHERE sql LIKE '%tokenize=icu%' ORDER BY name;\""
                                " \"SELECT 'hit', rowid FROM MessageContent WHERE MessageContent MATCH 'CAFÉ';\""
                                " \"SELECT 'hit', rowid FROM Conversation WHERE Conversation MATCH '東京';\" 2>&1";
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        EXPECT_EQ(pclose(pipe), 0) << output;
    }
    // Five table names come from the schema query, then 'CAFÉ' finds message 1 and '東京' finds
    // subject 3.
    EXPECT_EQ(output,
              "CalendarContent\nCalendarSummary\nContactContent\nConversation\nMessageContent\nhit|1\nhit|3\n");

    // Python's sqlite3 module loads the same module.
    const std::string module = std::filesystem::path(VELMOOR_SQLITE_ICU_EXTENSION).replace_extension().string();
    // Extension loading is off by default in Python's module, so it is enabled first. The module
    // path goes in without its suffix, which SQLite can add itself.
    const std::string python = "/usr/bin/python3 -c \"import sqlite3, sys\n"
                               "c = sqlite3.connect(sys.argv[1]); c.enable_load_extension(True); c.load_extension(sys.argv[2])\n"
                               "print(c.execute(\\\"SELECT rowid FROM MessageContent WHERE MessageContent MATCH 'отчёт'\\\").fetchall())\" '" +
                               path + "' '" + module + "' 2>&1";
    // The sqlite3 program's lines would otherwise stand before Python's.
    output.clear();
    if (std::FILE* pipe = popen(python.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    EXPECT_EQ(output, "[(2,)]\n");
}
