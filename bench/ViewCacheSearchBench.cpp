// Full-text search of the view cache, side by side on about 50,000 generated message texts:
// MATCH with the "icu" tokenizer of the cache's tables against an FTS4 table with unicode61 over
// the same texts, the index build rate of both, and `notmuch count` over the same messages as a
// maildir; and the loading of 1,000 view-cache folders against a bare SELECT of their rows.
//
// The corpus is made once by bench/corpus/make_corpus.py into VELMOOR_BENCH_VIEWCACHE_CORPUS, or
// a folder in /dev/shm; the notmuch database is built beside it on the first run.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchCommands.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteConnection.h"
#include "platform/HostPath.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheSchema.h"

namespace {

namespace fs = std::filesystem;
using namespace DraveneMIMEEngineCommon;

// Handed to the generator only when the corpus is made. A corpus already on disk is used at
// whatever size it has, so a new value takes effect only with a new root or once the old files are
// gone.
constexpr int kMessages = 50000;
constexpr const char* kCommonTerm = "meeting";

fs::path CorpusRoot()
{
    // The named folder wins even when it does not exist yet; Load then has the corpus generated
    // into it.
    if (const char* named = std::getenv("VELMOOR_BENCH_VIEWCACHE_CORPUS"))
        return named;
    // On Linux /dev/shm is held in memory, so the files and databases below it cost no disk
    // access.
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / "velmoor-viewcache-bench-corpus";
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The searchable text: the subject line and the body.
    std::string text;
    // The leading newline ties the match to the start of a line. The 10 added below is the length
    // of the search string: found at 40, the subject starts at 50, and with the next newline at 57
    // the length is 57 - 50 = 7. Without a further newline the length becomes huge and substr
    // stops at the end of the text.
    const size_t subject = bytes.find("\nSubject: ");
    if (subject != std::string::npos)
        text = bytes.substr(subject + 10, bytes.find('\n', subject + 10) - subject - 10) + "\n";
    // The header ends at the first blank line, looked for with LF endings first and with CRLF
    // second. The blank line stays in the text, where it only separates words. With neither found,
    // the text is the subject alone, or empty.
    const size_t body = bytes.find("\n\n") != std::string::npos ? bytes.find("\n\n") : bytes.find("\r\n\r\n");
    if (body != std::string::npos)
        text += bytes.substr(body);
    return text;
}

struct Exec {
    static void Run(sqlite3* db, const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
};

sqlite3* OpenBenchDb(const fs::path& path)
{
    sqlite3* db = nullptr;
    DraveneCommon::SQLiteOpenDatabase(path.string(), 0, &db);
    // In WAL mode with synchronous NORMAL a commit does not sync the log; syncs come with
    // checkpoints. Both tokenizers get the same settings, so the difference between them is not
    // one of durability.
    Exec::Run(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    return db;
}

// Fills MessageContent of a database (already holding the table) with every text.
void IndexTexts(sqlite3* db, const std::vector<std::string>& texts)
{
    // One transaction around all rows; otherwise each insert would be a commit of its own and the
    // build rate would measure commits instead of tokenizing.
    Exec::Run(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO MessageContent(docid, TEXT) VALUES(?1, ?2)", -1, &insert, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Ids run from 1 in the order of the texts. A contentless FTS4 table requires an explicit
        // docid, so it cannot be left out here.
        sqlite3_bind_int64(insert, 1, static_cast<int64_t>(i + 1));
        // SQLITE_STATIC makes SQLite read the caller's bytes without copying them. This holds
        // because texts stays unchanged until the statement is finalized.
        sqlite3_bind_text(insert, 2, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec::Run(db, "COMMIT");
}

void CreateContentTable(sqlite3* db, bool icu)
{
    // The icu side gets the whole cache schema and uses its MessageContent. The unicode61 table
    // has content="", so it stores the index but no copy of the texts; queries on it can return
    // docid but not TEXT.
    if (icu)
        CreateViewCacheTables(db);
    else
        Exec::Run(db, "CREATE VIRTUAL TABLE MessageContent USING fts4(content=\"\", TEXT, tokenize=unicode61);");
}

struct SearchCorpus {
    fs::path root;
    std::vector<std::string> texts;
    std::string rareTerm;
    sqlite3* icu = nullptr;
    sqlite3* unicode61 = nullptr;
    fs::path notmuchConfig;

    static SearchCorpus& Get()
    {
        // Loaded once, on first use, and shared by all benchmarks and repetitions. The callers
        // fetch it before their timed loops, so generating and indexing stay out of the figures.
        static SearchCorpus corpus = Load();
        return corpus;
    }

    static SearchCorpus Load()
    {
        DraveneCommon::LogLevel = 1000;
        SearchCorpus c;
        c.root = CorpusRoot();
        if (!fs::exists(c.root / "files")) {
            const std::string command = std::string("/usr/bin/python3 '") + VELMOOR_SOURCE_DIR +
                                        "/bench/corpus/make_corpus.py' --out '" + c.root.string() +
                                        "' --messages " + std::to_string(kMessages) +
                                        " --min-kb 1 --max-kb 8 --attachments 0 > /dev/null";
            // On failure the texts stay empty and both handles null; BM_FullTextMatch and
            // BM_NotmuchCount test for empty texts before they use anything else.
            if (std::system(command.c_str()) != 0)
                return c;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(c.root / "files"))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        // Directory iteration has no fixed order. Sorting gives each message the same docid on
        // every run over the same corpus.
        std::sort(files.begin(), files.end());
        std::map<std::string, int> frequency;
        for (const auto& file : files) {
            c.texts.push_back(ReadText(file));
            // Words of the subject lines and bodies; the rarest long word is the rare term.
            std::string word;
            // The added space ends the last word, which would otherwise never be counted. The
            // casts to unsigned char are needed because isalpha and tolower are undefined for
            // negative values.
            for (char ch : c.texts.back() + " ") {
                if (std::isalpha(static_cast<unsigned char>(ch))) {
                    word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                } else if (!word.empty()) {
                    // Counts occurrences, not messages: a word found twice in one message has
                    // frequency 2 but matches one row.
                    ++frequency[word];
                    word.clear();
                }
            }
        }
        int best = 1 << 30;
        // Words need six letters and two occurrences. The map runs alphabetically and the
        // comparison is strict, so the first of equals wins: with anchor 2, budget 7 and zephyr 2,
        // anchor is kept. This makes the term repeatable for a given corpus.
        for (const auto& [word, count] : frequency)
            if (word.size() >= 6 && count >= 2 && count < best) {
                best = count;
                c.rareTerm = word;
            }
        const fs::path work = c.root / "databases";
        fs::create_directories(work);
        // Both databases are rebuilt on every run, since the tables are created anew and the
        // docids start at 1 again.
        fs::remove(work / "icu.db");
        fs::remove(work / "unicode61.db");
        c.icu = OpenBenchDb(work / "icu.db");
        c.unicode61 = OpenBenchDb(work / "unicode61.db");
        CreateContentTable(c.icu, true);
        CreateContentTable(c.unicode61, false);
        IndexTexts(c.icu, c.texts);
        IndexTexts(c.unicode61, c.texts);

        c.notmuchConfig = c.root / "notmuch-config";
        // notmuch creates .notmuch below the database path, so its presence means an earlier run
        // has indexed the maildir; that index and its config are then reused. The empty
        // exclude_tags keeps the count from leaving out messages by tag.
        if (!fs::exists(c.root / "maildir" / ".notmuch")) {
            std::ofstream(c.notmuchConfig) << "[database]\npath=" << (c.root / "maildir").string()
                                            << "\n[new]\ntags=inbox\n[search]\nexclude_tags=\n";
            const std::string index = "notmuch --config='" + c.notmuchConfig.string() + "' new --quiet > /dev/null 2>&1";
            std::system(index.c_str());
        }
        return c;
    }
};

int64_t MatchAll(sqlite3* db, const std::string& term)
{
    sqlite3_stmt* select = nullptr;
    // The term is read as an FTS query, not as plain text. Both terms used here consist of letters
    // only and need no quoting.
    sqlite3_prepare_v2(db, "SELECT docid FROM MessageContent WHERE MessageContent MATCH ?1", -1, &select, nullptr);
    sqlite3_bind_text(select, 1, term.c_str(), -1, SQLITE_TRANSIENT);
    int64_t rows = 0;
    // Steps through every match, so the measured time covers the full result and not just the
    // first row.
    while (sqlite3_step(select) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(select);
    return rows;
}

double Percentile(const std::vector<double>& values, double share)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Picks an existing value without interpolating. With 40 repetitions, 0.50 gives index 20, the
    // 21st smallest, and 0.99 gives 39.6, cut to 39, the slowest run. The min keeps a share of 1
    // inside the vector.
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * sorted.size()))];
}

void AddStatistics(benchmark::internal::Benchmark* bench)
{
    // One iteration per repetition makes each of the 40 values a single query; more iterations
    // would average the slow ones away before p99 sees them. Manual time means that only what the
    // benchmark reports itself is counted.
    bench->Repetitions(40)->ReportAggregatesOnly(true)->UseManualTime()->Iterations(1)
        ->ComputeStatistics("p50", [](const std::vector<double>& v) { return Percentile(v, 0.50); })
        ->ComputeStatistics("p99", [](const std::vector<double>& v) { return Percentile(v, 0.99); })
        ->Unit(benchmark::kMillisecond);
}

// Argument 0: "icu" (the cache's tables) or unicode61; argument 1: common or rare term.
void BM_FullTextMatch(benchmark::State& state)
{
    SearchCorpus& corpus = SearchCorpus::Get();
    if (corpus.texts.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    sqlite3* db = state.range(0) == 0 ? corpus.icu : corpus.unicode61;
    const std::string term = state.range(1) == 0 ? kCommonTerm : corpus.rareTerm;
    int64_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        rows = MatchAll(db, term);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetLabel(std::string(state.range(0) == 0 ? "icu" : "unicode61") + " " + term);
}
BENCHMARK(BM_FullTextMatch)->ArgsProduct({{0, 1}, {0, 1}})->Apply(AddStatistics);

void BM_NotmuchCount(benchmark::State& state)
{
    SearchCorpus& corpus = SearchCorpus::Get();
    if (std::system("command -v notmuch > /dev/null 2>&1") != 0 || corpus.texts.empty()) {
        state.SkipWithError("notmuch (Debian package notmuch) or the corpus is missing");
        return;
    }
    const std::string term = state.range(0) == 0 ? kCommonTerm : corpus.rareTerm;
    // The count runs as a command that has to start and open its database, whereas MatchAll works
    // on a handle that is already open.
    VelmoorBench::TimeCommand(state, "notmuch --config='" + corpus.notmuchConfig.string() + "' count '" + term +
                                         "' > /dev/null");
    state.SetLabel("notmuch count " + term);
}
BENCHMARK(BM_NotmuchCount)->Arg(0)->Arg(1)->Apply(AddStatistics);

// Rows indexed per second into a fresh table of each tokenizer.
void BM_IndexBuild(benchmark::State& state)
{
    SearchCorpus& corpus = SearchCorpus::Get();
    const bool icu = state.range(0) == 0;
    // A database of its own, so that the build leaves the two that the searches use untouched.
    const fs::path path = corpus.root / "databases" / "build.db";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(path);
        // A leftover log belongs to the deleted database and must not meet a new file of the same
        // name.
        fs::remove(path.string() + "-wal");
        fs::remove(path.string() + "-shm");
        sqlite3* db = OpenBenchDb(path);
        CreateContentTable(db, icu);
        state.ResumeTiming();
        IndexTexts(db, corpus.texts);
        // Closing the last connection checkpoints the log, so it is kept out of the time; the
        // commit inside IndexTexts is counted.
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * corpus.texts.size()));
    state.SetLabel(icu ? "icu" : "unicode61");
}
BENCHMARK(BM_IndexBuild)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// 1,000 folders: ten below the root, each with 99 below it.
struct FolderTable {
    fs::path path;
    sqlite3* db = nullptr;
    std::shared_ptr<DVViewCacheAssetStore> store;

    static FolderTable& Get()
    {
        static FolderTable table = Make();
        return table;
    }
    static FolderTable Make()
    {
        FolderTable t;
        t.path = CorpusRoot() / "databases" / "folders.db";
        fs::create_directories(t.path.parent_path());
        fs::remove(t.path);
        t.db = OpenBenchDb(t.path);
        CreateViewCacheTables(t.db);
        Exec::Run(t.db, "BEGIN; INSERT INTO FoldersV1 VALUES(1, 'Store Root', NULL, 0, 9, 0, 0, 0, 0);");
        // Id 1 is the root. Each top folder and its children take 100 ids: the first is 2 with
        // children 3 to 101, the last is 902 with children 903 to 1000. The limit of 1000 cuts
        // that last group to 98, which gives 1 + 10 + 9 * 99 + 98 = 1,000 rows, root included.
        int64_t row = 2;
        for (int top = 0; top < 10; ++top) {
            const int64_t parent = row++;
            Exec::Run(t.db, "INSERT INTO FoldersV1 VALUES(" + std::to_string(parent) + ", 'Top " + std::to_string(top) +
                                "', 'top-" + std::to_string(top) + "', 1, 4, 10, 0, 1, 2);");
            for (int sub = 0; sub < 99 && row <= 1000; ++sub, ++row)
                Exec::Run(t.db, "INSERT INTO FoldersV1 VALUES(" + std::to_string(row) + ", 'Sub " + std::to_string(sub) +
                                    "', 'sub-" + std::to_string(row) + "', " + std::to_string(parent) +
                                    ", 4, 10, 0, 1, 2);");
        }
        // Committed before the store is opened on the same file, so that the rows are visible to
        // other connections.
        Exec::Run(t.db, "COMMIT;");
        t.store = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath(t.path.string()), u"", u"", u"");
        return t;
    }
};

size_t CountTree(const std::shared_ptr<IAssetFolder>& folder)
{
    // Starts at 1 for the folder itself, so the root is counted as it is in the bare SELECT and
    // both report comparable numbers.
    size_t count = 1;
    for (const auto& child : folder->GetSubFolders())
        count += CountTree(child);
    return count;
}

void BM_LoadFolders(benchmark::State& state)
{
    FolderTable& table = FolderTable::Get();
    size_t loaded = 0;
    for (auto _ : state) {
        // A new root for each iteration, so no subfolders held by the previous one are reused. It
        // is released at the end of the iteration, within the measured time.
        auto root = std::make_shared<DVViewCacheAssetFolderMutable>(table.db, table.store,
                                                                    std::weak_ptr<AssetFolderBase>(), true, 1);
        loaded = CountTree(root);
    }
    state.counters["folders"] = static_cast<double>(loaded);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * loaded));
}
BENCHMARK(BM_LoadFolders)->Unit(benchmark::kMillisecond);

void BM_SelectFolderRows(benchmark::State& state)
{
    FolderTable& table = FolderTable::Get();
    size_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(table.db, "SELECT * FROM FoldersV1", -1, &select, nullptr);
        // Reset for each pass; the item total below multiplies the rows of one pass by the
        // iterations.
        rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            // Reads a text and an integer column of each row, so that the baseline includes
            // fetching values and not just stepping.
            benchmark::DoNotOptimize(sqlite3_column_text(select, 1));
            benchmark::DoNotOptimize(sqlite3_column_int64(select, 5));
            ++rows;
        }
        sqlite3_finalize(select);
    }
    state.counters["folders"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_SelectFolderRows)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("full-text search beside FTS4 unicode61 and notmuch count, and the folder load "
                              "beside a bare SELECT");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
