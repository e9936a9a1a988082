// The shared property readers and value-stream writers over builder messages: edge lengths of the
// base64 and quoted-printable writers, text escaping and folding, and conversions whose characters
// fall across the writers' read pieces.
#include <gtest/gtest.h>

#include <sstream>

#include "converters/mail/PSTPropertyHelpers.h"
#include "core/text/Base64.h"
#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"
#include "pst/ndb/Exceptions.h"
#include "tests/converters/ConverterTestStore.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;
using DraveneStringUtilities::EncodingForCodePage;

namespace {

// Shifted left by 16 and joined with a type, it gives a property tag, for example 0x6700001F for
// Unicode text. The next id, 0x6701, is used below as one that no message has.
constexpr uint16_t kValueId = 0x6700;  // a property of the test's own, binary or text

// The type is only a label on the bytes. The stream tests store UTF-16 or 1252 text as binary
// (0x0102) and tell the writer the encoding separately.
PropValue Value(uint16_t type, Bytes bytes)
{
    return PropValue{kValueId, type, std::move(bytes)};
}

// One message per value; the value of message i under kValueId.
struct Values {
    explicit Values(const std::vector<PropValue>& values) : store(Specs(values)) {}
    // Static because the constructor calls it to initialise `store`, when the object is not yet
    // complete.
    static std::vector<MessageSpec> Specs(const std::vector<PropValue>& values)
    {
        std::vector<MessageSpec> specs;
        for (size_t i = 0; i < values.size(); ++i) {
            MessageSpec m;
            // The subject carries the index, so a message can be found again without relying on
            // the order in which the store lists them.
            m.subject = "m" + std::to_string(i);
            m.extraProps = {values[i]};
            specs.push_back(m);
        }
        return specs;
    }
    std::shared_ptr<pstsdk::message> Message(size_t i)
    {
        // Compares the whole subject, so "m1" does not match "m10". An index with no message
        // throws, which ends the test at once instead of handing on a null pointer.
        for (auto& m : store.messages)
            if (DraveneStringUtilities::WideToUTF8(m->get_property_bag().read_string_prop(0x0037001F)) == "m" + std::to_string(i))
                return m;
        throw std::runtime_error("no message");
    }
    // Opens a new stream at each call, so no test inherits a read position from an earlier one.
    // The type must be the one the value was stored with.
    pstsdk::hnid_stream_device Stream(size_t i, uint16_t type)
    {
        return Message(i)->get_property_bag().open_prop_stream(uint32_t(kValueId) << 16 | type);
    }
    ConverterTestStore store;
};

// Strict enough to expose a broken writer: a soft break is dropped only as "=\r\n", and an "=" at
// the very end of the text makes `stoi` throw. Each escape takes three characters, two skipped
// here and one by the loop.
std::string DecodeQuotedPrintable(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (text.compare(i, 3, "=\r\n") == 0) {
            i += 2;
        } else {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Lengths exclude the CRLF. The part after the last CRLF is measured in the return, so "ab\r\ncde"
// gives 3 and text without a break gives its full size.
size_t LongestLine(const std::string& text)
{
    size_t longest = 0, start = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; start = at + 2, at = text.find("\r\n", start))
        longest = std::max(longest, at - start);
    return std::max(longest, text.size() - start);
}

}  // namespace

TEST(PSTPropertyHelpers, ReadersAnswerByIdAndRefuseAbsentProperties)
{
    // Little-endian FE FF FF FF is 0xFFFFFFFE, which is -2 as a signed 32-bit number; a reader
    // that lost the sign would return 4294967294.
    Values v({Value(0x0003, {0xFE, 0xFF, 0xFF, 0xFF})});
    auto m = v.Message(0);
    EXPECT_EQ(ReadPSTLongProp(m, uint32_t(kValueId) << 16 | 0x0003), -2);
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(ReadPSTStringProp(m, 0x0037001F)), "m0");
    EXPECT_TRUE(PSTPropExists(m, 0x0037001E));  // the id decides, not the stored type
    EXPECT_FALSE(PSTPropExists(m, 0x6701001F));
    EXPECT_THROW(ReadPSTLongProp(m, 0x67010003), pstsdk::key_not_found<unsigned short>);
    EXPECT_THROW(ReadPSTStringProp(m, 0x6701001F), pstsdk::key_not_found<unsigned short>);
}

TEST(PSTPropertyHelpers, AppendPropTextEscapesSeparatorsAndLineBreaks)
{
    // Holds all three kinds of line break. With escaping, CRLF, a lone CR and a lone LF each
    // become a single "\n", so the CRLF must not yield two.
    Values v({Value(0x001F, Utf16Le(u"a,b;c\\d\r\ne\rf\ng\u00e9")), Value(0x001F, {})});
    // The text already present must survive, as the function appends and does not assign.
    std::string out = "x:";
    AppendPSTPropText(out, v.Message(0)->get_property_bag(), uint32_t(kValueId) << 16 | 0x001F, 65001, true);
    EXPECT_EQ(out, "x:a\\,b\\;c\\\\d\\ne\\nf\\ng\xC3\xA9");
    out.clear();
    AppendPSTPropText(out, v.Message(0)->get_property_bag(), uint32_t(kValueId) << 16 | 0x001F, 65001, false);
    EXPECT_EQ(out, "a,b;c\\d\r\ne\rf\ng\xC3\xA9");
    out.clear();
    // An empty value and an absent property both add nothing. The absent one does not throw here,
    // unlike in ReadPSTStringProp.
    AppendPSTPropText(out, v.Message(1)->get_property_bag(), uint32_t(kValueId) << 16 | 0x001F, 65001, true);
    AppendPSTPropText(out, v.Message(1)->get_property_bag(), 0x6701001F, 65001, true);
    EXPECT_EQ(out, "");
}

TEST(PSTPropertyHelpers, Base64LinesAndSeparators)
{
    struct Case {
        size_t length;
        std::vector<size_t> lines;  // characters per line
        size_t separators;
    };
    // 56 bytes also make 76 characters, but no whole line; a read ends on a line at 57,000 bytes.
    const std::vector<Case> cases = {{0, {}, 0},          {114, {76, 76}, 2},       {115, {76, 76, 4}, 2},
                                     {56, {76}, 0},       {57 + 56, {76, 76}, 1},   {57000, {}, 1000},
                                     {57000 + 56, {}, 1000}, {57000 * 2 + 1, {}, 2000}};
    std::vector<PropValue> values;
    for (const auto& c : cases) {
        Bytes b(c.length);
        // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a
        // piece that is lost, doubled or shifted shows up in the decoded bytes.
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i * 7 + 3);
        values.push_back(Value(0x0102, b));
    }
    Values v(values);
    for (size_t i = 0; i < cases.size(); ++i) {
        std::ostringstream out;
        // "|" is not in the base64 alphabet, so separators can be counted and stripped without
        // touching the data.
        EXPECT_TRUE(WritePSTStreamBase64(v.Stream(i, 0x0102), out, "|\n"));
        const std::string text = out.str();
        size_t separators = 0;
        std::vector<size_t> lines;
        size_t start = 0;
        for (size_t at = text.find("|\n"); at != std::string::npos; start = at + 2, at = text.find("|\n", start)) {
            lines.push_back(at - start);
            ++separators;
        }
        // Adds the last line only if it has no separator after it; otherwise 114 bytes would seem
        // to have a third, empty line.
        if (start < text.size())
            lines.push_back(text.size() - start);
        EXPECT_EQ(separators, cases[i].separators) << cases[i].length;
        // An empty list means the lines are not spelled out. The long cases then rest on the
        // separator count, the limit of 76 and the decoded bytes.
        if (!cases[i].lines.empty())
            EXPECT_EQ(lines, cases[i].lines) << cases[i].length;
        for (size_t l : lines)
            EXPECT_LE(l, 76u);
        std::vector<char> encoded;
        for (char c : text)
            if (c != '|' && c != '\n')
                encoded.push_back(c);
        std::vector<uint8_t> decoded;
        DraveneStringUtilities::Base64Decode(encoded, decoded);
        EXPECT_EQ(decoded, values[i].value) << cases[i].length;
    }
    std::ostringstream failed;
    // The stream is bad before the first write and the value has 114 bytes to write, so the writer
    // has to report the failure through its result.
    failed.setstate(std::ios_base::badbit);
    EXPECT_FALSE(WritePSTStreamBase64(v.Stream(1, 0x0102), failed, "\r\n"));
}

TEST(PSTPropertyHelpers, QuotedPrintableKeepsLinesShortAndCharactersWhole)
{
    const auto utf8 = DraveneStringUtilities::UTF8Encoding();
    const auto utf16 = DraveneStringUtilities::UTF16LEEncoding();
    // A surrogate pair on the 512-byte edge of the old fixed pieces, and cp1252 text full of "€"
    // that triples in UTF-8.
    std::u16string edge(255, u'a');
    // 255 units fill 510 bytes, so the first half of the pair lies in bytes 510 and 511 and the
    // second half starts at 512. Converting the halves separately would lose the character.
    edge += u"\U0001F600 tail = done";
    const std::string euros(3000, '\x80');
    // After 74 characters the escape "=3D" would reach column 77. It has to move to the next line
    // whole, as an escape cut by a soft break could not be decoded.
    const std::string equalsNearTheEnd = std::string(74, 'x') + "=y";
    Values v({Value(0x0102, {}), Value(0x0102, Raw(std::string(100, 'L'))), Value(0x0102, Utf16Le(edge)),
              Value(0x0102, Raw(euros)), Value(0x0102, Raw(equalsNearTheEnd))});
    struct Case {
        size_t message;
        DraveneStringUtilities::TextEncodingRef from;
        std::string exact;    // when not empty, the whole output
        std::string decoded;  // else what decoding gives back
    };
    // An empty value still produces one encoded line break. Of 100 letters, 75 go on the first
    // line with "=" as the 76th character, and 25 follow. The 3000 euro signs become 9000 UTF-8
    // bytes, or 27,000 characters of escapes before soft breaks.
    const std::vector<Case> cases = {
        {0, utf8, "=0D=0A", ""},
        {1, utf8, std::string(75, 'L') + "=\r\n" + std::string(25, 'L'), ""},
        {2, utf16, "", DraveneStringUtilities::WideToUTF8(edge)},
        {3, EncodingForCodePage(1252), "", [] {
             std::string s;
             for (int i = 0; i < 3000; ++i)
                 s += "\xE2\x82\xAC";
             return s;
         }()},
        {4, utf8, "", equalsNearTheEnd},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        EXPECT_TRUE(WritePSTStreamQuotedPrintable(v.Stream(c.message, 0x0102), c.from, out, utf8)) << c.message;
        if (!c.exact.empty())
            EXPECT_EQ(out.str(), c.exact);
        else
            EXPECT_EQ(DecodeQuotedPrintable(out.str()), c.decoded) << c.message;
        EXPECT_LE(LongestLine(out.str()), 76u) << c.message;
    }
}

TEST(PSTPropertyHelpers, TextIsEscapedFoldedAndBlankValuesAreLeftOut)
{
    // The fold falls after 75 characters, and the next line opens with a space that belongs to the
    // fold, not to the text. The remaining 5 letters follow, then the escaped comma and line
    // break.
    const std::string longText = std::string(80, 'a') + ",b\r\nc";
    std::u16string edge(255, u'b');
    edge += u"\U0001F600";
    Values v({Value(0x0102, Raw("\r\n\r\n")), Value(0x0102, {}), Value(0x0102, Raw(longText)),
              Value(0x0102, Utf16Le(edge))});
    const auto utf8 = DraveneStringUtilities::UTF8Encoding();
    // A value of nothing but line breaks counts as blank just like an empty one: the result is
    // false and the output stays untouched, so a caller can leave the field out.
    for (size_t blank : {0u, 1u}) {
        std::ostringstream out;
        EXPECT_FALSE(WritePSTStreamAsText(v.Stream(blank, 0x0102), utf8, out));
        EXPECT_EQ(out.str(), "");
    }
    std::ostringstream out;
    EXPECT_TRUE(WritePSTStreamAsText(v.Stream(2, 0x0102), utf8, out));
    EXPECT_EQ(out.str(), std::string(75, 'a') + "\r\n " + std::string(5, 'a') + "\\,b\\nc");
    std::ostringstream wide;
    EXPECT_TRUE(WritePSTStreamAsText(v.Stream(3, 0x0102), DraveneStringUtilities::UTF16LEEncoding(), wide));
    std::string unfolded = wide.str();
    // Undoes the folding before comparing, so the check does not depend on where the lines were
    // cut. Each erase shortens the text, so the loop ends.
    for (size_t at = unfolded.find("\r\n "); at != std::string::npos; at = unfolded.find("\r\n "))
        unfolded.erase(at, 3);
    EXPECT_EQ(unfolded, DraveneStringUtilities::WideToUTF8(edge));
}

TEST(PSTPropertyHelpers, CopiesFromThePositionAndQuotesFromLines)
{
    // 600 characters of two bytes each, 1200 bytes in UTF-16 and again in UTF-8.
    std::u16string text(600, u'\u00e9');
    Values v({Value(0x0102, Raw("From me\nplain\n>From you\nfrom x\n")), Value(0x0102, Utf16Le(text))});
    std::ostringstream quoted;
    EXPECT_TRUE(WritePSTStreamEscapingFrom(v.Stream(0, 0x0102), quoted));
    // A line that already starts with ">From " gets one more ">", so that removing one from each
    // such line restores the text. Lower-case "from " is no separator and stays as it is.
    EXPECT_EQ(quoted.str(), ">From me\nplain\n>>From you\nfrom x\n");

    auto stream = v.Stream(0, 0x0102);
    // Skips "From ", so the copy must begin at "me": the function reads from the current position
    // and does not rewind. It also adds no quoting, as the single ">" shows.
    stream.seek(5, std::ios_base::beg);
    std::ostringstream copied;
    EXPECT_TRUE(CopyPSTStream(stream, copied));
    EXPECT_EQ(copied.str(), "me\nplain\n>From you\nfrom x\n");

    std::ostringstream converted;
    EXPECT_TRUE(CopyPSTStreamConverted(v.Stream(1, 0x0102), DraveneStringUtilities::UTF16LEEncoding(), converted,
                                       DraveneStringUtilities::UTF8Encoding()));
    EXPECT_EQ(converted.str(), DraveneStringUtilities::WideToUTF8(text));
}

TEST(PSTPropertyHelpers, MIMEHelpers)
{
    EXPECT_EQ(StripMIMEParameters("text/plain; charset=utf-8"), "text/plain");
    EXPECT_EQ(StripMIMEParameters("text/html"), "text/html");
    // The comma inside the quotes must not split the first entry. The group counts as one entry,
    // with its name in `first` and its members in `second`, so three entries result; a bare
    // address leaves `first` empty.
    const auto list = ParseAddressList("\"Doe, Jane\" <jane@example.com>, bob@example.org, Team: a@x.org;");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(list[0].first), "Doe, Jane");
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(list[0].second), "jane@example.com");
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(list[1].first), "");
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(list[1].second), "bob@example.org");
    EXPECT_EQ(DraveneStringUtilities::WideToUTF8(list[2].first), "Team");
    EXPECT_NE(DraveneStringUtilities::WideToUTF8(list[2].second).find("a@x.org"), std::string::npos);
    EXPECT_TRUE(ParseAddressList("").empty());
}
