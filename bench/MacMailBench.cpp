// The Outlook for Mac and OLM message writers beside the readers they stand on, in one run:
// 20,000 messages of a generated OLM archive read, parsed and written as RFC 822, against the same
// entries read and parsed alone (the floor of bench/OLMBench.cpp); and the source-less messages of
// a builder folder read and written as RFC 822, against the same records read alone (the floor of
// bench/OLKRecordsBench.cpp). Goal: at most 2 times each floor ("floor_ratio" counters).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converters/olk/OLKConvertersRegistration.h"
#include "converters/olm/OLMMessageToRFCConverter.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKMessage.h"
#include "sources/olk/OLKRecordFactory.h"
#include "sources/olm/OLMEmailMessage.h"
#include "sources/olm/OLMFileProxy.h"
#include "tests/olkbuilder/OLKBuilder.h"

namespace {

// Each pass may take at most twice its floor.
void PrintFloorGoal(const char* name, double ratio)
{
    // A ratio of 0 is what the callers pass when the floor took no measurable time, so it counts
    // as missed and not as a perfect result. 1.8 and exactly 2 are met, 2.1 is missed.
    std::printf("%s: %.2f x its floor (goal 2 or less: %s)\n", name, ratio,
                ratio > 0 && ratio <= 2 ? "met" : "missed");
}

using namespace DraveneMIMEEngineCommon;
namespace fs = std::filesystem;

constexpr int kMacMailBenchMessages = 20000;

// The archive is made on the first call and its path kept for the rest of the run. An empty path
// means that the generator failed, which the caller has to check.
fs::path MacMailBenchArchive()
{
    static const fs::path archive = [] {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/velmoor-bench-macmail-XXXXXX";
        const char* made = ::mkdtemp(name);
        const fs::path path = fs::path(made != nullptr ? made : "/tmp") / "bench.olm";
        // The stream is a temporary that is closed at the end of this statement, so the script is
        // completely on disk before Python is started below. Message 41, for example, becomes
        // F01/m000041.xml, and the 20,000 messages spread evenly over 20 folders with a body of
        // 2,280 characters each.
        std::ofstream(path.parent_path() / "make.py")
            << "import sys, zipfile\n"
               "n = int(sys.argv[2])\n"
               "body = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit.\\n' * 40\n"
               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
               "    for i in range(n):\n"
               "        xml = ('<?xml version=\"1.0\" encoding=\"UTF-8\"?><emails><email>'\n"
               "               '<OPFMessageCopySubject>Message %d</OPFMessageCopySubject>'\n"
               "               '<OPFMessageCopySentTime>2021-03-04T05:06:07</OPFMessageCopySentTime>'\n"
               "               '<OPFMessageCopyMessageID>m%d@example.com</OPFMessageCopyMessageID>'\n"
               "               '<OPFMessageCopyFromAddresses><emailAddress OPFContactEmailAddressAddress=\"a@x.com\"'\n"
               "               ' OPFContactEmailAddressName=\"Ann\"/></OPFMessageCopyFromAddresses>'\n"
               "               '<OPFMessageCopyToAddresses><emailAddress OPFContactEmailAddressAddress=\"b@x.com\"'\n"
               "               ' OPFContactEmailAddressName=\"Bob\"/></OPFMessageCopyToAddresses>'\n"
               "               '<OPFMessageCopyBody>%s</OPFMessageCopyBody>'\n"
               "               '</email></emails>') % (i, i, body)\n"
               "        z.writestr('Accounts/me/com.microsoft.__Messages/F%02d/m%06d.xml' % (i % 20, i), xml)\n";
        const std::string command = "/usr/bin/python3 " + (path.parent_path() / "make.py").string() + " " +
                                    path.string() + " " + std::to_string(kMacMailBenchMessages);
        return std::system(command.c_str()) == 0 ? path : fs::path();
    }();
    return archive;
}

// Reads and parses every entry; with `convert`, writes each message's EML form too. The bytes
// written (0 without conversion).
size_t OLMPass(OLMFileProxy& proxy, const std::vector<OLMArchiveEntryInfo>& entries, bool convert)
{
    size_t written = 0;
    std::vector<uint8_t> bytes;
    // One attachment index, with nothing added here, is shared by all messages of the pass.
    auto index = std::make_shared<OLMAttachmentIndex>();
    for (const auto& entry : entries) {
        // The buffer is reused from entry to entry. The message made from it below is gone by the
        // end of the iteration, so clearing it here never touches bytes that a live message was
        // given.
        bytes.clear();
        proxy.ReadEntry(entry.locator, bytes);
        OLMEmailMessage message(bytes.data(), bytes.size(), index);
        std::u16string subject;
        // The subject is asked for in both passes, so that the floor also includes reading a
        // property from the parsed message and the passes differ by the conversion alone.
        message.GetWString(0x0037001F, subject);
        benchmark::DoNotOptimize(subject);
        if (convert) {
            OLMMessageToRFCConverter converter(false, false, 1);
            std::ostringstream out;
            converter.Convert(out, &message, nullptr, nullptr, nullptr);
            // str() makes a copy of the output, and that copy is part of the measured time of the
            // converting pass.
            written += out.str().size();
        }
    }
    return written;
}

void BM_OLMMessagesToRFC822(benchmark::State& state)
{
    DraveneCommon::LogLevel = 1000;
    const fs::path archive = MacMailBenchArchive();
    OLMFileProxy proxy(DVPlatform::FromHostPath(archive.string()));
    // The emptiness test comes first, so Open is not tried when no archive was made.
    if (archive.empty() || !proxy.Open()) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    std::vector<OLMArchiveEntryInfo> entries;
    OLMArchiveEntryInfo info;
    proxy.ResetEnumeration();
    // The entries are listed before any clock starts, so both the floor and the measured passes
    // only read, parse and write.
    while (proxy.GetNextEntry(info))
        entries.push_back(info);
    const auto floorStart = std::chrono::steady_clock::now();
    // The floor is a single pass outside the benchmark loop, taken with the same proxy and the
    // same entry list as the passes it is compared with.
    OLMPass(proxy, entries, false);
    const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - floorStart).count();
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(OLMPass(proxy, entries, true));
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["floor_seconds"] = floor;
    // The average pass divided by the floor: three passes of 9 s in total over a floor of 2 s give
    // 9 / 3 / 2 = 1.5.
    const double ratio = floor > 0 ? ours / static_cast<double>(state.iterations()) / floor : 0;
    state.counters["floor_ratio"] = ratio;
    PrintFloorGoal("OLM messages to RFC 822", ratio);
    state.counters["messages"] = static_cast<double>(entries.size());
}
// The fixed iteration count spares the trial runs with which the library would otherwise look for
// one; each of them would repeat the floor pass and print another goal line.
BENCHMARK(BM_OLMMessagesToRFC822)->Unit(benchmark::kMillisecond)->Iterations(3);

struct MacMailBenchFolder {
    MacMailBenchFolder()
    {
        // The process id in the name keeps two runs at the same time from writing into, or
        // deleting, each other's folder.
        root = (fs::temp_directory_path() / ("velmoor-macmail-bench-" + std::to_string(::getpid()))).string();
        olkbuild::WriteBulkFolder(1, root, 15000, 0);
        // Without their source files the messages are written from their records.
        fs::remove_all(fs::path(root) / "Message Sources");
    }
    ~MacMailBenchFolder() { fs::remove_all(root); }
    std::string root;
};

// Every message record read as the reader's benchmark reads it, its source asked for included;
// with the writer registered, that answer is the message written as RFC 822, read back whole.
// The bytes written.
size_t OLKPass(const std::string& root, const olkintp::OLKStore& store)
{
    size_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        // The walk meets every file under the root. A file that gives no record, or a record of
        // another kind, ends as a null pointer here and is skipped.
        auto message = std::dynamic_pointer_cast<olkintp::OLKMessage<1>>(
            olkintp::CreateOLKRecord(DVPlatform::FromHostPath(entry.path().string())));
        if (!message)
            continue;
        // These are overwritten again and again; only the cost of reading the fields matters, not
        // their values.
        std::u16string wide;
        std::string narrow;
        int64_t time = 0;
        message->GetSubject(wide);
        message->GetMessageId(narrow);
        message->GetPlainTextBody(wide);
        message->GetSentTime(time);
        for (const auto& list : {message->GetFromAddresses(), message->GetToRecipients()})
            for (const auto& address : list) {
                address->GetAddress(narrow);
                address->GetName(wide);
            }
        // Without a stream the message adds nothing to the count. This lets one function serve as
        // the floor and as the measured pass, depending on which converters are registered when it
        // runs.
        if (auto text = message->GetMIMEStream(store)) {
            auto handle = LockDataStream(text);
            // Read in small blocks until a read gives 0, so the whole text is consumed without
            // being held in one piece.
            char buffer[8192];
            uint64_t got;
            while ((got = handle->Read_UnLocked(buffer, sizeof buffer)) > 0)
                bytes += got;
        }
    }
    return bytes;
}

void BM_OLKSourcelessMessagesToRFC822(benchmark::State& state)
{
    DraveneCommon::LogLevel = 1000;
    // Static, so the 15,000 messages are written once and the folder is removed when the program
    // ends.
    static MacMailBenchFolder folder;
    const olkintp::OLKStore store(DVPlatform::FromHostPath(folder.root), 7);
    // Clears the registered converters so that the floor pass runs without the writer. The order
    // is essential: reset, floor, register, measure. Registering earlier would put the writer's
    // cost into the floor and push the ratio towards 1.
    ResetOLKConverterSeams();
    const auto floorStart = std::chrono::steady_clock::now();
    OLKPass(folder.root, store);
    const double floor = std::chrono::duration<double>(std::chrono::steady_clock::now() - floorStart).count();
    RegisterOLKConverters();
    double ours = 0;
    size_t written = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        written = OLKPass(folder.root, store);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // If nothing was written, the passes measured no conversion, and a ratio near 1 would look
    // like a goal well met.
    if (written == 0)
        state.SkipWithError("no message was written");
    state.counters["floor_seconds"] = floor;
    const double ratio = floor > 0 ? ours / static_cast<double>(state.iterations()) / floor : 0;
    state.counters["floor_ratio"] = ratio;
    PrintFloorGoal("Outlook for Mac messages without a source to RFC 822", ratio);
    // Must agree with the number of messages MacMailBenchFolder asks for.
    state.counters["messages"] = 15000;
}
BENCHMARK(BM_OLKSourcelessMessagesToRFC822)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The library's plain main is enough, because each benchmark prints its own goal line as it
// finishes.
BENCHMARK_MAIN();
