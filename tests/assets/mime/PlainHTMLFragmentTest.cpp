#include "assets/mime/PlainHTMLFragment.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "assets/mime/HTMLTextLayout.h"
#include "assets/mime/TextFormatConversions.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::string GumboText(const std::string& html, const std::string& before)
{
    std::string out = before;
    EXPECT_TRUE(AppendGumboTreeText(html, out));
    return out;
}

// Where the one-pass reading takes an input, its text is gumbo's to the byte, after an empty
// output and after text already there.
void ExpectSameAsGumbo(const std::string& html, bool taken)
{
    for (const std::string before : {"", "kept", "kept\n", "kept "}) {
        std::string out = before;
        EXPECT_EQ(AppendPlainHTMLFragmentText(html, out), taken) << html;
        if (taken)
            EXPECT_EQ(out, GumboText(html, before)) << html << " after \"" << before << "\"";
        else
            EXPECT_EQ(out, before) << html;
        std::string converted = before;
        EXPECT_TRUE(ConvertHTMLToPlainText(html, converted));
        EXPECT_EQ(converted, GumboText(html, before)) << html;
    }
}

TEST(PlainHTMLFragment, TakenInputsGiveGumbosText)
{
    const std::vector<std::string> taken = {
        "",
        "Agenda",
        "<p>Agenda</p>",
        "<p>Met at the <b>fair</b>.</p>",
        "  \t\r\n  leading space is dropped",
        "   ",
        "\r\n",
        "trailing space  ",
        "trailing line\n",
        "line\r\nends\rhere\r\n\r\n",
        "tab\tinside\t",
        "non-breaking\xC2\xA0space \xC2\xA0",
        "\xC2\xA0 leading non-breaking space",
        "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",
        "a > b",
        "<b>a</b><i>b</i>",
        "<b>a</b> <i>b</i>",
        "<span>a</span>\n<span>b</span>\n",
        "<p>a</p><p>b</p>",
        "<p>a</p>\r\n<p>b</p>\r\n",
        "<div><p>deep</p></div>tail",
        "<div> <div> x </div> </div>",
        "a<br>b<br/>c<br />d",
        "<br>",
        "<p><br></p>",
        "<P>Upper <B>case</B></P>",
        "<b><div>block in inline</div></b>",
        "<b><b><b><b><b>five</b></b></b></b></b>",
        "<u><em><strong><span>x</span></strong></em></u> y",
        "<p></p>",
        "<span></span>",
        "x<p>",
    };
    for (const std::string& html : taken)
        ExpectSameAsGumbo(html, html != "x<p>");
}

TEST(PlainHTMLFragment, OtherInputsAreLeftToGumbo)
{
    const std::vector<std::string> left = {
        "a &amp; b",
        "a & b",
        "<p class=\"x\">a</p>",
        "<p>a<p>b",
        "<p><div>x</div></p>",
        "<p>a</b>",
        "<b><i>a</b></i>",
        "<b>unclosed",
        "</p>",
        "</br>",
        "<b/>",
        "<table><tr><td>a</td></tr></table>",
        "<html><body>a</body></html>",
        "<!-- c -->a",
        "a < b",
        "<>",
        std::string("nul\0inside", 10),
        "form\ffeed",
        "bell\x07",
        "\xEF\xBB\xBF" "byte order mark",
        "bad \xC3 UTF-8",
        "overlong \xC0\xAF",
        "surrogate \xED\xA0\x80",
        "C1 \xC2\x85 control",
        "nonchar \xEF\xBF\xBF",
    };
    for (const std::string& html : left)
        ExpectSameAsGumbo(html, false);

    // Nesting past the reader's fixed stack.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<b>";
    for (int i = 0; i < 40; ++i)
        deep += "</b>";
    ExpectSameAsGumbo(deep, false);
}

// Random sequences of the pieces notes are made of: wherever the one-pass reading takes one, it
// must agree with gumbo.
TEST(PlainHTMLFragment, RandomFragmentsAgreeWithGumbo)
{
    const std::vector<std::string> pieces = {"<p>",   "</p>",   "<b>",  "</b>", "<div>", "</div>", "<br>", "<br/>",
                                             "<span>", "</span>", "<i>", "</i>", " ",     "\r\n",   "\r",   "\t",
                                             "\n",    "a",      "b c",  "\xC3\xA9", "\xC2\xA0", "&amp;", "<em>",
                                             "</em>", "<u>", "</u>", "<strong>", "</strong>", "<td>", "x"};
    std::mt19937 random(89);
    int taken = 0;
    for (int n = 0; n < 3000; ++n) {
        std::string html;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            html += pieces[random() % pieces.size()];
        std::string out = "kept";
        if (AppendPlainHTMLFragmentText(html, out)) {
            ++taken;
            ASSERT_EQ(out, GumboText(html, "kept")) << html;
        } else {
            ASSERT_EQ(out, "kept") << html;
        }
    }
    EXPECT_GT(taken, 300);
}

}  // namespace
