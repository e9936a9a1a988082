// Reading speed of the iCalendar and vCard readers (beside libical's parser on the same text)
// and of compressed-RTF decoding.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <libical/ical.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/cards/ICSToCalendarEventViewConverter.h"
#include "assets/cards/VCFToContactViewConverter.h"
#include "assets/mime/CompressedRTF.h"

using namespace DraveneMIMEEngineCommon;

namespace {

// Builds one calendar text with the given number of events that differ only in the number inside
// UID, SUMMARY and LOCATION. The DESCRIPTION is folded on purpose: of the two spaces that open its
// second line, the first marks the fold and the second belongs to the text, so it unfolds to "of
// the calendar text".
std::string Calendar(int events)
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Velmoor//Bench//EN\r\n";
    for (int i = 0; i < events; ++i) {
        const std::string n = std::to_string(i);
        text += "BEGIN:VEVENT\r\nUID:event-" + n + "@example.com\r\nDTSTAMP:20240101T000000Z\r\n"
                "DTSTART;TZID=Europe/Berlin:20240115T100000\r\nDTEND;TZID=Europe/Berlin:20240115T110000\r\n"
                "SUMMARY:Meeting number " + n + "\r\nLOCATION:Room " + n + "\r\n"
                "DESCRIPTION:An agenda that is long enough to be folded onto a second line of the\r\n"
                "  calendar text\\, as writers do.\r\n"
                "ORGANIZER;CN=\"Bob Smith\":mailto:bob@example.com\r\n"
                "ATTENDEE;CN=\"Ann Lee\";PARTSTAT=ACCEPTED;RSVP=TRUE:mailto:ann@example.com\r\n"
                "RRULE:FREQ=WEEKLY;BYDAY=MO\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\n"
                "DESCRIPTION:Reminder\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// Wraps the shared vector in a new stream object on each call, so no iteration starts from the
// position the last one left.
LockedData<DVDataStreamIn> InMemory(const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    std::shared_ptr<DVDataStreamIn> stream = std::make_shared<DVByteVectorData>(bytes);
    return LockDataStream(std::move(stream));
}

void BM_ICSParser_5000Events(benchmark::State& state)
{
    const std::string text = Calendar(5000);
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    for (auto _ : state) {
        // The view is built and destroyed inside the loop, so its teardown counts in the time, as
        // icalcomponent_free does for libical.
        ICSToCalendarEventViewConverter view;
        benchmark::DoNotOptimize(view.Parse(InMemory(bytes)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ICSParser_5000Events)->Unit(benchmark::kMillisecond);

void BM_Libical_5000Events(benchmark::State& state)
{
    const std::string text = Calendar(5000);
    for (auto _ : state) {
        icalcomponent* calendar = icalparser_parse_string(text.c_str());
        benchmark::DoNotOptimize(calendar);
        // The caller owns the parsed tree; without this each iteration would leak all 5000 events.
        icalcomponent_free(calendar);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Libical_5000Events)->Unit(benchmark::kMillisecond);

void BM_VCFParser_5MBPhoto(benchmark::State& state)
{
    std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Photo Person\r\nPHOTO;ENCODING=b;TYPE=JPEG:";
    const std::string line(76, 'Q');
    // Counts base64 characters, not image bytes: 68,986 lines of 76 make 5,242,936 characters,
    // about 3.9 MB once decoded. The space after each CRLF folds the line, and 76 is a multiple of
    // 4, so the closing QUJD starts a whole group (the bytes ABC).
    for (size_t written = 0; written < 5 * 1024 * 1024; written += line.size())
        text += line + "\r\n ";
    text += "QUJD\r\nTEL:123\r\nEND:VCARD\r\n";
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    for (auto _ : state) {
        VCFToContactViewConverter view;
        benchmark::DoNotOptimize(view.Parse(InMemory(bytes)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_VCFParser_5MBPhoto)->Unit(benchmark::kMillisecond);

// A body of literal runs and back references to the run before, as repetitive RTF compresses.
std::vector<uint8_t> CompressedBody(size_t rawSize)
{
    std::vector<uint8_t> content;
    size_t produced = 0;
    // The format preloads its dictionary with 207 bytes, so the first decoded byte lands at
    // position 207.
    size_t write = 207;
    while (produced < rawSize) {
        // The bits are read from the lowest up: 0 announces a literal, 1 a two-byte reference.
        content.push_back(0xF0);  // four literals, then four references
        for (int i = 0; i < 4; ++i) {
            content.push_back(static_cast<uint8_t>('a' + (produced + i) % 26));
        }
        produced += 4;
        write += 4;
        for (int i = 0; i < 4; ++i) {
            // Each reference starts four bytes behind the write position and copies 17, so it
            // overlaps its own output and repeats the four letters. The first has write = 211 and
            // offset 207 (0xCF), stored as 0C FF: twelve bits of offset, then length - 2 = 15 in
            // the last four. A group turns 13 bytes into 4 + 4 * 17 = 72.
            const size_t offset = (write - 4) % 4096;
            const size_t length = 17;
            content.push_back(static_cast<uint8_t>(offset >> 4));
            content.push_back(static_cast<uint8_t>(((offset & 0xF) << 4) | (length - 2)));
            produced += length;
            write += length;
        }
    }
    std::vector<uint8_t> out(16);
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // This size leaves out its own four bytes but counts the other 12 of the header.
    put(0, static_cast<uint32_t>(content.size() + 12));
    put(4, static_cast<uint32_t>(produced));
    // Written lowest byte first this gives 4C 5A 46 75, "LZFu", the mark of compressed content.
    put(8, 0x75465A4C);
    // The checksum covers the content alone, so the header can be filled in afterwards.
    put(12, CompressedRTFCRC(content.data(), content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

void BM_DecompressRTF(benchmark::State& state)
{
    const std::vector<uint8_t> input = CompressedBody(4 * 1024 * 1024);
    std::vector<uint8_t> rtf;
    for (auto _ : state) {
        std::vector<RTFPicture> pictures;
        benchmark::DoNotOptimize(DecompressRTF(input, rtf, pictures));
    }
    // The rate counts decoded bytes, not the much smaller input; rtf lives outside the loop so
    // that its size can be read here.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rtf.size()));
}
BENCHMARK(BM_DecompressRTF)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("the iCalendar and vCard readers beside libical, and compressed-RTF decoding, as rates");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
