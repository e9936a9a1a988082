// Where the empty lines that close header blocks are missing, and the copy that puts them in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmime/gmime.h>

#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/HeaderSeparator.h"
#include "assets/mime/MimeLimits.h"
#include "assets/mime/PartContent.h"
#include "streams/ContainerData.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

namespace {

std::string Patched(const std::string& text)
{
    auto content = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    auto patched = WithHeaderSeparator(content);
    return std::string(patched->begin(), patched->end());
}

}  // namespace

TEST(HeaderSeparator, EmptyLinesArePutWhereHeaderBlocksEndWithoutThem)
{
    struct Case {
        const char* what;
        std::string bytes, patched;
    };
    const std::string head = "Content-Type: multipart/mixed; boundary=\"b 1\"\n\n";
    const Case cases[] = {
        {"a sound message is left as it is", head + "--b 1\nA: x\n\nbody\n--b 1--\n", head + "--b 1\nA: x\n\nbody\n--b 1--\n"},
        {"the message's own block", "A: x\nbody\n", "A: x\n\nbody\n"},
        {"a part's block", head + "--b 1\nA: x\nbody\n--b 1--\n", head + "--b 1\nA: x\n\nbody\n--b 1--\n"},
        {"a part with no fields", head + "--b 1\nbody\n--b 1--\n", head + "--b 1\n\nbody\n--b 1--\n"},
        {"the line end of the last field", head + "--b 1\r\nA: x\r\nbody\n--b 1--\n", head + "--b 1\r\nA: x\r\n\r\nbody\n--b 1--\n"},
        {"the preamble and the epilogue are body text", head + "pre: amble\n--b 1\n\nx\n--b 1--\nepi: logue\n",
         head + "pre: amble\n--b 1\n\nx\n--b 1--\nepi: logue\n"},
        // Fields right after the part's own are the part's (as Python reads them): the attached
        // message then has no fields and its block is closed at once.
        {"an attached message and its own block",
         head + "--b 1\nContent-Type: message/rfc822\nSubject: s\ntext\n--b 1--\n",
         head + "--b 1\nContent-Type: message/rfc822\nSubject: s\n\n\ntext\n--b 1--\n"},
        {"an attached message with a closed part block",
         head + "--b 1\nContent-Type: message/rfc822\n\nSubject: s\ntext\n--b 1--\n",
         head + "--b 1\nContent-Type: message/rfc822\n\nSubject: s\n\ntext\n--b 1--\n"},
        {"an encoded attached message is no message text",
         head + "--b 1\nContent-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\nU3ViamVjdDogcwp0ZXh0Cg==\n--b 1--\n",
         head + "--b 1\nContent-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\nU3ViamVjdDogcwp0ZXh0Cg==\n--b 1--\n"},
        {"a folded Content-Type", "Content-Type: multipart/mixed;\n boundary=z\n\n--z\nA: x\nbody\n--z--\n",
         "Content-Type: multipart/mixed;\n boundary=z\n\n--z\nA: x\n\nbody\n--z--\n"},
        {"no boundary, no parts", "Content-Type: multipart/mixed\n\n--b 1\nA: x\nbody\n", "Content-Type: multipart/mixed\n\n--b 1\nA: x\nbody\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Patched(c.bytes), c.patched);
    }
    // Nothing to put in: the very same content is given back, not a copy.
    auto sound = std::make_shared<std::vector<uint8_t>>(5, 'x');
    sound->insert(sound->begin(), {'A', ':', '\n', '\n'});
    EXPECT_EQ(WithHeaderSeparator(sound), sound);
    EXPECT_EQ(WithHeaderSeparator(nullptr), nullptr);
}

TEST(HeaderSeparator, DeepNestingIsFollowedToItsBoundInOnePass)
{
    // Outside input: multiparts nested far deeper than any mail, each part's block unclosed.
    const int depth = 20000;
    std::string text;
    for (int level = 0; level < depth; ++level)
        text += "Content-Type: multipart/mixed; boundary=b" + std::to_string(level) + "\n--b" + std::to_string(level) + "\n";
    text += "Content-Type: text/plain\nbody\n";
    const auto missing = FindMissingSeparators(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // One for each block whose multipart is followed and one for the first that is not; below
    // it, the boundary lines are body text.
    EXPECT_EQ(missing.size(), static_cast<size_t>(kMaxPartDepth) + 1);
}

TEST(HeaderSeparator, TheParserReadsAMultipartPastTheBoundAsOnePart)
{
    struct Case {
        const char* what;
        std::string eol, deepField;
        bool separator;  // whether the deep part's block is closed by its empty line
    };
    const Case cases[] = {
        {"one line", "\n", "Content-Type: multipart/mixed; boundary=deep\n", true},
        {"folded, CR LF", "\r\n", "Content-Type: multipart/mixed;\r\n\tboundary=deep\r\n", true},
        {"its block not closed", "\n", "content-type: multipart/mixed; boundary=deep\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string outer, closing;
        for (int level = 0; level < kMaxPartDepth; ++level) {
            const std::string boundary = "b" + std::to_string(level);
            outer += "Content-Type: multipart/mixed; boundary=" + boundary + c.eol + c.eol + "--" + boundary + c.eol;
            closing = "--" + boundary + "--" + c.eol + closing;
        }
        const std::string inner = "Subject: s" + c.eol;
        const std::string body = "--deep" + c.eol + "Content-Type: text/plain" + c.eol + c.eol + "x" + c.eol +
                                 "--deep--" + c.eol;
        const std::string blockEnd = c.separator ? c.eol : "";
        auto content = std::make_shared<std::vector<uint8_t>>();
        const std::string text = outer + inner + c.deepField + blockEnd + body + closing;
        content->assign(text.begin(), text.end());
        const auto prepared = PreparedForParser(content);
        // Only the deep multipart's Content-Type changes (and its missing empty line is put in);
        // the parts inside it stay, as its content.
        const std::string expected = outer + inner + kOpaqueContentType + c.eol + c.eol + body + closing;
        EXPECT_EQ(std::string(prepared->begin(), prepared->end()), expected);
        EXPECT_EQ(std::string(content->begin(), content->end()), text);
    }
    // Within the bound nothing changes.
    auto sound = std::make_shared<std::vector<uint8_t>>();
    const std::string shallow = "Content-Type: multipart/mixed; boundary=a\n\n--a\n\nx\n--a--\n";
    sound->assign(shallow.begin(), shallow.end());
    EXPECT_EQ(PreparedForParser(sound), sound);
    EXPECT_EQ(PreparedForParser(nullptr), nullptr);
}

// A message of more parts than the parser takes: the first kMaxParsedParts are parts of their own,
// and one more part of type application/octet-stream holds the text of all that follows, its
// boundary lines included (for an inner multipart as well). The stored bytes stay whole.
TEST(HeaderSeparator, PartsPastTheLimitAreReadAsOnePartHoldingTheirText)
{
    const size_t extra = 40;
    std::string text = "From: a@example.org\r\nSubject: many\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=x\r\n\r\n";
    for (size_t i = 0; i < kMaxParsedParts + extra; ++i) {
        if (i == kMaxParsedParts + 10) {
            // An inner multipart past the limit: its parts are text of the rest too.
            text += "--x\r\nContent-Type: multipart/mixed; boundary=y\r\n\r\n--y\r\n\r\ninner\r\n--y--\r\n";
            continue;
        }
        text += "--x\r\nContent-Type: application/octet-stream; name=\"a" + std::to_string(i) +
                ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n";
    }
    text += "--x--\r\n";
    auto content = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    VelmoorTest::LogCapture log(500);
    EMLEmailAsset asset(content, 0);
    GMimeMessage* message = asset.GetMessage().get();
    ASSERT_NE(message, nullptr);
    GMimeObject* top = g_mime_message_get_mime_part(message);
    ASSERT_TRUE(GMIME_IS_MULTIPART(top));
    GMimeMultipart* multipart = GMIME_MULTIPART(top);
    ASSERT_EQ(static_cast<size_t>(g_mime_multipart_get_count(multipart)), kMaxParsedParts + 1);
    EXPECT_STREQ(g_mime_part_get_filename(GMIME_PART(g_mime_multipart_get_part(multipart, 0))), "a0.bin");
    GMimeObject* rest = g_mime_multipart_get_part(multipart, static_cast<int>(kMaxParsedParts));
    ASSERT_TRUE(GMIME_IS_PART(rest));
    EXPECT_EQ(g_mime_part_get_filename(GMIME_PART(rest)), nullptr);
    std::string charset;
    const std::string held = GetPartContentAndCharset(GMIME_PART(rest), charset);
    EXPECT_EQ(held.rfind("Content-Type: application/octet-stream; name=\"a" + std::to_string(kMaxParsedParts) + ".bin\"", 0),
              0u);
    EXPECT_NE(held.find("name=\"a" + std::to_string(kMaxParsedParts + extra - 1) + ".bin\""), std::string::npos);
    EXPECT_NE(held.find("boundary=y"), std::string::npos);
    EXPECT_NE(log.Text().find("the message has more than 10000 parts"), std::string::npos);
    // What is stored and exported is the message as it came.
    auto exported = std::make_shared<std::vector<uint8_t>>();
    ASSERT_EQ(asset.ConvertToEML(std::make_shared<DVByteVectorData>(exported), nullptr, nullptr), 0);
    EXPECT_EQ(*exported, *content);
}
