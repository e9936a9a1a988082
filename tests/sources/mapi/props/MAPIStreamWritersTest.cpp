// The MAPI stream writers: block edges, escaping, folding, base64 lines and "From " quoting.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "core/text/StringConversions.h"
#include "sources/mapi/props/MAPIStreamWriters.h"
#include "sources/mapi/props/MAPITextHelpers.h"
#include "tests/sources/mapi/props/MemoryStream.h"

namespace mapipropstest {
namespace {

using namespace DraveneMIMEEngineCommon;
using Writer = std::function<void(IStream*, std::ostream&)>;

std::string Written(const Writer& writer, MemoryStream& stream)
{
    std::ostringstream out;
    writer(&stream, out);
    return out.str();
}

std::string Written(const Writer& writer, const std::string& bytes, ULONG readLimit = 0xFFFFFFFFu)
{
    MemoryStream stream(bytes);
    stream.readLimit = readLimit;
    return Written(writer, stream);
}

const Writer kRaw = [](IStream* s, std::ostream& o) { IStreamWriteRaw(s, o); };
const Writer kBase64 = [](IStream* s, std::ostream& o) { IStreamWriteBase64(s, o, "|"); };
const Writer kCP1252 = [](IStream* s, std::ostream& o) { IStreamWriteUnicodeAsCodePage(s, o, 1252); };
const Writer kUTF8CodePage = [](IStream* s, std::ostream& o) { IStreamWriteUnicodeAsCodePage(s, o, 65001); };
const Writer kValue = [](IStream* s, std::ostream& o) { IStreamWriteUnicodeAsUTF8(s, o); };
const Writer kFrom = [](IStream* s, std::ostream& o) { IStreamWriteTextEscapingFrom(s, o); };
const Writer kUnicodeFrom = [](IStream* s, std::ostream& o) { IStreamWriteUnicodeEscapingFrom(s, o, 65001); };
const Writer kQuotedPrintable = [](IStream* s, std::ostream& o) { WriteQuotedPrintableStream(s, 1252, o); };

TEST(MAPIStreamWriters, AStreamThatCannotBeRewoundGivesNoOutputFromAnyWriter)
{
    for (const Writer& writer : {kRaw, kBase64, kCP1252, kValue, kFrom, kUnicodeFrom, kQuotedPrintable}) {
        MemoryStream stream(LE(u"From a, b\r\n"));
        stream.failSeek = true;
        EXPECT_EQ(Written(writer, stream), "");
        EXPECT_EQ(stream.reads, 0);
    }
}

TEST(MAPIStreamWriters, RawCopiesEveryByteFromTheStartAndKeepsWhatWasWrittenBeforeAFailedRead)
{
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    EXPECT_EQ(Written(kRaw, bytes), bytes);
    EXPECT_EQ(Written(kRaw, bytes, 100), bytes) << "short reads";
    MemoryStream failing(bytes);
    failing.failReadsAfter = 2048;
    EXPECT_EQ(Written(kRaw, failing), bytes.substr(0, 2048));
}

TEST(MAPIStreamWriters, Base64LinesFromMemoryAndFromAStream)
{
    const std::string line57(57, 'x');
    const std::string encoded57 = "eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4";
    ASSERT_EQ(encoded57.size(), 76u);
    auto lines = [](const std::string& bytes, int32_t length) {
        std::ostringstream out;
        WriteBase64Lines(bytes.data(), length, out, "|");
        return out.str();
    };
    EXPECT_EQ(lines(line57, 57), encoded57);
    EXPECT_EQ(lines(line57 + line57, 114), encoded57 + "|" + encoded57);
    EXPECT_EQ(lines(line57, 0), "");
    EXPECT_EQ(lines(line57, -1), "");

    EXPECT_EQ(Written(kBase64, line57), encoded57 + "|");
    EXPECT_EQ(Written(kBase64, line57 + "x"), encoded57 + "|eA==");
    EXPECT_EQ(Written(kBase64, ""), "");
    // Short reads must not cut lines at other places than a whole stream read does.
    const std::string big(20000, 'y');
    EXPECT_EQ(Written(kBase64, big, 1000), Written(kBase64, big));
    std::string expected;
    for (size_t offset = 0; offset < big.size(); offset += 57) {
        std::ostringstream piece;
        WriteBase64Lines(big.data() + offset, static_cast<int32_t>(std::min<size_t>(57, big.size() - offset)), piece, "");
        expected += piece.str();
        if (big.size() - offset >= 57)
            expected += "|";
    }
    EXPECT_EQ(Written(kBase64, big), expected);
}

// Text whose characters land on every block edge of the writers gives what one conversion of
// the whole text gives.
TEST(MAPIStreamWriters, CharactersAcrossBlockEdgesConvertAsTheWholeText)
{
    const std::u16string pair = u"\U0001F600";  // a surrogate pair: four bytes
    for (size_t lead = 500; lead < 530; ++lead) {
        std::u16string text(lead / 2, u'a');
        text += pair + u"€" + pair + u"€";
        while (text.size() < 3000)
            text += u"é€\U0001F600x";
        const std::string bytes = LE(text);
        for (std::string stream : {bytes, bytes + "Z"}) {  // also odd-length
            SCOPED_TRACE(testing::Message() << "lead " << lead << " length " << stream.size());
            const std::string wholeUTF8 = DraveneStringUtilities::WideToUTF8(text);
            EXPECT_EQ(Written(kUTF8CodePage, stream), wholeUTF8);
            EXPECT_EQ(Written(kUTF8CodePage, stream, 333), wholeUTF8);
            const auto cp1252 = DraveneStringUtilities::WideToBytes(text, DraveneStringUtilities::EncodingForCodePage(1252));
            EXPECT_EQ(Written(kCP1252, stream), std::string(cp1252.begin(), cp1252.end()));
            EXPECT_EQ(Written(kUnicodeFrom, stream), wholeUTF8);
        }
        // The value writer: unfolding gives the whole text back.
        std::string value = Written(kValue, bytes);
        std::string unfolded;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value.compare(i, 3, "\r\n ") == 0) {
                i += 2;
                continue;
            }
            unfolded += value[i];
        }
        EXPECT_EQ(unfolded, DraveneStringUtilities::WideToUTF8(text)) << "lead " << lead;
    }
    // A surrogate pair at bytes 510 to 513 of a code-page conversion.
    std::u16string text(255, u'b');
    text += u"\U0001F600";
    ASSERT_EQ(LE(text).substr(510).size(), 4u);
    EXPECT_EQ(Written(kUTF8CodePage, LE(text)), std::string(255, 'b') + "\xF0\x9F\x98\x80");
}

TEST(MAPIStreamWriters, ValueEscapesAndFoldsOnlyBetweenCharacters)
{
    struct Case {
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {u"a,b;c\\d", "a\\,b\\;c\\\\d"},
        {u"x\r\ny", "x\\ny"},
        {u"x\ry", "x\\ny"},
        {u"x\ny", "x\\ny"},
        {u"x\n\ny", "x\\n\\ny"},
        {std::u16string(75, u'a'), std::string(75, 'a')},
        {std::u16string(76, u'a'), std::string(75, 'a') + "\r\n a"},
        {std::u16string(74, u'a') + u"é", std::string(74, 'a') + "\r\n \xC3\xA9"},
        {std::u16string(73, u'a') + u"é", std::string(73, 'a') + "\xC3\xA9"},
        {std::u16string(74, u'a') + u",", std::string(74, 'a') + "\r\n \\,"},
        {std::u16string(74, u'a') + u"\n", std::string(74, 'a') + "\r\n \\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(kValue, LE(c.text)), c.expected);
    // A line never holds more than 75 bytes, escapes included, and never starts inside a character.
    std::u16string mixed;
    for (int i = 0; i < 400; ++i)
        mixed += u"aé€\U0001F600,\r\n";
    const std::string folded = Written(kValue, LE(mixed));
    size_t start = 0;
    for (;;) {
        const size_t end = folded.find("\r\n ", start);
        const std::string line = folded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(line.size(), 75u);
        ASSERT_FALSE(line.empty());
        EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80);
        if (end == std::string::npos)
            break;
        start = end + 3;
    }
}

TEST(MAPIStreamWriters, FromQuotingLineByLineAcrossBlocks)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"From me\r\nhello", ">From me\nhello"},
        {">From me", ">>From me"},
        {">>From me\nx", ">>>From me\nx"},
        {" From me", " From me"},
        {"Fromage", "Fromage"},
        {"from me", "from me"},
        {"one\r\ntwo\r\n", "one\ntwo"},
        {"a\rb\nc\r\n\r\nd", "a\nb\nc\n\nd"},
        {"x\nFrom y", "x\n>From y"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written(kFrom, c.text), c.expected) << c.text;
        EXPECT_EQ(Written(kFrom, c.text, 1), c.expected) << "byte by byte: " << c.text;
    }
    // A "From " line that starts just before a block edge is held until it is known.
    for (size_t lead = 5690; lead < 5702; ++lead) {
        std::string text(lead, 'a');
        text += "\nFrom x\n" + std::string(lead, 'b');
        std::string expected(lead, 'a');
        expected += "\n>From x\n" + std::string(lead, 'b');
        EXPECT_EQ(Written(kFrom, text), expected) << lead;
    }
    std::string exact(5699, 'c');
    exact += "\n";
    EXPECT_EQ(Written(kFrom, exact), std::string(5699, 'c'));
}

// The writers take runs of bytes at a time; these references take one byte at a time, as the
// rules are written. Random texts of the pieces that matter, read in random block sizes, must
// come out the same.
std::string ValueReference(const std::string& utf8)
{
    std::string out;
    int counter = 0;
    unsigned char previous = 0;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool pairedLF = c == '\n' && previous == '\r';
        previous = c;
        if (pairedLF)
            continue;
        const bool lineBreak = c == '\r' || c == '\n';
        const bool escaped = c == ',' || c == ';' || c == '\\';
        if ((c & 0xC0) != 0x80) {
            const int width = lineBreak || escaped ? 2 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (counter + width > 75) {
                out += "\r\n ";
                counter = 0;
            }
        }
        if (lineBreak) {
            out += "\\n";
            counter += 2;
            continue;
        }
        if (escaped) {
            out += '\\';
            ++counter;
        }
        out += static_cast<char>(c);
        ++counter;
    }
    return out;
}

std::string FromReference(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    std::string out;
    for (size_t l = 0; l < lines.size(); ++l) {
        const size_t quotes = lines[l].find_first_not_of('>');
        if (quotes != std::string::npos && lines[l].compare(quotes, 5, "From ") == 0)
            out += '>';
        out += lines[l];
        if (l + 1 < lines.size())
            out += '\n';
    }
    // The break that ends the text is never written.
    if (lines.size() > 1 && lines.back().empty())
        out.pop_back();
    return out;
}

std::string QuotedPrintableReference(const std::vector<uint8_t>& bytes)
{
    std::string out;
    int column = 0;
    for (const uint8_t c : bytes) {
        if (c == '\t' || (c >= 0x20 && c <= 0x3C) || (c >= 0x3E && c <= 0x7E)) {
            if (column >= 75) {
                out += "=\r\n";
                column = 0;
            }
            if (c == ',' || c == ';' || c == '\\')
                out += '\\';
            out += static_cast<char>(c);
            ++column;
        } else {
            out += '=';
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 0x0F];
            column += 3;
            if (column >= 75) {
                out += "=\r\n";
                column = 0;
            }
        }
    }
    return out + "=0D=0A";
}

TEST(MAPIStreamWriters, RunsComeOutAsTheByteByByteRules)
{
    const std::u16string pieces[] = {u"a", u"bcdefgh", u"é", u"€", u"\U0001F600", u",", u";", u"\\", u"\r", u"\n",
                                     u"\r\n", u"From ", u">", u"m", u" ", u"Fro", std::u16string(80, u'x')};
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    for (int round = 0; round < 300; ++round) {
        std::u16string text;
        const size_t count = next() % 200;
        for (size_t i = 0; i < count; ++i)
            text += pieces[next() % std::size(pieces)];
        const std::string utf8 = DraveneStringUtilities::WideToUTF8(text);
        const ULONG limit = round % 3 == 0 ? 0xFFFFFFFFu : 1 + next() % 700;
        SCOPED_TRACE("round " + std::to_string(round) + ", read limit " + std::to_string(limit));
        EXPECT_EQ(Written(kValue, LE(text), limit), ValueReference(utf8));
        EXPECT_EQ(Written(kUnicodeFrom, LE(text), limit), FromReference(utf8));
        EXPECT_EQ(Written(kFrom, utf8, limit), FromReference(utf8));
        EXPECT_EQ(Written(kQuotedPrintable, LE(text), limit),
                  QuotedPrintableReference(DraveneStringUtilities::WideToBytes(
                      text, DraveneStringUtilities::EncodingForCodePage(1252))));
    }
}

// UTF-8 goes the straight way for well-formed text only: a lone surrogate, anywhere in a batch or
// at the end of the text, comes out as the converter's substitute.
TEST(MAPIStreamWriters, LoneSurrogatesComeOutAsTheConverterWritesThem)
{
    const std::u16string texts[] = {
        std::u16string(u"a\xD800" u"b,From x"),
        std::u16string(u"\xDC00\r\nFrom me"),
        std::u16string(70, u'x') + u"\xDBFF\xDBFF\U0001F600",
        std::u16string(40000, u'y') + u"\xD83D",
    };
    for (const std::u16string& text : texts) {
        const std::string utf8 = DraveneStringUtilities::WideToUTF8(text);
        ASSERT_NE(utf8.find("\xEF\xBF\xBD"), std::string::npos);
        SCOPED_TRACE(utf8.substr(0, 40));
        EXPECT_EQ(Written(kUTF8CodePage, LE(text)), utf8);
        EXPECT_EQ(Written(kValue, LE(text), 100), ValueReference(utf8));
        EXPECT_EQ(Written(kUnicodeFrom, LE(text)), FromReference(utf8));
    }
}

TEST(MAPIStreamWriters, QuotedPrintableOfATextStream)
{
    struct Case {
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {u"", "=0D=0A"},
        {u"a=b", "a=3Db=0D=0A"},
        {u"a,b;c\\", "a\\,b\\;c\\\\=0D=0A"},
        {u"é\r\n", "=E9=0D=0A=0D=0A"},
        {std::u16string(100, u'a'), std::string(75, 'a') + "=\r\n" + std::string(25, 'a') + "=0D=0A"},
        {std::u16string(72, u'a') + u"=b", std::string(72, 'a') + "=3D=\r\nb=0D=0A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written(kQuotedPrintable, LE(c.text)), c.expected);
        EXPECT_EQ(Written(kQuotedPrintable, LE(c.text), 3), c.expected);
    }
    // "é" (0xE9 in 1252) on every edge of the 512-byte blocks.
    std::u16string text;
    for (int i = 0; i < 700; ++i)
        text += i % 2 ? u"é" : u"a";
    std::string expected;
    int column = 0;
    for (int i = 0; i < 700; ++i) {
        if (i % 2) {
            expected += "=E9";
            column += 3;
            if (column >= 75) {
                expected += "=\r\n";
                column = 0;
            }
        } else {
            if (column >= 75) {
                expected += "=\r\n";
                column = 0;
            }
            expected += "a";
            ++column;
        }
    }
    expected += "=0D=0A";
    EXPECT_EQ(Written(kQuotedPrintable, LE(text) + "Q"), expected);
}

}  // namespace
}  // namespace mapipropstest
