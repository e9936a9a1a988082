#include "sources/mapi/props/MAPIStreamWriters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/Base64.h"
#include "core/text/FromLineQuoting.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"
#include "core/text/UTFFastPaths.h"
#include "sources/mapi/props/MAPIStreamReading.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DraveneMIMEEngineCommon {

namespace {

using detail::ReadBlock;
using detail::Rewind;
using detail::UTF16BlockJoiner;

constexpr uint32_t kRawBlock = 1024;
constexpr uint32_t kCodePageBlock = 1024;
constexpr uint32_t kValueBlock = 512;
// A multiple of 57, so that base64 lines never straddle two blocks.
constexpr uint32_t kBase64Block = 5700;
constexpr uint32_t kFromBlock = 5700;
constexpr uint32_t kBytesPerLine = 57;
constexpr int kFoldAt = 75;
// Text is converted in batches of this many code units, not block by block: one conversion call
// per batch instead of one per read. Block edges are already joined, so the text is the same.
constexpr size_t kBatchUnits = 32768;

// UTF-16 text batch by batch in a code page, into room kept from batch to batch. UTF-8, the
// writers' usual charset, is converted straight; text with a lone surrogate, and every other
// code page, go through the converters, which write the substitutes.
class BatchEncoder {
public:
    explicit BatchEncoder(DraveneStringUtilities::TextEncodingRef encoding)
        : encoding_(std::move(encoding)), utf8_(encoding_ && encoding_->CodePage() == kUTF8CodePage)
    {
    }

    explicit operator bool() const { return encoding_ != nullptr; }

    std::string_view Encode(const std::u16string& units)
    {
        if (units.empty())
            return {};
        if (utf8_) {
            if (room_.size() < units.size() * 3)
                room_.resize(units.size() * 3);
            size_t written = 0;
            if (DraveneStringUtilities::detail::WellFormedUTF16ToUTF8(units.data(), units.size(), room_.data(), written))
                return {room_.data(), written};
        }
        converted_ = DraveneStringUtilities::WideToBytes(units, encoding_);
        return {reinterpret_cast<const char*>(converted_.data()), converted_.size()};
    }

private:
    static constexpr int32_t kUTF8CodePage = 65001;
    DraveneStringUtilities::TextEncodingRef encoding_;
    bool utf8_;
    std::string room_;
    std::vector<uint8_t> converted_;
};

void WriteText(std::ostream& out, std::string_view text)
{
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

#if defined(__SSE2__)
// A bit for each of the sixteen bytes that the value writer escapes.
int EscapedMask(__m128i bytes)
{
    const __m128i breaks =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    const __m128i marks =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')));
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(breaks, marks), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
}
#endif

// The first of the bytes the value writer escapes from `from` on, or `end`: sixteen bytes looked
// at a time.
const unsigned char* FindEscaped(const unsigned char* from, const unsigned char* end)
{
#if defined(__SSE2__)
    while (end - from >= 16) {
        const int found = EscapedMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        if (found != 0)
            return from + std::countr_zero(static_cast<unsigned>(found));
        from += 16;
    }
#endif
    while (from < end && *from != '\r' && *from != '\n' && *from != ',' && *from != ';' && *from != '\\')
        ++from;
    return from;
}

// The vCard and iCalendar escaping and folding of UTF-8 bytes, with its state across batches.
class ValueWriter {
public:
    explicit ValueWriter(std::ostream& out) : out_(out) {}

    void Write(const std::u16string& units)
    {
        const std::string_view utf8 = utf8_.Encode(units);
        Escape(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
    }

private:
    // Built per batch into room kept from batch to batch and written at once.
    void Escape(const unsigned char* bytes, size_t count)
    {
        // Two bytes out for one in at most, a fold after every 72 of them, and the slack of a
        // sixteen-byte store.
        if (room_.size() < count * 3 + 32)
            room_.resize(count * 3 + 32);
        char* const start = room_.data();
        char* to = start;
        // Kept in locals: a store of an output byte could change the members for all the
        // compiler knows, and it would read them again after every one.
        int counter = counter_;
        unsigned char previous = previous_;
        const auto fold = [&] {
            std::memcpy(to, "\r\n ", 3);
            to += 3;
            counter = 0;
        };
        const unsigned char* const end = bytes + count;
        const unsigned char* at = bytes;
        while (at < end) {
            if (IsPlain(*at)) {
#if defined(__SSE2__)
                // Sixteen bytes at a time while the line has room for them, stored whole and
                // kept up to the first escaped byte: most runs are shorter than a line.
                const unsigned char* const runStart = at;
                while (kFoldAt - counter >= 16 && end - at >= 16) {
                    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), sixteen);
                    const int found = EscapedMask(sixteen);
                    const int taken = found == 0 ? 16 : std::countr_zero(static_cast<unsigned>(found));
                    at += taken;
                    to += taken;
                    counter += taken;
                    if (found != 0)
                        break;
                }
                // Sixteen bytes may end inside a character: it goes with the bytes after them.
                while (at > runStart && at < end && (*at & 0xC0) == 0x80) {
                    --at;
                    --to;
                    --counter;
                }
                if (at != runStart) {
                    previous = 0;  // a plain byte, not a CR
                    continue;
                }
#endif
                // A run of bytes written as they are, cut where the line is full: before the
                // first byte of the character that would not fit on it.
                const size_t room = counter < kFoldAt ? static_cast<size_t>(kFoldAt - counter) : 0;
                // Never further than one byte past the line's room: a long run is not scanned again
                // for every line it fills.
                const unsigned char* const limit = static_cast<size_t>(end - at) > room + 1 ? at + room + 1 : end;
                const unsigned char* runEnd = FindEscaped(at + 1, limit);
                if (static_cast<size_t>(runEnd - at) > room) {
                    const unsigned char* cut = at + room;
                    while (cut > at && (*cut & 0xC0) == 0x80)
                        --cut;
                    if (cut == at) {
                        // Not even the first character fits: fold before it. A stray run of
                        // continuation bytes on an empty line is cut where the line is full.
                        if (counter > 0) {
                            fold();
                            continue;
                        }
                        cut = at + room;
                    }
                    runEnd = cut;
                }
                std::memcpy(to, at, static_cast<size_t>(runEnd - at));
                to += runEnd - at;
                counter += static_cast<int>(runEnd - at);
                previous = runEnd[-1];
                at = runEnd;
                continue;
            }
            const unsigned char c = *at++;
            const bool pairedLF = c == '\n' && previous == '\r';
            previous = c;
            if (pairedLF)
                continue;
            // A line break or an escaped byte is two bytes that stay on one line.
            if (counter + 2 > kFoldAt)
                fold();
            to[0] = '\\';
            to[1] = c == '\r' || c == '\n' ? 'n' : static_cast<char>(c);
            to += 2;
            counter += 2;
        }
        counter_ = counter;
        previous_ = previous;
        out_.write(start, static_cast<std::streamsize>(to - start));
    }

    // Everything but the line breaks and the three escaped bytes is written as it is.
    static bool IsPlain(unsigned char c) { return !kSpecial[c]; }

    static constexpr std::array<bool, 256> kSpecial = [] {
        std::array<bool, 256> special {};
        special['\r'] = special['\n'] = special[','] = special[';'] = special['\\'] = true;
        return special;
    }();

    std::ostream& out_;
    BatchEncoder utf8_ {DraveneStringUtilities::UTF8Encoding()};
    std::string room_;
    int counter_ = 0;
    unsigned char previous_ = 0;
};

// The quoting holds a line's break until the next byte arrives, the LF of a CR LF too, and the
// text never ends for it: the break that ends the text stays unwritten.
class FromQuotingWriter {
public:
    explicit FromQuotingWriter(std::ostream& out) : out_(out) {}

    void Write(std::string_view text)
    {
        DraveneStringUtilities::EscapeFromLines(text.data(), text.size(), false, state_, out_);
    }

    // Writes what is still held at the end of the text: its last line, without a line end.
    void Finish()
    {
        state_.lineEnded = false;
        DraveneStringUtilities::EscapeFromLines(nullptr, 0, true, state_, out_);
    }

private:
    std::ostream& out_;
    DraveneStringUtilities::EscapeFromLineState state_;
};

// Reads the UTF-16 text of the stream in blocks of `blockSize` bytes and hands it to `write` in
// batches of kBatchUnits units or a little more, the rest at the end of the text.
template <class Write>
void ForEachBatch(IStream* stream, uint32_t blockSize, Write write)
{
    UTF16BlockJoiner joiner;
    std::u16string batch;
    batch.reserve(kBatchUnits + blockSize / 2 + 2);
    bool ended = false;
    while (!ended) {
        joiner.Read(stream, blockSize, batch, ended);
        if (batch.size() >= kBatchUnits) {
            write(batch);
            batch.clear();
        }
    }
    joiner.Finish(batch);
    write(batch);
}

}  // namespace

void IStreamWriteRaw(IStream* stream, std::ostream& out)
{
    if (!Rewind(stream))
        return;
    char block[kRawBlock];
    bool ended = false;
    while (!ended) {
        const uint32_t got = ReadBlock(stream, block, kRawBlock, ended);
        out.write(block, got);
    }
}

void IStreamWriteBase64(IStream* stream, std::ostream& out, const std::string& separator)
{
    if (!Rewind(stream))
        return;
    std::vector<uint8_t> block(kBase64Block);
    bool ended = false;
    while (!ended) {
        const uint32_t got = ReadBlock(stream, block.data(), kBase64Block, ended);
        for (uint32_t offset = 0; offset < got; offset += kBytesPerLine) {
            const uint32_t piece = got - offset < kBytesPerLine ? got - offset : kBytesPerLine;
            out << DraveneStringUtilities::Base64Encode(block.data() + offset, piece);
            if (piece == kBytesPerLine)
                out << separator;
        }
    }
}

void IStreamWriteUnicodeAsCodePage(IStream* stream, std::ostream& out, int32_t codePage)
{
    BatchEncoder encoder(DraveneStringUtilities::EncodingForCodePage(codePage));
    if (!encoder || !Rewind(stream))
        return;
    ForEachBatch(stream, kCodePageBlock, [&](const std::u16string& batch) { WriteText(out, encoder.Encode(batch)); });
}

void IStreamWriteUnicodeAsUTF8(IStream* stream, std::ostream& out)
{
    if (!Rewind(stream))
        return;
    ValueWriter writer(out);
    ForEachBatch(stream, kValueBlock, [&](const std::u16string& batch) { writer.Write(batch); });
}

void IStreamWriteTextEscapingFrom(IStream* stream, std::ostream& out)
{
    if (!Rewind(stream))
        return;
    std::vector<uint8_t> block(kFromBlock);
    FromQuotingWriter writer(out);
    bool ended = false;
    while (!ended) {
        const uint32_t got = ReadBlock(stream, block.data(), kFromBlock, ended);
        writer.Write({reinterpret_cast<const char*>(block.data()), got});
    }
    writer.Finish();
}

void IStreamWriteUnicodeEscapingFrom(IStream* stream, std::ostream& out, int32_t codePage)
{
    BatchEncoder encoder(DraveneStringUtilities::EncodingForCodePage(codePage));
    if (!encoder || !Rewind(stream))
        return;
    FromQuotingWriter writer(out);
    ForEachBatch(stream, kFromBlock, [&](const std::u16string& batch) { writer.Write(encoder.Encode(batch)); });
    writer.Finish();
}

void WriteBase64Lines(const void* bytes, int32_t length, std::ostream& out, const std::string& separator)
{
    if (bytes == nullptr || length <= 0)
        return;
    const auto* in = static_cast<const uint8_t*>(bytes);
    const auto total = static_cast<uint32_t>(length);
    for (uint32_t offset = 0; offset < total; offset += kBytesPerLine) {
        if (offset > 0)
            out << separator;
        const uint32_t piece = total - offset < kBytesPerLine ? total - offset : kBytesPerLine;
        out << DraveneStringUtilities::Base64Encode(in + offset, piece);
    }
}

}  // namespace DraveneMIMEEngineCommon
