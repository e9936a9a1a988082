// Hostile inputs of many repeated parts, each made in code at full size (10^5 repetitions or the
// stated bytes) and at a tenth of it, through the same work as the fuzz targets that found them:
// the e-mail item and its part walk, the vCard and iCalendar readers with the event splitter, the
// zone components a calendar's TZIDs call for, and the IMAP fetch reader. A time that grows faster
// than the size (more than about ten times from the "/10" run to the "/1" run) shows work that is
// not linear in the input. Each run also reports its peak resident size (input included).
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/cards/ICSEventSplitter.h"
#include "assets/cards/ICSToCalendarEventViewConverter.h"
#include "assets/cards/VCFToContactViewConverter.h"
#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/MessageParts.h"
#include "bench/PeakResident.h"
#include "core/log/GlobalLog.h"
#include "core/time/VTimeZoneWriter.h"
#include "sources/imap/CurlIMAPFetchReader.h"
#include "streams/MimeLibrary.h"

using namespace DraveneMIMEEngineCommon;

namespace {

constexpr int kFull = 100000;

std::string Repeat(const std::string& piece, int count)
{
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// --- e-mail messages -------------------------------------------------------------------------

std::string SiblingParts(int n)
{
    return "Content-Type: multipart/mixed; boundary=x\r\n\r\n" +
           Repeat("--x\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n",
                  n) +
           "--x--\r\n";
}

std::string NestedMultiparts(int n)
{
    std::string text = "From: a@b\r\nSubject: deep\r\nMIME-Version: 1.0\r\n";
    for (int i = 0; i < n; ++i)
        text += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\r\n\r\n--b" +
                std::to_string(i) + "\r\n";
    text += "Content-Type: text/plain\r\n\r\nx\r\n";
    for (int i = n - 1; i >= 0; --i)
        text += "--b" + std::to_string(i) + "--\r\n";
    return text;
}

std::string SameBoundary(int n)
{
    return Repeat("Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n", n) + "--x--\r\n";
}

std::string FoldedHeader(int n)
{
    return "Subject: a\r\n" + Repeat(" b\r\n", n) + "\r\nx\r\n";
}

std::string AddressGroups(int n)
{
    return "To: " + Repeat("g:a@b;,", n) + "\r\n\r\nx\r\n";
}

std::string EncodedWords(int n)
{
    return "Subject: " + Repeat("=?utf-8?q?a=C3?= ", n) + "\r\n\r\nx\r\n";
}

// The e-mail item's reading as the fuzz target does it: the item's fields, then the part walk.
void ReadMessage(const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    EMLEmailAsset asset(bytes, IAsset::ReadFlag);
    size_t total = asset.GetSubject().size() + asset.GetAddresses({0, 1, 2, 3, 4, 5}).size();
    total += asset.GetAttachmentNames().size();
    if (GMimeMessage* message = asset.GetMessage().get()) {
        const MessagePartSet parts = CollectMessageParts(message);
        total += parts.attachments.size() + parts.inlineParts.size();
    }
    benchmark::DoNotOptimize(total);
}

// --- cards ---------------------------------------------------------------------------------------

std::string CardParameters(int n)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\nTEL" + Repeat(";TYPE=a", n) + ":1\r\nEND:VCARD\r\n";
}

std::string NestedEvents(int n)
{
    return "BEGIN:VCALENDAR\r\n" + Repeat("BEGIN:VEVENT\r\n", n) + Repeat("END:VEVENT\r\n", n) + "END:VCALENDAR\r\n";
}

// A photo of about `bytes` base64 characters on one line.
std::string Photo(int bytes)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:x\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + Repeat("QUJD", bytes / 4) +
           "\r\nEND:VCARD\r\n";
}

// `n` zones and `n` events that each name one of them (the splitter copies an event's zones into
// its text).
std::string ZonedEvents(int n)
{
    std::string text = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < n; ++i)
        text += "BEGIN:VTIMEZONE\r\nTZID:z" + std::to_string(i) +
                "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0000\r\n"
                "END:STANDARD\r\nEND:VTIMEZONE\r\n";
    for (int i = 0; i < n; ++i)
        text += "BEGIN:VEVENT\r\nUID:u" + std::to_string(i) + "\r\nDTSTART;TZID=z" + std::to_string(i) +
                ":20200101T000000\r\nEND:VEVENT\r\n";
    return text + "END:VCALENDAR\r\n";
}

// `n` zones of one name and `n` events that all name it: every event's text would carry every zone.
std::string SharedZoneEvents(int n)
{
    std::string text = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < n; ++i)
        text += "BEGIN:VTIMEZONE\r\nTZID:z\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\n"
                "TZOFFSETTO:+0000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    for (int i = 0; i < n; ++i)
        text += "BEGIN:VEVENT\r\nUID:u" + std::to_string(i) + "\r\nDTSTART;TZID=z:20200101T000000\r\nEND:VEVENT\r\n";
    return text + "END:VCALENDAR\r\n";
}

LockedData<DVDataStreamIn> InMemory(const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    std::shared_ptr<DVDataStreamIn> stream = std::make_shared<DVByteVectorData>(bytes);
    return LockDataStream(std::move(stream));
}

void ReadCard(const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    VCFToContactViewConverter contact;
    benchmark::DoNotOptimize(contact.Parse(InMemory(bytes)));
}

void ReadCalendar(const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    ICSToCalendarEventViewConverter event;
    benchmark::DoNotOptimize(event.Parse(InMemory(bytes)));
    try {
        benchmark::DoNotOptimize(SplitICSEvents(std::string(bytes->begin(), bytes->end())).size());
    } catch (const std::runtime_error&) {
        // A calendar whose shared parts would be repeated beyond the bound is refused.
    }
}

// Events that each name a TZID of their own, none of them defined: the zone ids a calendar uses
// are collected once each, and the components added for those that name a zone.
std::string DistinctZoneIds(int n)
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 0; i < n; ++i)
        text += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "\r\nDTSTART;TZID=Zone " + std::to_string(i) +
                ":20240101T090000\r\nEND:VEVENT\r\n";
    return text + "END:VCALENDAR\r\n";
}

void AddZones(const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    benchmark::DoNotOptimize(Utilities::AddMissingVTimeZones(std::string(bytes->begin(), bytes->end())).size());
}

// --- IMAP ----------------------------------------------------------------------------------------

std::string ZeroLiterals(int n)
{
    return Repeat("* 1 FETCH (UID 1 BODY[] {0}\r\n)\r\n", n);
}

void ReadFetchAnswer(const std::shared_ptr<std::vector<uint8_t>>& bytes)
{
    size_t delivered = 0;
    CurlIMAPFetchReader reader([&delivered](std::shared_ptr<IAsset>, uint32_t) {
        ++delivered;
        return true;
    });
    reader.Write_UnLocked(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    benchmark::DoNotOptimize(delivered);
}

// --- registration ----------------------------------------------------------------------------------

using Maker = std::function<std::string(int)>;
using Reader = std::function<void(const std::shared_ptr<std::vector<uint8_t>>&)>;

void Run(benchmark::State& state, const Maker& make, int full, const Reader& read)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    std::string text = make(full / static_cast<int>(state.range(0)));
    auto bytes = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    const size_t size = text.size();
    std::string().swap(text);
    VelmoorBench::ResetPeakResident();
    for (auto _ : state)
        read(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
    state.counters["input_bytes"] = static_cast<double>(size);
    // The input itself is part of the peak: a peak of a few times input_bytes is what the reading
    // holds beside it.
    state.counters["peak_rss_bytes"] = VelmoorBench::PeakResidentBytes();
}

// Each input at full size (divisor 1) and at a tenth (divisor 10).
#define HOSTILE_INPUT(name, maker, full, reader)                                              \
    void BM_##name(benchmark::State& state) { Run(state, maker, full, reader); }               \
    BENCHMARK(BM_##name)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.2)

HOSTILE_INPUT(MessageSiblingParts, SiblingParts, kFull, ReadMessage);
HOSTILE_INPUT(MessageSiblingParts400k, SiblingParts, 4 * kFull, ReadMessage);
HOSTILE_INPUT(MessageNestedMultiparts, NestedMultiparts, kFull, ReadMessage);
HOSTILE_INPUT(MessageSameBoundary, SameBoundary, kFull, ReadMessage);
HOSTILE_INPUT(MessageFoldedHeader, FoldedHeader, kFull, ReadMessage);
HOSTILE_INPUT(MessageAddressGroups, AddressGroups, kFull, ReadMessage);
HOSTILE_INPUT(MessageEncodedWords, EncodedWords, kFull, ReadMessage);
HOSTILE_INPUT(CardParameters, CardParameters, kFull, ReadCard);
HOSTILE_INPUT(CardPhoto4MB, Photo, 4 * 1024 * 1024, ReadCard);
HOSTILE_INPUT(CalendarNestedEvents, NestedEvents, kFull, ReadCalendar);
HOSTILE_INPUT(CalendarZonedEvents, ZonedEvents, 2000, ReadCalendar);
HOSTILE_INPUT(CalendarSharedZoneEvents, SharedZoneEvents, 2000, ReadCalendar);
HOSTILE_INPUT(CalendarDistinctZoneIds, DistinctZoneIds, 50000, AddZones);
HOSTILE_INPUT(IMAPZeroLiterals, ZeroLiterals, kFull / 20, ReadFetchAnswer);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("each hostile input at full and a tenth of its size, to show growth faster than linear");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
