// The e-mail item made from bytes against raw GMime parsing of the same bytes from a memory
// stream (goal: the item costs at most 1.5 times the raw parse), and the message CRC against
// zlib's crc32 over the same message bytes. Each pair runs back to back.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <gmime/gmime.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/MessageCRC.h"
#include "core/log/GlobalLog.h"
#include "streams/MimeLibrary.h"

namespace {

using namespace DraveneMIMEEngineCommon;

// A typical backed-up message: headers, a text and an HTML body, and a 200 KB base64 attachment.
const std::vector<uint8_t>& MessageBytes()
{
    // Built on the first call and kept for the process, so every benchmark here works from the
    // same message.
    static const std::vector<uint8_t> bytes = [] {
        std::string text =
            "Received: from mx.example.com by mail.example.com; Mon, 05 Jan 2015 16:04:07 +0100\r\n"
            "From: Ann Smith <ann@example.com>\r\nTo: Bob <bob@example.com>, carol@example.com\r\n"
            "Subject: =?utf-8?q?Quarterly_report_caf=C3=A9?=\r\nDate: Mon, 05 Jan 2015 16:04:05 +0100\r\n"
            "Message-ID: <report-1@example.com>\r\nMIME-Version: 1.0\r\n"
            "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
            "--outer\r\nContent-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
            "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
        // 200 lines of 71 bytes give a text body of 14,200 bytes; the HTML loop below adds 200
        // lines of 44 bytes, 8,800 in all.
        for (int i = 0; i < 200; ++i)
            text += "The quarterly figures are attached; please review them before Friday.\r\n";
        text += "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body>";
        for (int i = 0; i < 200; ++i)
            text += "<p>The quarterly figures are attached.</p>\r\n";
        text += "</body></html>\r\n--alt--\r\n"
                "--outer\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
                "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"report.pdf\"\r\n\r\n";
        // A xorshift generator with a fixed seed fills the attachment, so the message is the same
        // in every run. The seed must not be zero: shifts and XORs would then yield zero for ever.
        uint32_t x = 2463534242u;
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // 2,700 lines of 76 characters are 205,200 base64 characters, which decode to 153,900
        // bytes. 76 is the longest line MIME allows for base64 and a multiple of four, so no
        // padding is needed at the end.
        for (int line = 0; line < 2700; ++line) {
            for (int i = 0; i < 76; ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                // The remainder is 0 to 63, so the array's closing null character is never picked.
                text += alphabet[x % 64];
            }
            text += "\r\n";
        }
        text += "--outer--\r\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }();
    return bytes;
}

// Runs again whenever a benchmark that uses GMime is entered, which the library may do several
// times while it settles the iteration count.
void Setup()
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
}

void BM_RawGMimeParse(benchmark::State& state)
{
    Setup();
    auto& bytes = MessageBytes();
    for (auto _ : state) {
        // GMime copies the buffer into the memory stream, so this side pays for one copy of the
        // message besides the parse.
        GMimeStream* stream = g_mime_stream_mem_new_with_buffer(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        benchmark::DoNotOptimize(g_mime_message_get_subject(message));
        // The subject belongs to the message, so the message goes only after it was read. Freeing
        // all three objects is timed, as is the item's destruction in the benchmark below.
        g_object_unref(message);
        g_object_unref(parser);
        g_object_unref(stream);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EMLEmailAssetFromBytes(benchmark::State& state)
{
    Setup();
    // This copy is made before the loop; each item gets the same vector through the shared
    // pointer.
    auto content = std::make_shared<std::vector<uint8_t>>(MessageBytes());
    for (auto _ : state) {
        EMLEmailAsset asset(content, 0);
        benchmark::DoNotOptimize(asset.GetDisplayName());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ComputeMessageCRC(benchmark::State& state)
{
    Setup();
    auto content = std::make_shared<std::vector<uint8_t>>(MessageBytes());
    // Made once outside the loop, so the parse is not counted as CRC time.
    EMLEmailAsset asset(content, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeMessageCRC(asset.GetMessage().get()));
    // The rate counts the whole raw message, as the zlib benchmark does, which makes the two
    // figures comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content->size()));
}

void BM_ZlibCRC32(benchmark::State& state)
{
    auto& bytes = MessageBytes();
    // Zero is the CRC's starting value, and one call covers the whole message, about 234,000
    // bytes.
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

}  // namespace

BENCHMARK(BM_RawGMimeParse);
BENCHMARK(BM_EMLEmailAssetFromBytes);
BENCHMARK(BM_ComputeMessageCRC);
BENCHMARK(BM_ZlibCRC32);

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // The names must match the registered functions. With a raw parse of 2 ms the item may take 3
    // ms.
    VelmoorBench::PrintTimeGoal(t, "BM_EMLEmailAssetFromBytes", "BM_RawGMimeParse", 1.5);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
