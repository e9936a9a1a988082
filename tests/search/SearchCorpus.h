// A small view cache of known messages and the helpers that run searches on it: statements as the
// finder builds them, rows as "1,2,3" (ascending), "none" when the query selects nothing without
// running, "ERROR: ..." when SQLite refuses the statement.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "search/EmailSearchQuery.h"
#include "search/FinderRowQuery.h"
#include "search/query/QueryExpressionBuilder.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "tests/stores/viewcache/ViewCacheTestSupport.h"

namespace SearchTest {

using namespace DraveneMIMEEngineCommon;

// 2024-01-01 00:00:00 UTC.
constexpr int64_t kDay = 1704067200;

// 1 Invoice (Anna → Bob, report.PDF, one hour into the day), 2 Lunch (Bob → Anna, cc Carol, sent
// at the day's first second), 3 Quarterly (sender Carol, bcc Anna, notes.txt, the next day),
// 4 deleted, 5 partial, 6 an expired version of 1, 7 created in the past and expired later.
inline const std::string kCorpus =
    "INSERT INTO FoldersV1 VALUES (1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0), (5, 'Inbox', 'f5', 1, 4, 0, 0, 0, 0),"
    "(7, 'Archive', 'f7', 1, 4, 0, 0, 0, 0);"
    "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, SUBJECT, DATESENT, SIZE, FLAGS, DATECREATED, DATEEXPIRED, "
    "BACKUPASSETTRACKID, SOURCEASSETTRACKID) VALUES "
    "(1, 5, 'Invoice March', 1704070800, 1024, 1, 100, NULL, '00000000-0000-0001-0200-000000000000', 's1'),"
    "(2, 5, 'Lunch plans', 1704067200, 2048, 0, 100, NULL, 'b2', 's2'),"
    "(3, 7, 'Quarterly report', 1704153600, 10240, 1, 100, NULL, 'b3', 's3'),"
    "(4, 7, 'Deleted invoice', 1704070800, 500, 2, 100, NULL, 'b4', 's4'),"
    "(5, 5, 'Partial invoice', 1704070800, 600, 4, 100, NULL, 'b5', 's5'),"
    "(6, 5, 'Invoice March', 1704070800, 1000, 16777217, 50, 90, 'b6', 's1'),"
    "(7, 5, 'Old newsletter', 1704000000, 700, 0, 40, 200, 'b7', 's7');"
    "INSERT INTO Conversation(Conversation) VALUES('rebuild');"
    "INSERT INTO MessageContent(docid, TEXT) VALUES (1, 'Please pay the invoice (urgent) AND soon'),"
    "(2, 'Shall we meet for lunch?'), (3, 'The quarterly numbers are attached'), (4, 'gone invoice'),"
    "(5, 'invoice body missing'), (7, 'weekly news');"
    "INSERT INTO AddressEntities(ROWID, NAME, EMAIL) VALUES (1, 'Anna Berg', 'anna@example.com'),"
    "(2, 'Bob Stone', 'bob@example.org'), (3, 'Carol 100% Lists', 'list@lists.example.net');"
    "INSERT INTO MessageRecipients(MESSAGEID, RECIPIENTID, RECIPIENTTYPE) VALUES (1, 1, 0), (1, 2, 2),"
    "(2, 2, 0), (2, 1, 2), (2, 3, 3), (3, 3, 1), (3, 1, 4), (4, 1, 0), (5, 1, 0), (6, 1, 0), (7, 2, 0);"
    "INSERT INTO AttachmentNames(ROWID, FILENAME, EXTENSION) VALUES (1, 'report.PDF', 'PDF'), (2, 'notes.txt', 'txt'),"
    "(3, 'pdf-notes.txt', 'txt');"
    "INSERT INTO MessageAttachments(MESSAGEID, ATTACHMENTID) VALUES (1, 1), (3, 2), (4, 1);";

inline ViewCacheTest::Db OpenCorpus(const std::string& path)
{
    ViewCacheTest::Db db = ViewCacheTest::OpenDb(path);
    CreateViewCacheTables(db.get());
    ViewCacheTest::Exec(db.get(), kCorpus);
    return db;
}

inline QueryExpressionPtr EmailQuery(const std::vector<std::u16string>& tokens)
{
    return ParseQueryTokens(tokens, std::make_shared<QuerySuggestionBuilderEmail>());
}

// Row ids of a complete statement with its parameters bound in order.
inline std::string RunStatement(sqlite3* db, const std::string& sql, const SearchParameters& parameters)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::string("ERROR: ") + sqlite3_errmsg(db);
    }
    if (sqlite3_bind_parameter_count(statement) != static_cast<int>(parameters.size())) {
        sqlite3_finalize(statement);
        return "ERROR: parameter count";
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        const std::string value = DraveneStringUtilities::WideToUTF8(parameters[i]);
        sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    std::vector<int64_t> ids;
    int result = 0;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(statement, 0));
    std::string error = result == SQLITE_DONE ? "" : std::string("ERROR: ") + sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    if (!error.empty())
        return error;
    std::sort(ids.begin(), ids.end());
    std::string text;
    for (int64_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// The current, not deleted messages that the query selects, the finder's way (ids only).
inline std::string SearchIds(sqlite3* db, const QueryExpressionPtr& expression, int32_t mode = 0,
                             int64_t snapshotTime = 0)
{
    SearchParameters parameters;
    const auto base = BuildEmailSearchQuery(expression, true, parameters, {});
    if (!base)
        return "none";
    return RunStatement(db, *base + BuildStoreConditions(static_cast<bool>(expression), {}, mode, 4, {}, snapshotTime, {0, 0}),
                        parameters);
}

}  // namespace SearchTest
