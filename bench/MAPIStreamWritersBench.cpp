// The MAPI stream writers over 100 MB of mixed-script UTF-16 text, side by side in one run with
// a single ICU conversion of the same text into the same charset. Goal: each writer at 0.7 x the
// ICU rate or better. The summary at the end prints the ratios.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>

#include "sources/mapi/props/MAPIStreamWriters.h"
#include "sources/mapi/props/MAPITextHelpers.h"

namespace {

// Times five stream writers against one whole-text ICU conversion into the same charset. Text()
// builds a single shared UTF-16 string; RunWriter wraps it in a TextStream, hands that to a writer
// and lets a CountingBuffer swallow the output, while RunIcu converts the same string in one call.
// RunFloor gives a further figure: ICU in batches, followed by a pass over each converted byte.
// Every rate is based on the size of the UTF-16 input, so PrintGoals can set a writer beside its
// ICU run however large the output is.
constexpr size_t kTextBytes = size_t(100) << 20;

// Latin with accents, Cyrillic, CJK, an emoji, punctuation the value writer escapes, and line
// breaks, repeated to 100 MB of UTF-16LE.
const std::u16string& Text()
{
    static const std::u16string text = [] {
        const std::u16string piece =
            u"Grüße aus Köln, über den Fluß; Привет, мир! 日本語のメール \U0001F600 mail text\r\nFrom the list\r\n";
        std::u16string t;
        // The loop below may overshoot by less than one piece, so room for one extra piece avoids
        // a reallocation of a 100 MB string.
        t.reserve(kTextBytes / 2 + piece.size());
        while (t.size() * 2 < kTextBytes)
            t += piece;
        // Cuts the overshoot, leaving exactly 52,428,800 units, which is 104,857,600 bytes.
        t.resize(kTextBytes / 2);
        // The cut can fall inside the emoji, which is the pair D83D DE00. A high surrogate left
        // alone at the end would be invalid UTF-16, so it is replaced by a plain letter and the
        // length stays the same.
        if (t.back() >= 0xD800 && t.back() <= 0xDBFF)
            t.back() = u'x';
        return t;
    }();
    return text;
}

// A read-only MAPI stream over the text.
class TextStream final : public IStream {
public:
    // Borrows the string's memory, so the text must outlive the stream. The size is kept in bytes,
    // two for each UTF-16 unit.
    explicit TextStream(const std::u16string& text)
        : bytes_(reinterpret_cast<const char*>(text.data())), size_(text.size() * 2) {}
    virtual ~TextStream() = default;
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    // The stream lives on the stack of RunWriter, so the reference count is a constant and Release
    // never deletes, however a writer pairs its calls.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        // The last read is shortened to what is left. At the end n is 0 and the call still returns
        // S_OK, so a reader recognises the end by a count of zero and not by an error.
        const size_t n = std::min<size_t>(count, size_ - position_);
        std::memcpy(buffer, bytes_ + position_, n);
        position_ += n;
        *read = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return MAPI_E_NO_ACCESS; }
    HRESULT Seek(int64_t move, ULONG, uint64_t*) override
    {
        position_ = static_cast<size_t>(move);
        return S_OK;
    }
    HRESULT Commit(ULONG) override { return S_OK; }

private:
    const char* bytes_;
    size_t size_;
    size_t position_ = 0;
};

// Counts what is written and keeps none of it, through a put area as file and string streams have.
class CountingBuffer : public std::streambuf {
public:
    CountingBuffer() { setp(area_, area_ + sizeof area_); }
    // Adds the bytes still waiting in the put area to those already counted, so the total is right
    // at any moment and needs no flush first.
    size_t Count() const { return count_ + static_cast<size_t>(pptr() - pbase()); }

protected:
    // Called when the put area is full. After 65,536 single bytes the next one lands here: count_
    // grows by 65,536, the area starts again, the byte is stored at its front, and Count() gives
    // 65,537.
    int overflow(int c) override
    {
        count_ += static_cast<size_t>(pptr() - pbase());
        setp(area_, area_ + sizeof area_);
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return c;
    }

private:
    char area_[65536];
    size_t count_ = 0;
};

std::map<std::string, double>& Rates()
{
    static std::map<std::string, double> rates;
    return rates;
}

template <typename Writer>
void RunWriter(benchmark::State& state, const char* name, Writer writer)
{
    const std::u16string& text = Text();
    size_t written = 0;
    for (auto _ : state) {
        // A new stream and a new buffer for each iteration, so that every pass reads from position
        // 0 and counts from zero.
        TextStream stream(text);
        CountingBuffer buffer;
        std::ostream out(&buffer);
        writer(&stream, out);
        written = buffer.Count();
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
    state.counters["out_MB"] = static_cast<double>(written) / (1 << 20);
    Rates()[name] = static_cast<double>(text.size() * 2) * static_cast<double>(state.iterations());
}

void RunIcu(benchmark::State& state, const char* charset, const char* name)
{
    const std::u16string& text = Text();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &status);
    // Four bytes for each unit is more than either charset needs: UTF-8 takes at most three for a
    // single unit and four for a surrogate pair. The allocation stays outside the timed loop.
    std::string out(text.size() * 4 + 16, '\0');
    int32_t length = 0;
    for (auto _ : state) {
        // ICU functions return at once when they are given a status that already holds a failure,
        // so the status is cleared before every call.
        status = U_ZERO_ERROR;
        length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                 static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(length);
    }
    ucnv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
    state.counters["out_MB"] = static_cast<double>(length) / (1 << 20);
    (void)name;
}

using namespace DraveneMIMEEngineCommon;

void BM_Icu1252(benchmark::State& state) { RunIcu(state, "windows-1252", "icu 1252"); }
void BM_IcuUTF8(benchmark::State& state) { RunIcu(state, "UTF-8", "icu utf8"); }
void BM_WriteUnicodeAs1252(benchmark::State& state)
{
    // Code page 1252 matches the windows-1252 charset of BM_Icu1252, the run this rate is compared
    // with.
    RunWriter(state, "as 1252", [](IStream* s, std::ostream& o) { IStreamWriteUnicodeAsCodePage(s, o, 1252); });
}
void BM_WriteUnicodeAsUTF8CodePage(benchmark::State& state)
{
    RunWriter(state, "as 65001", [](IStream* s, std::ostream& o) { IStreamWriteUnicodeAsCodePage(s, o, 65001); });
}
void BM_WriteUnicodeAsUTF8Value(benchmark::State& state)
{
    RunWriter(state, "utf8 value", [](IStream* s, std::ostream& o) { IStreamWriteUnicodeAsUTF8(s, o); });
}
void BM_WriteUnicodeEscapingFrom(benchmark::State& state)
{
    // Each repetition of the text has a line that starts with "From ", so this writer meets its
    // special case throughout the 100 MB. Code page 65001 is UTF-8, hence the comparison with
    // BM_IcuUTF8.
    RunWriter(state, "from quoting", [](IStream* s, std::ostream& o) { IStreamWriteUnicodeEscapingFrom(s, o, 65001); });
}
void BM_WriteQuotedPrintable(benchmark::State& state)
{
    RunWriter(state, "quoted-printable", [](IStream* s, std::ostream& o) { WriteQuotedPrintableStream(s, 1252, o); });
}

// The floor the escaping writers stand on: they must convert the text first and then look at each
// converted byte. This is that and nothing more: ICU's conversion batch by batch, then one pass
// that copies every byte to an output buffer through a table lookup.
void RunFloor(benchmark::State& state, const char* charset)
{
    const std::u16string& text = Text();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset, &status);
    // The text divides into 1,600 full batches of this size; the min() below covers a text length
    // that is no multiple of it.
    constexpr size_t kBatch = 32768;
    std::string converted(kBatch * 4 + 16, '\0');
    std::string out(kBatch * 8 + 16, '\0');
    // Filled at compile time with 0 or 1 for each byte value, so the loop can add the entry
    // straight to its count without a branch.
    static constexpr auto kSpecial = [] {
        std::array<uint8_t, 256> special {};
        special['\r'] = special['\n'] = special[','] = special[';'] = special['\\'] = special['='] = 1;
        return special;
    }();
    size_t specials = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += kBatch) {
            const size_t units = std::min(kBatch, text.size() - at);
            status = U_ZERO_ERROR;
            const int32_t length = ucnv_fromUChars(converter, converted.data(), static_cast<int32_t>(converted.size()),
                                                   text.data() + at, static_cast<int32_t>(units), &status);
            const auto* from = reinterpret_cast<const uint8_t*>(converted.data());
            auto* to = reinterpret_cast<uint8_t*>(out.data());
            size_t found = 0;
            for (int32_t i = 0; i < length; ++i) {
                found += kSpecial[from[i]];
                to[i] = from[i];
            }
            specials += found;
            // Makes the copied bytes count as used; otherwise the compiler could drop the stores
            // and the pass would look cheaper than it is.
            benchmark::DoNotOptimize(out.data());
        }
    }
    // The same for the lookups, whose only result is this sum.
    benchmark::DoNotOptimize(specials);
    ucnv_close(converter);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
void BM_FloorIcuUTF8ThenBytePass(benchmark::State& state) { RunFloor(state, "UTF-8"); }
void BM_FloorIcu1252ThenBytePass(benchmark::State& state) { RunFloor(state, "windows-1252"); }

// Each ICU run is registered ahead of the writers measured against it.
BENCHMARK(BM_Icu1252)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteUnicodeAs1252)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteQuotedPrintable)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IcuUTF8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteUnicodeAsUTF8CodePage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteUnicodeAsUTF8Value)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteUnicodeEscapingFrom)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloorIcu1252ThenBytePass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloorIcuUTF8ThenBytePass)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

void PrintGoals(const VelmoorBench::RunTimesReporter& t)
{
    // The strings repeat the names of the benchmark functions, so renaming a function means
    // changing them here as well. The writer comes first, then its ICU run, then the smallest
    // accepted share of that rate.
    VelmoorBench::PrintRateGoal(t, "BM_WriteUnicodeAs1252", "BM_Icu1252", 0.7);
    VelmoorBench::PrintRateGoal(t, "BM_WriteQuotedPrintable", "BM_Icu1252", 0.7);
    VelmoorBench::PrintRateGoal(t, "BM_WriteUnicodeAsUTF8CodePage", "BM_IcuUTF8", 0.7);
    VelmoorBench::PrintRateGoal(t, "BM_WriteUnicodeAsUTF8Value", "BM_IcuUTF8", 0.7);
    VelmoorBench::PrintRateGoal(t, "BM_WriteUnicodeEscapingFrom", "BM_IcuUTF8", 0.7);
}

}  // namespace

VELMOOR_BENCH_MAIN_WITH_GOALS(PrintGoals)
