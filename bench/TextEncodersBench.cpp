// Our base64, quoted-printable and CRC-32 against GMime's encoders and zlib's crc32 on the same
// buffers; each pair runs back to back so its MB/s figures print side by side. The CRC-32 pairs
// also run over 4 KiB (a PST block's size), 64 KiB and 8 MiB.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <gmime/gmime.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/text/Base64.h"
#include "core/text/CRC32.h"
#include "core/text/CRC32Identifier.h"
#include "core/text/QuotedPrintable.h"

namespace {

// Times encoders and checksums over inputs held in memory, with one side calling the project's
// code and the other GMime or zlib. The inputs are function-local statics, built at first use and
// shared, so both sides of a pair read identical bytes. Each benchmark takes its buffer before its
// loop starts, which keeps the building out of the timing. Throughput counts input bytes, not
// encoded output, so encoders with outputs of different length stay comparable.
constexpr size_t kBufferSize = 1 << 20;

const std::string& BinaryBuffer()
{
    static const std::string buffer = [] {
        std::string b(kBufferSize, '\0');
        // A xorshift generator with a fixed start gives the same bytes in each run. The start must
        // not be zero, because zero shifted and xored stays zero and the buffer would be all
        // zeros.
        uint32_t x = 2463534242u;
        for (auto& c : b) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        return b;
    }();
    return buffer;
}

// Mail-like text: mostly ASCII words and line breaks, some accented letters and '='.
const std::string& TextBuffer()
{
    static const std::string buffer = [] {
        const std::string words[] = {"Hello ", "meeting ", "Gr\xC3\xBC\xC3\x9F" "e ", "a=b ", "tomorrow,\r\n",
                                     "caf\xC3\xA9 ", "quarterly ", "report.\r\n"};
        std::string b;
        // The loop below can overshoot by part of one word, at most 10 bytes, so 32 spare bytes
        // avoid a reallocation.
        b.reserve(kBufferSize + 32);
        // Stepping by 7 through 8 words visits each once per round: 0, 7, 6, 5, 4, 3, 2, 1. A word
        // count divisible by 7 would repeat a single word.
        for (size_t i = 0; b.size() < kBufferSize; ++i)
            b += words[(i * 7) % std::size(words)];
        // A round is 62 bytes, so 16,912 rounds give 1,048,544 bytes; the remaining 32 end after
        // the "t" of "tomorrow", and the rest of that word is cut.
        b.resize(kBufferSize);
        return b;
    }();
    return buffer;
}

void GMimeEncode(benchmark::State& state, GMimeContentEncoding encoding, const std::string& input)
{
    g_mime_init();
    GMimeEncoding encoder;
    std::vector<char> out;
    for (auto _ : state) {
        // The encoder carries leftover bytes and line position between calls, so it starts afresh
        // for each pass.
        g_mime_encoding_init_encode(&encoder, encoding);
        // The library's upper bound for the output size; after the first pass the vector already
        // has the room.
        out.resize(g_mime_encoding_outlen(&encoder, input.size()));
        // Flush encodes the whole input and its incomplete last group in one call, returning the
        // length written.
        size_t n = g_mime_encoding_flush(&encoder, input.data(), input.size(), out.data());
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void Base64_Velmoor(benchmark::State& state)
{
    const auto& input = BinaryBuffer();
    for (auto _ : state) {
        std::string out = DraveneStringUtilities::Base64Encode(input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void Base64_GMime(benchmark::State& state)
{
    GMimeEncode(state, GMIME_CONTENT_ENCODING_BASE64, BinaryBuffer());
}

void QuotedPrintable_Velmoor(benchmark::State& state)
{
    const auto& input = TextBuffer();
    for (auto _ : state) {
        // A new string each time, so no pass inherits text or capacity from the one before.
        std::string out;
        DraveneStringUtilities::QuotedPrintableEncode(input, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void QuotedPrintable_GMime(benchmark::State& state)
{
    GMimeEncode(state, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE, TextBuffer());
}

void CRC32_Velmoor(benchmark::State& state)
{
    const auto& input = BinaryBuffer();
    for (auto _ : state) {
        // The result is a string, so making it is part of the time; the zlib side yields a plain
        // number.
        std::string id = Utilities::CRC32DecimalString(input);
        benchmark::DoNotOptimize(id.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void CRC32_Zlib(benchmark::State& state)
{
    const auto& input = BinaryBuffer();
    for (auto _ : state) {
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

// Eight copies of the 1 MiB buffer in a row. The sized benchmarks read a prefix without checking
// it, so no Arg may exceed 8 MiB.
const std::string& LargeBinaryBuffer()
{
    static const std::string buffer = [] {
        std::string b;
        b.reserve(8 * kBufferSize);
        for (int i = 0; i < 8; ++i)
            b += BinaryBuffer();
        return b;
    }();
    return buffer;
}

void CRC32Sized_Velmoor(benchmark::State& state)
{
    const auto& input = LargeBinaryBuffer();
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        uint32_t crc = DraveneStringUtilities::CRC32Update(0, input.data(), size);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void CRC32Sized_Zlib(benchmark::State& state)
{
    const auto& input = LargeBinaryBuffer();
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        // The crc32_z form takes a size_t length, where crc32 takes a uInt.
        uLong crc = crc32_z(0L, reinterpret_cast<const Bytef*>(input.data()), size);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(Base64_Velmoor);
BENCHMARK(Base64_GMime);
BENCHMARK(QuotedPrintable_Velmoor);
BENCHMARK(QuotedPrintable_GMime);
BENCHMARK(CRC32_Velmoor);
BENCHMARK(CRC32_Zlib);
BENCHMARK(CRC32Sized_Zlib)->Arg(4 << 10);
BENCHMARK(CRC32Sized_Velmoor)->Arg(4 << 10);
BENCHMARK(CRC32Sized_Zlib)->Arg(64 << 10);
BENCHMARK(CRC32Sized_Velmoor)->Arg(64 << 10);
// 8 << 20 is 8,388,608 bytes, exactly the whole large buffer.
BENCHMARK(CRC32Sized_Zlib)->Arg(8 << 20);
BENCHMARK(CRC32Sized_Velmoor)->Arg(8 << 20);

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("base64, quoted-printable and CRC-32 beside GMime and zlib, as MB/s");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
