#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "core/text/Base64.h"
#include "core/text/FromLineQuoting.h"
#include "core/text/StreamWriters.h"

using namespace DraveneStringUtilities;

namespace {

// An archive entry in memory that hands out at most `maxRead` bytes per read, as a zip
// inflater may.
class MemoryBytesStream : public IBytesStream {
public:
    explicit MemoryBytesStream(std::string data, uint32_t maxRead = UINT32_MAX)
        : data_(std::move(data)), maxRead_(maxRead)
    {
    }
    bool Open(const std::u16string&) override { return true; }
    void Close() override {}
    bool Seek(int64_t offset, int origin) override
    {
        if (offset != 0 || origin != 0)
            return false;
        position_ = 0;
        ++rewinds;
        return true;
    }
    uint32_t Read(void* buffer, uint32_t count) override
    {
        size_t n = std::min<size_t>({count, maxRead_, data_.size() - position_});
        std::copy_n(data_.data() + position_, n, static_cast<char*>(buffer));
        position_ += n;
        return static_cast<uint32_t>(n);
    }
    int rewinds = 0;

private:
    std::string data_;
    uint32_t maxRead_;
    size_t position_ = 0;
};

std::string Quote(const std::string& text)
{
    EscapeFromLineState state;
    std::ostringstream out;
    EscapeFromLines(text.data(), text.size(), true, state, out);
    return out.str();
}

std::string QuoteInPieces(const std::string& text, size_t piece)
{
    EscapeFromLineState state;
    std::ostringstream out;
    for (size_t i = 0; i < text.size(); i += piece) {
        size_t n = std::min(piece, text.size() - i);
        EscapeFromLines(text.data() + i, n, i + n == text.size(), state, out);
    }
    return out.str();
}

}  // namespace

TEST(EscapeFromLines, QuotesFromLinesAndMakesLineEndsLF)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"From me\n>From you\nFromage\n", ">From me\n>>From you\nFromage\n"},
        {"From me\r\nbody\r\n", ">From me\nbody\n"},
        {"old\rmac\r", "old\nmac\n"},
        {"no end", "no end"},
        {"ends in LF\n", "ends in LF\n"},
        {"a\n\nFrom x", "a\n\n>From x"},
        {" From x\nxFrom y\n", " From x\nxFrom y\n"},
        {"From", "From"},
        {">>>From deep\n", ">>>>From deep\n"},
        {"F>From\n", "F>From\n"},
        {">>>\n>>Fr", ">>>\n>>Fr"},
        {"From \r\n\r\n", ">From \n\n"},
        // A line's undecided start is held, the rest goes out as it comes: both in order.
        {"Fro and the rest\r\nFrom here on\r\n>Fromage\n", "Fro and the rest\n>From here on\n>Fromage\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Quote(c.in), c.out) << c.in;
        for (size_t piece : {1u, 2u, 3u, 5u})
            EXPECT_EQ(QuoteInPieces(c.in, piece), c.out) << c.in << " in pieces of " << piece;
    }
}

TEST(CopyStreamEscapingFromLines, WritesAWholeStreamWhateverItsReadSizes)
{
    std::string text;
    for (int i = 0; i < 800; ++i)
        text += i % 3 == 0 ? "From line " + std::to_string(i) + "\r\n" : "text " + std::to_string(i) + "\n";
    std::string expected = Quote(text);
    for (uint32_t maxRead : {UINT32_MAX, 1000u, 7u}) {
        MemoryBytesStream stream(text, maxRead);
        std::ostringstream out;
        CopyStreamEscapingFromLines(stream, out);
        EXPECT_EQ(out.str(), expected) << maxRead;
        EXPECT_EQ(stream.rewinds, 1);
    }
}

TEST(CopyStreamEscapingFromLines, KeepsTheTailOfATextThatFillsTheLastChunk)
{
    // Exactly one chunk: the closing "From" could still have become a From line when the
    // chunk ended, and the line end before it is pending.
    std::string text = std::string(5700 - 6, 'x') + "\nFrom";
    ASSERT_EQ(text.size(), 5699u);
    text.insert(0, "y");
    MemoryBytesStream stream(text);
    std::ostringstream out;
    CopyStreamEscapingFromLines(stream, out);
    EXPECT_EQ(out.str(), text);

    std::string endsInLineEnd = std::string(5699, 'z') + "\n";
    MemoryBytesStream second(endsInLineEnd);
    std::ostringstream out2;
    CopyStreamEscapingFromLines(second, out2);
    EXPECT_EQ(out2.str(), endsInLineEnd);
}

TEST(StreamWriters, CopyAndBase64LinesOfAnEntry)
{
    std::string data;
    for (int i = 0; i < 12000; ++i)
        data.push_back(static_cast<char>(i * 31 + 7));

    for (uint32_t maxRead : {UINT32_MAX, 100u}) {
        MemoryBytesStream plain(data, maxRead);
        std::ostringstream copy;
        CopyStreamToOStream(plain, copy);
        EXPECT_EQ(copy.str(), data);

        MemoryBytesStream stream(data, maxRead);
        std::ostringstream out;
        WriteStreamBase64Lines(stream, out, "\r\n");
        std::string text = out.str();
        size_t lines = 0;
        std::string joined;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find("\r\n", start);
            std::string line = text.substr(start, end == std::string::npos ? end : end - start);
            ++lines;
            if (end != std::string::npos) {
                EXPECT_EQ(line.size(), 76u);
            }
            joined += line;
            start = end == std::string::npos ? text.size() : end + 2;
        }
        EXPECT_EQ(lines, (data.size() + 56) / 57);
        std::vector<uint8_t> decoded;
        Base64Decode(std::vector<char>(joined.begin(), joined.end()), decoded);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), data);
    }

    // A length that is a multiple of 57 ends with the separator.
    MemoryBytesStream even(std::string(114, 'a'));
    std::ostringstream out;
    WriteStreamBase64Lines(even, out, "\n");
    EXPECT_EQ(out.str().back(), '\n');
    EXPECT_EQ(out.str().size(), 2u * 77);
}
