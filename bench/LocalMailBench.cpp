// The local mail readers side by side with independent tools on the same generated data:
// - mbox split alone: our reader against Python's mailbox.mbox reading raw bytes and against
//   mblaze's "mdeliver -M" into a temporary Maildir;
// - mbox pass: every message handed out as an item with subject and dates read, against
//   Python's mailbox.mbox with email parsing and the same fields read;
// - EML tree scan and parse (files/s) against Python's email module over the same tree, beside
//   its floor: each file read whole and parsed once by GMime, as every .eml item must be.
// Goals: at least 5 times Python on each row, no slower than mdeliver -M, and peak memory flat
// (VELMOOR_BENCH_MBOX_MB=100 and =1000 compare the pass's peak RSS on larger files).
// Every row's rates are per second of wall time, ours as well as the tools' (timed as commands),
// so a loaded machine does not favour either side.
//
// The mbox is generated here from a fixed seed (about 5,000 messages, 40 MB), independent of the
// shared corpus generator.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include "bench/BenchCommands.h"
#include "bench/MessageFloor.h"

#include <gmime/gmime.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "stores/localmail/EMLAssetStore.h"
#include "stores/localmail/MBOXAssetStore.h"
#include "stores/localmail/MBOXEmailAsset.h"
#include "stores/localmail/MBOXMessageReader.h"
#include "streams/FileData.h"
#include "streams/MimeLibrary.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using VelmoorBench::PeakRSSKilobytes;
using VelmoorBench::TimeCommand;
namespace fs = std::filesystem;

// The number and order of these words shape all generated text; changing them changes the data
// that earlier results were measured on.
const char* const kWords[] = {"report", "meeting", "budget", "invoice", "travel", "project", "review", "draft",
                              "schedule", "contract", "update", "minutes", "quarter", "plan", "lunch", "team"};

// Takes one draw from the shared generator, which must come in by reference so that its state
// advances. With 16 words a draw of 35 gives index 3, "invoice".
std::string Word(std::mt19937& random)
{
    return kWords[random() % (sizeof kWords / sizeof *kWords)];
}

// One message; bodies of 1 to 20 KB, every eighth with a base64 attachment, some body lines
// beginning "From " (written quoted, as an mbox writer does).
std::string MakeMessage(std::mt19937& random, int n)
{
    // Fields are derived from n, so they take no random draws. For n = 9 the day name is "Wed",
    // the day 10 and the minute 19; the ranges 1 to 28 and 10 to 59 keep each day in any month and
    // each minute at two digits.
    static const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    std::string m = "Received: from mx.example.com by mail.example.com; " + std::string(days[n % 7]) + ", " +
                    std::to_string(1 + n % 28) + " Jan 2015 10:" + std::to_string(10 + n % 50) + ":00 +0100\n";
    m += "From: Person " + std::to_string(n % 97) + " <p" + std::to_string(n % 97) + "@example.com>\n";
    m += "To: team@example.com, boss@example.com\n";
    // The number at the end makes each subject of a corpus different.
    m += "Subject: " + Word(random) + " " + Word(random) + " " + std::to_string(n) + "\n";
    // The same day and minute as in the Received line, one hour earlier (09 against 10), so the
    // sent and received dates differ.
    m += "Date: " + std::string(days[n % 7]) + ", " + std::to_string(1 + n % 28) + " Jan 2015 09:" +
         std::to_string(10 + n % 50) + ":00 +0100\n";
    m += "Message-ID: <m" + std::to_string(n) + "@example.com>\nMIME-Version: 1.0\n";
    // True for n = 0, 8, 16 and so on. The flag is used twice: here to open the multipart with its
    // text part, and after the body to add the second part and close it.
    const bool attachment = n % 8 == 0;
    if (attachment)
        m += "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n";
    else
        m += "Content-Type: text/plain; charset=utf-8\n\n";
    // Gives 1,000 to 19,999 bytes. It is a lower bound, as the loop below only stops once a whole
    // line has passed it.
    const size_t body = 1000 + random() % 19000;
    // Measured after the headers and any opening boundary, so these do not count towards the
    // body's size.
    const size_t start = m.size();
    while (m.size() - start < body) {
        // About one pass in 40 adds such a line before its ordinary one. Without the ">" a reader
        // could take it for the separator of a new message, and the count would no longer match.
        if (random() % 40 == 0)
            m += ">From the desk of " + Word(random) + "\n";
        for (int w = 0; w < 10; ++w)
            m += Word(random) + " ";
        m += "\n";
    }
    if (attachment) {
        m += "--b\nContent-Type: application/octet-stream; name=\"a.bin\"\nContent-Transfer-Encoding: base64\n\n";
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // 200 lines of 76 characters are 15,200 base64 characters, or 11,400 decoded bytes. Each
        // line is 19 full groups of four, so no padding is needed, and the alphabet has no "-", so
        // no line can look like the boundary.
        for (int line = 0; line < 200; ++line) {
            for (int i = 0; i < 76; ++i)
                m += alphabet[random() % 64];
            m += "\n";
        }
        m += "--b--\n";
    }
    return m;
}

// Made on the first call and shared by the mbox, the Maildir and the EML tree of this process.
fs::path WorkFolder()
{
    static const fs::path folder = [] {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/velmoor-bench-localmail-XXXXXX";
        const char* made = ::mkdtemp(name);
        return fs::path(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

// What the generator knows of its file. The rows take their rates from it, and our mbox rows also
// check their message count against it.
struct MBOXFixture {
    fs::path path;
    // Counts the separator lines and the blank line after each message too, so it is the size of
    // the whole file.
    uint64_t bytes = 0;
    int messages = 0;
};

// The mbox of about `megabytes` MB (seeded, so the same every run).
const MBOXFixture& MBOXFile(int megabytes)
{
    // One entry per size, generated once. References into a std::map stay valid when others are
    // inserted, so the returned one may be kept.
    static std::map<int, MBOXFixture> made;
    auto& fixture = made[megabytes];
    // An empty path marks an entry that operator[] has just created; a filled one means the file
    // is already written.
    if (!fixture.path.empty())
        return fixture;
    fixture.path = WorkFolder() / ("corpus-" + std::to_string(megabytes) + ".mbox");
    // Closed when the function returns, so the data is flushed before a caller opens the file.
    std::ofstream out(fixture.path, std::ios::binary);
    std::mt19937 random(20150105);
    // Megabytes of 1,048,576 bytes: 40 gives 41,943,040. The last message is written whole, so the
    // file ends a little above the limit.
    const uint64_t limit = static_cast<uint64_t>(megabytes) << 20;
    for (int n = 0; fixture.bytes < limit; ++n) {
        // The leading "From " line separates messages in an mbox, and the extra newline leaves a
        // blank line before the next one.
        const std::string entry = "From p@example.com Mon Jan  5 14:03:09 2015\n" + MakeMessage(random, n) + "\n";
        out << entry;
        fixture.bytes += entry.size();
        ++fixture.messages;
    }
    return fixture;
}

// 2,000 messages in 20 directories.
const fs::path& EMLTree()
{
    static const fs::path root = [] {
        const fs::path tree = WorkFolder() / "emltree";
        std::mt19937 random(19700101);
        // Message 41 goes to Folder1/41.eml, so each folder gets 100 files. BM_EMLTreePython
        // relies on the total of 2,000; change both together.
        for (int n = 0; n < 2000; ++n) {
            const fs::path folder = tree / ("Folder" + std::to_string(n % 20));
            fs::create_directories(folder);
            // The temporary stream is closed at the end of the statement, so each file is complete
            // before the next is begun.
            std::ofstream(folder / (std::to_string(n) + ".eml"), std::ios::binary) << MakeMessage(random, n);
        }
        return tree;
    }();
    return root;
}

// Called first by each row that runs the mail library or GMime inside this process. The rows timed
// as commands do without it.
void Setup()
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
}



// Takes the bytes and items of one pass and multiplies them by the passes; the library then
// divides by the measured time. 5,000 messages in 3 passes taking 6 seconds give 2,500 msg/s.
void Rates(benchmark::State& state, uint64_t bytes, int64_t items)
{
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["msg/s"] =
        benchmark::Counter(static_cast<double>(items) * state.iterations(), benchmark::Counter::kIsRate);
}

int MBOXMegabytes()
{
    // Unset, non-numeric, zero and negative values fall back to 40, since atoi gives 0 for text
    // without a number.
    const char* text = std::getenv("VELMOOR_BENCH_MBOX_MB");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 40;
}

void BM_MBOXSplitOurs(benchmark::State& state)
{
    Setup();
    // Generated before the timed loop, so writing the corpus is not part of the result.
    const auto& fixture = MBOXFile(MBOXMegabytes());
    int64_t count = 0;
    for (auto _ : state) {
        // File and reader are made anew in each pass, so every pass starts at the beginning of the
        // file and includes the cost of opening it.
        auto file = std::make_shared<DVFileData>(DVPlatform::FromHostPath(fixture.path.string()), 0);
        MBOXMessageReader reader(LockDataStream(std::shared_ptr<DVDataStreamIn>(file)));
        std::string message;
        // Reset in each pass: the count has to stand for one pass, both for the check below and
        // because Rates multiplies by the iterations.
        count = 0;
        while (reader.Next(message))
            ++count;
    }
    // A split that is fast but wrong must not pass as a result. A quoted "From " line taken as a
    // separator, for example, would raise the count.
    if (count != fixture.messages)
        state.SkipWithError("message count differs from the generator's");
    Rates(state, fixture.bytes, count);
}

void BM_MBOXSplitPython(benchmark::State& state)
{
    const auto& fixture = MBOXFile(MBOXMegabytes());
    // get_bytes makes Python fetch each message's raw content and not just build its table of
    // offsets. With create=False a missing file is an error instead of a new empty mailbox.
    TimeCommand(state, "/usr/bin/python3 -c 'import mailbox,sys\nb=mailbox.mbox(sys.argv[1],create=False)\n"
                       "n=sum(1 for k in b.keys() if b.get_bytes(k) is not None)' " +
                           fixture.path.string());
    // The command's own count is not read back, so the generator's figures are used.
    Rates(state, fixture.bytes, fixture.messages);
}

void BM_MBOXSplitMdeliver(benchmark::State& state)
{
    const auto& fixture = MBOXFile(MBOXMegabytes());
    const fs::path maildir = WorkFolder() / "maildir";
    // Clearing and making the Maildir with its three folders is part of the command, so each pass
    // delivers into an empty one and its time includes that work.
    const std::string command = "rm -rf " + maildir.string() + " && mkdir -p " + maildir.string() + "/cur " +
                                maildir.string() + "/new " + maildir.string() + "/tmp && mdeliver -M " +
                                maildir.string() + " < " + fixture.path.string();
    // SkipWithError only marks the run as failed and does not leave the function, so the return is
    // needed to keep the command from running.
    if (std::system("command -v mdeliver > /dev/null") != 0) {
        state.SkipWithError("mdeliver is not installed");
        return;
    }
    TimeCommand(state, command);
    Rates(state, fixture.bytes, fixture.messages);
}

void BM_MBOXPassOurs(benchmark::State& state)
{
    Setup();
    const auto& fixture = MBOXFile(MBOXMegabytes());
    int64_t count = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        // A new store in every pass, so opening it and finding the folder are timed along with the
        // messages.
        auto store = std::make_shared<MBOXAssetStore>(DVPlatform::FromHostPath(fixture.path.string()), u"", u"", 6);
        store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
        // The messages are read from the first folder below the root; at throws if there is none.
        auto folder = store->GetRootFolder(0)->GetSubFolders().at(0);
        auto items = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
        items->Initialize();
        count = 0;
        for (; items->IsValid(); items->Increment()) {
            auto email = std::dynamic_pointer_cast<IEmailAsset>(items->Dereference()->GetAsset());
            // Reads the three fields of each item and folds them into a sum, so that the work
            // cannot be dropped as unused.
            checksum += static_cast<int64_t>(email->GetSubject().size()) + email->GetSentDate() +
                        email->GetReceivedDate();
            ++count;
        }
    }
    // Makes the sum count as used, which keeps the compiler from removing the reads that feed it.
    benchmark::DoNotOptimize(checksum);
    if (count != fixture.messages)
        state.SkipWithError("message count differs from the generator's");
    Rates(state, fixture.bytes, count);
    state.counters["peak_rss_MB"] = static_cast<double>(PeakRSSKilobytes()) / 1024.0;
}

void BM_MBOXPassPython(benchmark::State& state)
{
    const auto& fixture = MBOXFile(MBOXMegabytes());
    // Iterating the mailbox parses each message. The Received lines are fetched but not parsed,
    // while the Date is parsed when present.
    TimeCommand(state,
                "/usr/bin/python3 -c 'import mailbox,sys,email.utils\nt=0\n"
                "for m in mailbox.mbox(sys.argv[1],create=False):\n"
                " s=m[\"subject\"]; d=m[\"date\"]; r=m.get_all(\"received\")\n"
                " t+=len(s or \"\")+(email.utils.parsedate_to_datetime(d).year if d else 0)' " +
                    fixture.path.string());
    Rates(state, fixture.bytes, fixture.messages);
}

void BM_EMLTreeOurs(benchmark::State& state)
{
    Setup();
    const fs::path& tree = EMLTree();
    int64_t files = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        auto store = std::make_shared<EMLAssetStore>(DVPlatform::FromHostPath(tree.string()), u"", 1, u"");
        store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr);
        files = 0;
        for (const auto& folder : store->GetAllFolders()) {
            auto items = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
            // A folder that gives no iterator, or whose Initialize fails, adds nothing to files;
            // the rate covers only items that were handed out.
            if (!items || items->Initialize() != 0)
                continue;
            for (; items->IsValid(); items->Increment()) {
                auto email = std::dynamic_pointer_cast<IEmailAsset>(items->Dereference()->GetAsset());
                checksum += static_cast<int64_t>(email->GetSubject().size()) + email->GetSentDate();
                ++files;
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(files) * state.iterations(), benchmark::Counter::kIsRate);
}

// The floor under the EML rows: each .eml file of the tree read whole and parsed once by GMime
// through the stream bridge with the default options (what making an item of a file prescribes),
// its subject and date read; no store, folder or item around it.
void BM_EMLTreeFloor(benchmark::State& state)
{
    Setup();
    const fs::path& tree = EMLTree();
    int64_t files = 0;
    int64_t checksum = 0;
    for (auto _ : state) {
        files = 0;
        // Directory order is unspecified, but neither the sum nor the count depends on it.
        for (const auto& entry : fs::recursive_directory_iterator(tree)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".eml")
                continue;
            auto bytes = VelmoorBench::ReadWholeFile(entry.path());
            if (!bytes) {
                // One unreadable file ends the row, since a rate over part of the tree would not
                // be a floor for the whole.
                state.SkipWithError("a file of the tree cannot be read");
                return;
            }
            GMimeMessage* message = VelmoorBench::ParseOnce(std::move(bytes));
            if (message != nullptr) {
                // Subject and date belong to the message, so both are used before the unref below.
                // Either may be null when the header is missing and then adds 0.
                const char* subject = g_mime_message_get_subject(message);
                GDateTime* date = g_mime_message_get_date(message);
                checksum += static_cast<int64_t>(subject != nullptr ? std::strlen(subject) : 0) +
                            (date != nullptr ? g_date_time_to_unix(date) : 0);
                g_object_unref(message);
            }
            // Also counts a file for which GMime gave no message, as it was read and tried all the
            // same.
            ++files;
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(files) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_EMLTreePython(benchmark::State& state)
{
    const fs::path& tree = EMLTree();
    TimeCommand(state,
                "/usr/bin/python3 -c 'import os,sys,email,email.utils\nt=0\n"
                "for d,_,fs in os.walk(sys.argv[1]):\n"
                " for f in fs:\n"
                "  if f.lower().endswith(\".eml\"):\n"
                "   m=email.message_from_binary_file(open(os.path.join(d,f),\"rb\"))\n"
                "   s=m[\"subject\"]; dt=m[\"date\"]; t+=len(s or \"\")+(email.utils.parsedate_to_datetime(dt).year if dt else 0)' " +
                    tree.string());
    // The number of files that EMLTree writes, as the command reports none itself.
    state.counters["files/s"] = benchmark::Counter(2000.0 * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

// Our rows take the wall time around their loop; the command rows use manual time, which is set
// for each iteration by the code that times the command. The iteration counts are fixed because
// each pass covers a whole corpus.
BENCHMARK(BM_MBOXSplitOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MBOXSplitPython)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_MBOXSplitMdeliver)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_MBOXPassOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_MBOXPassPython)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_EMLTreeOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EMLTreePython)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_EMLTreeFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

namespace {

// The names are looked up as text, so renaming a benchmark means changing it here too. The last
// argument is the required factor: 5 times the Python row, and 1 for no slower than mdeliver.
void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintRateGoal(t, "BM_MBOXSplitOurs", "BM_MBOXSplitPython", 5);
    VelmoorBench::PrintRateGoal(t, "BM_MBOXSplitOurs", "BM_MBOXSplitMdeliver", 1);
    VelmoorBench::PrintRateGoal(t, "BM_MBOXPassOurs", "BM_MBOXPassPython", 5);
    VelmoorBench::PrintRateGoal(t, "BM_EMLTreeOurs", "BM_EMLTreePython", 5);
    VelmoorBench::PrintRateFloor(t, "BM_EMLTreeFloor", "each file read and parsed once by GMime", "BM_EMLTreePython",
                                 "BM_EMLTreeOurs");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
