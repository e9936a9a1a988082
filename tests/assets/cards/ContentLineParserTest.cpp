/*
 * Feeds vCard and iCalendar content lines to ContentLineParser and compares the callbacks it makes
 * with an expected transcript. LineRecorder turns the callbacks into text, MakeParser connects it
 * to a new parser, and FeedWhole and FeedBytes run the same input as one block or one byte at a
 * time. Unfolding, parameters, transfer decoding, failures and the line limit are judged by that
 * transcript, so a moved, missing or split callback shows up as a text difference. The last tests
 * call the helper functions for digits, splitting, unescaping and parameter lookup directly.
 */
#include "assets/cards/ContentLineParser.h"
#include "assets/cards/VCFProperty.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using DraveneMIMEEngineCommon::ContentLineParser;
using DraveneMIMEEngineCommon::SplitContentLineValue;
using DraveneMIMEEngineCommon::UnescapeContentLineText;
using DraveneMIMEEngineCommon::VCFProperty;

namespace {

// Writes every callback into one transcript: "P name;p=v;q" for a property (a parameter without
// value shown bare), "V bytes" for a value piece and "E" for the end of a value.
struct LineRecorder {
    std::string transcript;
    static void OnProperty(void* user, const char* name, const ContentLineParser::Parameter* params)
    {
        auto* self = static_cast<LineRecorder*>(user);
        self->transcript += "P ";
        self->transcript += name;
        // The parameter array carries no count; an entry with a null name ends it. A null value
        // marks a parameter written without "=", while "P=" arrives as an empty string, which is
        // why "X;P=;Q:v" is recorded as "P X;P=;Q|".
        for (; params->name; ++params) {
            self->transcript += ";";
            self->transcript += params->name;
            if (params->value) {
                self->transcript += "=";
                self->transcript += params->value;
            }
        }
        self->transcript += "|";
    }
    static void OnValue(void* user, const char* bytes, size_t length)
    {
        auto* self = static_cast<LineRecorder*>(user);
        // A null pointer, not a zero length, signals the end of a value. An empty value such as
        // "X:" therefore yields "E" with no "V" before it.
        if (bytes)
            self->transcript += "V " + std::string(bytes, length) + "|";
        else
            self->transcript += "E|";
    }
};

struct FeedResult {
    std::string transcript;
    bool ok = true;
};

// The parser is given the recorder's address, so the recorder must stay alive and in place for as
// long as the parser is fed. The caller owns the returned parser and has to pass it to Free.
ContentLineParser* MakeParser(LineRecorder& recorder)
{
    ContentLineParser* parser = ContentLineParser::Create();
    ContentLineParser::SetPropertyCallback(parser, &LineRecorder::OnProperty);
    ContentLineParser::SetValueCallback(parser, &LineRecorder::OnValue);
    ContentLineParser::SetUserData(parser, &recorder);
    return parser;
}

FeedResult FeedWhole(const std::string& input)
{
    LineRecorder recorder;
    ContentLineParser* parser = MakeParser(recorder);
    FeedResult run;
    // The last argument marks the final block, which lets a line without a closing line break be
    // finished too. Feed reports failure as zero.
    run.ok = ContentLineParser::Feed(parser, input.data(), input.size(), 1) != 0;
    ContentLineParser::Free(parser);
    run.transcript = recorder.transcript;
    return run;
}

// Byte by byte; like the in-memory parse, `stopAtFailure` feeds nothing after a failed step.
FeedResult FeedBytes(const std::string& input, bool stopAtFailure = false)
{
    LineRecorder recorder;
    ContentLineParser* parser = MakeParser(recorder);
    FeedResult run;
    for (char c : input) {
        // One failed byte makes the whole run count as failed, even when feeding goes on and later
        // bytes succeed.
        if (!ContentLineParser::Feed(parser, &c, 1, 0)) {
            run.ok = false;
            if (stopAtFailure)
                break;
        }
    }
    // No byte fed so far was marked as the last, so an empty final block has to close an open
    // line: without it "B:2" at the end of an input would never deliver its value. After a stop at
    // a failure it is left out, since it could add callbacks that the one-block run doesn't make.
    if (run.ok || !stopAtFailure)
        ContentLineParser::Feed(parser, nullptr, 0, 1);
    ContentLineParser::Free(parser);
    run.transcript = recorder.transcript;
    return run;
}

// One input with the callbacks it must cause and whether feeding succeeds. The two are
// independent: "JUNK" gives no callbacks and still succeeds, while a failing line may already have
// reported its property.
struct LineCase {
    const char* input;
    const char* transcript;
    bool ok;
};

// In the quoted-printable rows "=4a=4g" gives "J" (0x4A) and then 0x04, because "g" is no hex
// digit and only the 4 counts. In the Base64 rows "QUJDQQ" is "ABC" plus an unpadded group of two
// digits, whose 12 bits hold one whole byte, "A". ENCODING=b is not decoded, so that value arrives
// as written.
const LineCase kLineCases[] = {
    {"BEGIN:VCARD\r\nFN:Ann\r\n", "P BEGIN|V VCARD|E|P FN|V Ann|E|", true},
    // Unfolding removes the line break and the one white-space byte after it.
    {"NOTE:Hello\r\n World\r\n", "P NOTE|V HelloWorld|E|", true},
    {"NOTE:Hello\n\tWorld\n", "P NOTE|V HelloWorld|E|", true},
    {"NOTE:Hello\r\n  World\r\n", "P NOTE|V Hello World|E|", true},
    {"NOTE:abc\r\n def\r\n", "P NOTE|V abcdef|E|", true},
    {"SUMMARY:Quarterly plan\r\n ning meeting\r\n", "P SUMMARY|V Quarterly planning meeting|E|", true},
    {"NOTE:Zo\xC3\r\n \xAB" "e\r\n", "P NOTE|V Zo\xC3\xAB" "e|E|", true},
    {"NOTE:\xE4\xB8\r\n\t\xAD\r\n", "P NOTE|V \xE4\xB8\xAD|E|", true},
    {"DESCRIP\r\n TION:x\r\n", "P DESCRIPTION|V x|E|", true},
    {"TEL;TYPE=HOME,VOICE;PREF:123\r\n", "P TEL;TYPE=HOME,VOICE;PREF|V 123|E|", true},
    {"X;P=a\\;b:v\n", "P X;P=a;b|V v|E|", true},
    {"X;P=a\\\\b:v\n", "P X;P=a\\b|V v|E|", true},
    {"X;P=a\\bc;d:v\n", "P X;P=abc;d|V v|E|", true},
    // A quoted parameter value is one value: white space, ":", ";" and "," inside the quotes
    // belong to it; unquoted values keep their inner white space too.
    {"ATTENDEE;CN=\"Ann Lee\":mailto:ann\n", "P ATTENDEE;CN=\"Ann Lee\"|V mailto:ann|E|", true},
    {"X;P=\"a:b\":c\n", "P X;P=\"a:b\"|V c|E|", true},
    {"ATTENDEE;CN=\"Smith, Ann: Sales\";ROLE=CHAIR:mailto:a@x\r\n",
     "P ATTENDEE;CN=\"Smith, Ann: Sales\";ROLE=CHAIR|V mailto:a@x|E|", true},
    {"X;P=\"a;b\";Q=c d:v\n", "P X;P=\"a;b\";Q=c d|V v|E|", true},
    {"X;TZID=\"W. Europe\r\n  Standard Time\":v\n", "P X;TZID=\"W. Europe Standard Time\"|V v|E|", true},
    // A line that ends inside its parameter value, quoted or not, is dropped; the next one stands.
    {"X;P=\"abc\nFN:Ann\n", "P FN|V Ann|E|", true},
    {"X;P=abc\r\nFN:Ann\n", "P FN|V Ann|E|", true},
    {"X: a b \n", "P X|V a b |E|", true},
    {"X:\n", "P X|E|", true},
    {"X;:v\n", "", false},
    // An empty parameter value is one (RFC 5545 allows it); white space before it is none.
    {"X;P=:v\n", "P X;P=|V v|E|", true},
    {"X;P=;Q:v\n", "P X;P=;Q|V v|E|", true},
    {"DTSTART;TZID= :20240101T090000\n", "P DTSTART;TZID=|V 20240101T090000|E|", true},
    {"JUNK\n", "", true},
    {"JUNK;P\nFN:Ann\n", "P JUNK;PFN|V Ann|E|", true},
    {"NOTE;ENCODING=QUOTED-PRINTABLE:a=3Db=\r\nc\r\n", "P NOTE;ENCODING=QUOTED-PRINTABLE|V a=bc|E|", true},
    {"NOTE;QUOTED-PRINTABLE:=41=42\n", "P NOTE;QUOTED-PRINTABLE|V AB|E|", true},
    {"NOTE;QUOTED-PRINTABLE:x=0D=0Ay\n", "P NOTE;QUOTED-PRINTABLE|V x\r\ny|E|", true},
    {"NOTE;QUOTED-PRINTABLE:=4a=4g\n", "P NOTE;QUOTED-PRINTABLE|V J\x04|E|", true},
    {"PHOTO;ENCODING=BASE64:QUJD\n", "P PHOTO;ENCODING=BASE64|V ABC|E|", true},
    {"PHOTO;BASE64:QU JD\n", "P PHOTO;BASE64|V ABC|E|", true},
    {"PHOTO;BASE64:QUJD\r\n QUI=\r\n", "P PHOTO;BASE64|V ABCAB|E|", true},
    {"PHOTO;BASE64:QUJDQQ\n", "P PHOTO;BASE64|V ABCA|E|", true},
    {"PHOTO;ENCODING=b:QUJD\n", "P PHOTO;ENCODING=b|V QUJD|E|", true},
    {"PHOTO;ENCODING=BASE64:QU*D\n", "P PHOTO;ENCODING=BASE64|", false},
    {"A:1\n\nB:2", "P A|V 1|E|P B|V 2|E|", true},
    {"A:1\r\n\r\nB:2", "P A|V 1|E|P B|V 2|E|", true},
};

TEST(ContentLineParser, LineTableInOneBlockAndByteByByte)
{
    for (const LineCase& c : kLineCases) {
        const std::string expected(c.transcript);
        const FeedResult whole = FeedWhole(c.input);
        EXPECT_EQ(whole.transcript, expected) << "whole: " << c.input;
        EXPECT_EQ(whole.ok, c.ok) << "whole: " << c.input;
        // Stopping at the first failure makes this run comparable with the one-block run, which
        // gives up on the rest of its block at the same byte.
        const FeedResult bytes = FeedBytes(c.input, true);
        EXPECT_EQ(bytes.transcript, expected) << "bytes: " << c.input;
        EXPECT_EQ(bytes.ok, c.ok) << "bytes: " << c.input;
    }
}

TEST(ContentLineParser, VCard21FoldsKeepTheirWhiteSpace)
{
    LineRecorder recorder;
    ContentLineParser* parser = MakeParser(recorder);
    // With the setting on, a fold loses only its line break: "abc", break, " def" becomes "abc
    // def", and a tab is kept just the same.
    ContentLineParser::SetFoldKeepsWhiteSpace(parser, true);
    const std::string folded = "NOTE:abc\r\n def\r\nX:a\r\n\tb\r\n";
    ContentLineParser::Feed(parser, folded.data(), folded.size(), 0);
    // The switch happens between two blocks, at the end of a complete line, and must affect the
    // lines after it: "c", break, " d" joins to "cd" again.
    ContentLineParser::SetFoldKeepsWhiteSpace(parser, false);
    const std::string later = "Y:c\r\n d\r\n";
    ContentLineParser::Feed(parser, later.data(), later.size(), 1);
    ContentLineParser::Free(parser);
    EXPECT_EQ(recorder.transcript, "P NOTE|V abc def|E|P X|V a\tb|E|P Y|V cd|E|");
}

TEST(ContentLineParser, FailedStepStopsTheBlockButNotLaterBlocks)
{
    // In one block nothing after the failing byte is looked at; fed on, later lines still parse.
    const std::string input = "X;:v\nFN:Ann\n";
    // "X;:" has an empty parameter name, which fails the step at the colon. The FN line lies in
    // the same block and is therefore never reached.
    EXPECT_EQ(FeedWhole(input).transcript, "");
    const FeedResult bytes = FeedBytes(input);
    EXPECT_FALSE(bytes.ok);
    EXPECT_EQ(bytes.transcript, "P FN|V Ann|E|");
}

TEST(ContentLineParser, BadBase64GroupDropsItsValueAndParsingGoesOn)
{
    // The group "QU*D" can't be decoded, so the step fails at its fourth character. The property
    // was reported at the colon already, hence a "P" without "V" or "E"; the valid group "QUJD"
    // that follows is skipped with the rest of the line.
    const FeedResult bytes = FeedBytes("PHOTO;BASE64:QU*DQUJD\nFN:Ann\n");
    EXPECT_FALSE(bytes.ok);
    EXPECT_EQ(bytes.transcript, "P PHOTO;BASE64|P FN|V Ann|E|");
    // An undecodable last group at the end of a value drops the value; one stray character
    // carries no byte and is left out.
    EXPECT_EQ(FeedWhole("P;BASE64:QUJDQ*\nX:1\n").transcript, "P P;BASE64|P X|V 1|E|");
    EXPECT_EQ(FeedWhole("P;BASE64:QUJDQ\n").transcript, "P P;BASE64|V ABC|E|");
}

TEST(ContentLineParser, BlockBoundariesAnywhereGiveTheSameCallbacks)
{
    // The input puts the delicate places side by side: a fold after an escaped byte, a soft line
    // break, a Base64 value that begins with a fold, and a fold inside a parameter value. Parser
    // state has to survive a cut in the middle of each.
    const std::string input =
        "BEGIN:VCARD\r\nNOTE;QUOTED-PRINTABLE:a=3D\r\n b=\r\nc\r\nPHOTO;ENCODING=BASE64:\r\n QUJD\r\n QUJD\r\n"
        "TEL;TYPE=work,\r\n voice:1\r\nEND:VCARD\r\n";
    const std::string expected = FeedWhole(input).transcript;
    // The one-block result is pinned to a literal first. Otherwise a mistake shared by whole and
    // cut runs would go unnoticed in the loop below.
    ASSERT_EQ(expected,
              "P BEGIN|V VCARD|E|P NOTE;QUOTED-PRINTABLE|V a=bc|E|P PHOTO;ENCODING=BASE64|V ABCABC|E|"
              "P TEL;TYPE=work,voice|V 1|E|P END|V VCARD|E|");
    // The cut runs from 1 to size - 1, so both blocks hold at least one byte and each inner
    // boundary is tried once, including those between CR, LF and the white space of a fold.
    for (size_t cut = 1; cut < input.size(); ++cut) {
        LineRecorder recorder;
        ContentLineParser* parser = MakeParser(recorder);
        ContentLineParser::Feed(parser, input.data(), cut, 0);
        ContentLineParser::Feed(parser, input.data() + cut, input.size() - cut, 1);
        ContentLineParser::Free(parser);
        EXPECT_EQ(recorder.transcript, expected) << "cut at " << cut;
    }
}

TEST(ContentLineParser, LongValuesAreDeliveredWholeAndLinesOverTheLimitAreRejected)
{
    // A value far beyond the buffer's first size arrives in one piece.
    std::string big(3 * 1024 * 1024, 'x');
    const FeedResult run = FeedWhole("NOTE:" + big + "\nFN:Ann\n");
    EXPECT_EQ(run.transcript, "P NOTE|V " + big + "|E|P FN|V Ann|E|");

    // Over the limit (lowered here from 2 GiB) the line fails and is dropped whole; the next
    // line is read normally, also after the buffer was given back.
    LineRecorder recorder;
    ContentLineParser* parser = MakeParser(recorder);
    // The limit has to be set before the long lines are fed; 5000 bytes then suffice to exceed it.
    ContentLineParser::SetLineLimit(parser, 4096);
    const std::string longLine = "NOTE:" + std::string(5000, 'y') + "\n";
    // The property is reported before its value grows too long, which leaves a lone "P NOTE" in
    // the transcript. The failure also ends the block, so the line break at its end is not read
    // and the parser is still inside the dropped line.
    EXPECT_EQ(ContentLineParser::Feed(parser, longLine.data(), longLine.size(), 0), 0);
    // These 6000 bytes continue the dropped line and must not start a new one. Only their line
    // break ends it, after which FN is read as usual.
    const std::string rest = std::string(6000, 'y') + "\nFN:Ann\n";
    for (char c : rest)
        ContentLineParser::Feed(parser, &c, 1, 0);
    // Here the name itself exceeds the limit, so no property is reported at all. The "X:1" in this
    // block is not reached either.
    const std::string longName = std::string(5000, 'N') + ":v\nX:1\n";
    EXPECT_EQ(ContentLineParser::Feed(parser, longName.data(), longName.size(), 0), 0);
    // The leading "v" and its line break finish the dropped line. The X in the transcript comes
    // from this block, which is why it appears once and not twice.
    const std::string last = "v\nX:1\n";
    EXPECT_NE(ContentLineParser::Feed(parser, last.data(), last.size(), 1), 0);
    ContentLineParser::Free(parser);
    EXPECT_EQ(recorder.transcript, "P NOTE|P FN|V Ann|E|P X|V 1|E|");
}

// The value callback alone gets the raw "QUJD" although the line names BASE64: decoding depends on
// a property callback being set, and a caller interested in decoded bytes must register both.
TEST(ContentLineParser, WithoutPropertyCallbackValuesStayUndecoded)
{
    LineRecorder recorder;
    ContentLineParser* parser = ContentLineParser::Create();
    ContentLineParser::SetValueCallback(parser, &LineRecorder::OnValue);
    ContentLineParser::SetUserData(parser, &recorder);
    const std::string input = "PHOTO;BASE64:QUJD\n";
    ContentLineParser::Feed(parser, input.data(), input.size(), 1);
    ContentLineParser::Free(parser);
    EXPECT_EQ(recorder.transcript, "V QUJD|E|");
}

TEST(ContentLineParser, Base64Digits)
{
    // The values follow the Base64 alphabet: capitals 0 to 25, small letters 26 to 51, digits 52
    // to 61. 255 can't be a digit value and means "no digit", which covers the padding sign and
    // bytes beyond ASCII.
    EXPECT_EQ(ContentLineParser::DecodeBase64Digit('A'), 0);
    EXPECT_EQ(ContentLineParser::DecodeBase64Digit('z'), 51);
    EXPECT_EQ(ContentLineParser::DecodeBase64Digit('9'), 61);
    EXPECT_EQ(ContentLineParser::DecodeBase64Digit('+'), 62);
    EXPECT_EQ(ContentLineParser::DecodeBase64Digit('/'), 63);
    EXPECT_EQ(ContentLineParser::DecodeBase64Digit('='), 255);
    EXPECT_EQ(ContentLineParser::DecodeBase64Digit(0xC3), 255);
}

TEST(ContentLineText, SplitAndUnescape)
{
    using List = std::vector<std::string>;
    // Separators at the end count: four of them make five parts, the last three empty. An empty
    // value is still one part, so the result is never an empty list here.
    EXPECT_EQ(SplitContentLineValue("Smith;John;;;", ';'), (List {"Smith", "John", "", "", ""}));
    // Splitting also unescapes each part. An escaped separator stays text, but in "a\\;b" the
    // backslash itself is escaped, so the semicolon after it does split.
    EXPECT_EQ(SplitContentLineValue("a\\;b;c\\,d", ';'), (List {"a;b", "c,d"}));
    EXPECT_EQ(SplitContentLineValue("", ';'), (List {""}));
    EXPECT_EQ(SplitContentLineValue("a\\\\;b", ';'), (List {"a\\", "b"}));
    EXPECT_EQ(UnescapeContentLineText("a\\nb\\\\c\\,d"), "a\nb\\c,d");
    EXPECT_EQ(UnescapeContentLineText("x\\N"), "xN");
    // A lone backslash at the end has nothing to escape and is dropped.
    EXPECT_EQ(UnescapeContentLineText("end\\"), "end");

    // Names are compared without regard to case and the first match wins, so "type" finds WORK and
    // not HOME. "TYP" is only a prefix and finds nothing, which gives an empty string.
    VCFProperty property {"TEL", {{"Type", "WORK"}, {"TYPE", "HOME"}, {"PREF", ""}}};
    EXPECT_EQ(property.GetParameter("type"), "WORK");
    EXPECT_EQ(property.GetParameter("TYP"), "");
}

}  // namespace
