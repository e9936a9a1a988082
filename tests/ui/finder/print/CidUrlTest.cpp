/*
 * Checks how AnswerCidUrl turns a "cid:" address into a found flag, a content type and bytes. The
 * tests build a mail as text, let PartsOf parse it, and ask for addresses against the resulting
 * parts. Part and Base64 write the MIME sections and Tiff draws a picture to embed, so the replies
 * can be compared with known bytes. Addresses that name no part of the mail, such as the page
 * itself or a file type's icon, have their own test.
 */
#include "ui/finder/CidUrlSchemeHandler.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "tests/ui/finder/MailFixtures.h"
#include "tests/ui/finder/print/PrintTestSupport.h"

namespace {

using VelmoorFinderTest::PartsOf;
using VelmoorFinderTest::WithParts;

std::string Base64(const QByteArray& bytes)
{
    return bytes.toBase64().toStdString();
}

// Returns a 5 by 3 picture, a size that can be recognised again after conversion. Without a TIFF
// plugin the save writes nothing and the result is empty, which the test checks before relying on
// it.
QByteArray Tiff()
{
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "TIFF");
    return bytes;
}

std::string Part(const std::string& type, const std::string& id, const std::string& disposition, const QByteArray& content)
{
    // An empty id leaves the Content-ID header out altogether instead of writing "<>". The body
    // travels as base64, so expected contents are compared with the decoded bytes.
    return "Content-Type: " + type + "\n" + (id.empty() ? "" : "Content-ID: <" + id + ">\n") +
           "Content-Disposition: " + disposition + "\nContent-Transfer-Encoding: base64\n\n" + Base64(content) + "\n";
}

TEST(CidUrls, PartsByContentIdInlineFirstCaseSensitive)
{
    VelmoorPrintTest::WebEngineApplication();
    auto parsed = PartsOf(WithParts("<img src=\"cid:Pic@x\">",
                                    {Part("application/octet-stream", "Pic@x", "attachment", "attached"),
                                     Part("image/gif", "Pic@x", "inline", "inline-first"),
                                     Part("text/plain", "", "attachment", "no id"),
                                     Part("image/tiff", "tiff@x", "inline", Tiff()),
                                     Part("application/octet-stream", "mm@x", "attachment", "MM not a picture")}));
    ASSERT_FALSE(Tiff().isEmpty()) << "no TIFF image plugin";
    struct Case {
        const char* url;
        bool found;
        const char* type;
        std::string content;  // "" for no check
    };
    // The attachment with Pic@x comes first in the mail, yet the inline part must answer. An empty
    // id finds the part that has no Content-ID. Other letter case, in scheme or id, and a trailing
    // space match nothing.
    const Case cases[] = {
        {"cid:Pic@x", true, "image/gif", "inline-first"},
        {"cid:pic@x", false, "", ""},
        {"cid:", true, "text/plain", "no id"},
        {"cid:nothing", false, "", ""},
        {"CID:Pic@x", false, "", ""},
        {"cid:Pic@x ", false, "", ""},
    };
    for (const Case& c : cases) {
        const auto reply = VMRAppCommon::AnswerCidUrl(parsed.parts, QString::fromUtf8(c.url));
        EXPECT_EQ(reply.found, c.found) << c.url;
        if (!c.found)
            continue;
        EXPECT_EQ(reply.contentType.toStdString(), c.type) << c.url;
        EXPECT_EQ(reply.content.toStdString(), c.content) << c.url;
    }

    const auto tiff = VMRAppCommon::AnswerCidUrl(parsed.parts, QStringLiteral("cid:tiff@x"));
    EXPECT_EQ(tiff.contentType.toStdString(), "image/png");
    EXPECT_EQ(QImage::fromData(tiff.content, "PNG").size(), QSize(5, 3));

    // Content that starts like a TIFF is converted even when it is none: an empty picture.
    const auto mm = VMRAppCommon::AnswerCidUrl(parsed.parts, QStringLiteral("cid:mm@x"));
    EXPECT_TRUE(mm.found);
    EXPECT_EQ(mm.contentType.toStdString(), "image/png");
    EXPECT_TRUE(mm.content.isEmpty());
}

TEST(CidUrls, IconsThePageAndNoMessage)
{
    VelmoorPrintTest::WebEngineApplication();
    auto parsed = PartsOf(VelmoorFinderTest::SinglePart("text/plain; charset=utf-8", "hello"));
    // The icon of a file type by its extension alone: no such file exists.
    const auto icon = VMRAppCommon::AnswerCidUrl(parsed.parts, QStringLiteral("cid:iconforfile/x.PDF"));
    EXPECT_TRUE(icon.found);
    EXPECT_EQ(icon.contentType.toStdString(), "image/png");
    EXPECT_FALSE(QImage::fromData(icon.content, "PNG").isNull());

    const auto page = VMRAppCommon::AnswerCidUrl(parsed.parts, QStringLiteral("cid:htmlsource"));
    EXPECT_EQ(page.contentType.toStdString(), "text/html");
    EXPECT_EQ(page.content.toStdString(), "<meta charset='UTF-8'>hello");

    // Without parts nothing is found, not even an icon, which needs no part when a message is
    // there.
    for (const char* url : {"cid:htmlsource", "cid:iconforfile/x.pdf", "cid:"})
        EXPECT_FALSE(VMRAppCommon::AnswerCidUrl(nullptr, QString::fromUtf8(url)).found) << url;
}

}  // namespace
