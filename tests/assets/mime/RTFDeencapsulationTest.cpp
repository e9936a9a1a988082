// HTML and plain text wrapped in RTF bodies given back as they were: markup of the tag groups, text
// outside the RTF-only runs, escapes in the document's and the fonts' code pages, and documents
// that are not wrapped bodies (or are hostile) recognised as such.
#include "assets/mime/RTFDeencapsulation.h"

#include <gtest/gtest.h>

#include <string>

using namespace DraveneMIMEEngineCommon;

namespace {

// As Outlook writes a wrapped HTML body: the header, then tag groups, text between them, and the
// RTF-only rendering (paragraph marks, a picture) in runs marked off.
const std::string kWrappedHTML =
    "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\fbidis \\deff0{\\fonttbl\r\n"
    "{\\f0\\fswiss\\fcharset0 Arial;}\r\n"
    "{\\f1\\fmodern Courier New;}\r\n"
    "{\\f4\\fswiss\\fcharset204 Arial Cyr;}}\r\n"
    "{\\colortbl\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "\\uc1\\pard\\plain\\deftab360 \\f0\\fs24 \r\n"
    "{\\*\\htmltag19 <html>}\r\n"
    "{\\*\\htmltag34 <head>}\r\n"
    "{\\*\\htmltag161 <meta charset=\"windows-1252\">}\r\n"
    "{\\*\\htmltag41 </head>}\r\n"
    "{\\*\\htmltag2 \\par }\r\n"
    "{\\*\\htmltag50 <body>}\\htmlrtf \\lang1033 \\htmlrtf0 \r\n"
    "{\\*\\htmltag64 <p>}\\htmlrtf {\\htmlrtf0 Caf\\'e9 \\{braces\\} \\u8364?uro {\\f4 \\'c0\\'c1}\\htmlrtf\\par}\\htmlrtf0\r\n"
    "{\\*\\htmltag72 </p>}\r\n"
    "{\\*\\htmltag84 <img src=\"cid:a@b\">}{\\*\\mhtmltag84 <img src=\"http://x/a.png\">}\r\n"
    "\\htmlrtf {\\pict\\pngblip 89504e47}\\htmlrtf0\r\n"
    "{\\*\\htmltag58 </body>}\r\n"
    "{\\*\\htmltag27 </html>}}";

const std::string kHTML =
    "<html><head><meta charset=\"windows-1252\"></head>\r\n<body><p>Caf\xC3\xA9 {braces} \xE2\x82\xACuro "
    "\xD0\x90\xD0\x91</p><img src=\"cid:a@b\"></body></html>";

// A wrapped plain text in code page 1251 with a character outside the BMP, an unknown ignorable
// destination and binary data whose bytes would otherwise read as group marks.
const std::string kWrappedText =
    "{\\rtf1\\ansi\\ansicpg1251\\fromtext \\deff0{\\fonttbl {\\f0\\fswiss\\fcharset204 Arial;}}\r\n"
    "\\uc1\\pard\\plain \\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par Line two\\tab tabbed \\u-10179?\\u-8704?\\par "
    "{\\*\\unknown skipped}\\bin3 {}\\ end\\line\\ldblquote q\\rdblquote}";

const std::string kText =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\nLine two\ttabbed \xF0\x9F\x98\x80\r\n end\r\n"
    "\xE2\x80\x9Cq\xE2\x80\x9D";

TEST(RTFDeencapsulation, WrappedBodiesComeBackAsTheyWere)
{
    struct Case {
        const char* name;
        std::string rtf;
        RTFEncapsulation kind;
        std::string text;
    } cases[] = {
        {"html", kWrappedHTML, RTFEncapsulation::HTML, kHTML},
        {"text", kWrappedText, RTFEncapsulation::Text, kText},
        // Two bytes of one double-byte character stay together; a second \uc changes the skip.
        {"double byte", "{\\rtf1\\ansi\\ansicpg932\\fromtext {\\fonttbl}\\'93\\'fa\\uc2\\u26412??x}",
         RTFEncapsulation::Text, "\xE6\x97\xA5\xE6\x9C\xAC" "x"},
        // The input ends inside an escape: what came before it is kept.
        {"cut short", "{\\rtf1\\fromtext {\\fonttbl}abc\\'4", RTFEncapsulation::Text, "abc"},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(DeencapsulateRTF(c.rtf, out), c.kind) << c.name;
        EXPECT_EQ(out, c.text) << c.name;
    }
}

TEST(RTFDeencapsulation, DocumentsOfTheirOwnAndHostileOnesAreNotWrappedBodies)
{
    const std::string cases[] = {
        "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n",
        // The marker counts only in the header, before the first group and the first text.
        "{\\rtf1\\ansi{\\fonttbl}\\fromhtml1 <p>}",
        "{\\rtf1\\ansi hello\\fromtext x}",
        "{\\rtf1\\ansi\\fromhtml0 {\\fonttbl}x}",
        "<html>not rtf</html>",
        "",
        // Groups nested far deeper than any wrapped body: given up on, not followed.
        "{\\rtf1\\fromtext " + std::string(100000, '{') + "x" + std::string(100000, '}') + "}",
    };
    for (const std::string& rtf : cases) {
        std::string out = "stale";
        EXPECT_EQ(DeencapsulateRTF(rtf, out), RTFEncapsulation::None) << rtf.substr(0, 60);
        EXPECT_EQ(out, "");
    }

    // Counts and words that point past the end or overflow stay inside the text.
    const std::string hostile[] = {
        "{\\rtf1\\fromtext {\\fonttbl}a\\bin999999999999999999999 b}",
        "{\\rtf1\\fromtext {\\fonttbl}a\\bin-5 b}",
        "{\\rtf1\\fromtext {\\fonttbl}a\\" + std::string(5000, 'x') + "99999999999999999999 b\\u\\uc99999999999 c\\u65 }",
        "{\\rtf1\\fromhtml1 {\\fonttbl{\\f99999999999999\\fcharset204 x;}}{\\*\\htmltag",
        "{\\rtf1\\fromtext }}}}}}} after the end",
    };
    const std::string expected[] = {"a", "ab", "abcA", "", ""};
    for (size_t i = 0; i < std::size(hostile); ++i) {
        std::string out;
        EXPECT_NE(DeencapsulateRTF(hostile[i], out), RTFEncapsulation::None) << i;
        EXPECT_EQ(out, expected[i]) << i;
    }
}

// A document of its own is read as HTML; what is no RTF document, or nests past what is read,
// gives nothing, so the caller keeps the bytes as they are.
TEST(RTFDeencapsulation, DocumentsOfTheirOwnBecomeHTML)
{
    const std::string page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                             "<body><div style=\"white-space: pre-wrap\">";
    const struct {
        std::string rtf;
        std::string text;  // between the page's head and its end
    } cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\pard \\'cf\\'f0\\line x\\u8364?}", "\xD0\x9F\xD1\x80\r\nx\xE2\x82\xAC"},
        {"{\\rtf1 {\\b a\\plain b}\\b c}", "<b>a</b>b<b>c</b>"},
        {"{\\rtf1 {\\*\\htmltag <script>}{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", "link"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RTFDocumentToHTML(c.rtf), page + c.text + "</div></body></html>") << c.rtf;
    for (const std::string& rtf : {std::string("<html>not rtf</html>"), std::string(),
                                   "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "}"})
        EXPECT_EQ(RTFDocumentToHTML(rtf), "") << rtf.substr(0, 60);
}

}  // namespace
