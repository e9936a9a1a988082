#include "sources/mapi/props/MAPIStreamWriters.h"

#include <array>
#include <cstring>
#include <vector>

#include "core/text/Base64.h"
#include "core/text/FromLineQuoting.h"
#include "core/text/StringConversions.h"
#include "sources/mapi/props/MAPIStreamReading.h"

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

void WriteBytes(std::ostream& out, const std::vector<uint8_t>& bytes)
{
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Encode(const std::u16string& units, const DraveneStringUtilities::TextEncodingRef& encoding)
{
    if (units.empty())
        return {};
    return DraveneStringUtilities::WideToBytes(units, encoding);
}

// The vCard and iCalendar escaping and folding of UTF-8 bytes, with its state across blocks.
class ValueWriter {
public:
    explicit ValueWriter(std::ostream& out) : out_(out) {}

    void Write(const std::string& utf8)
    {
        // Built per batch and written at once: one stream call a batch, not three a byte.
        std::string& text = text_;
        text.clear();
        text.reserve(utf8.size() + utf8.size() / 32 + 8);
        const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
        const size_t count = utf8.size();
        size_t i = 0;
        while (i < count) {
            if (IsPlain(bytes[i])) {
                // A run of bytes written as they are, cut where the line is full: before the
                // first byte of the character that would not fit on it.
                const size_t room = counter_ < kFoldAt ? static_cast<size_t>(kFoldAt - counter_) : 0;
                // Never further than one byte past the line's room: a long run is not scanned again
                // for every line it fills.
                const size_t limit = count - i > room + 1 ? i + room + 1 : count;
                size_t end = i + 1;
                while (end < limit && IsPlain(bytes[end]))
                    ++end;
                if (end - i > room) {
                    size_t cut = i + room;
                    while (cut > i && (bytes[cut] & 0xC0) == 0x80)
                        --cut;
                    if (cut == i) {
                        // Not even the first character fits: fold before it. A stray run of
                        // continuation bytes on an empty line is cut where the line is full.
                        if (counter_ > 0) {
                            text.append("\r\n ", 3);
                            counter_ = 0;
                            continue;
                        }
                        cut = i + room;
                    }
                    end = cut;
                }
                text.append(reinterpret_cast<const char*>(bytes + i), end - i);
                counter_ += static_cast<int>(end - i);
                previous_ = bytes[end - 1];
                i = end;
                continue;
            }
            const unsigned char c = bytes[i++];
            const bool pairedLF = c == '\n' && previous_ == '\r';
            previous_ = c;
            if (pairedLF)
                continue;
            const bool lineBreak = c == '\r' || c == '\n';
            // A line break or an escaped byte is two bytes that stay on one line.
            if (counter_ + 2 > kFoldAt) {
                text.append("\r\n ", 3);
                counter_ = 0;
            }
            if (lineBreak) {
                text.append("\\n", 2);
                counter_ += 2;
                continue;
            }
            text.push_back('\\');
            text.push_back(static_cast<char>(c));
            counter_ += 2;
        }
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

private:
    // Everything but the line breaks and the three escaped bytes is written as it is.
    static bool IsPlain(unsigned char c) { return !kSpecial[c]; }

    static constexpr std::array<bool, 256> kSpecial = [] {
        std::array<bool, 256> special {};
        special['\r'] = special['\n'] = special[','] = special[';'] = special['\\'] = true;
        return special;
    }();

    std::ostream& out_;
    std::string text_;
    int counter_ = 0;
    unsigned char previous_ = 0;
};

// The quoting writes a line's break when the next byte arrives, the second byte of a CR LF pair
// too: every break becomes one LF first, so that a break that ends the text stays unwritten.
class FromQuotingWriter {
public:
    explicit FromQuotingWriter(std::ostream& out) : out_(out) {}

    void Write(const uint8_t* bytes, size_t count)
    {
        text_.clear();
        text_.reserve(count);
        for (size_t i = 0; i < count;) {
            const uint8_t c = bytes[i];
            if (c == '\n' && afterCR_) {
                afterCR_ = false;
                ++i;
                continue;
            }
            if (c == '\r') {
                afterCR_ = true;
                text_.push_back('\n');
                ++i;
                continue;
            }
            // Up to the next CR nothing changes: copy the run whole.
            afterCR_ = false;
            const auto* stop = static_cast<const uint8_t*>(std::memchr(bytes + i, '\r', count - i));
            const size_t end = stop ? static_cast<size_t>(stop - bytes) : count;
            text_.append(reinterpret_cast<const char*>(bytes + i), end - i);
            i = end;
        }
        DraveneStringUtilities::EscapeFromLines(text_.data(), text_.size(), false, state_, out_);
    }

    // Writes what is still held at the end of the text: its last line, without a line end.
    void Finish()
    {
        if (state_.lineBuffer.empty())
            return;
        if (state_.quoteNeeded)
            out_.put('>');
        out_.write(state_.lineBuffer.data(), static_cast<std::streamsize>(state_.lineBuffer.size()));
        state_.lineBuffer.clear();
        state_.quoteNeeded = false;
    }

private:
    std::ostream& out_;
    DraveneStringUtilities::EscapeFromLineState state_;
    std::string text_;
    bool afterCR_ = false;
};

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
    const auto encoding = DraveneStringUtilities::EncodingForCodePage(codePage);
    if (!encoding || !Rewind(stream))
        return;
    uint8_t block[kCodePageBlock];
    UTF16BlockJoiner joiner;
    std::u16string batch;
    bool ended = false;
    while (!ended) {
        const uint32_t got = ReadBlock(stream, block, kCodePageBlock, ended);
        joiner.Add(block, got, batch);
        if (batch.size() >= kBatchUnits) {
            WriteBytes(out, Encode(batch, encoding));
            batch.clear();
        }
    }
    joiner.Finish(batch);
    WriteBytes(out, Encode(batch, encoding));
}

void IStreamWriteUnicodeAsUTF8(IStream* stream, std::ostream& out)
{
    if (!Rewind(stream))
        return;
    uint8_t block[kValueBlock];
    UTF16BlockJoiner joiner;
    ValueWriter writer(out);
    std::u16string batch;
    bool ended = false;
    while (!ended) {
        const uint32_t got = ReadBlock(stream, block, kValueBlock, ended);
        joiner.Add(block, got, batch);
        if (batch.size() >= kBatchUnits) {
            writer.Write(DraveneStringUtilities::WideToUTF8(batch));
            batch.clear();
        }
    }
    joiner.Finish(batch);
    writer.Write(DraveneStringUtilities::WideToUTF8(batch));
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
        writer.Write(block.data(), got);
    }
    writer.Finish();
}

void IStreamWriteUnicodeEscapingFrom(IStream* stream, std::ostream& out, int32_t codePage)
{
    const auto encoding = DraveneStringUtilities::EncodingForCodePage(codePage);
    if (!encoding || !Rewind(stream))
        return;
    std::vector<uint8_t> block(kFromBlock);
    UTF16BlockJoiner joiner;
    FromQuotingWriter writer(out);
    std::u16string batch;
    bool ended = false;
    while (!ended) {
        const uint32_t got = ReadBlock(stream, block.data(), kFromBlock, ended);
        joiner.Add(block.data(), got, batch);
        if (batch.size() >= kBatchUnits) {
            const std::vector<uint8_t> text = Encode(batch, encoding);
            writer.Write(text.data(), text.size());
            batch.clear();
        }
    }
    joiner.Finish(batch);
    const std::vector<uint8_t> rest = Encode(batch, encoding);
    writer.Write(rest.data(), rest.size());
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
