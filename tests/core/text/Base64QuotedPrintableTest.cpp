#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/Base64.h"
#include "core/text/QuotedPrintable.h"

using namespace DraveneStringUtilities;

namespace {

std::vector<uint8_t> Decode(const std::string& text)
{
    std::vector<uint8_t> out;
    Base64Decode(std::vector<char>(text.begin(), text.end()), out);
    return out;
}

std::string AsText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 2;
    }
}

}  // namespace

TEST(Base64, EncodesStandardVectors)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},         {"M", "TQ=="},        {"Ma", "TWE="},        {"Man", "TWFu"},
        {"f", "Zg=="},    {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\xFD", "//79"}, {"any carnal pleas", "YW55IGNhcm5hbCBwbGVhcw=="},
        // Two groups are taken from one 8-byte load: its edge, and every bit of both groups set.
        {"foobarba", "Zm9vYmFyYmE="}, {"foobarbaz", "Zm9vYmFyYmF6"}, {std::string(14, '\xFF'), "//////////////////8="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64Encode(c.in.data(), c.in.size()), c.out) << c.in;
    EXPECT_EQ(Base64Encode(nullptr, 5), "");
}

TEST(Base64, DecodeSkipsSpaceAndStopsAtPaddingOrForeignCharacters)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"TWFu", "Man"},        {"TW Fu", "Man"},      {"TW\r\nFu", "Man"}, {"TQ==", "M"},
        {"TWE=", "Ma"},         {"TWFu=TWFu", "Man"},  {"TWFu*TWFu", "Man"}, {"T", ""},
        {"TWFu\xC3\xA9TWFu", "Man"},
        // Whole groups in a run, broken between groups or inside one, and the tails after a run.
        {"TWFuTWFu", "ManMan"}, {"TWFu\r\nTWFu\r\n", "ManMan"}, {"TWFuTW\r\nFu", "ManMan"},
        {"TWFu TWFuTWFu", "ManManMan"}, {"TWFuTQ==", "ManM"}, {"TWFuTWE", "ManMa"}, {"TWFuT", "Man"},
        {"TWFuTWFu*TWFu", "ManMan"}, {"TWFuTW=Fu", "ManM"}, {"TWFuTWF\x80u", "ManMa"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AsText(Decode(c.in)), c.out) << c.in;

    std::vector<uint8_t> out = {1, 2};
    std::string text = "TWFu";
    EXPECT_EQ(Base64Decode(std::vector<char>(text.begin(), text.end()), out), 5u);
}

TEST(Base64, RoundTripsEveryByteValueAndLength)
{
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    for (size_t n = 0; n < bytes.size(); n += 13)
        EXPECT_EQ(AsText(Decode(Base64Encode(bytes.data(), n))), bytes.substr(0, n));
    // Every length around the wide steps, from every start (so every tail and alignment).
    for (size_t start = 0; start < 8; ++start)
        for (size_t n = 0; n <= 40; ++n)
            EXPECT_EQ(AsText(Decode(Base64Encode(bytes.data() + start, n))), bytes.substr(start, n)) << start << " " << n;
    // As MIME bodies carry it: lines of 76 digits ending in CR LF, the last one short.
    std::string lines;
    const std::string encoded = Base64Encode(bytes.data(), bytes.size());
    for (size_t at = 0; at < encoded.size(); at += 76)
        lines += encoded.substr(at, 76) + "\r\n";
    EXPECT_EQ(AsText(Decode(lines)), bytes);
}

TEST(QuotedPrintable, EncodesTheRulesOfOneLogicalLine)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"ends in space ", "ends in space=20"},
        {"ends in tab\t", "ends in tab=09"},
        {"space then CR \r", "space then CR=20"},
        {"a\nb", "a=0D=0Ab"},
        {"a\r\nb", "a=0D=0Ab"},
        {"1+1=2", "1+1=3D2"},
        {"caf\xC3\xA9", "caf=C3=A9"},
        {"mid space", "mid space"},
    };
    for (const auto& c : cases) {
        std::string out;
        QuotedPrintableEncode(c.in, out);
        EXPECT_EQ(out, c.out) << c.in;
        std::ostringstream stream;
        WriteQuotedPrintable(c.in, stream);
        EXPECT_EQ(stream.str(), c.out) << c.in;
    }
}

// The rules one byte at a time, as the encoder first applied them: the oracle for the encoder
// that copies runs of plain bytes whole.
std::string QuotedPrintableByteByByte(std::string_view text)
{
    const size_t lastKept = text.find_last_not_of('\r');
    std::string out;
    size_t column = 0;
    const auto softBreak = [&] {
        out += "=\r\n";
        column = 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c >= '!' && c <= '~' && c != '=') || ((c == ' ' || c == '\t') && i != lastKept)) {
            if (column + 1 > 75)
                softBreak();
            out.push_back(static_cast<char>(c));
            ++column;
            continue;
        }
        if (c == '\r')
            continue;
        const size_t length = c == '\n' ? 6 : 3;
        if (column + length > 75)
            softBreak();
        constexpr char kHex[] = "0123456789ABCDEF";
        out += c == '\n' ? std::string("=0D=0A") : std::string {'=', kHex[c >> 4], kHex[c & 15]};
        column += length;
        if (column > 71 && i != lastKept)
            softBreak();
    }
    return out;
}

// Runs of plain bytes of lengths up to 200, each ended by a kind of byte the encoder treats apart
// and so starting at any column; texts long enough to fill the encoder's buffer several times
// over; and every kind of last byte.
TEST(QuotedPrintable, RunsEncodeAsByteByByte)
{
    uint32_t seed = 12345;
    const auto next = [&](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    const std::string plain = "abcXYZ019 \t!~.,;:?";
    const std::string breakers[] = {"=", "\xE9", "\n", "\r", "\r\n", "\x01", "\x7F", "\xFF", " \r", "\t\n"};
    const std::string endings[] = {"", " ", "\t", " \r", "\r\r", "=", "x", "\n", "\xE9 "};
    for (int round = 0; round < 600; ++round) {
        std::string text;
        const size_t target = round % 50 == 0 ? 30000 : next(400);
        while (text.size() < target) {
            for (uint32_t n = next(round % 3 == 0 ? 200 : 20); n > 0; --n)
                text.push_back(plain[next(static_cast<uint32_t>(plain.size()))]);
            text += breakers[next(std::size(breakers))];
        }
        text += endings[round % std::size(endings)];
        SCOPED_TRACE(round);
        std::string out;
        QuotedPrintableEncode(text, out);
        ASSERT_EQ(out, QuotedPrintableByteByByte(text));
        std::ostringstream stream;
        WriteQuotedPrintable(text, stream);
        ASSERT_EQ(stream.str(), out);
    }
}

TEST(QuotedPrintable, SoftBreaksKeepLinesWithin76Characters)
{
    std::string out;
    QuotedPrintableEncode(std::string(100, 'x'), out);
    EXPECT_EQ(out, std::string(75, 'x') + "=\r\n" + std::string(25, 'x'));

    // Escapes that arrive near the end of a line are never split and never overflow it.
    for (size_t prefix = 60; prefix < 80; ++prefix) {
        std::string text = std::string(prefix, 'a') + "\xE9\xE9\n\xE9 tail";
        std::string encoded;
        QuotedPrintableEncode(text, encoded);
        for (const auto& line : SplitLines(encoded)) {
            EXPECT_LE(line.size(), 76u) << prefix;
            size_t eq = line.rfind('=');
            if (eq != std::string::npos && eq + 1 < line.size()) {
                EXPECT_LE(eq + 3, line.size()) << "split escape at prefix " << prefix;
            }
        }
    }
}
