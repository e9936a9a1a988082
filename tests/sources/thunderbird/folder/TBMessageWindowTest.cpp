// Where a message lies in its mbox: the start candidates, the end search, the clamps that keep
// every window inside the file, and the LF folding of its lines.
#include <gtest/gtest.h>

#include <cstring>

#include "sources/thunderbird/folder/TBMessageWindow.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class MemorySource : public ITBMessageSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() override { return bytes_.size(); }
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) override
    {
        if (offset >= bytes_.size())
            return 0;
        count = std::min<uint64_t>(count, bytes_.size() - offset);
        std::memcpy(buffer, bytes_.data() + offset, count);
        return count;
    }

private:
    std::string bytes_;
};

std::string Cut(MemorySource& source, const TBMessageCandidates& candidates, uint32_t size, uint32_t diskSize,
                uint64_t limit = UINT64_MAX)
{
    const auto start = TBResolveMessageStart(source, candidates);
    if (!start)
        return "<placeholder>";
    const auto window = TBFindMessageWindow(source, *start, size, diskSize, limit);
    if (!window)
        return "<placeholder>";
    EXPECT_LE(window->end, source.Size());
    const auto content = TBReadMessageContent(source, *window);
    return content ? std::string(content->begin(), content->end()) : "<unreadable>";
}

// Message one at 0 (30 bytes of content), message two at 41.
const std::string kTwo = "From - one\nSubject: 1\n\nbody one\n>From x\n\nFrom - two\r\nSubject: 2\r\n\r\nbody two\r";

TEST(TBMessageWindowTest, StartCandidatesEndSearchAndLineEnds)
{
    struct Case {
        const char* what;
        TBMessageCandidates candidates;
        uint32_t size;
        uint32_t diskSize;
        std::string expected;
    };
    const Case cases[] = {
        {"token names the start", {"0", 0, 1}, 30, 0, "Subject: 1\n\nbody one\n>From x\n\n"},
        {"size counting the From line reads the same", {"0", 0, 1}, 41, 0, "Subject: 1\n\nbody one\n>From x\n\n"},
        {"no sizes: up to the next From line", {"", 0, 0}, 0, 0, "Subject: 1\n\nbody one\n>From x\n\n"},
        {"CR LF and a lone CR at the end become LF", {"41", 0, 2}, 0, 0, "Subject: 2\n\nbody two\n"},
        {"a token that is no number falls to the offset", {"abc", 41, 2}, 30, 0, "Subject: 2\n\nbody two\n"},
        {"an offset inside a line falls to the key", {"", 45, 41}, 30, 0, "Subject: 2\n\nbody two\n"},
        {"no candidate begins a From line", {"3", 5, 7}, 30, 0, "<placeholder>"},
        {"a huge size is clamped to the file", {"41", 0, 1}, 0xFFFFFFFF, 0xFFFFFFFF, "Subject: 2\n\nbody two\n"},
        {"a token past the end of the file", {"999999999999", 0, 0}, 10, 0, "Subject: 1\n\nbody one\n>From x\n\n"},
        {"a negative offset", {"", -5, 0}, 10, 0, "Subject: 1\n\nbody one\n>From x\n\n"},
    };
    for (const auto& c : cases) {
        MemorySource source(kTwo);
        EXPECT_EQ(Cut(source, c.candidates, c.size, c.diskSize), c.expected) << c.what;
    }
}

TEST(TBMessageWindowTest, WindowsStopAtTheNextKnownStartAndAcceptAnyCaseFrom)
{
    // The lower-case separator of the second message is no end for the first (mbox readers
    // split only at "From "), but it is a start when the summary names it.
    const std::string bytes = "FROM a\nx\nfrom b\ny\n";
    MemorySource source(bytes);
    EXPECT_EQ(Cut(source, {"0", 0, 0}, 0, 0), "x\nfrom b\ny\n");
    EXPECT_EQ(Cut(source, {"0", 0, 0}, 0, 0, 9), "x\n") << "the next known start bounds the window";
    EXPECT_EQ(Cut(source, {"9", 0, 0}, 0, 0), "y\n");
    // A window without a complete first line, and a first line that is a header line.
    MemorySource cutShort("From no line end");
    EXPECT_EQ(Cut(cutShort, {"0", 0, 0}, 0, 0), "<placeholder>");
    MemorySource header("Subject: x\nFrom y\n");
    EXPECT_EQ(Cut(header, {"0", 0, 0}, 0, 0), "<placeholder>");
    EXPECT_EQ(Cut(header, {"11", 0, 0}, 0, 0), "");
    // The last piece without a line end is kept as it is.
    MemorySource tail("From z\r\nlast words");
    EXPECT_EQ(Cut(tail, {"0", 0, 0}, 0, 0), "last words");
}

// "From " lines of any length up to the longest taken, whichever read finds their end; a CR LF
// split across the first short read still ends the line after its LF.
TEST(TBMessageWindowTest, LongFromLinesAndLineEndsAtTheFirstReadsEdge)
{
    struct Case {
        const char* what;
        size_t fromLineLength;  // without its line end
        const char* lineEnd;
        bool found;
    };
    const Case cases[] = {
        {"short", 20, "\n", true},           {"CR LF across the first read", 255, "\r\n", true},
        {"LF right after it", 256, "\n", true}, {"beyond the first read", 300, "\r\n", true},
        {"a lone CR at its edge", 255, "\r", true}, {"the longest taken", 4094, "\r\n", true},
        {"longer than taken", 5000, "\n", false},
    };
    for (const auto& c : cases) {
        const std::string fromLine = "From " + std::string(c.fromLineLength - 5, 'x') + c.lineEnd;
        MemorySource source(fromLine + "Subject: s\n\nbody\n");
        EXPECT_EQ(Cut(source, {"0", 0, 0}, 0, 0), c.found ? "Subject: s\n\nbody\n" : "<placeholder>") << c.what;
    }
}

TEST(TBMessageWindowTest, DecimalTokens)
{
    EXPECT_EQ(TBParseDecimalToken("1234"), 1234);
    EXPECT_EQ(TBParseDecimalToken("0"), 0);
    for (const char* bad : {"", "-1", "12a", " 12", "1234567890123456789", "../x"})
        EXPECT_FALSE(TBParseDecimalToken(bad)) << bad;
}

}  // namespace
