// Cutting mbox files into messages: the framing variants that are met in the wild, line ends
// across read blocks, and the faults of former readers (consecutive "From " lines ended the file;
// the first line was dropped whatever it held; the blank line before a separator stayed in the
// message, which so ended in one line end more than its sender wrote).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/stores/localmail/LocalMailTestSupport.h"
#include "tests/stores/localmail/MBOXReferenceSplit.h"
#include "tests/support/TempDir.h"

using namespace VelmoorLocalMailTest;

namespace {

struct ReaderCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> messages;
};

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

std::vector<ReaderCase> ReaderCases()
{
    const std::string longLine = Repeat('x', 1 << 20);
    // The CR of "line\r\n" is the 1024th byte of the file: the LF opens the next block.
    const std::string head = "From a\n";
    const std::string pad = Repeat('p', 1024 - head.size() - 1);
    std::string lines;
    for (int i = 0; i < 9000; ++i)
        lines += i % 7 == 0 ? "From: me\n" : i % 5 == 0 ? "\n" : "a line " + std::to_string(i) + "\n";
    return {
        {"mboxo", "From a@b Mon Jan  5 14:03:09 2015\nSubject: 1\n\nbody\n>From quoted\n\n"
                  "From c@d Mon Jan  5 14:03:10 2015\nSubject: 2\n\nx\n",
         {"Subject: 1\n\nbody\n>From quoted\n", "Subject: 2\n\nx\n"}},
        {"mboxrd quoting stays as written", "From a\n\n>>From x\n>From y\n",
         {"\n>>From x\n>From y\n"}},
        {"Content-Length style: an unquoted From line still separates",
         "From a\nContent-Length: 20\n\nFrom the desk of\n\n", {"Content-Length: 20\n"}},
        {"CRLF", "From a\r\nSubject: 1\r\n\r\nbody\r\n\r\nFrom b\r\nSubject: 2\r\n\r\nx\r\n",
         {"Subject: 1\n\nbody\n", "Subject: 2\n\nx\n"}},
        {"CR only", "From a\rS: 1\r\rb\rFrom b\rS: 2\r", {"S: 1\n\nb\n", "S: 2\n"}},
        {"no final line end", "From a\nS: 1\n\nlast", {"S: 1\n\nlast\n"}},
        {"CR LF split across the read block", head + pad + "\r\nnext\n", {pad + "\nnext\n"}},
        {"From: and Fromage do not separate", "From a\nFrom: x@y\nFromage\nFrom\n",
         {"From: x@y\nFromage\nFrom\n"}},
        {"consecutive From lines are passed over", "From a\nFrom b\nS: 1\n\nFrom c\nFrom d\nFrom e\nS: 2\n",
         {"S: 1\n", "S: 2\n"}},
        {"a first line that is no From line is kept", "Subject: 0\n\nbody\nFrom b\nS: 1\n",
         {"Subject: 0\n\nbody\n", "S: 1\n"}},
        {"a blank line before the first From line is no message", "\nFrom b\nS: 1\n", {"S: 1\n"}},
        {"the blank line at the end of the data is dropped", "From a\nS: 1\n\nbody\n\n", {"S: 1\n\nbody\n"}},
        {"only one blank line before a separator is dropped", "From a\nS\n\nb\n\n\n\nFrom b\nS2\n\n\n",
         {"S\n\nb\n\n\n", "S2\n\n"}},
        {"a blank CR LF or CR line before a separator too", "From a\r\nS\r\n\r\nFrom b\rS2\r\rFrom c\nS3\n",
         {"S\n", "S2\n", "S3\n"}},
        {"no blank line before a separator: the message ends at its line end", "From a\nS\n\nb\nFrom b\nS2\n",
         {"S\n\nb\n", "S2\n"}},
        {"a message of blank lines keeps all but the last", "From a\n\n\nFrom b\nS\n", {"\n", "S\n"}},
        {"8-bit and NUL bytes", std::string("From a\nS: \xe9\xff\n\n\0x\0\n", 18),
         {std::string("S: \xe9\xff\n\n\0x\0\n", 11)}},
        {"a 1 MiB line", "From a\n" + longLine + "\nFrom b\nS\n", {longLine + "\n", "S\n"}},
        {"empty file", "", {}},
        {"only separators", "From a\nFrom b\n", {}},
        {"a last separator without line end", "From a\nS\nFrom b", {"S\n"}},
        // Runs of LF lines are taken whole: where they stop (a CR, a separator, a blank line
        // before it) the lines read as when taken one by one.
        {"LF lines, then CR LF lines, in one message", "From a\nS: 1\n\nplain\nmore\r\ncr\r\n\r\nFrom b\nS: 2\n",
         {"S: 1\n\nplain\nmore\ncr\n", "S: 2\n"}},
        {"two blank LF lines before a separator", "From a\nS\n\n\nFrom b\nx\n\n", {"S\n\n", "x\n"}},
        {"a run of plain lines up to the data's end", "From a\n" + Repeat('l', 70000) + "\nline\nFrom b\n" + lines,
         {Repeat('l', 70000) + "\nline\n", lines}},
    };
}

}  // namespace

TEST(MBOXMessageReader, SplitsEveryFramingVariant)
{
    VelmoorTest::TempDir dir;
    for (const auto& c : ReaderCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitInMemory(c.bytes), c.messages);
        EXPECT_EQ(SplitFile(dir.WriteFile("case.mbox", c.bytes)), c.messages);
        // Short reads put every line end at some block edge.
        const std::vector<size_t> steps = c.bytes.size() > 65536 ? std::vector<size_t> {1023}
                                                                  : std::vector<size_t> {1, 2, 3, 7, 1023};
        for (size_t step : steps) {
            EXPECT_EQ(SplitWith(std::make_shared<TricklingInput>(c.bytes, std::vector<size_t> {step})), c.messages)
                << "step " << step;
        }
    }
}

TEST(MBOXMessageReader, RandomMixesSplitAsLineByLine)
{
    const char* const pieces[] = {"From a\n", "From b\r\n", "From c\r", "\n", "\r\n", "\r", "text ", "x",
                                  "From", ">From ", "Fro", "m ", "Subject: s", " From x"};
    std::mt19937 random(1977);
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        const size_t count = random() % 60;
        for (size_t i = 0; i < count; ++i)
            bytes += pieces[random() % (sizeof pieces / sizeof *pieces)];
        const auto expected = ReferenceSplit(bytes);
        ASSERT_EQ(SplitInMemory(bytes), expected) << bytes;
        for (size_t step : {1, 3, 5, 6, 11}) {
            ASSERT_EQ(SplitWith(std::make_shared<TricklingInput>(bytes, std::vector<size_t> {step})), expected)
                << "step " << step << ": " << bytes;
        }
    }
}

TEST(MBOXMessageReader, MissingFileAndDirectoryHoldNothing)
{
    VelmoorTest::TempDir dir;
    EXPECT_TRUE(SplitFile(dir / "missing.mbox").empty());
    EXPECT_TRUE(SplitFile(dir.Path()).empty());
}
