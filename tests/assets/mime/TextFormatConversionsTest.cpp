/*
 * Checks the converters between HTML, plain text and enriched text through tables of input and
 * exact output. Each converter returns a success flag and writes to a string the caller owns, and
 * that string is treated in two ways: the HTML to text conversion adds to what is there, while the
 * plain text to HTML conversion replaces it. The larger HTML tests build their input in loops to
 * reach sizes and nesting depths that a literal could not show.
 */
#include "assets/mime/TextFormatConversions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace DraveneMIMEEngineCommon;

namespace {

std::string HTMLText(const std::string& html)
{
    std::string out;
    EXPECT_TRUE(ConvertHTMLToPlainText(html, out));
    return out;
}

TEST(TextFormatConversions, HTMLToPlainText)
{
    // Cells and neighbouring spans are parted by a space, rows and blocks by a newline. Title,
    // style and script text is dropped, but noscript text stays. Empty input gives no newline at
    // all.
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p>a</p><p>b</p>", "a\nb\n"},
        {"<span>a</span><span>b</span>", "a b\n"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", "a b\nc d\n"},
        {"<html><head><title>T</title><style>p{}</style></head><body><script>x()</script><p>v</p></body></html>",
         "v\n"},
        {"<noscript>n</noscript>", "n\n"},
        {"a &amp; b<br>c", "a & b \nc\n"},
        {"<div><div><p>deep</p></div></div>tail", "deep\ntail\n"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTMLText(c.html), c.text) << c.html;

    // The old text has no line end, so one is put in before the new text: "kept" becomes
    // "kept\nx\n".
    std::string appended = "kept";
    ConvertHTMLToPlainText("<b>x</b>", appended);
    EXPECT_EQ(appended, "kept\nx\n");
}

TEST(TextFormatConversions, TextsOfEverySizeGiveTheirWholeTextOneAfterAnother)
{
    // Short texts are parsed from blocks a thread keeps between parses, with pieces too large for
    // a block made alone; longer texts go the ordinary way. Each must come out whole, in any order.
    for (size_t size : {0, 10, 4000, 16383, 16384, 16385, 40000, 32767, 32768, 32769, 70000, 10}) {
        // The size is that of one unbroken text node; the markup around it adds 1127 bytes. The
        // closing 10 repeats a small parse after the 70000 one on the same thread.
        const std::string word(size, 'w');
        std::string html = "<p>" + word + "</p>";
        for (int i = 0; i < 40; ++i)
            html += "<div><b>x</b> <i>y</i></div>";
        // An empty paragraph leaves no blank line, so for size 0 the expected text starts at the
        // first "x y".
        std::string expected = word.empty() ? "" : word + "\n";
        for (int i = 0; i < 40; ++i)
            expected += "x y\n";
        EXPECT_EQ(HTMLText(html), expected) << size;
    }
}

TEST(TextFormatConversions, DeeplyNestedHTMLIsWalkedWithoutRecursion)
{
    std::string html;
    for (int i = 0; i < 3000; ++i)
        html += "<span>";
    html += "x";
    EXPECT_EQ(HTMLText(html), "x\n");
}

TEST(TextFormatConversions, HostileHTMLIsBoundedBeforeItReachesTheParser)
{
    // Each would take gigabytes of recorded parse errors or minutes of tree building in gumbo.
    auto repeated = [](const std::string& piece, size_t times) {
        std::string text;
        text.reserve(piece.size() * times);
        for (size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    // The last case is 210000 * 5 = 1050000 bytes of tags before its text. Script and comment are
    // still dropped and the character reference still becomes UTF-8, but here the break leaves no
    // space before its newline, unlike "b \nc" in HTMLToPlainText.
    struct Case {
        std::string html;
        std::string text;
    } cases[] = {
        {repeated("<bold>", 20000) + "needle", "needle\n"},
        {repeated("<b><a>", 35000) + "needle", "needle\n"},
        {repeated("<div>", 100000) + "needle &amp; thread", "needle & thread\n"},
        {repeated("<div>", 210000) + "<script>hidden()</script>a<br>b<!-- c -->&#x4e2d;", "a\nb\xE4\xB8\xAD\n"},
    };
    for (const auto& c : cases) {
        std::string out = "kept";
        EXPECT_TRUE(ConvertHTMLToPlainText(c.html, out));
        EXPECT_EQ(out, "kept\n" + c.text) << c.html.substr(0, 40);
    }
}

TEST(TextFormatConversions, PlainTextToHTML)
{
    std::string out = "replaced";
    EXPECT_TRUE(ConvertPlainTextToHTML("a<b\r\nc\n\"d\"&\te\r", out));
    // CRLF, a lone LF and a lone CR each give one break. Every replaced character brings a space
    // on both sides, hence the double spaces where two of them meet.
    EXPECT_EQ(out, "a &lt; b <br> c <br>  &quot; d &quot;  &amp;  &#9; e <br> ");
}

TEST(TextFormatConversions, EnrichedToHTML)
{
    // Outside nofill, a run of n newlines between texts gives n - 1 breaks and one CRLF, and a
    // newline at the end gives nothing. Tag names ignore case and surrounding spaces.
    struct Case {
        const char* enriched;
        const char* html;
    } cases[] = {
        {"<bold>word</bold>", "<b>word</b>"},
        {"a\nb", "a\r\nb"},
        {"a\n\nb", "a<br>\r\nb"},
        {"a\n\n\nb\n", "a<br><br>\r\nb"},
        {"<param>x</param>", "<?param &gt;x>"},
        {"<underline>u</underline>", "<?underline>u<?/underline>"},
        {"<<a> & b", "&lt;a&gt; &amp; b"},
        {"<nofill>a\n\nb</nofill>", "<pre>a\r\n\r\nb</pre>"},
        {"<param><bold></param>", "<?param &gt;&lt;bold&gt;>"},
        {"< Italic >i</italic>\r", "<i>i</i>"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(ConvertEnrichedToHTML(c.enriched, out));
        EXPECT_EQ(out, c.html) << c.enriched;
    }
}

TEST(TextFormatConversions, EnrichedToPlainText)
{
    // A single newline joins lines with a space, and a run of n keeps n - 1. An unclosed tag
    // swallows the rest of the input.
    struct Case {
        const char* enriched;
        const char* text;
    } cases[] = {
        {"one\ntwo", "one two"},
        {"one\n\ntwo", "one\ntwo"},
        {"one\n\n\ntwo\n", "one\n\ntwo"},
        {"a<<b", "a<b"},
        {"<bold>x</bold>", "x"},
        {"<param>dropped</param>kept", "kept"},
        {"<nofill>a\nb</nofill>", "a\nb"},
        {"a<bold", "a"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_TRUE(ConvertEnrichedToPlainText(c.enriched, out));
        EXPECT_EQ(out, c.text) << c.enriched;
    }
}

TEST(TextFormatConversions, RTFConversionIsNotImplemented)
{
    std::string out;
    try {
        ThrowNotImplemented("{\\rtf1}", out);
        // Reached only when nothing was thrown; an exception of another type passes the handler
        // and fails the test in gtest.
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Not Implemented");
    }
}

}  // namespace
