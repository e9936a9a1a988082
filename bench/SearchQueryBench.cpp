// The finder's search over one view cache: a fixed set of twelve e-mail queries (from, to, a
// subject word, a body word, a bare word, a day, a before/after range, an attachment name and
// type, has_attachment, larger, and (A OR B) AND C), each parsed, turned into its statement and
// run to its last row id, on 20,000 and 100,000 generated messages. Repetitions give the p50 and
// p95 of each query. Beside them, SearchTwin writes the same corpus as a Maildir, indexes it with
// `notmuch new` and runs the overlapping queries (whole addresses, whole words, days and day
// ranges, attachment names and types, AND/OR with parentheses) on both sides, printing each pair
// with its hit counts and the ratio of the p50 times. notmuch has no size term, so "larger" has no
// twin; every twin message has its own Message-ID, so notmuch merges none. SearchRecall compares
// the messages found for single words with notmuch's on a corpus with words inside file names,
// dotted names and addresses, and prints both index rates.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <gmime/gmime.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/NotmuchMaildir.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/text/StringConversions.h"
#include "search/EmailSearchQuery.h"
#include "search/FinderRowQuery.h"
#include "search/query/FullTextWords.h"
#include "search/query/QueryExpressionBuilder.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "streams/MimeLibrary.h"

namespace {

namespace fs = std::filesystem;
using namespace DraveneMIMEEngineCommon;

// A whole number of days in Unix seconds (19723 * 86400), so adding dayOfCorpus * 86400 lands on a
// UTC midnight and CorpusDayTerm's division leaves no remainder. MakeCorpus and TwinMessage both
// count their dates from it.
constexpr int64_t kFirstDay = 1704067200;

// Takes a whole script: sqlite3_exec runs the statements between the semicolons in order and stops
// at the first that fails.
void Run(sqlite3* db, const std::string& sql)
{
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// Fifty words; message n has subject words n%50 and (n*7)%50, body words (n*3)%50, (n*11)%50 and
// (n*13)%50; three recipients among 2,000 people; one message in five has an attachment.
sqlite3* MakeCorpus(int messages)
{
    // One file per corpus size, removed first, so the tables are filled from nothing and the fixed
    // row ids below cannot collide with those of an earlier run.
    const fs::path path = fs::temp_directory_path() / ("velmoor-search-bench-" + std::to_string(messages) + ".db");
    fs::remove(path);
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase(path.string(), 0, &db);
    // The script below fills these tables, so they have to exist before it runs.
    CreateViewCacheTables(db);
    const std::string n = std::to_string(messages);
    // Each recursive k(i) counts out the row numbers, and every value is arithmetic on i, so
    // TwinMessage can write the same message without reading the database. Message 12 has subject
    // "word12 word34", body "word36 word32 word6", a date 95028 seconds after kFirstDay and no
    // attachment; message 10 has attachment 1 + 170 = 171, a pdf. Recipient types 0, 2 and 3 are
    // the twin's From, To and Cc. 'rebuild' fills the full-text index from the rows already
    // inserted, and ANALYZE comes last so that the planner's statistics describe the full tables.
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

// Keeps one open connection per size for the life of the process. The library calls a benchmark
// function many times over (repetitions, iteration estimates), and SearchQuery and SearchTwin
// share sizes, so without this the corpus would be rebuilt on each call.
sqlite3* Corpus(int messages)
{
    static std::map<int, sqlite3*> made;
    // operator[] inserts a null pointer for a new size, which is what marks the corpus as still to
    // be made; the reference then stores the result in the map.
    auto& db = made[messages];
    if (!db)
        db = MakeCorpus(messages);
    return db;
}

// A date term naming a day of the corpus's year: date terms count days from today (UTC midnight).
std::u16string CorpusDayTerm(const char* keyword, int64_t dayOfCorpus)
{
    // The integer division drops the time of day. With today as day 20000, day 100 of the corpus
    // is day 19823, and the term for "date" becomes "date:-177".
    const int64_t today = static_cast<int64_t>(std::time(nullptr)) / 86400 * 86400;
    return DraveneStringUtilities::UTF8ToWide(std::string(keyword) + ":" +
                                              std::to_string((kFirstDay + dayOfCorpus * 86400 - today) / 86400));
}

// The list is built on the first call, which kRegistered makes while it registers the benchmarks.
// SearchQuery finds its entry again by position, so the order must stay fixed within a run; the
// names become the benchmark names, as in "SearchQuery/from".
const std::vector<std::pair<const char*, std::vector<std::u16string>>>& Queries()
{
    // Each inner list holds the tokens as the finder passes them, one string per term, bracket or
    // operator. Terms with no operator between them must both hold: or_and reads as (from OR to)
    // AND subject.
    static const std::vector<std::pair<const char*, std::vector<std::u16string>>> queries {
        {"from", {u"from:person12 "}},
        {"to", {u"to:p77@"}},
        {"subject_word", {u"subject:word3"}},
        {"text_word", {u"text:word5"}},
        {"bare_word", {u"word7"}},
        {"date", {CorpusDayTerm("date", 100)}},
        {"before_after", {CorpusDayTerm("after", 100), CorpusDayTerm("before", 150)}},
        {"attachment_name", {u"attachment_name:file12"}},
        {"attachment_type", {u"attachment_type:pdf"}},
        {"has_attachment", {u"has_attachment:yes"}},
        {"larger", {u"larger:4mb"}},
        {"or_and", {u"operator:(", u"from:person5", u"operator:OR", u"to:person9", u"operator:)", u"subject:word1"}},
    };
    return queries;
}

// Parses the tokens, builds the finder's statement and runs it to its last row; the row count.
int64_t RunQuery(sqlite3* db, const std::vector<std::u16string>& tokens)
{
    // Made once and shared by all calls, so its construction does not count towards the time of
    // each query.
    static const auto builder = std::make_shared<QuerySuggestionBuilderEmail>();
    int64_t rows = 0;
    {
        // Parsing, building the SQL and preparing it happen anew on each call, so all three are
        // part of the measured time along with the stepping.
        const QueryExpressionPtr tree = ParseQueryTokens(tokens, builder);
        SearchParameters parameters;
        // The statement comes in two halves: this one, which also fills the parameters, and the
        // store conditions appended to it. The same sort column is given to both.
        const auto base = BuildEmailSearchQuery(tree, true, parameters, {{DatabaseColumns::Date, false}});
        const std::string sql = *base + BuildStoreConditions(true, {}, 0, 4, {{DatabaseColumns::Date, false}}, 0, {0, 0});
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        // The values are bound in the order the builder added them, and SQLite numbers its
        // parameters from 1, hence i + 1. SQLITE_TRANSIENT makes SQLite take its own copy, which
        // it needs because value is destroyed at the end of each turn.
        for (size_t i = 0; i < parameters.size(); ++i) {
            const std::string value = DraveneStringUtilities::WideToUTF8(parameters[i]);
            sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
        }
        // Every row is fetched though only counted: stopping at the first would leave out the work
        // SQLite does lazily for the later ones.
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(statement);
    }
    return rows;
}

// The query is an index into Queries(); the benchmark's argument is the number of messages.
void SearchQuery(benchmark::State& state, int query)
{
    // Fetched before the timed loop, so the first run's corpus building does not enter the query's
    // time.
    sqlite3* db = Corpus(static_cast<int>(state.range(0)));
    int64_t rows = 0;
    for (auto _ : state)
        rows = RunQuery(db, Queries()[query].second);
    // The count of the last iteration; the corpus does not change between iterations, so it stands
    // for all of them.
    state.counters["rows"] = static_cast<double>(rows);
}

// Takes the value at the rounded-down rank, without interpolating, for a fraction from 0 to 1.
// With 20 values, 0.5 gives index 9 (of 9.5), the tenth smallest, and 0.95 gives index 18 (of
// 18.05), the second largest. An empty list gives 0.
double Percentile(const std::vector<double>& values, double fraction)
{
    // Sorted in a copy, because the library and SearchTwin hand in their own lists by const
    // reference.
    std::vector<double> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}


// The Maildir twin: message i carries the rows MakeCorpus gives row i (sender, To and Cc people,
// subject and body words, the date, one message in five an attachment) as RFC 822 text.
std::string Person(int64_t i)
{
    // Has to spell name and address exactly as MakeCorpus fills row i of AddressEntities. Callers
    // pass 1 + x % 2000, which stays within the 2,000 rows made there.
    return "Person" + std::to_string(i) + " Family" + std::to_string(i % 97) + " <p" + std::to_string(i) +
           "@example.org>";
}

// Takes the remainder itself, so callers pass the plain product: for message 12, Word(12 * 7) is
// word 84 % 50, "word34".
std::string Word(int64_t i)
{
    return "word" + std::to_string(i % 50);
}

// gmtime_r keeps the result in UTC whatever the process's time zone. The buffer holds 64 bytes
// including the terminator; the longest format used here, the Date header's, needs 32.
std::string UtcText(int64_t seconds, const char* format)
{
    const time_t t = static_cast<time_t>(seconds);
    std::tm parts {};
    gmtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// The multipliers and remainders here are those of MakeCorpus's script and must change together
// with them, or the hit counts of the two sides stop agreeing. Message numbers start at 1, as the
// row ids do.
std::string TwinMessage(int64_t i)
{
    std::string m = "From: " + Person(1 + (i * 31) % 2000) + "\nTo: " + Person(1 + (i * 37) % 2000) +
                    "\nCc: " + Person(1 + (i * 41) % 2000) + "\nSubject: " + Word(i) + " " + Word(i * 7) +
                    "\nDate: " + UtcText(kFirstDay + (i * 7919) % 31536000, "%a, %d %b %Y %H:%M:%S +0000") +
                    "\nMessage-ID: <" + std::to_string(i) + "@search-bench.example.org>\nMIME-Version: 1.0\n";
    // The same three words in the same order as the row's TEXT in MessageContent.
    const std::string body = Word(i * 3) + " " + Word(i * 11) + " " + Word(i * 13) + "\n";
    // Four messages in five end here as plain text; those whose number divides by 5 go on to a
    // multipart with one attachment, matching the rows of MessageAttachments (5, 10, 15 and so
    // on).
    if (i % 5 != 0)
        return m + "Content-Type: text/plain; charset=us-ascii\n\n" + body;
    // The AttachmentNames row the message points to. For message 10 it is 171, and 171 % 3 is 0,
    // so the file is "file171.pdf".
    const int64_t a = 1 + (i * 17) % 500;
    // The order follows the CASE in MakeCorpus: remainder 0 is pdf, 1 is txt, 2 is docx. The MIME
    // type is what notmuch's mimetype: term looks at, while our side goes by the extension.
    static const char* const kTypes[][2] = {{"pdf", "application/pdf"},
                                            {"txt", "text/plain"},
                                            {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"}};
    const auto& type = kTypes[a % 3];
    // The one-letter boundary works because the body consists of "wordN" words and can never hold
    // a line starting with "--b".
    return m + "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain; charset=us-ascii\n\n" +
           body + "--b\nContent-Type: " + type[1] + "\nContent-Disposition: attachment; filename=\"file" +
           std::to_string(a) + "." + type[0] + "\"\nContent-Transfer-Encoding: base64\n\nAAAA\n--b--\n";
}

// The notmuch configuration of a Maildir twin of n messages, written and indexed once per size.
std::string TwinConfig(int messages)
{
    // On Linux /dev/shm is kept in memory; where it is missing, the twin goes to the ordinary
    // temporary folder.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path root = base / ("velmoor-search-twin-" + std::to_string(messages));
    const fs::path config = root / "notmuch-config";
    // The marker is written last, after notmuch has succeeded, so a folder without it is a
    // half-made one and is rebuilt from scratch. It records only the size: after a change to
    // TwinMessage or the configuration, the folder has to be deleted by hand for the change to
    // show.
    if (fs::exists(root / "indexed"))
        return config.string();
    fs::remove_all(root);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(root / "mail" / sub);
    // The ":2,S" suffix is the Maildir form for a message already seen.
    for (int i = 1; i <= messages; ++i)
        std::ofstream(root / "mail" / "cur" / (std::to_string(i) + ":2,S"), std::ios::binary) << TwinMessage(i);
    // With no excluded tags, no message is left out of the counts, and without flag synchronising
    // the "S" in the file names adds or removes no tags. The temporary stream closes at the end of
    // the statement, so the file is complete before notmuch reads it.
    std::ofstream(config) << "[database]\npath=" << (root / "mail").string()
                          << "\n[new]\ntags=\n[search]\nexclude_tags=\n[maildir]\nsynchronize_flags=false\n";
    const auto start = std::chrono::steady_clock::now();
    // On failure the empty path tells SearchTwin to skip, and as no marker is written the next
    // call starts over.
    if (std::system(("TZ=UTC NOTMUCH_CONFIG='" + config.string() + "' notmuch new --quiet > /dev/null 2>&1").c_str()) != 0)
        return {};
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Printed only when the twin is built; a later run that finds the marker reuses the index and
    // has no rate to show.
    std::printf("notmuch new: %d messages in %.1f s (%.0f messages/s)\n", messages, seconds, messages / seconds);
    std::ofstream(root / "indexed") << "1\n";
    return config.string();
}

// One question in the language of each side. The two forms must select the same messages, since
// SearchTwin compares their hit counts.
struct TwinQuery {
    std::string name;
    std::vector<std::u16string> tokens;
    std::string notmuch;
};

std::vector<TwinQuery> TwinQueries()
{
    // Takes days after kFirstDay: 100 gives "2024-04-10" and 149 gives "2024-05-29", the last day
    // that lies before day 150.
    const auto dayText = [](int64_t firstDayOffset) { return UtcText(kFirstDay + firstDayOffset * 86400, "%Y-%m-%d"); };
    return {
        {"from_address", {u"from:p12@example.org"}, "from:p12@example.org"},
        // notmuch's to: covers To and Cc.
        {"to_or_cc_address", {u"to:p77@example.org", u"operator:OR", u"cc:p77@example.org"}, "to:p77@example.org"},
        {"subject_word", {u"subject:word3"}, "subject:word3"},
        {"text_word", {u"text:word5"}, "body:word5"},
        {"bare_word", {u"word7"}, "word7"},
        {"day", {CorpusDayTerm("date", 100)}, "date:" + dayText(100)},
        // after is inclusive of its day, before exclusive; notmuch's range includes its last day.
        {"day_range", {CorpusDayTerm("after", 100), CorpusDayTerm("before", 150)}, "date:" + dayText(100) + ".." + dayText(149)},
        {"attachment_name", {u"attachment_name:file21.pdf"}, "attachment:file21.pdf"},
        {"attachment_type", {u"attachment_type:pdf"}, "mimetype:application/pdf"},
        {"has_attachment", {u"has_attachment:yes"}, "tag:attachment"},
        {"or_and",
         {u"operator:(", u"from:p5@example.org", u"operator:OR", u"subject:word2", u"operator:)", u"text:word22"},
         "(from:p5@example.org OR subject:word2) AND body:word22"},
    };
}

// Both sides of every twin query in one run, alternating, 20 times each: p50 and p95 of each side.
void SearchTwin(benchmark::State& state)
{
    // Both corpora are prepared before the loop, and the check for notmuch comes first, so a
    // machine without it does not spend time building them.
    const int messages = static_cast<int>(state.range(0));
    if (!VelmoorBench::NotmuchInstalled()) {
        state.SkipWithError("notmuch (Debian package notmuch) is not installed: the comparison is skipped");
        return;
    }
    sqlite3* db = Corpus(messages);
    const std::string config = TwinConfig(messages);
    if (config.empty()) {
        state.SkipWithError("notmuch new failed");
        return;
    }
    // Compares numbers of hits only; whether they are the same messages is what SearchRecall
    // checks.
    int agreeing = 0;
    const auto queries = TwinQueries();
    for (auto _ : state) {
        std::printf("\n%-17s %9s %9s %-5s %9s %9s %9s %9s %7s  %s\n", "query", "velmoor", "notmuch", "same",
                    "ours p50", "ours p95", "nm p50", "nm p95", "ratio", "notmuch query");
        for (const TwinQuery& query : queries) {
            // The times shown come from these 20 alternating runs of each side. The time the
            // library itself reports for this benchmark covers the whole table, including the
            // printing.
            const auto [ours, theirs, rows, hits] = VelmoorBench::TimeAlternating(
                20, [&] { return RunQuery(db, query.tokens); },
                [&] { return VelmoorBench::NotmuchCount(config, query.notmuch); });
            agreeing += rows == hits;
            const double p50 = Percentile(ours, 0.5);
            const double np50 = Percentile(theirs, 0.5);
            // The ratio is our p50 divided by notmuch's, so below 1 our side is the quicker: 2 ms
            // against 4 ms prints 0.500. A p50 of zero on notmuch's side prints 0 instead of
            // dividing by it.
            std::printf("%-17s %9lld %9lld %-5s %9.2f %9.2f %9.2f %9.2f %7.3f  %s\n", query.name.c_str(),
                        static_cast<long long>(rows), static_cast<long long>(hits), rows == hits ? "yes" : "NO", p50,
                        Percentile(ours, 0.95), np50, Percentile(theirs, 0.95), np50 > 0 ? p50 / np50 : 0.0,
                        query.notmuch.c_str());
        }
        std::fflush(stdout);
    }
    // Equal to "queries", 11 here, when every pair gave the same count; that holds because the
    // benchmark is registered with a single iteration, as the sum runs on across iterations.
    state.counters["agreeing"] = agreeing;
    state.counters["queries"] = static_cast<double>(queries.size());
}

// Recall beside notmuch on a generated corpus whose messages carry names inside file names,
// dotted names and addresses, in bodies, subjects and Cc addresses (bench/corpus/make_corpus.py
// --dotted): each message is parsed and indexed the way a backup indexes it, and `notmuch new`
// indexes the Maildir twin; both rates are printed. Then each single word is sought on both sides
// and the messages compared by Message-ID: "missed" counts those notmuch finds and we do not
// (the goal is none), "extra" those we find beyond it (our address terms match inside words).
fs::path RecallRoot(int messages)
{
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("velmoor-search-recall-" + std::to_string(messages));
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Gives a null pointer when GMime cannot construct a message from the bytes.
std::shared_ptr<GMimeMessage> ParseMail(const std::string& bytes)
{
    GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(g_byte_array_new());
    g_mime_stream_write(stream, bytes.data(), bytes.size());
    // Writing leaves the position at the end of the stream; without going back to the start the
    // parser would find nothing to read.
    g_mime_stream_seek(stream, 0, GMIME_STREAM_SEEK_SET);
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    // Only this function's references are dropped: the message keeps references of its own to
    // whatever it still needs.
    g_object_unref(parser);
    g_object_unref(stream);
    // A shared_ptr given a null pointer together with a deleter still calls the deleter, hence the
    // check before g_object_unref.
    return std::shared_ptr<GMimeMessage>(message, [](GMimeMessage* m) {
        if (m)
            g_object_unref(m);
    });
}

// The query goes into the shell command between single quotes, so it must not contain one; the
// fixed words SearchRecall passes do not.
std::set<std::string> NotmuchMessages(const std::string& config, const std::string& query)
{
    std::set<std::string> ids;
    const std::string command =
        "NOTMUCH_CONFIG='" + config + "' notmuch search --output=messages '" + query + "' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return ids;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        std::string id(line);
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
            id.pop_back();
        // notmuch prints each message as "id:" followed by its Message-ID. The prefix is cut off
        // so that the text can equal the MESSAGEID column OurMessages reads.
        if (id.rfind("id:", 0) == 0)
            id.erase(0, 3);
        ids.insert(id);
    }
    pclose(out);
    return ids;
}

// Builds and binds the statement as RunQuery does, but without a sort order, since the ids end up
// in a set, and it looks up each hit's Message-ID so that the two sides can be compared message by
// message.
std::set<std::string> OurMessages(sqlite3* db, const std::vector<std::u16string>& tokens)
{
    static const auto builder = std::make_shared<QuerySuggestionBuilderEmail>();
    std::set<std::string> ids;
    SearchParameters parameters;
    const auto base = BuildEmailSearchQuery(ParseQueryTokens(tokens, builder), true, parameters, {});
    if (!base)
        return ids;
    const std::string sql = *base + BuildStoreConditions(true, {}, 0, 4, {}, 0, {0, 0});
    sqlite3_stmt* statement = nullptr;
    sqlite3_stmt* messageId = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    // Prepared once and run again for each hit, with the row id as its only parameter.
    sqlite3_prepare_v2(db, "SELECT MESSAGEID FROM MessageDetailsV1 WHERE ROWID=?1", -1, &messageId, nullptr);
    for (size_t i = 0; i < parameters.size(); ++i) {
        const std::string value = DraveneStringUtilities::WideToUTF8(parameters[i]);
        sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // has to come before the bind; on the first turn it changes nothing.
        sqlite3_reset(messageId);
        sqlite3_bind_int64(messageId, 1, sqlite3_column_int64(statement, 0));
        if (sqlite3_step(messageId) == SQLITE_ROW)
            ids.insert(reinterpret_cast<const char*>(sqlite3_column_text(messageId, 0)));
    }
    // Both must be finalised before SearchRecall closes the connection: sqlite3_close refuses
    // while a statement is still open.
    sqlite3_finalize(messageId);
    sqlite3_finalize(statement);
    return ids;
}

struct RecallQuery {
    std::u16string ours;
    std::string notmuch;
};

void SearchRecall(benchmark::State& state)
{
    const int messages = static_cast<int>(state.range(0));
    if (!VelmoorBench::NotmuchInstalled()) {
        state.SkipWithError("notmuch (Debian package notmuch) is not installed: the comparison is skipped");
        return;
    }
    const fs::path root = RecallRoot(messages);
    // Same scheme as TwinConfig's marker: it is written only once the generator has succeeded, and
    // after a change to the generator or its options the folder must be deleted to get a new
    // corpus.
    if (!fs::exists(root / "made")) {
        fs::remove_all(root);
        const std::string command = std::string("/usr/bin/python3 '") + VELMOOR_SOURCE_DIR +
                                    "/bench/corpus/make_corpus.py' --out '" + root.string() + "' --messages " +
                                    std::to_string(messages) +
                                    " --min-kb 1 --max-kb 8 --attachments 0.1 --duplicates 0 --dotted 0.3"
                                    " --forms files,maildir > /dev/null";
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("make_corpus.py failed");
            return;
        }
        std::ofstream(root / "made") << "1\n";
    }
    // The messages are read into memory ahead of the loop, so our indexing time covers parsing,
    // building records and inserting, not reading the files.
    std::vector<std::string> mails;
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / "files"))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        // Directory iteration has no defined order; sorting gives every message the same number on
        // each run.
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            mails.push_back(ReadFile(file));
    }
    // Comes before the first ParseMail, which uses GMime.
    InitMimeLibrary();
    const std::string config = (root / "notmuch-config").string();
    for (auto _ : state) {
        // Ours: parse, build the record and insert it, in one transaction as a backup's batch.
        const fs::path path = root / "recall.db";
        fs::remove(path);
        sqlite3* db = nullptr;
        DraveneCommon::SQLiteOpenDatabase(path.string(), 0, &db);
        Run(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        CreateViewCacheTables(db);
        Run(db, "INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0),"
                "(2, 'Inbox', 'f2', 1, 4, 0, 0, 0, 0);");
        std::vector<std::string> indexed;
        double copySeconds = 0;
        // The clock starts before BEGIN and stops after COMMIT, so the cost of committing the
        // batch counts as indexing.
        const auto start = std::chrono::steady_clock::now();
        Run(db, "BEGIN");
        for (size_t i = 0; i < mails.size(); ++i) {
            const auto message = ParseMail(mails[i]);
            const ViewCacheEmailRecord record =
                BuildEmailRecord(message.get(), mails[i].size(), 2, static_cast<uint32_t>(i), 0,
                                 "s" + std::to_string(i), "b" + std::to_string(i), 100);
            InsertEmailRecord(db, record, 0);
            // Kept for the word-form timing below; the copies are not counted.
            const auto copy = std::chrono::steady_clock::now();
            indexed.push_back(record.Subject);
            indexed.push_back(record.Text);
            copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - copy).count();
        }
        Run(db, "COMMIT");
        const double ours =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - copySeconds;
        // The share of it that giving the subjects and texts their word form takes.
        const auto words = std::chrono::steady_clock::now();
        // Runs the conversion a second time on the kept copies, after our time was taken, so it
        // measures the share without adding to it.
        for (const std::string& text : indexed)
            benchmark::DoNotOptimize(FullTextIndexWords(text));
        const double wordSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - words).count();

        // notmuch new indexes only what its database does not know yet; with the database removed
        // it indexes every message, and its rate can be compared with ours.
        fs::remove_all(root / "maildir" / ".notmuch");
        std::ofstream(config) << "[database]\npath=" << (root / "maildir").string()
                              << "\n[new]\ntags=\n[search]\nexclude_tags=\n[maildir]\nsynchronize_flags=false\n";
        const auto notmuchStart = std::chrono::steady_clock::now();
        if (std::system(("NOTMUCH_CONFIG='" + config + "' notmuch new --quiet > /dev/null 2>&1").c_str()) != 0) {
            state.SkipWithError("notmuch new failed");
            sqlite3_close(db);
            return;
        }
        const double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - notmuchStart).count();
        std::printf("\nindexing %d messages: velmoor %.2f s (%.0f messages/s; word form %.3f s of it), "
                    "notmuch new %.2f s (%.0f messages/s)\n",
                    messages, ours, messages / ours, wordSeconds, theirs, messages / theirs);
        state.counters["ours_messages_per_s"] = messages / ours;
        state.counters["notmuch_messages_per_s"] = messages / theirs;

        // Three queries for each of the 22 words, 66 in all: the bare word, the word in the body
        // and the word in the subject.
        std::vector<RecallQuery> queries;
        for (const char* word : {"binutils", "sirainen", "dovecot", "glibc", "pigeonhole", "xapian", "gnulib",
                                 "coreutils", "bz2", "tar", "gz", "py", "patch", "iki", "fi", "lists", "timo",
                                 "release", "archive", "mailbox", "user17", "folder03"}) {
            queries.push_back({DraveneStringUtilities::UTF8ToWide(word), word});
            queries.push_back({DraveneStringUtilities::UTF8ToWide(std::string("text:") + word),
                               std::string("body:") + word});
            queries.push_back({DraveneStringUtilities::UTF8ToWide(std::string("subject:") + word),
                               std::string("subject:") + word});
        }
        int64_t missed = 0;
        std::printf("%-22s %9s %9s %7s %7s\n", "query", "notmuch", "velmoor", "missed", "extra");
        for (const RecallQuery& query : queries) {
            const std::set<std::string> theirIds = NotmuchMessages(config, query.notmuch);
            const std::set<std::string> ourIds = OurMessages(db, {query.ours});
            int64_t queryMissed = 0;
            for (const std::string& id : theirIds)
                queryMissed += ourIds.count(id) == 0;
            // The messages both sides found are notmuch's less the missed ones, and what we found
            // beyond those is extra. If notmuch finds 40, we find 45 and 2 are missed, 38 are
            // shared and 7 are extra.
            const int64_t extra = static_cast<int64_t>(ourIds.size()) -
                                  (static_cast<int64_t>(theirIds.size()) - queryMissed);
            missed += queryMissed;
            std::printf("%-22s %9zu %9zu %7lld %7lld\n", DraveneStringUtilities::WideToUTF8(query.ours).c_str(),
                        theirIds.size(), ourIds.size(), static_cast<long long>(queryMissed),
                        static_cast<long long>(extra));
        }
        std::fflush(stdout);
        state.counters["missed"] = static_cast<double>(missed);
        state.counters["queries"] = static_cast<double>(queries.size());
        sqlite3_close(db);
    }
}

// The initialiser runs before main, so the benchmarks are registered by the time main runs them.
// The value itself serves only to have something to initialise.
const int kRegistered = [] {
    // Set before anything else: this process and the notmuch commands it starts inherit it, so
    // both sides agree on where a day begins.
    setenv("TZ", "UTC", 1);
    tzset();
    // q is captured by value because the lambda runs long after this loop has ended. Each of the
    // 20 repetitions yields one average time, and p50 and p95 are taken over those 20 averages,
    // not over single executions.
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
    // A single iteration, because each one indexes the whole corpus on both sides and prints its
    // own table.
    benchmark::RegisterBenchmark("SearchRecall/notmuch", SearchRecall)
        ->Arg(10000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SearchTwin/notmuch", SearchTwin)
        ->Arg(20000)
        ->Arg(100000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // These benchmarks are there to be read side by side, so no time from the reporter is checked
    // here.
    VelmoorBench::PrintNoGoal("each query's p50 and p95, and the pairs beside notmuch with their ratios");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
