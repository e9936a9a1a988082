#include "sources/mapi/props/MAPIStreamWriters.h"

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
        // Built per block and written at once: one stream call a block, not three a byte.
        std::string& text = text_;
        text.clear();
        for (size_t i = 0; i < utf8.size(); ++i) {
            // A run of plain ASCII that fits on the line goes over as it is.
            size_t run = 0;
            const size_t room = counter_ < kFoldAt ? static_cast<size_t>(kFoldAt - counter_) : 0;
            while (run < room && i + run < utf8.size() && IsPlain(static_cast<unsigned char>(utf8[i + run])))
                ++run;
            if (run > 1) {
                text.append(utf8, i, run);
                counter_ += static_cast<int>(run);
                previous_ = static_cast<unsigned char>(utf8[i + run - 1]);
                i += run - 1;
                continue;
            }
            const auto c = static_cast<unsigned char>(utf8[i]);
            const bool pairedLF = c == '\n' && previous_ == '\r';
            previous_ = c;
            if (pairedLF)
                continue;
            const bool lineBreak = c == '\r' || c == '\n';
            const bool escaped = c == ',' || c == ';' || c == '\\';
            // Fold only before the first byte of a character, early enough that the character
            // and its escape fit on the line: no line holds more than 75 bytes.
            if ((c & 0xC0) != 0x80) {
                const int width = lineBreak || escaped ? 2 : CharacterLength(c);
                if (counter_ + width > kFoldAt) {
                    text.append("\r\n ", 3);
                    counter_ = 0;
                }
            }
            if (lineBreak) {
                text.append("\\n", 2);
                counter_ += 2;
                continue;
            }
            if (escaped) {
                text.push_back('\\');
                ++counter_;
            }
            text.push_back(static_cast<char>(c));
            ++counter_;
        }
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

private:
    static bool IsPlain(unsigned char c)
    {
        return c >= 0x20 && c < 0x80 && c != ',' && c != ';' && c != '\\';
    }

    static int CharacterLength(unsigned char lead)
    {
        if (lead >= 0xF0)
            return 4;
        if (lead >= 0xE0)
            return 3;
        if (lead >= 0xC0)
            return 2;
        return 1;
    }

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
        for (size_t i = 0; i < count; ++i) {
            const uint8_t c = bytes[i];
            if (c == '\n' && afterCR_) {
                afterCR_ = false;
                continue;
            }
            afterCR_ = c == '\r';
            text_.push_back(c == '\r' ? '\n' : static_cast<char>(c));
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
