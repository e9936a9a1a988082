// Throughput of the AES and Zstandard filters beside the raw library calls they drive, and of
// the archive chain (compress, then encrypt) beside the raw pair. MB/s of plain input.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <openssl/evp.h>
#include <zstd.h>

#include <memory>
#include <string>
#include <vector>

#include "streams/AESFilters.h"
#include "streams/ContainerData.h"
#include "streams/ZStdFilters.h"

using namespace DraveneMIMEEngineCommon;

namespace {

using Bytes = std::vector<uint8_t>;
// 8 << 20 is 8,388,608 bytes, the plain size used by all the benchmarks here.
constexpr size_t kSize = 8 << 20;
// At most 65,536 bytes are asked for per read, so draining 8 MiB takes at least 128 reads.
constexpr size_t kReadPiece = 64 << 10;

// The text comes from a fixed seed and unsigned arithmetic that wraps at 32 bits, so each run
// compresses the same bytes and its figures can be set beside those of another run.
const Bytes& Plain()
{
    static const Bytes bytes = [] {
        static const std::string words[] = {"Received: ", "from ", "mail.example.org ", "by ", "Subject: ",
                                            "the ", "archive ", "of ", "2026 ", "\r\n", "Lorem ", "ipsum "};
        Bytes out;
        uint32_t x = 11;
        while (out.size() < kSize) {
            x = x * 1103515245u + 12345u;
            // The word is picked from the upper bits because the low bits of such a generator
            // repeat after very few steps.
            const std::string& w = words[(x >> 16) % 12];
            out.insert(out.end(), w.begin(), w.end());
            // About one step in seven adds a byte taken from the top of x, which breaks up the
            // repeated words and gives the compressor something less regular to work on.
            if ((x >> 8) % 7 == 0)
                out.push_back(static_cast<uint8_t>(x >> 24));
        }
        // The last word may run past the end; the cut makes the size exactly kSize, which Report
        // counts on.
        out.resize(kSize);
        return out;
    }();
    return bytes;
}

// The key is made once per process, so what one call encrypts a later call can decrypt. The raw
// calls use the same key as the filters.
const DVAESKey& Key()
{
    static const DVAESKey key = GenerateRandomKey();
    return key;
}

// Each call copies the bytes into a buffer of its own. That copy falls inside the timed loops,
// which is why the raw benchmarks copy their input too.
std::shared_ptr<DVDataStreamIn> Source(const Bytes& bytes)
{
    return std::make_shared<DVByteVectorData>(std::make_shared<Bytes>(bytes));
}

// Reads until the filter returns 0, holding the stream's lock through the handle for the whole
// loop. The request shrinks to the room left in out, so the caller must size out for the complete
// output.
size_t Drain(const std::shared_ptr<DVDataStreamIn>& filter, Bytes& out)
{
    auto handle = LockDataStream(filter);
    size_t total = 0;
    uint64_t got;
    while ((got = handle->Read_UnLocked(out.data() + total, std::min(kReadPiece, out.size() - total))) > 0)
        total += got;
    return total;
}

// CTR mode keeps the length, so n bytes in give n bytes out and the final call adds none.
// Encryption and decryption must use the same iv, or the archive read would not get its frame
// back. The length is passed as an int, which 8 MiB fits easily.
size_t RawCTR(const Bytes& in, Bytes& out, bool encrypt)
{
    // Twelve bytes are given and the language sets the last four to zero, so the block counter
    // starts at 0.
    uint8_t iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, fin = 0;
    if (encrypt) {
        EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, Key()->data(), iv);
        EVP_EncryptUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size()));
        EVP_EncryptFinal_ex(ctx, out.data() + len, &fin);
    } else {
        EVP_DecryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, Key()->data(), iv);
        EVP_DecryptUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size()));
        EVP_DecryptFinal_ex(ctx, out.data() + len, &fin);
    }
    EVP_CIPHER_CTX_free(ctx);
    return static_cast<size_t>(len + fin);
}

size_t RawCompress(const Bytes& in, Bytes& out)
{
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 6);
    ZSTD_inBuffer input {in.data(), in.size(), 0};
    ZSTD_outBuffer output {out.data(), out.size(), 0};
    // The whole input is there from the start, so ZSTD_e_end is passed at once; a result above 0
    // means part of the frame is still to be flushed. Callers size out with ZSTD_compressBound,
    // which holds even input that does not shrink.
    while (ZSTD_compressStream2(cctx, &output, &input, ZSTD_e_end) > 0) {
    }
    ZSTD_freeCCtx(cctx);
    return output.pos;
}

// The size is passed apart from the vector because ArchiveChainReadRawPair decrypts into a buffer
// 16 bytes longer than the frame.
size_t RawDecompress(const Bytes& in, size_t inSize, Bytes& out)
{
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    ZSTD_inBuffer input {in.data(), inSize, 0};
    ZSTD_outBuffer output {out.data(), out.size(), 0};
    while (input.pos < input.size) {
        const size_t hint = ZSTD_decompressStream(dctx, &output, &input);
        // A hint of 0 means the frame is complete; an error also ends the loop, and the bytes
        // written so far are returned.
        if (hint == 0 || ZSTD_isError(hint))
            break;
    }
    ZSTD_freeDCtx(dctx);
    return output.pos;
}

Bytes Compressed()
{
    Bytes out(ZSTD_compressBound(kSize));
    // The compression runs first, into the full bound, and its result then trims the buffer to the
    // frame.
    out.resize(RawCompress(Plain(), out));
    return out;
}

// The rate counts plain bytes even where the input is a compressed frame, so a filter and its raw
// partner are measured by the same yardstick.
void Report(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
}

void AESEncryptFilter(benchmark::State& state)
{
    // The encrypted stream is taken to be 12 bytes longer than the plain one, hence the extra
    // room.
    Bytes out(kSize + 12);
    for (auto _ : state)
        benchmark::DoNotOptimize(Drain(MakeAESEncryptionFilter(Source(Plain()), Key()), out));
    Report(state);
}

void AESEncryptRawEVP(benchmark::State& state)
{
    Bytes copy, out(kSize + 16);
    for (auto _ : state) {
        copy = Plain();  // the filter's source is a copy too
        benchmark::DoNotOptimize(RawCTR(copy, out, true));
    }
    Report(state);
}

void AESDecryptFilter(benchmark::State& state)
{
    // Encrypted once, outside the timed loop. The buffer is not trimmed afterwards, so this relies
    // on the output being exactly kSize + 12 bytes.
    Bytes sealed(kSize + 12), out(kSize);
    Drain(MakeAESEncryptionFilter(Source(Plain()), Key()), sealed);
    for (auto _ : state)
        benchmark::DoNotOptimize(Drain(MakeAESDecryptionFilter(Source(sealed), Key()), out));
    Report(state);
}

void AESDecryptRawEVP(benchmark::State& state)
{
    Bytes copy, out(kSize + 16);
    for (auto _ : state) {
        copy = Plain();
        // The plain text is fed in as if it were encrypted. CTR does the same work whatever the
        // bytes are, so the time is still that of a decryption.
        benchmark::DoNotOptimize(RawCTR(copy, out, false));
    }
    Report(state);
}

void ZStdCompressFilter(benchmark::State& state)
{
    Bytes out(ZSTD_compressBound(kSize));
    for (auto _ : state)
        benchmark::DoNotOptimize(Drain(std::make_shared<ZStdCompressionFilter>(Source(Plain())), out));
    Report(state);
}

void ZStdCompressRaw(benchmark::State& state)
{
    Bytes copy, out(ZSTD_compressBound(kSize));
    for (auto _ : state) {
        copy = Plain();
        benchmark::DoNotOptimize(RawCompress(copy, out));
    }
    Report(state);
}

void ZStdDecompressFilter(benchmark::State& state)
{
    // The frame comes from the raw library, so the filter and the raw benchmark decompress the
    // same bytes.
    const Bytes frame = Compressed();
    Bytes out(kSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(Drain(std::make_shared<ZStdDecompressionFilter>(Source(frame), kSize), out));
    Report(state);
}

void ZStdDecompressRaw(benchmark::State& state)
{
    const Bytes frame = Compressed();
    Bytes copy, out(kSize);
    for (auto _ : state) {
        copy = frame;
        benchmark::DoNotOptimize(RawDecompress(copy, copy.size(), out));
    }
    Report(state);
}

void ArchiveChainWrite(benchmark::State& state)
{
    // Room for the worst compressed size and the 12 bytes encryption adds.
    Bytes out(ZSTD_compressBound(kSize) + 12);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Drain(MakeAESEncryptionFilter(std::make_shared<ZStdCompressionFilter>(Source(Plain())), Key()), out));
    Report(state);
}

void ArchiveChainWriteRawPair(benchmark::State& state)
{
    Bytes copy, compressed(ZSTD_compressBound(kSize)), out(ZSTD_compressBound(kSize) + 16);
    for (auto _ : state) {
        copy = Plain();
        // The line below trimmed the buffer in the previous iteration, so it has to grow back to
        // the bound before it is compressed into again. The memory is kept, so this only fills the
        // regrown part with zeros.
        compressed.resize(ZSTD_compressBound(kSize));
        compressed.resize(RawCompress(copy, compressed));
        benchmark::DoNotOptimize(RawCTR(compressed, out, true));
    }
    Report(state);
}

void ArchiveChainRead(benchmark::State& state)
{
    Bytes sealed(ZSTD_compressBound(kSize) + 12), out(kSize);
    // The compressed length is not known beforehand, so the buffer is cut to what Drain returned;
    // otherwise unused bytes would be decrypted after the frame.
    sealed.resize(Drain(MakeAESEncryptionFilter(std::make_shared<ZStdCompressionFilter>(Source(Plain())), Key()), sealed));
    for (auto _ : state)
        benchmark::DoNotOptimize(Drain(
            std::make_shared<ZStdDecompressionFilter>(MakeAESDecryptionFilter(Source(sealed), Key()), kSize), out));
    Report(state);
}

void ArchiveChainReadRawPair(benchmark::State& state)
{
    const Bytes frame = Compressed();
    Bytes sealed(frame.size() + 16);
    sealed.resize(RawCTR(frame, sealed, true));
    Bytes copy, opened(frame.size() + 16), out(kSize);
    for (auto _ : state) {
        copy = sealed;
        // n is the frame's length without the spare 16 bytes of opened, and only that much goes to
        // the decompressor.
        const size_t n = RawCTR(copy, opened, false);
        benchmark::DoNotOptimize(RawDecompress(opened, n, out));
    }
    Report(state);
}

}  // namespace

// Each filter is registered right before its raw partner, so the two stand next to each other in
// the output.
BENCHMARK(AESEncryptFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(AESEncryptRawEVP)->Unit(benchmark::kMillisecond);
BENCHMARK(AESDecryptFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(AESDecryptRawEVP)->Unit(benchmark::kMillisecond);
BENCHMARK(ZStdCompressFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(ZStdCompressRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(ZStdDecompressFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(ZStdDecompressRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveChainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveChainWriteRawPair)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveChainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ArchiveChainReadRawPair)->Unit(benchmark::kMillisecond);

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    VelmoorBench::PrintNoGoal("the AES and Zstandard filters and the archive chain beside the raw library "
                              "calls, as MB/s");
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
