// The Apple Mail stores side by side with independent tools on the same generated data:
// - walking a V2 data folder of 2,000 mailboxes and 100,000 ".emlx" files (store open, which
//   finds and counts every message file) against `find` over the same tree (goal: within 1.5x);
// - reading and parsing ".emlx" files against the Python reference (count line, `email`,
//   `plistlib`) over the same files (goal: at least 5x), beside its floor: each file read and its
//   message parsed once by GMime;
// - an Envelope Index pass over a 100,000-message mailbox, first and with nothing changed,
//   against the sqlite3 tool running the pass's SELECT on the same files (goal: the no-change
//   pass within 3x of that query).
// VELMOOR_BENCH_APPLE_FILES scales the file count (mailboxes stay 1 per 50 files).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"
#include "bench/MessageFloor.h"

#include <fcntl.h>
#include <gmime/gmime.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "stores/localmail/AppleMailAssetFolderSQLITE.h"
#include "stores/localmail/AppleMailAssetFolderSQLITEIterator.h"
#include "stores/localmail/AppleMailDBStoreSQLITE.h"
#include "stores/localmail/AppleMailDBStoreV1.h"
#include "stores/localmail/EMLXEmailAsset.h"
#include "streams/MimeLibrary.h"

namespace {

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

constexpr const char* kUUID = "0A1B2C3D-0000-4000-8000-00000000000A";

size_t FileCount()
{
    const char* text = std::getenv("VELMOOR_BENCH_APPLE_FILES");
    return text ? std::strtoull(text, nullptr, 10) : 100000;
}

std::string Emlx(size_t n)
{
    std::string message = "From: Person " + std::to_string(n % 97) + " <p@example.com>\nTo: team@example.com\n"
                          "Subject: report " + std::to_string(n) + "\nDate: Mon, 5 Jan 2015 09:10:00 +0100\n"
                          "Message-ID: <" + std::to_string(n) + "@example.com>\n\n" + std::string(2000, 'x') + "\n";
    return std::to_string(message.size()) + "\n" + message +
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>flags</key>"
           "<integer>0</integer></dict></plist>\n";
}

std::u16string Sys(const fs::path& path)
{
    return DVPlatform::FromHostPath(path.string());
}

std::string RunQuiet(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

struct Data {
    fs::path root;
    fs::path tree;
    fs::path index;
    std::vector<fs::path> sample;

    Data()
    {
        InitMimeLibrary();
        DraveneCommon::LogLevel = DraveneCommon::LogAlways;
        root = fs::temp_directory_path() / ("velmoor-apple-bench-" + std::to_string(::getpid()));
        tree = root / "tree";
        const size_t files = FileCount();
        const size_t mailboxes = std::max<size_t>(1, files / 50);
        for (size_t i = 0; i < files; ++i) {
            const fs::path dir = tree / "V2/Mailboxes" / ("Box" + std::to_string(i % mailboxes) + ".mbox") / kUUID /
                                 "Data" / std::to_string((i / mailboxes) % 10) / "Messages";
            if (i < mailboxes * 10)
                fs::create_directories(dir);
            const fs::path file = dir / (std::to_string(i) + ".emlx");
            std::ofstream(file, std::ios::binary) << Emlx(i);
            if (i < 2000)
                sample.push_back(file);
        }
        fs::create_directories(tree / "V2/MailData");
        // One mailbox of the same number of messages in an Envelope Index (no files: the pass's
        // bookkeeping is what is measured).
        index = root / "index/V3/MailData/Envelope Index";
        fs::create_directories(index.parent_path());
        fs::create_directories(root / "index/V3/Mailboxes/Inbox.mbox");
        sqlite3* db = nullptr;
        sqlite3_open(index.string().c_str(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE properties(key TEXT, value TEXT); INSERT INTO properties VALUES('version','9');"
                     "CREATE TABLE mailboxes(ROWID INTEGER PRIMARY KEY, url TEXT, source INTEGER);"
                     "INSERT INTO mailboxes VALUES(1, 'local:///Inbox', 0);"
                     "CREATE TABLE messages(ROWID INTEGER PRIMARY KEY, message_id, mailbox, date_sent, date_received,"
                     " size, sender, subject); CREATE INDEX messages_mailbox ON messages(mailbox);"
                     "CREATE TABLE labels(message_id, mailbox_id); CREATE TABLE addresses(ROWID INTEGER PRIMARY KEY,"
                     " address, comment); CREATE TABLE subjects(ROWID INTEGER PRIMARY KEY, subject); BEGIN;",
                     nullptr, nullptr, nullptr);
        for (size_t i = 1; i <= files; ++i)
            sqlite3_exec(db, ("INSERT INTO messages VALUES(" + std::to_string(i) + "," + std::to_string(1000 + i) +
                              ",1,1,2,3,NULL,NULL)").c_str(),
                         nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // The set-up's writes go to disk before any side is timed: the first side run would
        // otherwise wait on the write-back of 100,000 new files that the later ones never meet.
        if (const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }
    ~Data() { fs::remove_all(root); }
};

Data& Shared()
{
    static Data data;
    return data;
}

void BM_V2StoreWalk(benchmark::State& state)
{
    Data& data = Shared();
    for (auto _ : state) {
        auto store = std::make_shared<AppleMailDBStoreV2>(Sys(data.tree), u"", u"");
        store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
        benchmark::DoNotOptimize(store->GetRootFolder(0));
    }
    state.counters["files"] = static_cast<double>(FileCount());
}

void BM_FindWalk(benchmark::State& state)
{
    Data& data = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunQuiet("find '" + data.tree.string() + "' -name '*.emlx' | wc -l"));
}

void BM_EmlxParse(benchmark::State& state)
{
    Data& data = Shared();
    for (auto _ : state)
        for (const auto& file : data.sample) {
            EMLXEmailAsset item(Sys(file));
            benchmark::DoNotOptimize(item.GetSubject());
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.sample.size()));
}

// The floor under the row above: each sample file read whole and its message range parsed once by
// GMime through the stream bridge with the default options, its subject read; no item around it.
void BM_EmlxFloor(benchmark::State& state)
{
    Data& data = Shared();
    for (auto _ : state)
        for (const auto& file : data.sample) {
            auto bytes = VelmoorBench::ReadWholeFile(file);
            if (!bytes) {
                state.SkipWithError("a sample file cannot be read");
                return;
            }
            const auto* text = reinterpret_cast<const char*>(bytes->data());
            const auto line = static_cast<size_t>(std::find(text, text + bytes->size(), '\n') - text);
            const size_t count = std::strtoul(std::string(text, line).c_str(), nullptr, 10);
            const size_t start = std::min(line + 1, bytes->size());
            bytes->resize(std::min(bytes->size(), start + count));
            bytes->erase(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(start));
            GMimeMessage* message = VelmoorBench::ParseOnce(std::move(bytes));
            if (message != nullptr) {
                benchmark::DoNotOptimize(g_mime_message_get_subject(message));
                g_object_unref(message);
            }
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.sample.size()));
}

void BM_EmlxPythonReference(benchmark::State& state)
{
    Data& data = Shared();
    const fs::path list = data.root / "sample.txt";
    {
        std::ofstream out(list);
        for (const auto& file : data.sample)
            out << file.string() << '\n';
    }
    const std::string script =
        "import email, email.policy, plistlib, sys\n"
        "for path in open(sys.argv[1]).read().split('\\n'):\n"
        "    if not path: continue\n"
        "    data = open(path, 'rb').read(); line, _, rest = data.partition(b'\\n'); n = int(line)\n"
        "    m = email.message_from_bytes(rest[:n], policy=email.policy.default); s = m['subject']\n"
        "    plistlib.loads(rest[n:])\n";
    std::ofstream(data.root / "ref.py") << script;
    for (auto _ : state)
        RunQuiet("python3 '" + (data.root / "ref.py").string() + "' '" + list.string() + "'");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * data.sample.size()));
}

void RunPass(const std::shared_ptr<AppleMailAssetFolderSQLITE>& folder)
{
    auto it = folder->GetAssetIterator(1, nullptr, nullptr, nullptr);
    it->Initialize();
    auto* pass = static_cast<IAssetIterator*>(it.get());
    for (; pass->IsValid(); pass->Increment())
        std::static_pointer_cast<AppleMailAssetFolderSQLITEIterator>(it)->SetOutcome(1);
}

void BM_EnvelopeIndexPass(benchmark::State& state)
{
    Data& data = Shared();
    const bool first = state.range(0) == 1;
    const fs::path history = data.root / ("history-" + std::to_string(state.range(0)) + ".db");
    auto store = std::make_shared<AppleMailDBStoreSQLITE>(Sys(data.root / "index"), u"", 0, Sys(history));
    store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
    auto folder = store->FindFolderByMailboxRowId(1);
    RunPass(folder);
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            store->ClearAssetQuery("");
            state.ResumeTiming();
        }
        RunPass(folder);
    }
    store->CloseStore(nullptr, nullptr);
}

void BM_SqliteToolSelect(benchmark::State& state)
{
    Data& data = Shared();
    for (auto _ : state)
        RunQuiet("sqlite3 -readonly '" + data.index.string() +
                 "' 'SELECT ROWID FROM messages WHERE mailbox=1 ORDER BY ROWID' | wc -l");
}

}  // namespace

BENCHMARK(BM_V2StoreWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmlxParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmlxPythonReference)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmlxFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnvelopeIndexPass)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteToolSelect)->Unit(benchmark::kMillisecond)->Iterations(3);
namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintTimeGoal(t, "BM_V2StoreWalk", "BM_FindWalk", 1.5);
    VelmoorBench::PrintRateGoal(t, "BM_EmlxParse", "BM_EmlxPythonReference", 5);
    VelmoorBench::PrintRateFloor(t, "BM_EmlxFloor", "each file read and its message parsed once by GMime",
                                 "BM_EmlxPythonReference", "BM_EmlxParse");
    VelmoorBench::PrintTimeGoal(t, "BM_EnvelopeIndexPass", "BM_SqliteToolSelect", 3);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
