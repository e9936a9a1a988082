// MIME messages written into a PST and back, side by side in one run with GMime's own parse and
// re-serialise of the same messages: the 5,000 messages of the seeded corpus
// (bench/corpus/make_corpus.py, 2 to 200 KB, a fifth with attachments)
// - GMime: each file parsed and written out again, the floor under every conversion;
// - MIME -> PST: each file parsed and converted into a new message of a PST made from the empty
//   file, saved, with the database committing whenever 10,000 blocks wait, and once at the end;
//   as the store's copy-in writes, the folder defers its saves and is saved before each commit;
// - PST -> MIME: every message of that PST written as RFC 822 again.
// - the engine's floor: the converted messages copied whole into a fresh PST, no MIME at all;
// - rounds of the GMime and MIME -> PST passes side by side, each round's share of GMime's rate.
// Goal: MIME -> PST at least a third of GMime's rate (the rounds' median share). Peak memory is reported beside the largest
// message: the conversion holds one message at a time, so it must not grow with the corpus.
#include <benchmark/benchmark.h>

#include <gmime/gmime.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/BenchCommands.h"
#include "converters/mail/GMimeToPSTMessageConverter.h"
#include "converters/mail/PSTMessageConversion.h"
#include "core/log/GlobalLog.h"
#include "platform/HostPath.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTTemplateFile.h"
#include "streams/MimeLibrary.h"

namespace {

namespace fs = std::filesystem;
using namespace DraveneMIMEEngineCommon;

constexpr int kMessages = 5000;

struct Corpus {
    fs::path root = fs::temp_directory_path() / "velmoor-bench-mimetopst";
    std::vector<fs::path> files;
    uint64_t bytes = 0;
    uint64_t largest = 0;

    Corpus()
    {
        if (!fs::exists(root / "made")) {
            fs::remove_all(root);
            const std::string command = std::string("/usr/bin/python3 '") + VELMOOR_SOURCE_DIR +
                                        "/bench/corpus/make_corpus.py' --out '" + root.string() + "' --messages " +
                                        std::to_string(kMessages) + " --forms files > /dev/null";
            if (std::system(command.c_str()) != 0)
                return;
            std::ofstream(root / "made") << "1\n";
        }
        for (const auto& entry : fs::recursive_directory_iterator(root / "files"))
            if (entry.is_regular_file() && entry.path().extension() == ".eml") {
                files.push_back(entry.path());
                bytes += entry.file_size();
                largest = std::max<uint64_t>(largest, entry.file_size());
            }
        std::sort(files.begin(), files.end());
    }
};

Corpus& TheCorpus()
{
    static Corpus corpus;
    return corpus;
}

// One read of the file into a string of its size: both passes read every message this way, and
// a stream copy grown step by step added the same time to both and raised every share.
std::string ReadAll(const fs::path& path)
{
    std::error_code failed;
    const uintmax_t size = fs::file_size(path, failed);
    std::ifstream in(path, std::ios::binary);
    if (failed || !in)
        return {};
    std::string text(static_cast<size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

GMimeMessage* Parse(const std::string& text)
{
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    return message;
}

std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

// The corpus with GMime set up, or null (and the benchmark skipped) when it could not be made.
Corpus* ReadyCorpus(benchmark::State& state)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    Corpus& corpus = TheCorpus();
    if (corpus.files.size() != size_t(kMessages)) {
        state.SkipWithError("make_corpus.py failed");
        return nullptr;
    }
    return &corpus;
}

// prepare runs before each timed pass.
template <typename Body>
void Run(benchmark::State& state, const char* name, Body body, void (*prepare)() = nullptr)
{
    Corpus* ready = ReadyCorpus(state);
    if (!ready)
        return;
    Corpus& corpus = *ready;
    double total = 0;
    for (auto _ : state) {
        if (prepare)
            prepare();
        const auto start = std::chrono::steady_clock::now();
        if (!body(corpus)) {
            state.SkipWithError("a conversion failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double seconds = total / double(state.iterations());
    Seconds()[name] = seconds;
    state.counters["messages_per_s"] = double(corpus.files.size()) / seconds;
    state.counters["MB_per_s"] = double(corpus.bytes) / (1 << 20) / seconds;
    state.counters["corpus_MB"] = double(corpus.bytes) / (1 << 20);
    state.counters["largest_KB"] = double(corpus.largest) / 1024;
    state.counters["peak_RSS_MB"] = double(VelmoorBench::PeakRSSKilobytes()) / 1024;
    if (Seconds().count("gmime") && std::string(name) != "gmime")
        state.counters["gmime_rate_share"] = Seconds()["gmime"] / seconds;
}

fs::path PSTPath()
{
    return TheCorpus().root / "converted.pst";
}

// The last pass's PST goes before the next pass is timed: freeing its 250 MB of file is no part of
// a conversion, and GMime's pass, which writes into memory, has nothing of the kind to pay.
void RemoveConverted()
{
    fs::remove(PSTPath());
}

bool GMimePass(Corpus& corpus)
{
    for (const auto& file : corpus.files) {
        const std::string text = ReadAll(file);
        GMimeMessage* message = Parse(text);
        if (!message)
            return false;
        GMimeStream* out = g_mime_stream_mem_new();
        g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out);
        g_object_unref(out);
        g_object_unref(message);
    }
    return true;
}

void BM_GMimeParseAndWrite(benchmark::State& state)
{
    Run(state, "gmime", GMimePass);
}

// Where the time of MIME -> PST goes, summed over the corpus.
struct Split {
    double parse = 0, convert = 0, save = 0, commit = 0;
};

Split& TheSplit()
{
    static Split split;
    return split;
}

double Since(std::chrono::steady_clock::time_point& mark)
{
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - mark).count();
    mark = now;
    return seconds;
}

// The store's flush: once 10,000 blocks wait, the deferring folder is saved and all is committed.
void CommitWhenDue(pstsdk::pst& file, pstsdk::folder& folder)
{
    if (!file.get_db()->pending_blocks_over_limit())
        return;
    folder.save();
    file.get_db()->commit(true);
}

bool MimeToPSTPass(Corpus& corpus)
{
    Split& split = TheSplit();
    split = {};
    fs::remove(PSTPath());
    if (CreatePSTFromTemplate(DVPlatform::FromHostPath(PSTPath().string())) != 0)
        return false;
    auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(DVPlatform::FromHostPath(PSTPath().string()), false));
    auto folder = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->create_sub_folder(u"Corpus", u"IPF.Note");
    folder->set_saves_deferred(true);
    for (const auto& path : corpus.files) {
        auto mark = std::chrono::steady_clock::now();
        const std::string text = ReadAll(path);
        GMimeMessage* parsed = Parse(text);
        split.parse += Since(mark);
        auto message = folder->create_message(u"IPM.Note");
        GMimeToPSTMessageConverter converter(*file);
        const int result = converter.Convert(parsed, message, true);
        if (parsed)
            g_object_unref(parsed);
        split.convert += Since(mark);
        if (result != 0)
            return false;
        message->save();
        split.save += Since(mark);
        CommitWhenDue(*file, *folder);
        split.commit += Since(mark);
    }
    auto mark = std::chrono::steady_clock::now();
    folder->save();
    file->get_db()->commit(true);
    split.commit += Since(mark);
    return true;
}

void BM_MimeToPST(benchmark::State& state)
{
    Run(state, "mime_to_pst", MimeToPSTPass, RemoveConverted);
    state.counters["parse_s"] = TheSplit().parse;
    state.counters["convert_s"] = TheSplit().convert;
    state.counters["save_s"] = TheSplit().save;
    state.counters["commit_s"] = TheSplit().commit;
}

// The machine's speed drifts between passes by more than the margin the goal leaves (GMime's
// pass alone has taken from 1.1 to 1.8 s in one process): rounds of the two passes side by side,
// the first of each round alternating, and the share of every round; the median is the measure.
void BM_SideBySideRounds(benchmark::State& state)
{
    Corpus* ready = ReadyCorpus(state);
    if (!ready)
        return;
    Corpus& corpus = *ready;
    const auto timed = [&](bool (*pass)(Corpus&), double& seconds) {
        if (pass == MimeToPSTPass)
            RemoveConverted();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = pass(corpus);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ok;
    };
    std::vector<double> shares;
    for (auto _ : state) {
        double gmime = 0, converted = 0;
        const bool gmimeFirst = shares.size() % 2 == 0;
        if (!(gmimeFirst ? timed(GMimePass, gmime) && timed(MimeToPSTPass, converted)
                         : timed(MimeToPSTPass, converted) && timed(GMimePass, gmime))) {
            state.SkipWithError("a conversion failed");
            return;
        }
        shares.push_back(gmime / converted);
        state.counters["round" + std::to_string(shares.size()) + "_gmime_s"] = gmime;
        state.counters["round" + std::to_string(shares.size()) + "_mime_to_pst_s"] = converted;
    }
    std::vector<double> sorted = shares;
    std::sort(sorted.begin(), sorted.end());
    state.counters["share_median"] = sorted[sorted.size() / 2];
    Seconds()["rounds_share_median"] = sorted[sorted.size() / 2];
    state.counters["share_min"] = sorted.front();
    state.counters["share_max"] = sorted.back();
}

// The engine's floor under the same content: every converted message copied whole into a new
// message of a fresh PST (no MIME at all), saved and committed the same way.
void BM_PSTCopyFloor(benchmark::State& state)
{
    Run(state, "pst_copy", [](Corpus&) {
        if (!fs::exists(PSTPath()))
            return false;
        const fs::path copy = TheCorpus().root / "copied.pst";
        fs::remove(copy);
        if (CreatePSTFromTemplate(DVPlatform::FromHostPath(copy.string())) != 0)
            return false;
        auto source = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(DVPlatform::FromHostPath(PSTPath().string()), true));
        auto from = source->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->open_sub_folder(u"Corpus");
        auto target = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(DVPlatform::FromHostPath(copy.string()), false));
        auto to = target->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->create_sub_folder(u"Corpus", u"IPF.Note");
        to->set_saves_deferred(true);
        for (auto it = from->message_begin(); it != from->message_end(); ++it) {
            auto message = to->create_message(u"IPM.Note");
            (*it)->copy_to(*source, message, *target);
            message->save();
            CommitWhenDue(*target, *to);
        }
        to->save();
        target->get_db()->commit(true);
        return true;
    });
}

void BM_PSTToMime(benchmark::State& state)
{
    Run(state, "pst_to_mime", [](Corpus&) {
        if (!fs::exists(PSTPath()))
            return false;
        auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(DVPlatform::FromHostPath(PSTPath().string()), true));
        auto folder = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->open_sub_folder(u"Corpus");
        size_t count = 0;
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it, ++count) {
            std::ostringstream out;
            if (ConvertPSTMessageToMIME(out, **it, true, nullptr, false) != 0)
                return false;
        }
        return count == size_t(kMessages);
    });
}

BENCHMARK(BM_GMimeParseAndWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MimeToPST)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PSTCopyFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PSTToMime)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SideBySideRounds)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& s = Seconds();
    if (s.count("gmime") && s.count("mime_to_pst") && s["mime_to_pst"] > 0) {
        // The single passes meet the files cold (GMime's came first) and drift with the machine:
        // the rounds side by side are the measure whenever they ran.
        const bool rounds = s.count("rounds_share_median") != 0;
        const double share = rounds ? s["rounds_share_median"] : s["gmime"] / s["mime_to_pst"];
        std::printf("MIME to PST: %.2f of GMime's rate (%s; goal 0.33 or more: %s); PST to MIME %.2f of it; peak "
                    "%.0f MB, largest message %.0f KB\n",
                    share, rounds ? "median of the rounds side by side" : "single passes",
                    share >= 1.0 / 3 ? "met" : "missed", s.count("pst_to_mime") ? s["gmime"] / s["pst_to_mime"] : 0.0,
                    double(VelmoorBench::PeakRSSKilobytes()) / 1024, double(TheCorpus().largest) / 1024);
        if (s.count("pst_copy") && s["pst_copy"] > 0)
            std::printf("The engine's floor (the same messages copied PST to PST): %.2f of GMime's rate\n",
                        s["gmime"] / s["pst_copy"]);
    }
    return 0;
}
