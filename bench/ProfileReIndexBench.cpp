// The full re-index of a backup of generated messages into a new view cache, against notmuch
// re-indexing a Maildir of the same messages ("notmuch reindex '*'"). Beside them the floor under
// the re-index: the same messages' detail and full-text rows inserted bare into a fresh view cache
// (statements prepared once, one transaction, no savepoint, nothing read from an archive), so the
// share of the time that is SQLite's own full-text insert with its ICU tokenizer shows.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/NotmuchMaildir.h"
#include "core/sqlite/SQLiteConnection.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "tests/assets/mime/MimeTestHelpers.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "streams/ContainerData.h"
#include "streams/MimeLibrary.h"
#include "tests/profiles/engine/MemoryProfile.h"
#include "tests/support/TempDir.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using namespace VMRAppCommon;

// The three cases draw their input from GeneratedMessage(i) over the same range of i, so their
// rates can be compared message for message. BM_ReIndexFull fills an archive collection, purges
// and closes it, and only then lets a BenchProfile built from two store rows run ReIndex.
// BM_ReIndexFloorBareInsert takes parsed records from FloorRecords and writes them through three
// prepared statements. BM_NotmuchReindex leaves the work to a shell command. The first two hand
// over their own clock readings, which keeps setup and clean-up out of their figures.
constexpr char kBenchMember[] = "7a7b7c7d-0000-4000-8000-000000000001";

// A profile whose store list is fixed in memory and whose hooks do no work of their own, so that
// ReIndex meets exactly the stores the benchmark built.
class BenchProfile : public ProfileEngineTest::MemoryProfile {
public:
    BenchProfile(const std::filesystem::path& folder, std::vector<std::shared_ptr<StoreInfo>> rows)
        : MemoryProfile(u"Bench", "profile-b", DVPlatform::FromHostPath(folder.string()), ProfileKindBackup),
          rows_(std::move(rows))
    {
    }
    // Publishes the prepared rows under their storeUID. Loading again writes the same entries once
    // more; two rows with one UID would leave only the later one.
    int LoadProfile() override
    {
        for (const auto& row : rows_)
            stores[row->storeUID] = row;
        return 0;
    }
    int PrepareStoreInfo(const std::shared_ptr<StoreInfo>&) override { return 0; }
    // The answer is 1 whatever stores and flags are asked about, and the progress and cancel
    // objects are not used.
    int EnsureBackingStoreStatusMatched(std::shared_ptr<DraveneCommon::IProgressPresenter>,
                                        std::shared_ptr<DraveneCommon::ICancelable>, const std::set<std::string>&, bool,
                                        bool) override
    {
        return 1;
    }

private:
    std::vector<std::shared_ptr<StoreInfo>> rows_;
};

void BM_ReIndexFull(benchmark::State& state)
{
    // The MIME library is set up before any message is pushed or parsed; the floor case does the
    // same.
    InitMimeLibrary();
    const int messages = static_cast<int>(state.range(0));
    VelmoorTest::TempDir temp;
    auto member = MakeLocalStorageLocation(DVPlatform::FromHostPath((temp / "member").string()), 0, 0, StorageInUse,
                                           kBenchMember, 0);
    auto collection = std::make_shared<ArchiveCollectionStore>(
        ArchivedStorage::UUIDBytes {0xB0, 0xB1}, std::vector<std::shared_ptr<StorageLocation>> {member}, u"cache",
        DVPlatform::FromHostPath((temp / "collection.db").string()));
    const std::string cachePath = (temp / "cache.db").string();
    auto cache = std::make_shared<DVViewCacheAssetStore>(DVPlatform::FromHostPath(cachePath), u"", u"", u"");
    // Either store failing to open ends the case before the timed loop, so no figure is reported
    // for a half-built setup.
    if (collection->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0 ||
        cache->OpenStore({}, nullptr, nullptr, nullptr, true, false, nullptr, nullptr) != 0) {
        state.SkipWithError("stores did not open");
        return;
    }
    // The folder below is created through the view cache but looked up by the same uid in the
    // collection, which is given no folder directly, so the two stores are linked first.
    cache->AddBackingStore(collection);
    std::shared_ptr<IAssetFolderMutable> inbox;
    std::dynamic_pointer_cast<DVViewCacheAssetFolderMutable>(cache->GetRootFolderMutable())
        ->CreateFolder(u"Inbox", 4, "uid-inbox", true, nullptr, nullptr, inbox, 0);
    collection->PrepareFolders({}, nullptr, nullptr, nullptr);
    auto folder = std::dynamic_pointer_cast<ArchiveFolderAsset>(collection->GetFolderById("uid-inbox"));
    // The loop below reads folder->address for each message, so a missing folder has to end the
    // case here.
    if (!folder) {
        state.SkipWithError("no archive folder");
        return;
    }
    int64_t bytes = 0;
    for (int i = 0; i < messages; ++i) {
        const std::string text = VelmoorBench::GeneratedMessage(i);
        bytes += static_cast<int64_t>(text.size());
        PropertyMap properties;
        // Each message gets its own source id and a time one second after the last: message 3
        // carries "src-3" and 1600000003. FloorRecords follows the same pattern.
        properties[1] = MakeSourceRecord("src-" + std::to_string(i), 1600000000 + i);
        ArchiveItemAddress out;
        collection->PushItem(out,
                             std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end())),
                             properties, ArchivedStorage::Email, ArchivedStorage::ContentItem, folder->address, 0);
    }
    uint64_t moved = 0;
    // Pushed items wait in the collection's cache until a purge moves them into the member, so
    // this runs before the stores close and the re-index reads a settled backup.
    collection->DoPurge(nullptr, moved);
    // The same two store objects are handed to the profile below, in the closed state.
    cache->CloseStore(nullptr, nullptr);
    collection->CloseStore(nullptr, nullptr);

    auto viewCacheRow = std::make_shared<StoreInfo>();
    viewCacheRow->storeUID = "viewcache";
    viewCacheRow->storeRole = StoreRoleViewCache;
    viewCacheRow->store = cache;
    auto backupRow = std::make_shared<StoreInfo>();
    backupRow->storeUID = "backup";
    backupRow->storeRole = StoreRoleBackup;
    backupRow->storeType = ArchiveCollectionStore::kCollectionStoreType;
    backupRow->store = collection;
    // The backup row names the member location as well as the store; the view cache row has no
    // locations.
    backupRow->locations = {member};
    auto profile = std::make_shared<BenchProfile>(temp / "profile", std::vector<std::shared_ptr<StoreInfo>> {viewCacheRow, backupRow});
    profile->Initialize();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Any result but 0 stops the loop with break rather than return, so Terminate below still
        // runs.
        if (profile->ReIndex(true) != 0) {
            state.SkipWithError("re-index failed");
            break;
        }
        // The clock is read before the old cache files are deleted, which keeps that deletion out
        // of the reported time.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Files set aside under a name starting with "cache.db.old" are removed so they don't pile
        // up between iterations. rfind with position 0 is a prefix test: "cache.db.old1" matches,
        // "cache.db" doesn't.
        for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
            if (entry.path().filename().string().rfind("cache.db.old", 0) == 0)
                std::filesystem::remove(entry.path());
    }
    profile->Terminate();
    // This counter kind multiplies the value by the iterations and divides by the total time:
    // 20,000 messages in two iterations taking 10 s together give 4,000 messages/s.
    state.counters["messages/s"] = benchmark::Counter(messages, benchmark::Counter::kIsIterationInvariantRate);
    // The bytes are those of the whole raw messages, headers included, in units of 1,000,000.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReIndexFull)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The records the re-index builds from the same messages, parsed once outside the timing.
const std::vector<ViewCacheEmailRecord>& FloorRecords(int messages)
{
    // The records outlive the call, so a repeated run with the same count returns them without
    // parsing again. Another count empties the vector and rebuilds it, which invalidates
    // references to its elements.
    static std::vector<ViewCacheEmailRecord> records;
    if (records.size() != static_cast<size_t>(messages)) {
        records.clear();
        for (int i = 0; i < messages; ++i) {
            const std::string text = VelmoorBench::GeneratedMessage(i);
            const auto message = VelmoorTest::ParseMessage(text);
            records.push_back(BuildEmailRecord(message.get(), text.size(), 2, static_cast<uint32_t>(i), 0,
                                               "src-" + std::to_string(i), "bak-" + std::to_string(i), 1600000000 + i));
        }
    }
    return records;
}

// Runs a bound statement once and leaves it ready for the next record. The step's result is saved
// first, because it is what the callers compare with SQLITE_DONE. Clearing the bindings also drops
// the pointers that BindText left in the statement.
int StepBound(sqlite3_stmt* statement)
{
    const int result = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result;
}

// SQLITE_STATIC makes SQLite use the caller's bytes without copying them, so the string must stay
// unchanged until the statement has been stepped and its bindings cleared. The records meet this
// because they live in FloorRecords' static vector. Passing the length lets text with embedded
// zero bytes through whole.
void BindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The details row, the subject's Conversation row and the body's MessageContent row of each
// record: what every e-mail item of a re-index costs SQLite at the least.
void BM_ReIndexFloorBareInsert(benchmark::State& state)
{
    InitMimeLibrary();
    const int messages = static_cast<int>(state.range(0));
    // Fetched before the loop, so parsing never falls inside an iteration.
    const auto& records = FloorRecords(messages);
    int64_t textBytes = 0;
    // Only the extracted body text is counted, so "text MB/s" here and "MB/s" in BM_ReIndexFull
    // measure different bytes.
    for (const auto& record : records)
        textBytes += static_cast<int64_t>(record.Text.size());
    for (auto _ : state) {
        // A new directory for each iteration means the inserts always start from empty tables. The
        // database is closed explicitly before this object goes out of scope.
        VelmoorTest::TempDir temp;
        sqlite3* db = nullptr;
        DraveneCommon::SQLiteOpenDatabase((temp / "cache.db").string(), 0, &db);
        CreateViewCacheTables(db);
        sqlite3_stmt* details = nullptr;
        sqlite3_stmt* subject = nullptr;
        sqlite3_stmt* content = nullptr;
        // Parameter numbers match column positions: the first and the last of the 14 columns are
        // NULL, and ?2 to ?13 fill the 12 between them.
        sqlite3_prepare_v2(db, "INSERT INTO 'MessageDetailsV1' VALUES(NULL, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, NULL);",
                           -1, &details, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO Conversation(ROWID, SUBJECT) VALUES(?1, ?2);", -1, &subject, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO MessageContent(ROWID, TEXT) VALUES(?1, ?2);", -1, &content, nullptr);
        // Creating the tables and preparing the statements are already done, so neither is timed.
        const auto start = std::chrono::steady_clock::now();
        sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
        // Failures are collected rather than acted on at once, so the statements and the database
        // are released on every path.
        bool failed = false;
        for (const ViewCacheEmailRecord& record : records) {
            BindText(details, 2, record.MessageID);
            BindText(details, 3, record.References);
            sqlite3_bind_int64(details, 4, record.DateSent);
            sqlite3_bind_int64(details, 5, record.DateReceived);
            sqlite3_bind_int64(details, 6, static_cast<int64_t>(record.Size));
            sqlite3_bind_int64(details, 7, record.FolderID);
            sqlite3_bind_int64(details, 8, record.Time);
            sqlite3_bind_int64(details, 9, record.Flags);
            sqlite3_bind_int64(details, 10, static_cast<int64_t>(record.AssetHash));
            BindText(details, 11, record.SourceID);
            BindText(details, 12, record.BackupID);
            BindText(details, 13, record.Subject);
            failed |= StepBound(details) != SQLITE_DONE;
            // The id must be read before the next two inserts, since they can change what
            // sqlite3_last_insert_rowid returns. It gives the subject and content rows the same
            // ROWID as their details row.
            const int64_t rowId = sqlite3_last_insert_rowid(db);
            sqlite3_bind_int64(subject, 1, rowId);
            BindText(subject, 2, record.Subject);
            failed |= StepBound(subject) != SQLITE_DONE;
            sqlite3_bind_int64(content, 1, rowId);
            BindText(content, 2, record.Text);
            failed |= StepBound(content) != SQLITE_DONE;
        }
        // The commit lies inside the timed span, because that is where SQLite writes out the pages
        // of the whole transaction.
        failed |= sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // sqlite3_close refuses to close a connection that still has unfinalized statements, so
        // these come first.
        sqlite3_finalize(details);
        sqlite3_finalize(subject);
        sqlite3_finalize(content);
        sqlite3_close(db);
        if (failed) {
            state.SkipWithError("an insert failed");
            break;
        }
    }
    state.counters["messages/s"] = benchmark::Counter(messages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["text MB/s"] =
        benchmark::Counter(static_cast<double>(textBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReIndexFloorBareInsert)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_NotmuchReindex(benchmark::State& state)
{
    // The shell's exit status tells whether the command exists; a machine without it skips the
    // case instead of failing.
    if (std::system("command -v notmuch > /dev/null 2>&1") != 0) {
        state.SkipWithError("notmuch is not installed: the comparison is skipped");
        return;
    }
    const int messages = static_cast<int>(state.range(0));
    VelmoorTest::TempDir temp;
    const auto maildir = temp / "mail";
    // A Maildir needs all three directories, though messages go only into "cur".
    for (const char* sub : {"cur", "new", "tmp"})
        std::filesystem::create_directories(maildir / sub);
    // The suffix ":2,S" marks a message as seen, as in "7:2,S". Each stream is a temporary that
    // closes at the end of its statement, so the files are complete before notmuch reads them.
    for (int i = 0; i < messages; ++i)
        std::ofstream(maildir / "cur" / (std::to_string(i) + ":2,S"), std::ios::binary) << VelmoorBench::GeneratedMessage(i);
    const std::string config = (temp / "notmuch-config").string();
    // The private configuration points notmuch at the generated mail alone, gives new messages no
    // tags and stops it from matching tags to Maildir flags.
    std::ofstream(config) << "[database]\npath=" << maildir.string() << "\n[new]\ntags=\n[maildir]\nsynchronize_flags=false\n";
    const std::string env = "NOTMUCH_CONFIG=" + config + " ";
    // The first indexing creates the database that the reindex needs, and stays outside the timed
    // command.
    if (std::system((env + "notmuch new --quiet > /dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("notmuch new failed");
        return;
    }
    // The single quotes keep the shell from expanding the asterisk to file names, so notmuch
    // receives it as its match-all query.
    VelmoorBench::TimeCommand(state, env + "notmuch reindex '*' > /dev/null 2>&1");
    state.counters["messages/s"] = benchmark::Counter(messages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NotmuchReindex)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // No ratio is judged here, so the collected times in t are not consulted.
    VelmoorBench::PrintNoGoal("the re-index beside notmuch reindex and its bare-insert floor");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
