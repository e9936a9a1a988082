// The cache database's layout, and the upgrade of every older layout.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/sqlite/DBSchemaInfo.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "tests/stores/viewcache/ViewCacheFixtures.h"
#include "tests/stores/viewcache/ViewCacheTestSupport.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using namespace ViewCacheTest;

namespace {

// A fixed time handed to the upgrade so that converted rows have a predictable DATECREATED: the
// oldest-layout case expects 1000 in its message, contact, calendar and general asset rows.
constexpr int64_t kUpgradeTime = 1000;

// Gives a table's columns in declared order as "NAME TYPE", which Query joins with semicolons. A
// table that does not exist yields no rows and so an empty text, which fails the comparison
// instead of raising an SQL error. The name is pasted into the SQL, so it must not contain a
// quote.
std::string Columns(sqlite3* db, const std::string& table)
{
    return Query(db, "SELECT name || ' ' || type FROM pragma_table_info('" + table + "') ORDER BY cid");
}

// Orders the columns by their position in the key, so an index over the right columns in the wrong
// order fails too.
std::string IndexColumns(sqlite3* db, const std::string& index)
{
    return Query(db, "SELECT name FROM pragma_index_info('" + index + "') ORDER BY seqno");
}

// Opens a cache the way the store does: the old layout, then the creation statements, then the upgrade.
int MaterialiseAndUpgrade(sqlite3* db, const std::string& script, bool currentTablesFirst)
{
    // Needed for the 220529 script, whose callers pass true. The other scripts bring tables of
    // their own, which must be created first, or the current ones would already have taken their
    // names.
    if (currentTablesFirst)
        CreateViewCacheTables(db);
    Exec(db, script);
    // Creates the tables the upgrade copies into. This happens before the upgrade's transaction,
    // so they survive a failed upgrade: the rollback test still finds GeneralAssetDetailsV1,
    // present but empty.
    CreateViewCacheTables(db);
    // The version is read only after the script has run, because some scripts insert their own
    // DB_SCHEMA_MINOR row, and that number tells the upgrade which layout it starts from.
    return UpgradeViewCacheDatabase(db, DraveneCommon::ReadDBSchemaVersion(db), kUpgradeTime);
}

}  // namespace

TEST(ViewCacheSchema, NewCacheHasTheTablesIndexesAndFullTextTablesAndCreatingAgainChangesNothing)
{
    VelmoorTest::TempDir dir;
    Db db = OpenDb((dir / "cache.db").string());
    ASSERT_TRUE(db);
    CreateViewCacheTables(db.get());

    struct TableCase {
        const char* table;
        const char* columns;
    };
    // Column order is part of the expectation, not only names and types. Other tests insert by
    // position, for example the FoldersV1 and FolderHistory rows of the store tests, so a moved
    // column would silently put values in the wrong place.
    const TableCase tables[] = {
        {"FoldersV1", "ROWID INTEGER;NAME TEXT;FOLDERUID TEXT;PARENTFOLDERROWID INTEGER;DEFAULTTYPE INTEGER;"
                      "CONTENTCOUNT INTEGER;UNREADCOUNT INTEGER;PARTIALCOUNT INTEGER;DELETEDCOUNT INTEGER"},
        {"FolderHistory", "ROWID INTEGER;UPDATEACTION INTEGER;FOLDERROWID INTEGER;UPDATEARGUMENT TEXT;DATECREATED INTEGER"},
        {"MessageDetailsV1", "ROWID INTEGER;MESSAGEID TEXT;REFERENCES TEXT;DATESENT INTEGER;DATERECEIVED INTEGER;"
                             "SIZE INTEGER;FOLDERID INTEGER;DATECREATED INTEGER;FLAGS INTEGER(32);ASSETHASH INTEGER;"
                             "SOURCEASSETTRACKID TEXT;BACKUPASSETTRACKID TEXT;SUBJECT TEXT;DATEEXPIRED INTEGER"},
        {"ContactDetailsV1", "ROWID INTEGER;CONTACTUID TEXT;CONTACTNAME TEXT;DISPLAYDETAILS TEXT;SIZE INTEGER;"
                             "FOLDERID INTEGER;DATECREATED INTEGER;FLAGS INTEGER(32);ASSETHASH INTEGER;"
                             "SOURCEASSETTRACKID TEXT;BACKUPASSETTRACKID TEXT;DATEEXPIRED INTEGER"},
        {"CalendarDetailsV1", "ROWID INTEGER;EVENTUID INTEGER;STARTDATE INTEGER;RECURRENCETYPE INTEGER;SIZE INTEGER;"
                              "FOLDERID INTEGER;DATECREATED INTEGER;FLAGS INTEGER(32);ASSETHASH INTEGER;"
                              "SOURCEASSETTRACKID TEXT;BACKUPASSETTRACKID TEXT;DATEEXPIRED INTEGER"},
        {"GeneralAssetDetailsV1", "ROWID INTEGER;ASSETTYPE INTEGER;DISPLAYDETAILS TEXT;FOLDERID INTEGER;"
                                  "DATECREATED INTEGER;FLAGS INTEGER(32);ASSETHASH INTEGER;SOURCEASSETTRACKID TEXT;"
                                  "BACKUPASSETTRACKID TEXT;DATEEXPIRED INTEGER"},
        {"AddressEntities", "ROWID INTEGER;NAME TEXT;EMAIL TEXT;COMMENT TEXT"},
        {"MessageRecipients", "ROWID INTEGER;RECIPIENTID INTEGER;RECIPIENTTYPE INTEGER;MESSAGEID INTEGER"},
        {"AttachmentNames", "ROWID INTEGER;FILENAME TEXT;MIMETYPE TEXT;EXTENSION TEXT"},
        {"MessageAttachments", "ROWID INTEGER;ATTACHMENTID INTEGER;MESSAGEID INTEGER;ATTACHMENTPARTTYPE INTEGER"},
        {"CalendarAttendees", "ROWID INTEGER;ATTENDEEID INTEGER;ATTENDEETYPE INTEGER;EVENTID INTEGER"},
        {"AssetUpdatesPool", "UPDATEROWID INTEGER;FOLDERROWID INTEGER;ASSETTYPE INTEGER;UPDATEACTION INTEGER"},
        {"AssetUpdates", "UPDATEROWID INTEGER;UPDATEACTION INTEGER"},
    };
    for (const TableCase& c : tables)
        EXPECT_EQ(Columns(db.get(), c.table), c.columns) << c.table;
    // The three lower-case declarations are kept as declared.
    for (const char* declared : {"`RECIPIENTID` integer, `RECIPIENTTYPE` integer", "`ATTENDEEID` integer, `ATTENDEETYPE` integer"})
        EXPECT_EQ(Query(db.get(), std::string("SELECT count(*) FROM sqlite_master WHERE instr(sql, '") + declared + "')"), "1");
    // Every ROWID is the row id, and SUBJECT compares without case.
    EXPECT_EQ(Query(db.get(), "SELECT pk FROM pragma_table_info('FoldersV1') WHERE name='ROWID'"), "1");
    EXPECT_NE(Query(db.get(), "SELECT sql FROM sqlite_master WHERE name='MessageDetailsV1'")
                  .find("`SUBJECT` TEXT COLLATE NOCASE"),
              std::string::npos);

    struct IndexCase {
        const char* index;
        const char* table;
        const char* columns;
    };
    // SQLite searches an index from its leading column, so the three indexes that start with
    // FOLDERID serve lookups inside one folder, followed by track id, date or subject. The total
    // of 9 checked further down equals the number of rows here; a new index needs a row and a
    // higher total.
    const IndexCase indexes[] = {
        {"AddressEntities_INDEX", "AddressEntities", "NAME;EMAIL"},
        {"AttachmentNames_INDEX", "AttachmentNames", "FILENAME"},
        {"MessageDetailsV1Hash_INDEX", "MessageDetailsV1", "ASSETHASH"},
        {"MessageDetailsV1BID_INDEX", "MessageDetailsV1", "BACKUPASSETTRACKID"},
        {"MessageDetailsV1_FID_SRCTRACKID_INDEX", "MessageDetailsV1", "FOLDERID;SOURCEASSETTRACKID"},
        {"MessageDetailsV1_FID_DATE_INDEX", "MessageDetailsV1", "FOLDERID;DATESENT;FLAGS"},
        {"MessageDetailsV1_FID_SUBJECT_INDEX", "MessageDetailsV1", "FOLDERID;SUBJECT;FLAGS"},
        {"MessageRecipientsMESSAGEID_INDEX", "MessageRecipients", "MESSAGEID"},
        {"MessageRecipientsRECIPIENTID_INDEX", "MessageRecipients", "RECIPIENTID"},
    };
    for (const IndexCase& c : indexes) {
        // Index names are unique within a database, so the name alone finds the entry, and the
        // answer shows which table it was built on.
        EXPECT_EQ(Query(db.get(), std::string("SELECT tbl_name FROM sqlite_master WHERE type='index' AND name='") +
                                      c.index + "'"),
                  c.table);
        EXPECT_EQ(IndexColumns(db.get(), c.index), c.columns) << c.index;
    }
    // Only these indexes (the automatic ones of UNIQUE aside).
    EXPECT_EQ(Query(db.get(), "SELECT count(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"), "9");

    // SQLite keeps the text of a virtual table's declaration as it was written, so quoting and
    // spacing count in this comparison. Conversation names MessageDetailsV1 as its external
    // content: it holds just the index and reads SUBJECT from that table by row id.
    // CalendarSummary has no content option and stores its own text.
    const char* fullText[][2] = {
        {"Conversation", "CREATE VIRTUAL TABLE `Conversation` USING fts4(content=\"MessageDetailsV1\", SUBJECT, "
                         "tokenize=icu standard)"},
        {"MessageContent", "CREATE VIRTUAL TABLE `MessageContent` USING fts4(content=\"\", TEXT, tokenize=icu standard)"},
        {"ContactContent", "CREATE VIRTUAL TABLE ContactContent USING fts4(content=, TEXT, tokenize=icu standard)"},
        {"CalendarContent", "CREATE VIRTUAL TABLE CalendarContent USING fts4(content=, TEXT, tokenize=icu standard)"},
        {"CalendarSummary", "CREATE VIRTUAL TABLE CalendarSummary USING fts4(SUMMARY, tokenize=icu standard)"},
    };
    for (const auto& c : fullText)
        EXPECT_EQ(Query(db.get(), std::string("SELECT sql FROM sqlite_master WHERE name='") + c[0] + "'"), c[1]);

    // A snapshot of the whole catalogue, so the second creation is caught if it adds, drops or
    // alters anything, including objects not listed above. Repeating must be harmless because
    // MaterialiseAndUpgrade also runs the creation over existing tables.
    const std::string before = Query(db.get(), "SELECT type, name, sql FROM sqlite_master ORDER BY name");
    CreateViewCacheTables(db.get());
    EXPECT_EQ(Query(db.get(), "SELECT type, name, sql FROM sqlite_master ORDER BY name"), before);
}

// Each case builds one old layout in a database of its own, upgrades it in a single call and then
// runs its own queries, followed by checks shared by the cases: version, new columns and
// integrity.
TEST(ViewCacheSchema, UpgradeFromEveryOlderLayoutGivesTheCurrentRows)
{
    const std::string oldest = std::string(kOldConversation) + kOldFolders + kOldestDetailTables + kOldestMessages;
    // The expected text is in Query's format: columns separated by "|", rows by ";", and a null
    // shown as NULL. "1|Store Root;2|Inbox" is therefore two rows of two columns.
    struct Check {
        const char* sql;
        const char* expected;
    };
    // The name is the schema version the script stands for and appears in failure messages through
    // SCOPED_TRACE.
    struct Case {
        const char* name;
        std::string script;
        bool currentTablesFirst;
        std::vector<Check> checks;
    };
    // Row ids must survive the copy, because the full-text tables find their rows by them: message
    // 7 is still found as 7. A date that is 0 takes the other date's value, so 0 and 200 become
    // 200 and 200, while two zeros stay 0. In the 170501 and 180410 cases the subject is inserted
    // into Conversation alone and must end up in MessageDetailsV1. Searching ПРИВЕТ for Привет
    // checks case folding beyond ASCII, and 会議 checks word breaking in text without spaces.
    const Case cases[] = {
        {"0 (abc)", oldest, false,
         {{"SELECT ROWID, FLAGS, DATECREATED, DATESENT, DATERECEIVED, SUBJECT, DATEEXPIRED, BACKUPASSETTRACKID FROM "
           "MessageDetailsV1",
           "7|1|1000|100|100|Café meeting|NULL|bak-7"},
          {"SELECT ROWID, CONTACTNAME, FOLDERID, DATECREATED, FLAGS FROM ContactDetailsV1", "3|Ann|4|1000|0"},
          {"SELECT ROWID, STARTDATE, FOLDERID, DATECREATED, FLAGS FROM CalendarDetailsV1", "4|500|5|1000|0"},
          {"SELECT ROWID, ASSETTYPE, FOLDERID, DATECREATED, FLAGS FROM GeneralAssetDetailsV1", "5|6|NULL|1000|0"},
          {"SELECT ROWID, NAME, FOLDERUID, CONTENTCOUNT, PARTIALCOUNT, DELETEDCOUNT FROM FoldersV1",
           "1|Store Root|NULL|0|0|0;2|Inbox|f-inbox|1|0|0"},
          {"SELECT count(*) FROM sqlite_master WHERE name IN ('MessageDetails', 'ContactDetails', 'CalendarDetails', "
           "'GeneralAssetDetails', 'Folders')",
           "0"},
          {"SELECT rowid FROM Conversation WHERE Conversation MATCH 'CAFÉ'", "7"}}},
        {"-1 (no version row)", std::string(kOldV1DetailTables) + kOldFolders + kOldConversation +
                                    "CREATE TABLE MessageDetails(ROWID INTEGER PRIMARY KEY, HASATTACHMENTS INTEGER);",
         false,
         {{"SELECT count(*) FROM sqlite_master WHERE name='MessageDetails'", "1"},
          {"SELECT ROWID, NAME FROM FoldersV1", "1|Store Root;2|Inbox"},
          {"SELECT count(*) FROM sqlite_master WHERE name='Folders'", "0"}}},
        {"170501", std::string(kOldV1DetailTables) + kOldFolders + kOldConversation +
                       "CREATE TABLE DBSchemaInfo('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);"
                       "INSERT INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '170501');"
                       "INSERT INTO MessageDetailsV1(ROWID, DATESENT, DATERECEIVED, FOLDERID, FLAGS) "
                       "VALUES(1, 0, 200, 2, 0);"
                       "INSERT INTO Conversation(rowid, SUBJECT) VALUES(1, 'Отчёт');",
         false,
         {{"SELECT ROWID, NAME, PARTIALCOUNT, DELETEDCOUNT FROM FoldersV1", "1|Store Root|0|0;2|Inbox|0|0"},
          {"SELECT DATESENT, DATERECEIVED, SUBJECT FROM MessageDetailsV1", "200|200|Отчёт"},
          {"SELECT rowid FROM Conversation WHERE Conversation MATCH 'отчёт'", "1"}}},
        {"180410", std::string(kOldV1DetailTables) + kOldConversation +
                       "CREATE TABLE DBSchemaInfo('KEY' TEXT PRIMARY KEY, 'VALUE' TEXT);"
                       "INSERT INTO DBSchemaInfo VALUES('DB_SCHEMA_MINOR', '180410');"
                       "INSERT INTO MessageDetailsV1(ROWID, DATESENT, DATERECEIVED, FOLDERID, FLAGS) "
                       "VALUES(1, 5, 5, 2, 0), (2, 6, 6, 2, 0);"
                       "INSERT INTO Conversation(rowid, SUBJECT) VALUES(1, 'Привет мир'), (2, '会議の議事録');",
         false,
         {{"SELECT ROWID, SUBJECT FROM MessageDetailsV1", "1|Привет мир;2|会議の議事録"},
          {"SELECT sql LIKE '%content=\"MessageDetailsV1\"%' FROM sqlite_master WHERE name='Conversation'", "1"},
          {"SELECT rowid FROM Conversation WHERE Conversation MATCH 'ПРИВЕТ'", "1"},
          {"SELECT rowid FROM Conversation WHERE Conversation MATCH '会議'", "2"},
          {"SELECT count(*) FROM sqlite_master WHERE name='MessageDetailsV1_FID_SUBJECT_INDEX'", "1"}}},
        {"212809", std::string(kOldV1DetailTables) + kLayout212809, false,
         {{"SELECT ROWID, DATEEXPIRED FROM MessageDetailsV1 ORDER BY ROWID", "1|200;2|300;3|NULL;4|900"},
          {"SELECT ROWID, DATEEXPIRED FROM ContactDetailsV1", "1|900"}}},
        {"220529", kLayout220529, true,
         {{"SELECT ROWID, DATESENT, DATERECEIVED FROM MessageDetailsV1 ORDER BY ROWID", "1|50|50;2|60|60;3|0|0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the connection, so at the end of each pass the connection is released
        // first and the folder after it.
        VelmoorTest::TempDir dir;
        Db db = OpenDb((dir / "cache.db").string());
        // A failed ASSERT returns from the whole test, so the remaining layouts are not tried
        // after a failed upgrade; the trace names the one that stopped it.
        ASSERT_EQ(MaterialiseAndUpgrade(db.get(), c.script, c.currentTablesFirst), 0);
        // Read back from the database, which shows that the upgrade stored the new version and did
        // not merely return success.
        EXPECT_EQ(DraveneCommon::ReadDBSchemaVersion(db.get()), kViewCacheSchemaVersion);
        for (const Check& check : c.checks)
            EXPECT_EQ(Query(db.get(), check.sql), check.expected) << check.sql;
        // The current columns are all there.
        EXPECT_EQ(Query(db.get(), "SELECT count(*) FROM pragma_table_info('MessageDetailsV1') WHERE name IN "
                                  "('SUBJECT', 'DATEEXPIRED')"),
                  "2");
        EXPECT_EQ(Query(db.get(), "PRAGMA integrity_check"), "ok");
    }
}

// Subjects indexed as the tokenizer reads them keep a dotted run whole; the cache gives its subject
// index the word form once, at the current layout when opened and through the upgrade otherwise.
TEST(ViewCacheSchema, SubjectIndexGetsTheWordFormOnce)
{
    // Row 11 has a dotted run, row 12 a null subject, and row 13 quotes and a full stop. The ids
    // start at 11 to stay clear of rows 1 to 3 of the 220529 layout. The 'rebuild' command makes
    // FTS4 index the subjects again straight from MessageDetailsV1, which gives the form that the
    // conversion has to replace.
    const std::string subjects =
        "INSERT INTO MessageDetailsV1(ROWID, SUBJECT, DATESENT, DATERECEIVED, FLAGS) VALUES"
        "(11, 'Re: commit.c cleanup', 5, 5, 0), (12, NULL, 6, 6, 0), (13, 'New \"upstream\" release.', 7, 7, 0);"
        "INSERT INTO Conversation(Conversation) VALUES('rebuild');";
    // After the conversion "commit.c" is indexed as the two words commit and c, so each is found
    // alone. The query 'commit.c' is still read as one token and now finds nothing. Reading
    // SUBJECT returns the original text, since only the index changes. The FULLTEXT_WORD_FORM
    // value records that the work is done.
    const std::vector<std::pair<std::string, std::string>> checks = {
        {"SELECT rowid FROM Conversation WHERE Conversation MATCH 'commit'", "11"},
        {"SELECT rowid FROM Conversation WHERE Conversation MATCH 'c'", "11"},
        {"SELECT rowid FROM Conversation WHERE Conversation MATCH '\"new upstream release\"'", "13"},
        {"SELECT count(*) FROM Conversation WHERE Conversation MATCH 'commit.c'", "0"},
        {"SELECT SUBJECT FROM Conversation WHERE rowid = 11", "Re: commit.c cleanup"},
        {"SELECT VALUE FROM DBSchemaInfo WHERE KEY = 'FULLTEXT_WORD_FORM'", "1"},
        {"PRAGMA integrity_check", "ok"},
    };
    // The same checks run for both ways a cache can reach the word form: by the direct call at the
    // current version, and as part of the schema upgrade.
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "current layout, opened" : "220529, upgraded");
        VelmoorTest::TempDir dir;
        Db db = OpenDb((dir / "cache.db").string());
        if (current) {
            DraveneCommon::WriteDBSchemaVersion(db.get());
            CreateViewCacheTables(db.get());
            Exec(db.get(), subjects);
            // Establishes the starting point: the dotted run is one token, so 'commit' finds
            // nothing yet. Without this the later match would not prove that the conversion did
            // anything.
            EXPECT_EQ(Query(db.get(), "SELECT rowid FROM Conversation WHERE Conversation MATCH 'commit'"), "");
            EXPECT_EQ(UpgradeFullTextWordForm(db.get()), 0);
        } else {
            ASSERT_EQ(MaterialiseAndUpgrade(db.get(), std::string(kLayout220529) + subjects, true), 0);
            // Nothing is left for the opening to do.
            EXPECT_EQ(UpgradeFullTextWordForm(db.get()), 0);
        }
        for (const auto& [sql, expected] : checks)
            EXPECT_EQ(Query(db.get(), sql), expected) << sql;
        // Done once: a row indexed as the tokenizer reads it afterwards is not indexed again.
        Exec(db.get(), "INSERT INTO MessageDetailsV1(ROWID, SUBJECT) VALUES(14, 'x.y');"
                       "INSERT INTO Conversation(rowid, SUBJECT) VALUES(14, 'x.y');");
        EXPECT_EQ(UpgradeFullTextWordForm(db.get()), 0);
        // Row 14 was indexed as the single token x.y. Had the index been converted again, it would
        // hold x and y and this query would find nothing, as 'commit.c' does above. The match
        // shows that the stored mark stopped the second run.
        EXPECT_EQ(Query(db.get(), "SELECT rowid FROM Conversation WHERE Conversation MATCH 'x.y'"), "14");
    }
}

// The failure comes after one table has already been copied, so the test can tell a rollback of
// the whole upgrade from one that undoes just the failing step.
TEST(ViewCacheSchema, FailingCopyRollsTheUpgradeBackAndKeepsTheOldTablesAndVersion)
{
    VelmoorTest::TempDir dir;
    Db db = OpenDb((dir / "cache.db").string());
    // GeneralAssetDetails copies well; the message copy then fails on its missing columns.
    const std::string script =
        std::string(kOldConversation) + kOldFolders + kOldestDetailTables + kOldestMessagesBroken;
    EXPECT_EQ(MaterialiseAndUpgrade(db.get(), script, false), 2);
    // The version must stay old, because it is what makes a later opening see that the upgrade is
    // still due.
    EXPECT_EQ(DraveneCommon::ReadDBSchemaVersion(db.get()), 0);
    EXPECT_EQ(Query(db.get(), "SELECT count(*) FROM GeneralAssetDetails"), "1");
    EXPECT_EQ(Query(db.get(), "SELECT count(*) FROM MessageDetails"), "1");
    // The row copied before the failure must be gone again. If it stayed, a second attempt would
    // meet it under the same row id.
    EXPECT_EQ(Query(db.get(), "SELECT count(*) FROM GeneralAssetDetailsV1"), "0");
    EXPECT_EQ(Query(db.get(), "SELECT count(*) FROM Folders"), "2");
    // Still outside any transaction: the connection goes on working.
    EXPECT_EQ(sqlite3_get_autocommit(db.get()), 1);
}

// SIGKILL gives a process no chance to roll back, so this tests what is on disk and SQLite's own
// recovery, not the error handling of the upgrade. It needs a child process, since the kill would
// otherwise end the test program.
TEST(ViewCacheSchema, KilledUpgradeLeavesTheOldLayoutOrTheCompleteNewOne)
{
    VelmoorTest::TempDir dir;
    // Enough rows that the upgrade runs many SQLite steps.
    const std::string script =
        std::string(kOldConversation) + kOldFolders + kOldestDetailTables + kOldestMessages +
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1599) "
        "INSERT INTO MessageDetails SELECT i, '<' || i || '>', '', i, 0, 1, 2, 0, i, 's' || i, 'b' || i FROM n;";
    // Both outcomes are counted, because the loop proves little if every child finished or every
    // child died; the checks after the loop set the minimum for each.
    int killed = 0, completed = 0;
    // The counts spread the interruption from the very start to late in the work. The last is so
    // large that the upgrade is expected to finish first, which supplies the completed run.
    for (long callbacks : {1L, 10L, 40L, 150L, 500L, 100000000L}) {
        SCOPED_TRACE(callbacks);
        // Each count gets a database of its own, so a run never starts from what an earlier kill
        // left behind.
        const std::string path = (dir / ("cache" + std::to_string(callbacks) + ".db")).string();
        {
            // The inner block closes this connection before the fork. SQLite does not allow a
            // connection to be carried into a child process, and the child opens the file by its
            // path.
            Db db = OpenDb(path);
            Exec(db.get(), script);
        }
        const pid_t child = fork();
        if (child == 0) {
            // The new program replaces the forked copy at once, so no test state is used in the
            // child. The path is given twice because the second is the program's argv[0]. The list
            // ends with a null that needs the cast, as a variadic call does not convert it to a
            // pointer.
            execl(VIEWCACHE_UPGRADE_CHILD, VIEWCACHE_UPGRADE_CHILD, path.c_str(),
                  std::to_string(callbacks).c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and buffered output
            // inherited from the test, and 127 falls into the FAIL branch below.
            _exit(127);
        }
        int status = 0;
        // Waits until the child has gone, so its file locks are released before the database is
        // opened again.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++killed;
        else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++completed;
        else
            FAIL() << "child status " << status;

        // If the child died inside a transaction, SQLite undoes the unfinished part when this
        // connection first reads the file.
        Db db = OpenDb(path);
        // The stored version decides which layout must be there in full. Version 0 together with
        // missing old rows, or the new version together with old tables, would mean that the
        // upgrade was not a single transaction.
        const int32_t version = DraveneCommon::ReadDBSchemaVersion(db.get());
        if (version == 0) {
            // The script generates ids 100 to 1599, which is 1500 rows, and the fixture adds one.
            EXPECT_EQ(Query(db.get(), "SELECT count(*) FROM MessageDetails"), "1501");
            EXPECT_EQ(Query(db.get(), "SELECT count(*) FROM Folders"), "2");
        } else {
            EXPECT_EQ(version, kViewCacheSchemaVersion);
            EXPECT_EQ(Query(db.get(), "SELECT count(*) FROM sqlite_master WHERE name IN ('MessageDetails', 'Folders')"),
                      "0");
            // A comparison yields 1 or 0 in SQLite, so the sum counts the rows whose two dates
            // agree. 1501 for both means that no row was lost and none was left with unequal
            // dates.
            EXPECT_EQ(Query(db.get(), "SELECT count(*), sum(DATERECEIVED = DATESENT) FROM MessageDetailsV1"),
                      "1501|1501");
        }
        EXPECT_EQ(Query(db.get(), "PRAGMA integrity_check"), "ok");
    }
    EXPECT_GE(killed, 3);
    EXPECT_GE(completed, 1);
}
