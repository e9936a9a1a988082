// The finder's live suggestions for a sender prefix over a view cache of 100,000 generated
// messages from 20,000 people: one suggestion pass as the worker makes it for "from:" and the
// prefix (the parse, the provider's lookup in the open view-cache store, the grouping into pop-up
// rows), timed in turns with `notmuch address --output=sender from:<prefix>*` on a Maildir twin of
// the same messages, p50 and p95 per prefix. Beside them the floor that the provider's own
// statement puts under a pass: that statement alone on the same database.
//
// The cache and the twin are made once under /dev/shm (or the temporary folder); `notmuch new`
// over the twin takes a few minutes the first time.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/NotmuchMaildir.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "search/QuerySuggestionProvider.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "ui/finder/FinderSuggestionRows.h"

namespace {

namespace fs = std::filesystem;
using namespace DraveneMIMEEngineCommon;

// Times one suggestion pass per prefix against two yardsticks, a notmuch process on the same mail
// and the bare SQL statement, and prints a table row for each prefix. The generators for names,
// addresses and senders are pure functions of an index, so the SQLite cache and the Maildir twin
// hold the same people and senders without sharing any data. Both stores are built on first use
// and reused when their marker file exists. Only the marker is checked, so after a change to the
// constants or generators the markers must be deleted for the data to follow.
constexpr int kMessages = 100000;
constexpr int kPeople = 20000;
const char* const kFirst[] = {"Anna", "Anders", "Annika", "Bruno", "Carla", "Carl", "Dana", "David", "Elena",
                              "Erik", "Fiona", "Felix", "Greta", "Georg", "Hanna", "Hugo", "Ida", "Igor",
                              "Jana", "Jonas", "Karin", "Karl", "Lena", "Lukas", "Maria", "Marco", "Marta",
                              "Nina", "Nils", "Olga", "Oskar", "Paula"};
const char* const kLast[] = {"Berg", "Brandt", "Castell", "Dahl", "Eklund", "Falk", "Gran", "Holm", "Iversen",
                             "Jansen", "Keller", "Lind", "Moreau", "Nyberg", "Ortiz", "Petit", "Quist", "Rossi",
                             "Sandberg", "Torres", "Ueda", "Vogel", "Wahl", "Young", "Zeller"};
// 32 first names and 25 last names give 800 pairs, so 20,000 people need 25 number suffixes, 0 to
// 24.
constexpr int kFirstCount = sizeof(kFirst) / sizeof(kFirst[0]);
constexpr int kLastCount = sizeof(kLast) / sizeof(kLast[0]);

// Reads the index as mixed digits: first name, then last name, then suffix, which keeps every name
// unique. Person 833 is first name 1 (833 % 32), last name 1 (26 % 25) and suffix 1 (833 / 800):
// "Anders Brandt 1".
std::string PersonName(int i)
{
    return std::string(kFirst[i % kFirstCount]) + " " + kLast[(i / kFirstCount) % kLastCount] + " " +
           std::to_string(i / (kFirstCount * kLastCount));
}
std::string PersonAddress(int i)
{
    std::string name = std::string(kFirst[i % kFirstCount]) + "." + kLast[(i / kFirstCount) % kLastCount] + "." +
                       std::to_string(i / (kFirstCount * kLastCount)) + "@example.org";
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}
// 7919 shares no factor with 20,000, so any 20,000 consecutive messages reach each person once,
// and 100,000 messages give everyone five. The product is taken in 64 bits because an int would
// overflow beyond message 271,181. MakeCache repeats this formula in SQL, and the two must stay
// equal.
int SenderOf(int message)
{
    return static_cast<int>((static_cast<int64_t>(message) * 7919) % kPeople);
}

fs::path Root()
{
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / "velmoor-finder-suggestions-bench";
}

// sqlite3_exec stops at the first statement that fails, so the rest of a batch does not run. The
// error text belongs to SQLite's allocator and has to go back through sqlite3_free.
void Run(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "SQL failed: %s\n", error ? error : "?");
        sqlite3_free(error);
    }
}

// The view cache: the people as address entities, each message with its sender.
fs::path MakeCache()
{
    const fs::path path = Root() / "cache.db";
    // The marker is written after the database is closed, so a run that was cut short leaves none
    // and the next run starts again from an empty file.
    if (fs::exists(Root() / "cache2.done"))
        return path;
    fs::create_directories(Root());
    fs::remove(path);
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase(path.string(), 0, &db);
    CreateViewCacheTables(db);
    DraveneCommon::WriteDBSchemaVersion(db);
    Run(db, "PRAGMA synchronous=OFF; BEGIN; INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);"
            "INSERT INTO FoldersV1 VALUES(2, 'Inbox', 'inbox', 1, 4, 0, 0, 1, 2);");
    sqlite3_stmt* person = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO AddressEntities(ROWID, NAME, EMAIL) VALUES(?1, ?2, ?3);", -1, &person, nullptr);
    for (int i = 0; i < kPeople; ++i) {
        const std::string name = PersonName(i);
        const std::string address = PersonAddress(i);
        // Person i gets row id i + 1, which is the id that the recipient rows below compute.
        sqlite3_bind_int(person, 1, i + 1);
        sqlite3_bind_text(person, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(person, 3, address.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(person);
        // A stepped statement must be reset before it can take new bindings.
        sqlite3_reset(person);
    }
    sqlite3_finalize(person);
    const std::string n = std::to_string(kMessages);
    // Each recursive query counts from 1 to n and makes one row per number. The recipient id is
    // SenderOf's result plus one: message 3 gives 23757 % 20000 = 3757, so row id 3758. ANALYZE
    // then gathers the statistics that the query planner uses.
    Run(db, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + n + ") "
            "INSERT INTO MessageDetailsV1(ROWID, FOLDERID, SUBJECT, DATESENT, SIZE, FLAGS, DATECREATED) "
            "SELECT i, 2, 'subject ' || (i % 997), 1704067200 + i * 300, 1000, 0, 100 FROM k;"
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + n + ") "
            "INSERT INTO MessageRecipients(MESSAGEID, RECIPIENTID, RECIPIENTTYPE) "
            "SELECT i, 1 + (i * 7919) % " + std::to_string(kPeople) + ", 0 FROM k;"
            "COMMIT; ANALYZE;");
    sqlite3_close(db);
    std::ofstream(Root() / "cache2.done") << "1\n";
    return path;
}

// The Maildir twin: the same messages with the same senders, indexed by notmuch once.
std::string TwinConfig()
{
    const fs::path config = Root() / "notmuch-config";
    if (fs::exists(Root() / "twin.done"))
        return config.string();
    const fs::path mail = Root() / "mail";
    // Clears the mail of an unfinished earlier attempt before writing it all again.
    fs::remove_all(mail);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(mail / sub);
    for (int i = 1; i <= kMessages; ++i) {
        const int sender = SenderOf(i);
        // The stream is a temporary, so each message file is flushed and closed at the end of its
        // statement. The subject number, i % 997, matches the one in the cache.
        std::ofstream(mail / "cur" / (std::to_string(i) + ":2,S"), std::ios::binary)
            << "From: " << PersonName(sender) << " <" << PersonAddress(sender) << ">\nTo: someone@example.org\n"
            << "Subject: subject " << (i % 997) << "\nDate: Mon, 01 Jan 2024 00:00:00 +0000\nMessage-ID: <" << i
            << "@suggestions-bench.example.org>\n\nBody.\n";
    }
    // Empty tag settings and no flag synchronisation keep tagging work out of the index and leave
    // no message excluded from searches.
    std::ofstream(config) << "[database]\npath=" << mail.string()
                          << "\n[new]\ntags=\n[search]\nexclude_tags=\n[maildir]\nsynchronize_flags=false\n";
    const auto start = std::chrono::steady_clock::now();
    // On failure the empty path tells the caller to skip, and since no marker is written, the next
    // run builds the twin again.
    if (std::system(("NOTMUCH_CONFIG='" + config.string() + "' notmuch new --quiet > /dev/null 2>&1").c_str()) != 0)
        return {};
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("notmuch new: %d messages in %.1f s\n", kMessages, seconds);
    std::ofstream(Root() / "twin.done") << "1\n";
    return config.string();
}

// Sorts its own copy, so the caller's samples keep their order. The index is rounded down: with 20
// samples p50 takes index 9 (from 9.5) and p95 index 18 (from 18.05). No samples give 0.
double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// One pass of the suggestion worker for the text: the rows it would publish.
int64_t SuggestionPass(const std::shared_ptr<DVViewCacheAssetStore>& store, const std::string& text)
{
    auto vocabulary = FinderSuggestions::VocabularyOfMode(0);
    // The token is parsed for its cost alone; the result is dropped and BuildSuggestions gets the
    // whole text.
    const std::u16string wide = DraveneStringUtilities::UTF8ToWide(text);
    (void)vocabulary->ParseToken(wide);
    QuerySuggestionProvider::StoreSet stores {store};
    // A new provider is made in every pass, so its construction is part of the time and it carries
    // nothing over to the next pass.
    auto provider = std::make_shared<QuerySuggestionProvider>(FinderSuggestions::ProviderKindOfMode(0), stores);
    std::vector<QuerySuggestionItemPtr> items;
    for (auto& group : vocabulary->BuildSuggestions(wide, provider))
        items.push_back(group);
    return static_cast<int64_t>(FinderSuggestions::BuildSuggestionRows(*vocabulary, items).size());
}

// The provider's statement for sender names alone, with the limit a keyword lookup uses.
int64_t StatementFloor(sqlite3* db, const std::string& prefix)
{
    return static_cast<int64_t>(RunSuggestionValueQuery(
        db, "SELECT DISTINCT NAME FROM 'AddressEntities' WHERE NAME LIKE ?1 AND NOT NAME LIKE ?2 LIMIT 10;",
        prefix).size());
}

int64_t NotmuchSenders(const std::string& config, const std::string& prefix)
{
    // The quotes keep the shell from expanding the asterisk, so a prefix must not contain a single
    // quote itself. The time measured for this side includes starting the shell and its processes.
    const std::string command = "NOTMUCH_CONFIG='" + config + "' notmuch address --output=sender 'from:" + prefix +
                                "*' 2>/dev/null | wc -l";
    FILE* out = popen(command.c_str(), "r");
    if (!out)
        return -1;
    long long count = -1;
    if (std::fscanf(out, "%lld", &count) != 1)
        count = -1;
    // pclose waits for the pipeline and has to run even when no number was read. The result is -1
    // for a pipe that did not open, unreadable output or a nonzero status, which is that of wc,
    // the last command.
    return pclose(out) == 0 ? count : -1;
}

void FinderSuggestions(benchmark::State& state)
{
    // Checked before the data is made, so a machine without notmuch does not spend time on
    // generating it.
    if (!VelmoorBench::NotmuchInstalled()) {
        state.SkipWithError("notmuch (Debian package notmuch) is not installed: the comparison is skipped");
        return;
    }
    const fs::path cache = MakeCache();
    const std::string config = TwinConfig();
    if (config.empty()) {
        state.SkipWithError("notmuch new failed");
        return;
    }
    auto store = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath(cache.string()), u"Bench", u"",
                                                         u"");
    if (store->OpenStore({}, nullptr, nullptr, nullptr, false, false, {}, nullptr) != 0 || !store->GetOpenState()) {
        state.SkipWithError("the view cache did not open");
        return;
    }
    sqlite3* db = nullptr;
    // A second connection to the same file, so the floor is measured without going through the
    // store.
    DraveneCommon::SQLiteOpenDatabase(cache.string(), 0, &db);
    // Seven of the prefixes begin first names: "a" fits three of them, 1,875 people, and "anna"
    // one, 625 people. "zel" begins only a last name, Zeller.
    const std::vector<std::string> prefixes {"a", "an", "ann", "anna", "m", "mar", "mart", "zel"};
    for (auto _ : state) {
        std::printf("\n%-6s %6s %9s %9s %9s %9s %9s %9s %7s\n", "prefix", "rows", "ours p50", "ours p95", "floor p50",
                    "nm p50", "nm p95", "nm sndrs", "ratio");
        for (const std::string& prefix : prefixes) {
            std::vector<double> floor;
            for (int r = 0; r < 20; ++r) {
                const auto start = std::chrono::steady_clock::now();
                StatementFloor(db, prefix);
                floor.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            // Both sides run in turns, 20 times each, so that a drift in the machine's load falls
            // on both.
            const auto times = VelmoorBench::TimeAlternating(
                20, [&] { return SuggestionPass(store, "from:" + prefix); },
                [&] { return NotmuchSenders(config, prefix); });
            const double p50 = Percentile(times.ours, 0.5);
            const double np50 = Percentile(times.theirs, 0.5);
            std::printf("%-6s %6lld %9.2f %9.2f %9.2f %9.2f %9.2f %9lld %7.3f\n", prefix.c_str(),
                        static_cast<long long>(times.ourHits), p50, Percentile(times.ours, 0.95),
                        Percentile(floor, 0.5), np50, Percentile(times.theirs, 0.95),
                        static_cast<long long>(times.theirHits), np50 > 0 ? p50 / np50 : 0.0);
        }
        std::fflush(stdout);
    }
    sqlite3_close(db);
    store->CloseStore(nullptr, nullptr);
}
// One iteration is enough because the samples are taken inside it; the time the library reports is
// that of the whole table.
BENCHMARK(FinderSuggestions)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("the suggestion pass's p50 and p95 beside notmuch address and the provider's "
                              "statement alone");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
