/*
 * Checks the schema version kept as a row of the DBSchemaInfo table: WriteDBSchemaVersion makes
 * the table and row, and ReadDBSchemaVersion turns the stored value into an int32_t. The tests
 * shape the table with raw SQL and then read it. A result of -1 means no version, and 0 with a
 * logged error means unreadable text.
 */
#include <gtest/gtest.h>

#include <string>

#include <sqlite3.h>

#include "core/sqlite/DBSchemaInfo.h"
#include "tests/core/sqlite/LogCapture.h"
#include "tests/core/sqlite/SQLiteTestDB.h"

using namespace DraveneCommon;
using VelmoorTest::SQLiteTestDB;

TEST(DBSchemaInfo, WriteTwiceKeepsOneRow)
{
    SQLiteTestDB db;
    EXPECT_EQ(ReadDBSchemaVersion(db.Get()), -1);  // no table
    WriteDBSchemaVersion(db.Get());
    // The second write must cope with a table and row that already exist.
    WriteDBSchemaVersion(db.Get());
    EXPECT_EQ(db.QueryInt("SELECT COUNT(*) FROM DBSchemaInfo;"), 1);
    EXPECT_EQ(ReadDBSchemaVersion(db.Get()), 220530);
    EXPECT_EQ(kDBSchemaVersion, 220530);
}

TEST(DBSchemaInfo, ReadsStoredValues)
{
    struct Case {
        const char* value;  // SQL literal
        int32_t expected;
        bool logged;
    };
    // Blanks, tabs and line ends around the number are dropped, but one inside it, as in 22 0530,
    // is an error. Blank text and NULL count as no version and log nothing.
    const Case cases[] = {
        {"'  220530  '", 220530, false},
        {"' \t220530\n'", 220530, false},
        {"'+17'", 17, false},
        {"'-7'", -7, false},
        {"220530", 220530, false},  // stored as a number
        {"''", -1, false},
        {"'   '", -1, false},
        {"NULL", -1, false},
        {"'abc'", 0, true},
        {"'22 0530'", 0, true},
        {"'2147483648'", 0, true},
        {"'12.5'", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SQLiteTestDB db;
        WriteDBSchemaVersion(db.Get());
        ASSERT_EQ(db.Exec(std::string("UPDATE DBSchemaInfo SET VALUE=") + c.value + ";"), SQLITE_OK);
        VelmoorTest::LogCapture log;
        EXPECT_EQ(ReadDBSchemaVersion(db.Get()), c.expected);
        const bool logged = log.Text().find(" ERROR: BadCast: on minorVersion in ReadDBSchemaVersion\n") != std::string::npos;
        EXPECT_EQ(logged, c.logged);
    }
}

TEST(DBSchemaInfo, TableWithoutTheRowHasNoVersion)
{
    SQLiteTestDB db;
    ASSERT_EQ(db.Exec("CREATE TABLE 'DBSchemaInfo' ('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);"
                      "INSERT INTO DBSchemaInfo VALUES ('OTHER', '5');"),
              SQLITE_OK);
    // The table exists but holds only another key, which must not be taken for the version.
    EXPECT_EQ(ReadDBSchemaVersion(db.Get()), -1);
    EXPECT_EQ(ReadDBSchemaVersion(nullptr), -1);
}
