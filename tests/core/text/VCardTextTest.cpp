#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "core/text/TextWriter.h"
#include "core/text/VCardText.h"

using namespace DraveneStringUtilities;

namespace {

std::vector<std::string> Lines(const std::string& folded)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t end = folded.find("\r\n", start);
        lines.push_back(folded.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 2;
    }
}

std::string Unfold(const std::string& folded)
{
    std::string out;
    for (size_t i = 0; i < folded.size(); ++i) {
        if (folded.compare(i, 3, "\r\n ") == 0) {
            i += 2;
            continue;
        }
        out.push_back(folded[i]);
    }
    return out;
}

bool IsWholeUTF8(const std::string& line)
{
    return WideToUTF8(UTF8ToWide(line)) == line && line.find("\xEF\xBF\xBD") == std::string::npos;
}

// The folding of a writer that takes one character at a time: each line as full as the next
// character allows.
std::string FoldedByCharacter(const std::string& text)
{
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < text.size();) {
        std::string unit;
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        const auto unitByte = static_cast<unsigned char>(text[i]);
        // CR, and the control characters no content line may hold (all below 0x20 but TAB and
        // LF, and DEL), are dropped.
        if (text[i] == '\r' || (unitByte < 0x20 && text[i] != '\t' && text[i] != '\n') || unitByte == 0x7F) {
            ++i;
            continue;
        }
        if (text[i] == '\n')
            unit = "\\n";
        else if (text[i] == ',' || text[i] == ';' || text[i] == '\\')
            unit = std::string("\\") + text[i];
        else
            unit = text.substr(i, length);
        i += text[i] == '\n' || (unit.size() == 2 && unit[0] == '\\') ? 1 : unit.size();
        if (line + unit.size() > 75) {
            out += "\r\n ";
            line = 1;
        }
        out += unit;
        line += unit.size();
    }
    return out;
}

// The folded value as a writer of many pieces appends it after "X:".
std::string FoldedByWriter(std::string_view value)
{
    TextWriter writer;
    writer.Append("X:");
    AppendFoldedText(writer, value);
    return std::string(writer.Text());
}

}  // namespace

TEST(FoldLongLines, EscapesTextValues)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a,b", "a\\,b"},
        {"a;b\\c", "a\\;b\\\\c"},
        {"one\r\ntwo", "one\\ntwo"},
        {"one\ntwo\r", "one\\ntwo"},
        {std::string(80, 'x'), std::string(75, 'x') + "\r\n " + std::string(5, 'x')},
        {"", ""},
        {std::string(75, 'x'), std::string(75, 'x')},
        {std::string(76, 'x'), std::string(75, 'x') + "\r\n x"},
        {std::string(74, 'x') + ",", std::string(74, 'x') + "\r\n \\,"},
        {"\r", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FoldLongLines(c.in), c.out);
        // Appended, the value is folded from its own start, whatever precedes it.
        std::string line = "NOTE;CHARSET=UTF-8:";
        AppendFoldedText(line, c.in);
        EXPECT_EQ(line, "NOTE;CHARSET=UTF-8:" + c.out);
    }
}

// Control characters never reach a content line (a subject's prefix marker, a stray byte): they
// are dropped wherever they stand and take no room on a line; TAB is text and stays.
TEST(FoldLongLines, ControlCharactersAreDropped)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\x01\x05Meeting", "Meeting"},
        {"a\tb", "a\tb"},
        {"\tfirst", "\tfirst"},
        {"x\x7Fy\x1B", "xy"},
        {std::string(20, 'a') + "\x03" + std::string(3, 'b'), std::string(20, 'a') + "bbb"},
        {std::string(40, 'a') + "\x02\x1F" + std::string(40, 'b'),
         std::string(40, 'a') + std::string(35, 'b') + "\r\n " + std::string(5, 'b')},
        {"caf\xC3\xA9\x01, ok", "caf\xC3\xA9\\, ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FoldLongLines(c.in), c.out);
        EXPECT_EQ(FoldedByWriter(c.in), "X:" + c.out);
        std::string wide;
        EscapeVCardText(UTF8ToWide(c.in), wide);
        EXPECT_EQ(wide, c.out);
    }
}

TEST(FoldLongLines, FoldsBetweenCharactersWithinSeventyFiveOctets)
{
    // Two-, three- and four-byte characters, escapes and ASCII at every alignment.
    const std::string pieces[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", ",", "\n", "a"};
    for (size_t offset = 0; offset < 8; ++offset) {
        for (const auto& piece : pieces) {
            std::string text(offset, 'o');
            std::string escaped(offset, 'o');
            for (int i = 0; i < 120; ++i) {
                text += piece;
                escaped += piece == "," ? "\\," : piece == "\n" ? "\\n" : piece;
            }
            std::string folded = FoldLongLines(text);
            for (const auto& line : Lines(folded)) {
                EXPECT_LE(line.size(), 75u);
                EXPECT_TRUE(IsWholeUTF8(line));
            }
            EXPECT_EQ(Unfold(folded), escaped);
        }
    }
}

// Runs of plain text mixed with escapes and multi-byte characters fold where a writer taking one
// character at a time folds: each line as full as the next character allows.
TEST(FoldLongLines, FoldsAsLateAsTheNextCharacterAllows)
{
    const std::string runs[] = {std::string(74, 'a'), std::string(75, 'b'), std::string(150, 'c'), "d", "\xC3\xA9",
                                "\xE4\xB8\xAD", ",", ";\\", "\r\n", "\x01\x7F"};
    for (size_t first = 0; first < std::size(runs); ++first)
        for (size_t second = 0; second < std::size(runs); ++second)
            for (size_t lead = 0; lead < 4; ++lead) {
                const std::string text = std::string(lead * 23, 'x') + runs[first] + runs[second] + runs[first];
                EXPECT_EQ(FoldLongLines(text), FoldedByCharacter(text)) << first << " " << second << " " << lead;
            }
}

// Values of every length up to a few scans wide, with one byte that stops a plain run (or one
// that is plain but near those that do) at every place: the scan that finds the plain runs many
// bytes at a time stops where a byte-wise one does.
TEST(FoldLongLines, PlainRunsEndAtTheirFirstStopAnywhere)
{
    const std::string stops[] = {",", ";", "\\", "\r", "\n", "\xC3\xA9", "\x80", "\xE4\xB8\xAD", "+", "-", ":", "<",
                                 "[", "]", "\x0B", "\x0C", "\x7F", " ", "~"};
    for (size_t length = 1; length <= 40; ++length)
        for (const std::string& stop : stops)
            for (size_t at = 0; at < length; ++at) {
                std::string text(length, 'p');
                text.replace(at, 1, stop);
                EXPECT_EQ(FoldLongLines(text), FoldedByCharacter(text)) << length << " " << at << " " << int(stop[0]);
                // The same after a run long enough that the value folds.
                const std::string longer = std::string(70, 'q') + text;
                EXPECT_EQ(FoldLongLines(longer), FoldedByCharacter(longer)) << length << " " << at;
                EXPECT_EQ(FoldedByWriter(longer), "X:" + FoldedByCharacter(longer)) << length << " " << at;
            }
}

// Values of up to half a line go out without the folding's bookkeeping; with any number of stops
// of every kind, and across that length, they read as the writer taking one character at a time.
TEST(FoldLongLines, ShortValuesWithManyStopsReadAsByCharacter)
{
    const std::string pieces[] = {",", ";", "\\", "\r", "\n", "\xC3\xA9", "\xE4\xB8\xAD", "\x80",
                                  "a", "bc", "defghijkl"};
    uint32_t state = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const size_t length = 1 + round % 45;
        while (text.size() < length) {
            state = state * 1103515245u + 12345u;
            text += pieces[(state >> 16) % std::size(pieces)];
        }
        EXPECT_EQ(FoldLongLines(text), FoldedByCharacter(text)) << round;
        std::string appended = "X:";
        AppendFoldedText(appended, text);
        EXPECT_EQ(appended, "X:" + FoldedByCharacter(text)) << round;
        // The value at the start of a longer text whose bytes after it are stops: a scan that
        // reads past the value's end must leave them out.
        const std::string within = text + ";,\\\r\n;,\\\r\n;,\\\r\n;,\\\r\n";
        std::string viewed = "X:";
        AppendFoldedText(viewed, std::string_view(within).substr(0, text.size()));
        EXPECT_EQ(viewed, "X:" + FoldedByCharacter(text)) << round;
        EXPECT_EQ(FoldedByWriter(std::string_view(within).substr(0, text.size())), "X:" + FoldedByCharacter(text))
            << round;
    }
}

TEST(EscapeVCardText, AppendsLongValuesWhole)
{
    std::u16string note;
    for (int i = 0; i < 5000; ++i)
        note += u"Zeile \u00fcber N\u00e4he; ";
    std::string out = "NOTE:";
    EscapeVCardText(note, out);
    std::string expected = FoldLongLines(WideToUTF8(note));
    EXPECT_EQ(out, "NOTE:" + expected);
    EXPECT_EQ(WideToFoldedUTF8(note), expected);
    EXPECT_GT(out.size(), 5000u * 20);
}

TEST(EscapeVCardText, FoldsWideTextAsItsUTF8)
{
    const std::u16string cases[] = {
        u"",
        u"plain",
        u"Family, Name; Ltd\\",
        u"one\r\ntwo\nthree\r",
        std::u16string(75, u'x'),
        std::u16string(76, u'x'),
        std::u16string(74, u'x') + u",",
        std::u16string(200, u';'),
        std::u16string(73, u'x') + u"\r\n" + std::u16string(80, u'y'),
        u"Caf\u00e9, " + std::u16string(80, u'z'),
        std::u16string(74, u'x') + u"\u4e2d",
        u"lone \xd800 surrogate, " + std::u16string(70, u'w'),
    };
    for (const std::u16string& text : cases) {
        std::string out = "X:";
        EscapeVCardText(text, out);
        EXPECT_EQ(out, "X:" + FoldLongLines(WideToUTF8(text))) << WideToUTF8(text);
    }
}
