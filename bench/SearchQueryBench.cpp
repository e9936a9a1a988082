// The finder's search over one view cache: a fixed set of twelve e-mail queries (from, to, a
// subject word, a body word, a bare word, a day, a before/after range, an attachment name and
// type, has_attachment, larger, and (A OR B) AND C), each parsed, turned into its statement and
// run to its last row id, on 20,000 and 100,000 generated messages. Repetitions give the p50 and
// p95 of each query. (The comparison with notmuch on the same corpus is not part of this program.)
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/sqlite/SQLiteConnection.h"
#include "core/text/StringConversions.h"
#include "search/EmailSearchQuery.h"
#include "search/FinderRowQuery.h"
#include "search/query/QueryExpressionBuilder.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace {

namespace fs = std::filesystem;
using namespace DraveneMIMEEngineCommon;

constexpr int64_t kFirstDay = 1704067200;

void Run(sqlite3* db, const std::string& sql)
{
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// Fifty words; message n has subject words n%50 and (n*7)%50, body words (n*3)%50, (n*11)%50 and
// (n*13)%50; three recipients among 2,000 people; one message in five has an attachment.
sqlite3* MakeCorpus(int messages)
{
    const fs::path path = fs::temp_directory_path() / ("velmoor-search-bench-" + std::to_string(messages) + ".db");
    fs::remove(path);
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase(path.string(), 0, &db);
    CreateViewCacheTables(db);
    const std::string n = std::to_string(messages);
    Run(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN;"
            "CREATE TEMP TABLE words(i INTEGER PRIMARY KEY, word TEXT);"
            "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 49) "
            "INSERT INTO words SELECT i, 'word' || i FROM k;"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) "
            "INSERT INTO AddressEntities(ROWID, NAME, EMAIL) SELECT i, 'Person' || i || ' Family' || (i % 97), "
            "'p' || i || '@example.org' FROM k;"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 500) "
            "INSERT INTO AttachmentNames(ROWID, FILENAME, EXTENSION) SELECT i, 'file' || i || '.' || "
            "(CASE i % 3 WHEN 0 THEN 'pdf' WHEN 1 THEN 'txt' ELSE 'docx' END), "
            "(CASE i % 3 WHEN 0 THEN 'pdf' WHEN 1 THEN 'txt' ELSE 'docx' END) FROM k;"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + n + ") "
            "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, SUBJECT, DATESENT, SIZE, FLAGS, DATECREATED) "
            "SELECT i, 1 + i % 20, (SELECT word FROM words WHERE words.i = k.i % 50) || ' ' || "
            "(SELECT word FROM words WHERE words.i = (k.i * 7) % 50), " + std::to_string(kFirstDay) +
            " + (i * 7919) % 31536000, (i * 104729) % 5000000, (CASE WHEN i % 5 = 0 THEN 1 ELSE 0 END), 100 FROM k;"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + n + ") "
            "INSERT INTO MessageContent(docid, TEXT) SELECT i, "
            "(SELECT word FROM words WHERE words.i = (k.i * 3) % 50) || ' ' || "
            "(SELECT word FROM words WHERE words.i = (k.i * 11) % 50) || ' ' || "
            "(SELECT word FROM words WHERE words.i = (k.i * 13) % 50) FROM k;"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + n + ") "
            "INSERT INTO MessageRecipients(MESSAGEID, RECIPIENTID, RECIPIENTTYPE) "
            "SELECT i, 1 + (i * 31) % 2000, 0 FROM k UNION ALL SELECT i, 1 + (i * 37) % 2000, 2 FROM k "
            "UNION ALL SELECT i, 1 + (i * 41) % 2000, 3 FROM k;"
            "WITH RECURSIVE k(i) AS (SELECT 5 UNION ALL SELECT i + 5 FROM k WHERE i + 5 <= " + n + ") "
            "INSERT INTO MessageAttachments(MESSAGEID, ATTACHMENTID) SELECT i, 1 + (i * 17) % 500 FROM k;"
            "INSERT INTO Conversation(Conversation) VALUES('rebuild');"
            "COMMIT; ANALYZE;");
    return db;
}

sqlite3* Corpus(int messages)
{
    static std::map<int, sqlite3*> made;
    auto& db = made[messages];
    if (!db)
        db = MakeCorpus(messages);
    return db;
}

const std::vector<std::pair<const char*, std::vector<std::u16string>>>& Queries()
{
    static const std::vector<std::pair<const char*, std::vector<std::u16string>>> queries {
        {"from", {u"from:person12 "}},
        {"to", {u"to:p77@"}},
        {"subject_word", {u"subject:word3"}},
        {"text_word", {u"text:word5"}},
        {"bare_word", {u"word7"}},
        {"date", {u"date:-400"}},
        {"before_after", {u"after:-500", u"before:-450"}},
        {"attachment_name", {u"attachment_name:file12"}},
        {"attachment_type", {u"attachment_type:pdf"}},
        {"has_attachment", {u"has_attachment:yes"}},
        {"larger", {u"larger:4mb"}},
        {"or_and", {u"operator:(", u"from:person5", u"operator:OR", u"to:person9", u"operator:)", u"subject:word1"}},
    };
    return queries;
}

void SearchQuery(benchmark::State& state, int query)
{
    sqlite3* db = Corpus(static_cast<int>(state.range(0)));
    const auto builder = std::make_shared<QuerySuggestionBuilderEmail>();
    int64_t rows = 0;
    for (auto _ : state) {
        const QueryExpressionPtr tree = ParseQueryTokens(Queries()[query].second, builder);
        SearchParameters parameters;
        const auto base = BuildEmailSearchQuery(tree, true, parameters, {{DatabaseColumns::Date, false}});
        const std::string sql = *base + BuildStoreConditions(true, {}, 0, 4, {{DatabaseColumns::Date, false}}, 0, {0, 0});
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        for (size_t i = 0; i < parameters.size(); ++i) {
            const std::string value = DraveneStringUtilities::WideToUTF8(parameters[i]);
            sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
        }
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(statement);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

double Percentile(const std::vector<double>& values, double fraction)
{
    std::vector<double> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

const int kRegistered = [] {
    for (size_t q = 0; q < Queries().size(); ++q) {
        benchmark::RegisterBenchmark((std::string("SearchQuery/") + Queries()[q].first).c_str(),
                                     [q](benchmark::State& state) { SearchQuery(state, static_cast<int>(q)); })
            ->Arg(20000)
            ->Arg(100000)
            ->Repetitions(20)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("p50", [](const std::vector<double>& v) { return Percentile(v, 0.5); })
            ->ComputeStatistics("p95", [](const std::vector<double>& v) { return Percentile(v, 0.95); })
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
