// PST appointments to iCalendar and back, side by side in one run. One builder file (Unicode) of
// 10,000 appointments, a third of them weekly series with a moved occurrence of its own subject
// and place (the published blob), in Berlin by their zone description.
//  - PST -> iCalendar: the file opened and every appointment written through the backup's
//    converter into one calendar file, against "readpst -q -j 1 -r" writing the same file's
//    calendar; the engine reading every property of every appointment (nothing written) is the
//    floor under the converter. Goal: no slower than readpst.
//  - iCalendar -> PST: the events written above (one text per appointment, overrides with their
//    series) read and planned by the converter (nothing written), against libical parsing the
//    same texts alone, the floor the converter's reading needs. Goal: at most 3 x libical. The
//    whole restore into a new file from the empty template (the PST engine's writing and commit
//    included) is shown beside.
#include <benchmark/benchmark.h>

#include <libical/ical.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchCommands.h"
#include "converters/calendar/ICSToPSTAppointmentConverter.h"
#include "converters/calendar/PSTAppointmentToICSConverter.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/converters/recurrence/PublishedRecurrenceBlobs.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorTest;
namespace pb = VelmoorTest::PstBuilder;

constexpr size_t kAppointments = 10000;

uint64_t FileTime(int64_t unix)
{
    return uint64_t(unix + 11644473600LL) * 10000000ull;
}

struct Corpus {
    TempDir dir;
    std::filesystem::path file = dir / "calendar.pst";
    std::vector<std::string> items;  // one iCalendar text per appointment, as the backup keeps it

    Corpus()
    {
        const pb::Bytes appointmentSet = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
        pb::StoreOptions options;
        options.ndb.variant = pb::Variant::Unicode;
        // The builder's own names take 0x8000 (the reminder delta) and 0x8001.
        options.namedProps = {
            {appointmentSet, false, 0x820D, ""},  // 0x8002 start
            {appointmentSet, false, 0x820E, ""},  // 0x8003 end
            {appointmentSet, false, 0x8216, ""},  // 0x8004 recurrence
            {appointmentSet, false, 0x8234, ""},  // 0x8005 zone description
            {appointmentSet, false, 0x8208, ""},  // 0x8006 location
        };
        const pb::Bytes blob = FromHex(kWeeklyWithExceptionBlob);
        pb::FolderSpec calendar{"Calendar", {}, {}};
        calendar.containerClass = "IPF.Appointment";
        for (size_t k = 0; k < kAppointments; ++k) {
            pb::MessageSpec m;
            m.messageClass = "IPM.Appointment";
            m.subject = "Appointment " + std::to_string(k);
            m.body = "Agenda of appointment " + std::to_string(k) + ":\r\n1. review\r\n2. plans, dates; owners\r\n";
            m.senderName = "Organizer " + std::to_string(k % 17);
            m.senderAddress = "organizer" + std::to_string(k % 17) + "@example.com";
            m.recipients = {{"Attendee One", "one@example.com", 1}, {"Attendee, Two", "two@example.com", 2}};
            const int64_t start = k % 3 == 0 ? 1174896000 : 1704099600 + int64_t(k) * 3600;
            m.extraProps = {pb::TimeProp(0x8002, FileTime(start)), pb::TimeProp(0x8003, FileTime(start + 1800)),
                            pb::StringProp(0x8005, "W. Europe Standard Time", pb::Variant::Unicode),
                            pb::StringProp(0x8006, "Room " + std::to_string(k % 40), pb::Variant::Unicode)};
            if (k % 3 == 0)
                m.extraProps.push_back(pb::BinaryProp(0x8004, blob));
            calendar.messages.push_back(std::move(m));
        }
        pb::WriteBytes(file, pb::BuildStore(options, {calendar}));

        pstsdk::pst pst(SystemPath(file));
        PSTAppointmentToICSConverter converter(true, 1252);
        converter.ResolveNamedProperties(pst);
        const auto folder = Calendar(pst);
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it) {
            std::ostringstream out;
            converter.Convert(out, **it);
            items.push_back("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmoor//Bench//EN\r\n" + out.str() +
                            "END:VCALENDAR\r\n");
        }
    }

    static std::shared_ptr<pstsdk::folder> Calendar(pstsdk::pst& pst)
    {
        auto root = pst.open_root_folder();
        for (auto it = root->subfolder_begin(); it != root->subfolder_end(); ++it)
            if ((*it)->get_name() == u"Calendar")
                return *it;
        for (auto it = root->subfolder_begin(); it != root->subfolder_end(); ++it)
            for (auto sub = (*it)->subfolder_begin(); sub != (*it)->subfolder_end(); ++sub)
                if ((*sub)->get_name() == u"Calendar")
                    return *sub;
        return nullptr;
    }
};

Corpus& TheCorpus()
{
    static Corpus corpus;
    return corpus;
}

std::map<std::string, double>& Seconds()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

template <typename Body>
void Run(benchmark::State& state, const char* name, Body body)
{
    Corpus& corpus = TheCorpus();
    double total = 0;
    size_t count = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        count = body(corpus);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    Seconds()[name] = total / double(state.iterations());
    state.counters["items"] = double(count);
}

void BM_PSTToICS(benchmark::State& state)
{
    Run(state, "pst-to-ics", [](Corpus& corpus) {
        pstsdk::pst pst(SystemPath(corpus.file));
        PSTAppointmentToICSConverter converter(true, 1252);
        converter.ResolveNamedProperties(pst);
        std::ofstream out(corpus.dir / "calendar.ics", std::ios::binary | std::ios::trunc);
        out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmoor//Bench//EN\r\n";
        size_t count = 0;
        const auto folder = Corpus::Calendar(pst);
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it, ++count)
            converter.Convert(out, **it);
        out << "END:VCALENDAR\r\n";
        return count;
    });
}

void BM_ReadpstCalendar(benchmark::State& state)
{
    Corpus& corpus = TheCorpus();
    const auto out = corpus.dir / "readpst";
    std::filesystem::create_directories(out);
    const auto start = std::chrono::steady_clock::now();
    VelmoorBench::TimeCommand(state, "/usr/bin/readpst -q -j 1 -r -o '" + out.string() + "' '" + corpus.file.string() +
                                         "' >/dev/null 2>&1");
    Seconds()["readpst"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// The floor under the converter: every property of every appointment read, nothing written.
void BM_EngineReadFloor(benchmark::State& state)
{
    Run(state, "engine-read", [](Corpus& corpus) {
        pstsdk::pst pst(SystemPath(corpus.file));
        size_t count = 0;
        uint64_t sum = 0;
        const auto folder = Corpus::Calendar(pst);
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it, ++count) {
            const std::shared_ptr<pstsdk::message> message = *it;
            const auto& bag = message->get_property_bag();
            for (const uint32_t tag : bag.list_prop_tags())
                sum += pstsdk::property_bag::is_inline_type(uint16_t(tag)) ? bag.read_4byte_value(tag)
                                                                            : bag.read_variable_value(tag).size();
            if (message->recipient_count() > 0)
                for (auto r = message->recipient_begin(); r != message->recipient_end(); ++r) {
                    const std::shared_ptr<pstsdk::recipient> row = *r;
                    sum += row->read_variable_value(0x3001001F).size();
                }
        }
        benchmark::DoNotOptimize(sum);
        return count;
    });
}

void BM_ICSToPST(benchmark::State& state)
{
    Run(state, "ics-to-pst", [](Corpus& corpus) {
        const auto path = corpus.dir / "restored.pst";
        std::filesystem::remove(path);
        CreatePSTFromTemplate(SystemPath(path));
        auto pst = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), false));
        auto top = pst->open_root_folder()->open_sub_folder(u"Top of Personal Folders");
        std::shared_ptr<pstsdk::folder> folder;
        try {
            folder = top->open_sub_folder(u"Calendar");
        } catch (const std::exception&) {
            folder = top->create_sub_folder(u"Calendar", u"IPF.Appointment");
        }
        size_t count = 0;
        for (const std::string& item : corpus.items) {
            auto message = folder->create_message(u"IPM.Appointment");
            std::istringstream text(item);
            ICSToPSTAppointmentConverter converter(pst);
            if (converter.Convert(text, *message) == 0)
                ++count;
            message->save();
        }
        folder->save();
        pst->get_db()->commit(true);
        return count;
    });
}

// The converter's own share of the restore: every text parsed and its appointment planned whole
// (zone, times, the series blob with its deleted and changed occurrences), nothing written.
void BM_ICSParseAndPlan(benchmark::State& state)
{
    Run(state, "ics-plan", [](Corpus& corpus) {
        size_t count = 0;
        for (const std::string& item : corpus.items) {
            std::istringstream text(item);
            ICSToPSTAppointmentConverter converter(nullptr);
            ICSToPSTAppointmentConverter::Plan plan;
            count += converter.Prepare(text, plan) == 0 ? 1 : 0;
        }
        return count;
    });
}

// The floor of the converter's reading: libical parsing the same texts.
void BM_LibicalParseFloor(benchmark::State& state)
{
    Run(state, "libical", [](Corpus& corpus) {
        size_t count = 0;
        for (const std::string& item : corpus.items) {
            icalcomponent* root = icalparser_parse_string(item.c_str());
            count += root ? 1 : 0;
            icalcomponent_free(root);
        }
        return count;
    });
}

BENCHMARK(BM_PSTToICS)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ReadpstCalendar)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_EngineReadFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ICSToPST)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ICSParseAndPlan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_LibicalParseFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    DraveneCommon::LogLevel = 1000;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& s = Seconds();
    if (s.count("pst-to-ics") && s.count("readpst") && s["readpst"] > 0)
        std::printf("PST to iCalendar: %.2f x readpst -j 1 -r (goal 1.0 x or less: %s); engine read alone %.3f s\n",
                    s["pst-to-ics"] / s["readpst"], s["pst-to-ics"] <= s["readpst"] ? "met" : "missed",
                    s.count("engine-read") ? s["engine-read"] : 0.0);
    if (s.count("ics-to-pst") && s.count("libical") && s.count("ics-plan") && s["libical"] > 0)
        std::printf("iCalendar to PST: reading and planning %.2f x libical's parse of the same texts (goal 3 x or "
                    "less: %s); with the appointments written and committed %.2f x\n",
                    s["ics-plan"] / s["libical"], s["ics-plan"] <= 3 * s["libical"] ? "met" : "missed",
                    s["ics-to-pst"] / s["libical"]);
    return 0;
}
