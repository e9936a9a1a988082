// The whole backup job on a generated corpus (one mbox per folder, some folders nested below
// another; bench/whole_job.sh makes it and times `notmuch new` on its Maildir twin): the engine
// started as the application starts it, an MBOX backup profile of every folder set up as the
// program sets one up (its locations in the local-disk space), the first backup, a re-run with
// nothing new (in a process of its own when the script runs it), and the twelve e-mail queries of
// the data finder over the resulting view cache. Each step runs
// once (the queries repeat for their p50); the counters carry the figures the script compares.
// Beside the queries, the bare full-text look-up of the body words two of them search for: the
// floor that SQLite's own full-text table sets under them.
// When notmuch and the Maildir twin are there, each query with a notmuch twin is then timed in
// turns with its `notmuch count` in this process (WholeJob/Twin/...), so both sides of a ratio
// meet the same load.
//
// The corpus folder comes from VELMOOR_WHOLEJOB_CORPUS (its "mbox" folder is read, "maildir" is
// the twin); the engine's files go to a fresh folder beside it.
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agents/IVMRAgentManager.h"
#include "agents/VMRStandaloneAgentManager.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/security/AppSecurityManager.h"
#include "agents/security/DVSecureKeychainStorage.h"
#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "assets/factories/StoreFactories.h"
#include "bench/BenchCommands.h"
#include "bench/NotmuchMaildir.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/sqlite/SQLiteIcu.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/engine/StoreInfo.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/managers/SetupInfo.h"
#include "profiles/team/ProfileSpaces.h"
#include "search/FinderRowQuery.h"
#include "search/query/FullTextWords.h"
#include "search/query/QueryExpressionBuilder.h"
#include "stores/archive/ArchiveStores.h"
#include "stores/localmail/LocalMailStores.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "stores/viewcache/ViewCacheStores.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "streams/MimeLibrary.h"
#include "streams/security/SecureStorage.h"

namespace {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using namespace DraveneMIMEEngineCommon;

// Counts the rows of a search; keeps their row ids when asked.
class CountingSink : public IDataHandler {
public:
    void SetStore(std::weak_ptr<DVViewCacheAssetStore>) override {}
    void AddRow(DataFinderAssetInfoPtr) override { ++rows; }
    void HandleRowId(int64_t rowId, int64_t, std::weak_ptr<DVViewCacheAssetStore>) override
    {
        ++rows;
        if (ids)
            ids->push_back(rowId);
    }
    void EndQuery() override {}
    void BeginQuery() override { rows = 0; }
    void FlushRows() override {}
    int64_t rows = 0;
    std::vector<int64_t>* ids = nullptr;
};

uint64_t FolderBytes(const fs::path& root)
{
    uint64_t total = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_regular_file(error))
            total += it->file_size(error);
    return total;
}

constexpr char kProfileUID[] = "9b2f6a4e-1c3d-4e5f-8a7b-6c5d4e3f2a1b";
constexpr char kLocalDiskSpaceUID[] = "com.orvane.space.localdisk";

// The source's folder tree: how many folders, how many of them below another, how deep.
struct FolderShape {
    std::vector<std::string> ids;
    int64_t nested = 0;
    int64_t depth = 0;
};

void WalkFolders(const std::shared_ptr<IAssetFolder>& folder, int64_t level, FolderShape& shape)
{
    folder->LoadSubFolders();
    for (const auto& child : folder->GetSubFolders()) {
        shape.ids.push_back(child->GetFolderId());
        if (level > 1)
            ++shape.nested;
        shape.depth = std::max(shape.depth, level);
        WalkFolders(child, level + 1, shape);
    }
}

// The engine as the application starts it (security manager, key chain, the stand-alone agent
// manager with its spaces and profiles), over one MBOX backup profile. With VELMOOR_WHOLEJOB_HOME
// the engine's files live there: the first step sets the profile up and backs it up, a later
// process over the same folder finds the profile again (the re-run step).
struct Engine {
    fs::path corpus;
    fs::path home;
    std::shared_ptr<AppSecurityManager> security;
    std::unique_ptr<DVSecureKeychainStorage> keychain;
    std::shared_ptr<VMRStandaloneAgentManager> agents;
    std::shared_ptr<IVMRProfileManager> manager;
    ProfilePtr profile;
    std::shared_ptr<DVViewCacheAssetStore> cache;
    FolderShape shape;
    uint64_t corpusBytes = 0;
    bool ready = false;
    bool keep = false;
    std::string failure;

    Engine()
    {
        const char* named = std::getenv("VELMOOR_WHOLEJOB_CORPUS");
        if (!named) {
            failure = "VELMOOR_WHOLEJOB_CORPUS is not set (bench/whole_job.sh sets it)";
            return;
        }
        corpus = fs::path(named) / "mbox";
        corpusBytes = FolderBytes(corpus);
        if (const char* given = std::getenv("VELMOOR_WHOLEJOB_HOME")) {
            home = given;
        } else {
            home = fs::path(named).parent_path() / ("velmoor-wholejob-" + std::to_string(::getpid()));
            fs::remove_all(home);
        }
        keep = std::getenv("VELMOOR_WHOLEJOB_KEEP") != nullptr;
        fs::create_directories(home);
        DraveneCommon::LogLevel = DraveneCommon::LogAlways;
        InitMimeLibrary();
        RegisterLocalMailStoreCreators();
        RegisterViewCacheStoreCreator();
        RegisterArchiveStoreCreator();
        if (!ReadShape()) {
            failure = "the corpus's mbox folder could not be read";
            return;
        }
        security = std::make_shared<AppSecurityManager>(DVPlatform::FromHostPath((home / "KeyChain").string()));
        SetAppSecurityManager(security);
        keychain = std::make_unique<DVSecureKeychainStorage>(DVPlatform::FromHostPath((home / "SecureStorage").string()),
                                                             "com.orvane.velmoor.standalone");
        SetSecureKeychainStorage(keychain.get());
        agents = std::make_shared<VMRStandaloneAgentManager>(DVPlatform::FromHostPath(home.string()));
        SetAgentManager(agents);
        if (agents->Initialize() != 0) {
            failure = "the agent manager did not start";
            return;
        }
        DraveneCommon::WriteDBSchemaVersion(agents->GetDatabase());
        auto agent = agents->GetLocalAgent();
        manager = agent ? agent->GetProfileManager() : nullptr;
        if (!manager) {
            failure = "the local agent has no profile manager";
            return;
        }
        profile = manager->GetProfile(kProfileUID);
        if (!profile)
            profile = SetUpProfile();
        if (!profile) {
            failure = "the profile was not set up";
            return;
        }
        cache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(profile->GetStoreByUID("viewcache"));
        ready = cache != nullptr;
        if (!ready)
            failure = "no view cache";
    }
    ~Engine()
    {
        profile.reset();
        manager.reset();
        // Terminates the agent (its profiles first), the spaces and the database.
        if (agents)
            SetAgentManager(nullptr);
        agents.reset();
        SetProfileSpaces(nullptr);
        SetSpaceManager(nullptr);
        SetSecureKeychainStorage(nullptr);
        keychain.reset();
        SetAppSecurityManager(nullptr);
        if (!keep)
            fs::remove_all(home);
    }

    bool ReadShape()
    {
        std::shared_ptr<AssetStoreBase> probe;
        LocationList locations {MakeLocalStorageLocation(DVPlatform::FromHostPath(corpus.string()), 0, 0, 0,
                                                         Utilities::GetUUID(), 0)};
        if (CreateSourceStore(StoreTypeMBOX, u"", "", locations, u"", probe, 0, 0) != 0 ||
            probe->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr) != 0)
            return false;
        WalkFolders(probe->GetRootFolder(0), 1, shape);
        probe->CloseStore(nullptr, nullptr);
        return !shape.ids.empty();
    }

    // As the program sets a profile up: its locations in the local-disk space.
    static std::shared_ptr<StoreSetupInfo> Store(const std::string& uid, int type, int role, const fs::path& where,
                                                 bool openNow)
    {
        auto store = std::make_shared<StoreSetupInfo>();
        store->storeName = DraveneStringUtilities::UTF8ToWide(uid);
        store->storeUID = uid;
        store->storeType = type;
        store->storeRole = role;
        store->openNow = openNow;
        auto location = std::make_shared<StorageLocationSetupInfo>();
        location->path = DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                              DVPlatform::FromHostPath(where.string()));
        location->locationUID = Utilities::GetUUID();
        location->spaceUID = kLocalDiskSpaceUID;
        store->locations.push_back(location);
        return store;
    }

    ProfilePtr SetUpProfile()
    {
        auto setup = std::make_shared<VMRProfileSetupInfo>();
        setup->agentUID = "com.orvane.standaloneagent";
        setup->profileUID = kProfileUID;
        setup->profileName = u"Mail";
        setup->profileType = ProfileKindBackup;
        setup->sourceType = StoreTypeMBOX;
        setup->sourceInfo = DVPlatform::FromHostPath(corpus.string());
        setup->newFolderMode = false;
        ScheduleSpec manual;
        manual.kind = ScheduleManual;
        manual.flags = 1;
        setup->schedules = {manual};
        // Every folder of the source is backed up, those below another folder too.
        for (const auto& id : shape.ids)
            setup->folderQueryStatuses.emplace_back(id, 1);
        setup->stores = {Store("source", StoreTypeMBOX, StoreRoleSource, corpus, false),
                         Store(Utilities::GetUUID(), StoreTypeArchiveCollection, StoreRoleBackup, home / "backup", true),
                         Store("viewcache", StoreTypeViewCache, StoreRoleViewCache, home / "cache", true)};
        ProfilePtr made;
        if (manager->SetupProfile(setup, nullptr, nullptr, nullptr, true, made) != 0)
            return nullptr;
        return made;
    }

    // Everything the engine wrote: the archives, the view cache and the databases.
    uint64_t StoredBytes() const { return FolderBytes(home); }
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

bool Ready(benchmark::State& state)
{
    if (!TheEngine().ready) {
        state.SkipWithError(TheEngine().failure.c_str());
        return false;
    }
    return true;
}

// The messages the view cache holds, read beside the engine as the finder would.
int64_t CachedMessages()
{
    sqlite3* db = nullptr;
    int64_t count = -1;
    const std::string path = DVPlatform::ToHostPath(TheEngine().cache->GetStorePath());
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM MessageDetailsV1", -1, &select, nullptr) == SQLITE_OK &&
            sqlite3_step(select) == SQLITE_ROW)
            count = sqlite3_column_int64(select, 0);
        sqlite3_finalize(select);
    }
    sqlite3_close_v2(db);
    return count;
}

// The hits counted as notmuch counts them: rows sharing a Message-ID once (the corpus files
// byte-identical duplicates in other folders, and the backup keeps each copy). A row without one
// counts on its own.
int64_t DistinctMessageIds(const std::vector<int64_t>& rowIds)
{
    sqlite3* db = nullptr;
    int64_t count = -1;
    const std::string path = DVPlatform::ToHostPath(TheEngine().cache->GetStorePath());
    sqlite3_stmt* select = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT MESSAGEID FROM MessageDetailsV1 WHERE ROWID = ?", -1, &select, nullptr) ==
            SQLITE_OK) {
        std::set<std::string> seen;
        for (const int64_t rowId : rowIds) {
            sqlite3_bind_int64(select, 1, rowId);
            const unsigned char* text =
                sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_text(select, 0) : nullptr;
            seen.insert(text && *text ? "m" + std::string(reinterpret_cast<const char*>(text))
                                      : "r" + std::to_string(rowId));
            sqlite3_reset(select);
        }
        count = static_cast<int64_t>(seen.size());
    }
    sqlite3_finalize(select);
    sqlite3_close_v2(db);
    return count;
}

bool WaitForIdleProfile(const std::function<bool()>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::hours(3);
    while (!done() || ProfileSyncQueue().PendingCount() != 0 ||
           TheEngine().profile->GetStatus() != ProfileReady) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The first start of the program: OpenAllProfiles opens the new profile, which has never run, and
// its post-open work queues its first backup; the time runs until that backup has ended.
// Whether this process has opened the profiles (the first backup does; a re-run in a process of
// its own opens them first, untimed).
bool profilesOpened = false;

void FolderShapeCounters(benchmark::State& state)
{
    state.counters["folders"] = static_cast<double>(TheEngine().shape.ids.size());
    state.counters["nested_folders"] = static_cast<double>(TheEngine().shape.nested);
    state.counters["folder_depth"] = static_cast<double>(TheEngine().shape.depth);
}

uint64_t ProfileLogBytes()
{
    std::error_code error;
    const auto size =
        fs::file_size(fs::path(DVPlatform::ToHostPath(TheEngine().profile->GetDataDirectory())) / "orvane.profile.log",
                      error);
    return error ? 0 : size;
}

void FirstBackup(benchmark::State& state)
{
    if (!Ready(state))
        return;
    profilesOpened = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (TheEngine().manager->OpenAllProfiles(nullptr, nullptr, nullptr, 0) != 0) {
            state.SkipWithError("the profiles did not open");
            return;
        }
        if (!WaitForIdleProfile([] { return TheEngine().profile->GetLastSyncStatus().time != 0; })) {
            state.SkipWithError("the first backup did not end");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const int64_t messages = CachedMessages();
    state.counters["result"] = TheEngine().profile->GetLastSyncStatus().status;
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
    state.counters["corpus_bytes"] = static_cast<double>(TheEngine().corpusBytes);
    state.counters["stored_bytes"] = static_cast<double>(TheEngine().StoredBytes());
    state.counters["stored/corpus"] =
        static_cast<double>(TheEngine().StoredBytes()) / static_cast<double>(std::max<uint64_t>(1, TheEngine().corpusBytes));
    state.counters["peak_rss_kb"] = static_cast<double>(VelmoorBench::PeakRSSKilobytes());
    FolderShapeCounters(state);
}

// The backup again with nothing new. bench/whole_job.sh runs it in a process of its own over the
// engine folder the first backup left, as the next day's program would: the profiles are opened
// first, untimed.
void Rerun(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const bool newProcess = !profilesOpened;
    if (newProcess) {
        profilesOpened = true;
        if (TheEngine().manager->OpenAllProfiles(nullptr, nullptr, nullptr, 0) != 0 ||
            !WaitForIdleProfile([] { return true; })) {
            state.SkipWithError("the profiles did not open");
            return;
        }
    }
    int result = -1;
    const int64_t before = CachedMessages();
    const uint64_t logBefore = ProfileLogBytes();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        result = TheEngine().profile->SyncWithSource(false);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["result"] = result;
    state.counters["messages"] = static_cast<double>(CachedMessages());
    state.counters["new_messages"] = static_cast<double>(CachedMessages() - before);
    state.counters["log_bytes_added"] = static_cast<double>(ProfileLogBytes() - logBefore);
    state.counters["new_process"] = newProcess ? 1 : 0;
    state.counters["peak_rss_kb"] = static_cast<double>(VelmoorBench::PeakRSSKilobytes());
    FolderShapeCounters(state);
}

// A day counted from today (UTC midnight, as the finder's date terms count) in notmuch's words.
std::string NotmuchDay(int64_t offset)
{
    const time_t day = static_cast<time_t>(std::time(nullptr) / 86400 * 86400 + offset * 86400);
    std::tm parts {};
    gmtime_r(&day, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

struct WholeJobQuery {
    const char* name;
    std::vector<std::u16string> tokens;
    std::string notmuch;  // the same question for `notmuch count`; empty where notmuch has no such query
};

// The twelve queries, in the words the generated corpus uses, and their notmuch twins.
const std::vector<WholeJobQuery>& Queries()
{
    static const std::vector<WholeJobQuery> queries {
        {"from", {u"from:meeting"}, "from:meeting"},
        {"to", {u"to:user7@example.com"}, "to:user7@example.com"},
        {"subject_word", {u"subject:invoice"}, "subject:invoice"},
        {"text_word", {u"text:budget"}, "body:budget"},
        {"bare_word", {u"report"}, "report"},
        {"date", {u"date:-2000"}, "date:" + NotmuchDay(-2000)},
        {"before_after", {u"after:-2100", u"before:-2000"}, "date:" + NotmuchDay(-2100) + ".." + NotmuchDay(-2001)},
        {"attachment_name", {u"attachment_name:budget"}, "attachment:budget"},
        {"attachment_type", {u"attachment_type:bin"}, "mimetype:application/octet-stream"},
        {"has_attachment", {u"has_attachment:yes"}, "tag:attachment"},
        {"larger", {u"larger:100kb"}, ""},
        {"or_and",
         {u"operator:(", u"from:meeting", u"operator:OR", u"to:user9@example.com", u"operator:)", u"subject:report"},
         "(from:meeting or to:user9@example.com) and subject:report"},
    };
    return queries;
}

// The finder searches the view cache as the profile opens it for viewing.
bool ViewCacheOpenedForFinder(benchmark::State& state)
{
    static const int opened = TheEngine().profile->OpenStores(nullptr, nullptr, ProfileOpenViewCache, true);
    if (opened != 0)
        state.SkipWithError("the view cache did not open");
    return opened == 0;
}

// Parses the tokens and runs the finder's search to its last row; the row count (and the row ids
// when asked).
int64_t RunFinderQuery(const std::vector<std::u16string>& tokens, std::vector<int64_t>* ids = nullptr)
{
    static const auto builder = std::make_shared<QuerySuggestionBuilderEmail>();
    const auto sink = std::make_shared<CountingSink>();
    sink->ids = ids;
    const QueryExpressionPtr tree = ParseQueryTokens(tokens, builder);
    SearchStopToken stop;
    QueryViewCacheRows(stop, {{TheEngine().cache, {}}}, {}, tree, sink, 4, true, {}, 0, {0, 0});
    return sink->rows;
}

void Query(benchmark::State& state, size_t query)
{
    if (!Ready(state) || !ViewCacheOpenedForFinder(state))
        return;
    int64_t rows = 0;
    for (auto _ : state)
        rows = RunFinderQuery(Queries()[query].tokens);
    state.counters["hits"] = static_cast<double>(rows);
}

// The floor under the body-word queries: SQLite's own full-text look-up of the one word, run to its
// last row id on the same connection with nothing joined, combined or filtered. FTS4 keeps every
// position of a word in its doclist, so this reads all of them; no statement over the table can
// select the word's messages for less.
void FullTextFloor(benchmark::State& state, const char* word)
{
    if (!Ready(state) || !ViewCacheOpenedForFinder(state))
        return;
    std::lock_guard<std::recursive_timed_mutex> held(TheEngine().cache->GetViewCacheLock());
    sqlite3* db = TheEngine().cache->GetCacheDatabase();
    int64_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT ROWID FROM MessageContent WHERE MessageContent MATCH ?1", -1, &select, nullptr);
        sqlite3_bind_text(select, 1, word, -1, SQLITE_STATIC);
        rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(select);
    }
    state.counters["hits"] = static_cast<double>(rows);
}

// The floor under the first backup's speed: the view cache's full-text tables must be declared
// with SQLite's ICU tokenizer, which breaks every subject and body text into words inside the
// single writer's insert. Here each corpus message is parsed and its record built as the backup
// builds it (untimed), and only the two full-text inserts of its words are timed, into tables of
// the same declaration on a connection of its own: no backup of these tables can index faster.
void IndexTokenizerFloor(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int64_t messages = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        DraveneCommon::SQLiteRegisterIcu(db);
        sqlite3_exec(db,
                     "CREATE VIRTUAL TABLE Conversation USING fts4(content=\"\", SUBJECT, tokenize=icu standard);"
                     "CREATE VIRTUAL TABLE MessageContent USING fts4(content=\"\", TEXT, tokenize=icu standard);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* subject = nullptr;
        sqlite3_stmt* text = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Conversation(ROWID, SUBJECT) VALUES(?1, ?2)", -1, &subject, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO MessageContent(ROWID, TEXT) VALUES(?1, ?2)", -1, &text, nullptr);
        std::chrono::steady_clock::duration spent {};
        const auto insert = [&](sqlite3_stmt* statement, int64_t rowId, const std::string& words) {
            const auto start = std::chrono::steady_clock::now();
            sqlite3_bind_int64(statement, 1, rowId);
            sqlite3_bind_text(statement, 2, words.data(), static_cast<int>(words.size()), SQLITE_STATIC);
            sqlite3_step(statement);
            sqlite3_reset(statement);
            spent += std::chrono::steady_clock::now() - start;
        };
        messages = 0;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(TheEngine().corpus, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error))
                continue;
            GMimeStream* file = g_mime_stream_fs_open(it->path().c_str(), O_RDONLY, 0, nullptr);
            if (file == nullptr)
                continue;
            GMimeParser* parser = g_mime_parser_new_with_stream(file);
            g_mime_parser_set_format(parser, GMIME_FORMAT_MBOX);
            while (!g_mime_parser_eos(parser)) {
                GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
                if (message == nullptr)
                    break;
                const ViewCacheEmailRecord record = BuildEmailRecord(message, 0, 0, 0, 0, "", "", 0);
                g_object_unref(message);
                ++messages;
                insert(subject, messages, FullTextIndexWords(record.Subject));
                if (!record.Text.empty())
                    insert(text, messages, FullTextIndexWords(record.Text));
            }
            g_object_unref(parser);
            g_object_unref(file);
        }
        const auto start = std::chrono::steady_clock::now();
        sqlite3_finalize(subject);
        sqlite3_finalize(text);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        spent += std::chrono::steady_clock::now() - start;
        sqlite3_close(db);
        state.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
    state.counters["messages"] = static_cast<double>(messages);
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}

double Percentile(const std::vector<double>& values, double fraction)
{
    std::vector<double> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

// The notmuch database of the corpus's Maildir twin: bench/whole_job.sh writes the configuration
// and times `notmuch new` before this program runs; run by hand, the twin is indexed here, untimed.
// Empty, with the reason, when notmuch or the twin is missing.
std::string NotmuchTwinConfig(std::string& reason)
{
    static std::string why;
    static const std::string config = [] {
        if (!VelmoorBench::NotmuchInstalled()) {
            why = "notmuch is not installed: the notmuch side was skipped";
            return std::string();
        }
        const fs::path root = fs::path(std::getenv("VELMOOR_WHOLEJOB_CORPUS"));
        const fs::path maildir = root / "maildir";
        if (!fs::is_directory(maildir)) {
            why = "the corpus has no Maildir twin: the notmuch side was skipped";
            return std::string();
        }
        const fs::path file = root / "notmuch-config";
        if (!fs::exists(file))
            std::ofstream(file) << "[database]\npath=" << maildir.string()
                                << "\n[new]\ntags=\n[maildir]\nsynchronize_flags=false\n";
        if (!fs::exists(maildir / ".notmuch") &&
            std::system(("NOTMUCH_CONFIG='" + file.string() + "' notmuch new --quiet > /dev/null 2>&1").c_str()) != 0) {
            why = "notmuch new failed on the Maildir twin";
            return std::string();
        }
        return file.string();
    }();
    reason = why;
    return config;
}

// One query of ours and its `notmuch count` twin, timed in turns in this process so that both
// meet the same load; the p50 of each side, their ratio and the hit counts (ours also by Message-ID,
// which is how notmuch counts).
void Twin(benchmark::State& state, size_t query)
{
    if (!Ready(state) || !ViewCacheOpenedForFinder(state))
        return;
    std::string reason;
    const std::string config = NotmuchTwinConfig(reason);
    if (config.empty()) {
        state.SkipWithError(reason.c_str());
        return;
    }
    const WholeJobQuery& twin = Queries()[query];
    VelmoorBench::AlternatingTimes times;
    for (auto _ : state)
        times = VelmoorBench::TimeAlternating(15, [&] { return RunFinderQuery(twin.tokens); },
                                              [&] { return VelmoorBench::NotmuchCount(config, twin.notmuch); });
    if (times.theirHits < 0) {
        state.SkipWithError(("notmuch count failed: " + twin.notmuch).c_str());
        return;
    }
    const double ours = Percentile(times.ours, 0.5);
    const double theirs = Percentile(times.theirs, 0.5);
    double load[1] = {0};
    getloadavg(load, 1);
    state.counters["velmoor_p50_ms"] = ours;
    state.counters["notmuch_p50_ms"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
    std::vector<int64_t> rowIds;
    RunFinderQuery(twin.tokens, &rowIds);
    state.counters["hits"] = static_cast<double>(times.ourHits);
    state.counters["hits_by_message_id"] = static_cast<double>(DistinctMessageIds(rowIds));
    state.counters["notmuch_hits"] = static_cast<double>(times.theirHits);
    state.counters["load1"] = load[0];
}


const int kRegistered = [] {
    benchmark::RegisterBenchmark("WholeJob/FirstBackup", FirstBackup)->Iterations(1)->UseManualTime()->Unit(
        benchmark::kSecond);
    benchmark::RegisterBenchmark("WholeJob/Rerun", Rerun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    for (size_t q = 0; q < Queries().size(); ++q)
        benchmark::RegisterBenchmark((std::string("WholeJob/Query/") + Queries()[q].name).c_str(),
                                     [q](benchmark::State& state) { Query(state, q); })
            ->Repetitions(15)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("p50", [](const std::vector<double>& v) { return Percentile(v, 0.5); })
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WholeJob/Floor/index_tokenizer", IndexTokenizerFloor)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    for (const char* word : {"report", "budget"})
        benchmark::RegisterBenchmark((std::string("WholeJob/Floor/body_match_") + word).c_str(),
                                     [word](benchmark::State& state) { FullTextFloor(state, word); })
            ->Repetitions(15)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("p50", [](const std::vector<double>& v) { return Percentile(v, 0.5); })
            ->Unit(benchmark::kMillisecond);
    for (size_t q = 0; q < Queries().size(); ++q)
        if (!Queries()[q].notmuch.empty())
            benchmark::RegisterBenchmark((std::string("WholeJob/Twin/") + Queries()[q].name).c_str(),
                                         [q](benchmark::State& state) { Twin(state, q); })
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
