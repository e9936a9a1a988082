/*
 * Feeds small mails through the renderer and compares each page as a whole string, so one changed
 * space or tag fails. The fixture parses mail text into parts, which go to RenderMessageHtml with
 * a flag asking for a charset prefix. RTF is covered both through a mail and by calling
 * ExtractRTFPlainText on raw RTF.
 */
#include "ui/finder/MessageHtml.h"

#include <gtest/gtest.h>

#include "tests/ui/finder/MailFixtures.h"

namespace {

using VelmoorFinderTest::PartsOf;
using VelmoorFinderTest::SinglePart;
using VelmoorFinderTest::WithParts;

TEST(RenderMessageHtml, EachBodyKindAndTheCharsetPrefix)
{
    struct Case {
        const char* name;
        std::string mail;
        bool prefix;
        std::string expected;  // the whole page, UTF-8
    };
    // In the plain text row each special character becomes its entity with a space on either side,
    // added to the spaces already there: "a < b" gives "a", two spaces, "&lt;", two spaces, "b".
    // The newline becomes "<br>" padded the same way.
    const Case cases[] = {
        {"html with charset", SinglePart("text/html; charset=iso-8859-1", "<p>caf\xe9</p>"), true,
         "<meta charset='UTF-8'><p>caf\xc3\xa9</p>"},
        {"html with charset, no prefix asked", SinglePart("text/html; charset=iso-8859-1", "<p>caf\xe9</p>"), false,
         "<p>caf\xc3\xa9</p>"},
        // Without a charset the codec comes from the page, and the prefix is never added.
        {"html without charset", SinglePart("text/html", "<p>caf\xe9</p>"), true, "<p>caf\xc3\xa9</p>"},
        {"html with meta charset", SinglePart("text/html", "<meta charset=\"utf-8\"><p>caf\xc3\xa9</p>"), true,
         "<meta charset=\"utf-8\"><p>caf\xc3\xa9</p>"},
        {"html with an unknown charset", SinglePart("text/html; charset=x-nothing", "<p>caf\xe9</p>"), true,
         "<p>caf\xc3\xa9</p>"},
        {"plain text", SinglePart("text/plain; charset=utf-8", "a < b & \"c\"\nnext"), true,
         "<meta charset='UTF-8'>a  &lt;  b  &amp;   &quot; c &quot;  <br> next"},
        {"plain text without prefix", SinglePart("text/plain", "line"), false, "line"},
        {"enriched", SinglePart("text/enriched", "<bold>Hi</bold>"), false, "<b>Hi</b>"},
        {"no body", SinglePart("image/png", "AAAA"), true, ""},
    };
    for (const Case& c : cases) {
        auto parsed = PartsOf(c.mail);
        EXPECT_EQ(VMRAppCommon::RenderMessageHtml(parsed.parts, c.prefix).toStdString(), c.expected) << c.name;
    }
    // Null parts give an empty page even when the prefix is asked for, as does a mail whose only
    // part is a picture.
    EXPECT_TRUE(VMRAppCommon::RenderMessageHtml(nullptr, true).isEmpty());
}

TEST(RenderMessageHtml, AnRtfBodyShowsItsTextAndNeverThrows)
{
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                            "\\f0 Hello \\b world\\b0\\par Caf\\'e9 \\u8364?{\\*\\generator Writer;}}";
    auto only = PartsOf(SinglePart("text/rtf", rtf));
    QString page;
    ASSERT_NO_THROW(page = VMRAppCommon::RenderMessageHtml(only.parts, true));
    EXPECT_EQ(page.toStdString(), "<meta charset='UTF-8'>Hello world <br> Caf\xc3\xa9 \xe2\x82\xac");

    // With a plain-text alternative beside it, the plain text is shown.
    auto both = PartsOf(
        "From: a@example.com\nSubject: R\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=B\n\n"
        "--B\nContent-Type: text/plain\n\nThe plain words\n--B\nContent-Type: text/rtf\n\n" +
        rtf + "\n--B--\n");
    EXPECT_EQ(VMRAppCommon::RenderMessageHtml(both.parts, false).toStdString(), "The plain words");
}

TEST(RenderMessageHtml, TheAppleAttachmentObjectBecomesAPictureOnlyBesideParts)
{
    const std::string html = "<p><OBJECT type=\"application/x-apple-msg-attachment\" data=\"cid:x\"></object></p>";
    auto alone = PartsOf(SinglePart("text/html; charset=utf-8", html));
    EXPECT_EQ(VMRAppCommon::RenderMessageHtml(alone.parts, false).toStdString(), html);

    // With a part beside the body, the object takes that part's type, image/png, and its tag comes
    // out in lower case; the data attribute stays as it was.
    auto withPart = PartsOf(WithParts(html, {"Content-Type: image/png\nContent-Disposition: attachment; filename=a.png\n"
                                             "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n"}));
    EXPECT_EQ(VMRAppCommon::RenderMessageHtml(withPart.parts, false).toStdString(),
              "<p><object type=\"image/png\" data=\"cid:x\"></object></p>");
}

TEST(RTFPlainText, DestinationsEscapesAndDeepNesting)
{
    struct Case {
        std::string rtf;
        std::string text;
    };
    const Case cases[] = {
        {"{\\rtf1 a\\tab b\\line c}", "a\tb\nc"},
        {"{\\rtf1 {\\*\\unknown hidden}shown}", "shown"},
        {"{\\rtf1\\uc2 \\u20320xy\\u22909 ab}", "\xe4\xbd\xa0\xe5\xa5\xbd"},
        {"{\\rtf1 \\{braces\\} and \\\\}", "{braces} and \\"},
        {"{\\rtf1 {\\pict\\pngblip 89504e47}after}", "after"},
        {"{\\rtf1 cut\\'", "cut"},
        {std::string(100000, '{') + "deep" + std::string(100000, '}'), "deep"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VMRAppCommon::ExtractRTFPlainText(c.rtf), c.text) << c.rtf.substr(0, 60);
}

}  // namespace
