/*
 * Checks the HTML built for printing mails, contacts and calendar events, and the attachment files
 * written along with it. The body cleaner is tested alone first, then BuildPrintPage is run on
 * whole items and its page searched for expected rows and forbidden markup. When a folder is
 * passed, building the page also saves the attachments there, so those tests read the disk after
 * the call. The last test covers the rule that decides which URLs a print page may load.
 */
#include "ui/finder/PrintPageBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "tests/support/TempDir.h"
#include "tests/ui/finder/MailFixtures.h"

namespace {

using VelmoorFinderTest::MailOf;
using VelmoorFinderTest::WithParts;

std::string Body(const std::string& html)
{
    return VMRAppCommon::ExtractSafeBodyHtml(html);
}

// Every attribute value on the page is quoted and holds no quote, '<' or '>' of its own: a
// value that broke out of its quotes would leave one of them behind or start a new attribute.
void ExpectSoundAttributes(const QString& page)
{
    // A tag match ends at the first '>', even one inside a value. For alt="a>b" the match stops
    // after the a, the opening quote has no partner, and the leftover check below fails.
    static const QRegularExpression tag(QStringLiteral("<[a-zA-Z][^>]*>"));
    // The value is optional, so a bare attribute name matches too. A quoted value may not hold its
    // own quote character, '<' or '>'.
    static const QRegularExpression attribute(QStringLiteral("\\s([^\\s=/>]+)(=(\"[^\"<>]*\"|'[^'<>]*'|[^\\s\"'<>]+))?"));
    auto tags = tag.globalMatch(page);
    while (tags.hasNext()) {
        const QString text = tags.next().captured(0);
        // The search starts at 1 to step over '<', and it finds an end because the match itself
        // closes with '>'.
        int nameEnd = text.indexOf(QRegularExpression(QStringLiteral("[\\s>/]")), 1);
        QString rest = text.mid(nameEnd);
        // Removing what parses as an attribute must leave just the closing bracket: <img
        // src="cid:a"> is cut to src="cid:a"> and then to ">". Anything else left over is a piece
        // of a value that escaped its quotes.
        rest.remove(attribute);
        rest.remove(QRegularExpression(QStringLiteral("[\\s/]")));
        EXPECT_EQ(rest, QStringLiteral(">")) << text.toStdString();
        // This looks at the tag's whole text, so a value containing a space followed by something
        // like "onx=" would fail as well.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\son\\w+="), QRegularExpression::CaseInsensitiveOption)))
            << text.toStdString();
    }
}

TEST(SafeBody, ScriptsHandlersAndHeadNeverEnterThePage)
{
    struct Case {
        const char* name;
        std::string html;
        std::string body;
    };
    // The output is written anew from the parsed tree, which is why open elements come back closed
    // and attributes come back in double quotes. Quotes are escaped inside attribute values but
    // stay plain in text. An HTML style element holds raw text, so its "a>b" selector must not be
    // escaped.
    const Case cases[] = {
        {"body only", "<html><head><title>t</title><style>p{}</style></head><body><p>Hi</p></body></html>", "<p>Hi</p>"},
        {"script dropped", "<p>a</p><script>document.write('x')</script><p>b</p>", "<p>a</p><p>b</p>"},
        {"handlers dropped", "<img src=\"cid:a\" onerror=\"alert(1)\" OnLoad='x'>", "<img src=\"cid:a\">"},
        {"script URLs dropped", "<a href=\" JavaScript:alert(1)\">x</a>", "<a>x</a>"},
        {"base meta link dropped", "<base href=\"http://t/\"><meta http-equiv=refresh content=0><link rel=x href=y>z",
         "z"},
        {"text escaped", "<p>1 &lt; 2 &amp; &quot;3&quot;</p>", "<p>1 &lt; 2 &amp; \"3\"</p>"},
        {"attribute quotes escaped", "<img alt='a\"b' title=\"c'd\">", "<img alt=\"a&quot;b\" title=\"c&#39;d\">"},
        {"style kept raw", "x<style>a>b{color:red}</style>", "x<style>a>b{color:red}</style>"},
        {"unclosed", "<div><b>x", "<div><b>x</b></div>"},
        {"svg names", "<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject></svg>",
         "<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject></svg>"},
        {"empty", "", ""},
        // A tag name that goes on past a vertical tab is no script element to the parser, but the
        // name gumbo hands back stops there.
        {"script name cut at a vertical tab", "<svg><script\x0b" "d()</script></svg>x", "<svg></svg>x"},
        {"svg script", "<svg><script>alert(1)</script></svg>x", "<svg></svg>x"},
        // Inside svg a style element's text is parsed as text, entities decoded: written raw it
        // would become markup when the page is read again.
        {"svg style text escaped", "<svg><style>&lt;img src=x onerror=alert(1)&gt;</style></svg>",
         "<svg><style>&lt;img src=x onerror=alert(1)&gt;</style></svg>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Body(c.html), c.body) << c.name;
}

TEST(SafeBody, ABodyPastTheParserBoundsBecomesEscapedText)
{
    // The nesting is far deeper than an ordinary mail, and the script sits at the very bottom,
    // where a cleaner that gave up halfway could let it through.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<div>";
    deep += "<script>x</script>&lt;end";
    const std::string body = Body(deep);
    EXPECT_EQ(body.find("<script"), std::string::npos);
    // No div may survive as markup, while the words must: the reader still gets the content, as
    // text.
    EXPECT_EQ(body.find("<div"), std::string::npos);
    EXPECT_NE(body.find("&lt;"), std::string::npos);
    EXPECT_NE(body.find("end"), std::string::npos);
}

TEST(PrintPage, AMailPageEscapesEveryValueAndHoldsNoScript)
{
    // Markup characters are planted in several places: the subject, a Cc name and an attachment
    // name. The body adds a head script and an onload handler, and shows the picture through its
    // Content-ID.
    auto mail = MailOf(WithParts("<html><head><script>bad()</script></head><body onload=\"x()\"><p>Body text</p>"
                                 "<img src=\"cid:pic@x\"></body></html>",
                                 {"Content-Type: image/png\nContent-ID: <pic@x>\nContent-Disposition: inline\n"
                                  "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n",
                                  "Content-Type: text/plain; name=\"it's <b>.txt\"\nContent-Disposition: attachment; "
                                  "filename=\"it's <b>.txt\"\n\nfirst\n"},
                                 "Subject: 1 < 2 & 'q'\nDate: Mon, 05 Jan 2015 16:04:05 +0000\n"
                                 "Cc: \"O'Neil <x>\" <o@example.com>\n"));
    const auto page = VMRAppCommon::BuildPrintPage(mail, {}, nullptr, nullptr, nullptr);
    const QString html = page.html;
    EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(QStringLiteral("bad()")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>1 &lt; 2 &amp; &#39;q&#39;</b>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<p>Body text</p><img src=\"cid:pic@x\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>From: </b></td><td>A &lt;a@example.com&gt;</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>CC: </b>")));
    // The apostrophe may appear in escaped form only, so the raw spelling of the name must be
    // absent.
    EXPECT_FALSE(html.contains(QStringLiteral("O'Neil")));
    ExpectSoundAttributes(html);
    // The inline picture the body shows is not listed; the attachment is, under its safe name.
    EXPECT_FALSE(html.contains(QStringLiteral("cid:iconforfile/image")));
    // The single icon belongs to the text attachment.
    EXPECT_EQ(html.count(QStringLiteral("cid:iconforfile/")), 1);
    // This has to be a fatal check because the next line dereferences the pointer.
    ASSERT_TRUE(page.parts);
    EXPECT_EQ(page.parts->inlineParts.size(), 1u);
}

TEST(PrintPage, AttachmentsOfOneNameAreAllSavedBesideThePdf)
{
    VelmoorTest::TempDir temp;
    // The test doesn't create this folder; building the page does. Its last component is also the
    // prefix shown in the attachment rows.
    const QString folder = QString::fromStdString(temp.Path().string()) + QStringLiteral("/X.pdf.attachments");
    // Two parts share a name, the picture has no name and isn't referenced by the body, and the
    // enclosed message has no file name either.
    auto mail = MailOf(WithParts(
        "<p>see</p>",
        {"Content-Type: text/plain\nContent-Disposition: attachment; filename=notes.txt\n\none\n",
         "Content-Type: text/plain\nContent-Disposition: attachment; filename=notes.txt\n\ntwo\n",
         "Content-Type: image/png\nContent-Disposition: inline\nContent-Transfer-Encoding: base64\n\niVBORw0KGgo=\n",
         "Content-Type: message/rfc822\nContent-Disposition: attachment\n\nFrom: c@example.com\n\ninner body\n"}));
    const auto page = VMRAppCommon::BuildPrintPage(mail, folder.toStdU16String(), nullptr, nullptr, nullptr);
    const QDir dir(folder);
    ASSERT_TRUE(dir.exists());
    // A file that can't be opened reads as "(missing)", which tells it apart from an empty one in
    // a failure message.
    auto read = [&dir](const char* name) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(missing)");
    };
    // Text attachments are saved with CRLF line ends. The first of two equal names keeps it, and
    // the next gets " (2)" before the extension.
    EXPECT_EQ(read("notes.txt"), "one\r\n");
    EXPECT_EQ(read("notes (2).txt"), "two\r\n");
    EXPECT_NE(read("Attached Message.eml").find("inner body"), std::string::npos);
    // The fourth file is the inline picture, which is saved although the body doesn't show it.
    EXPECT_EQ(dir.entryList(QDir::Files).size(), 4);
    // Each row names the file and where it lies beside the PDF.
    EXPECT_TRUE(page.html.contains(QStringLiteral("notes (2).txt</td><td style='text-align:right'>X.pdf.attachments/notes (2).txt")))
        << page.html.toStdString();
    // In the icon URL the name is percent-encoded: the space becomes %20 and the parentheses %28
    // and %29.
    EXPECT_TRUE(page.html.contains(QStringLiteral("cid:iconforfile/notes%20%282%29.txt")));
    EXPECT_TRUE(page.html.contains(QStringLiteral("Attached Message.eml")));
}

TEST(PrintPage, WithoutAFolderNothingIsWrittenAndRowsNameTheFileAlone)
{
    auto mail = MailOf(WithParts("<p>x</p>", {"Content-Type: text/plain\nContent-Disposition: attachment; "
                                              "filename=a.txt\n\none\n"}));
    const auto page = VMRAppCommon::BuildPrintPage(mail, {}, nullptr, nullptr, nullptr);
    // With no folder given, the right-hand cell holds the bare file name, without a path in front.
    EXPECT_TRUE(page.html.contains(QStringLiteral("a.txt</td><td style='text-align:right'>a.txt</td>")));
}

}  // namespace

#include "assets/cards/ICSCalendarEventAsset.h"
#include "assets/cards/VCFContactAsset.h"
#include "ui/finder/PrintViewModel.h"

namespace {

// Card and calendar text uses CRLF line ends, so the literals are converted before being handed
// over as a shared byte buffer.
std::shared_ptr<std::vector<uint8_t>> Bytes(const std::string& text)
{
    const std::string crlf = VelmoorFinderTest::Crlf(text);
    return std::make_shared<std::vector<uint8_t>>(crlf.begin(), crlf.end());
}

TEST(PrintPage, AContactGivesItsRowsInOrder)
{
    auto contact = std::make_shared<DraveneMIMEEngineCommon::VCFContactAsset>(
        Bytes("BEGIN:VCARD\nVERSION:3.0\nFN:Ann <Boss> & Co\nTITLE:Chief\nORG:Example\nTEL;TYPE=WORK:111\n"
              "TEL;TYPE=WORK:222\nTEL;TYPE=HOME:333\nEMAIL;TYPE=HOME:ann@example.org\nNOTE:a note\nEND:VCARD\n"));
    const QString html = VMRAppCommon::BuildPrintPage(contact, {}, nullptr, nullptr, nullptr).html;
    std::vector<std::string> rows;
    // Neither cell may contain '<', so a value written without escaping would drop its row from
    // the matches and break the comparison below.
    static const QRegularExpression row(QStringLiteral("<b>([^<]*): </b></td><td>([^<]*)</td>"));
    for (auto match = row.globalMatch(html); match.hasNext();) {
        const auto next = match.next();
        rows.push_back(next.captured(1).toStdString() + "=" + next.captured(2).toStdString());
    }
    // The order is that of the page, not of the card: the home number 333 comes last in the source
    // but is listed before the work numbers, which keep their own order.
    EXPECT_EQ(rows, std::vector<std::string>({"Name=Ann &lt;Boss&gt; &amp; Co", "Title=Chief", "Organization=Example",
                                              "Phone [Home:]=333", "Phone [Work:]=111", "Phone [Work:]=222",
                                              "Email [Home:]=ann@example.org", "Note=a note"}));
    EXPECT_FALSE(html.contains(QStringLiteral("contentframe")));
}

TEST(PrintPage, AnEventJoinsItsAttendeesInOneRow)
{
    auto event = std::make_shared<DraveneMIMEEngineCommon::ICSCalendarEventAsset>(
        Bytes("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VEVENT\nUID:1\nSUMMARY:Planning\nLOCATION:Room 1\n"
              "DTSTART:20260105T090000Z\nDTEND:20260105T100000Z\nORGANIZER;CN=Ann:mailto:ann@example.org\n"
              "ATTENDEE;CN=Bob:mailto:bob@example.org\nATTENDEE;CN=Cy:mailto:cy@example.org\nEND:VEVENT\nEND:VCALENDAR\n"));
    const QString html = VMRAppCommon::BuildPrintPage(event, {}, nullptr, nullptr, nullptr).html;
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Subject: </b></td><td>Planning</td>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Location: </b></td><td>Room 1</td>")));
    // The organizer is shown by name alone, whereas attendees carry their address in escaped angle
    // brackets.
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Organizer: </b></td><td>Ann</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<b>Attendees: </b></td><td>Bob &lt;bob@example.org&gt;, Cy &lt;cy@example.org&gt;</td>")));
    // Only the labels are checked here; the formatted times are left open.
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Start: </b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>End: </b>")));
}

TEST(PrintRequests, OnlyTheMailsOwnContentLoadsUnlessRemoteIsAllowed)
{
    struct Case {
        const char* url;
        bool allowed;
        bool allowedWithRemote;
    };
    // Allowing remote content opens http and https and nothing more: file, qrc and ftp stay
    // refused in both columns. A loopback address counts as remote. The upper-case CID row passes
    // because QUrl lowers the scheme when it parses.
    const Case cases[] = {
        {"cid:part@x", true, true},         {"CID:htmlcontainer?page=1", true, true},
        {"data:image/png;base64,AA==", true, true}, {"http://127.0.0.1/t.png", false, true},
        {"https://example.org/x", false, true},     {"file:///etc/passwd", false, false},
        {"qrc:/x.png", false, false},               {"ftp://example.org/x", false, false},
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(VMRAppCommon::PrintRequestInterceptor::IsAllowed(url, false), c.allowed) << c.url;
        EXPECT_EQ(VMRAppCommon::PrintRequestInterceptor::IsAllowed(url, true), c.allowedWithRemote) << c.url;
    }
}

}  // namespace
