// The e-mail item over RFC 822 bytes: summary, addresses, names, conversions and failed reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/MimeLimits.h"
#include "assets/mime/PartContent.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "platform/HostPath.h"
#include "streams/ContainerData.h"
#include "tests/assets/mime/MimeTestHelpers.h"
#include "tests/support/TempDir.h"

using namespace DraveneMIMEEngineCommon;
using DraveneStringUtilities::UTF8ToWide;
using VelmoorTest::CRLF;

namespace {

EMLEmailAsset::Content MessageBytes(const std::string& text)
{
    return std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
}

const std::string kMessage = CRLF(
    "From: Ann Smith <ann@example.com>\nTo: b@example.com, \"C\" <c@example.com>\nCc: d@example.com\n"
    "Subject: Lunch\nDate: Mon, 05 Jan 2015 16:04:05 +0100\nMessage-ID: <id-1@example.com>\n"
    "Received: by mx; Sun, 01 Feb 2015 14:00:00 +0100\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
    "--b\nContent-Type: text/plain\n\nFrom the kitchen\n"
    "--b\nContent-Type: application/pdf\nContent-Disposition: attachment; filename=\"menu.pdf\"\n\n%PDF\n"
    "--b\nContent-Type: image/png\nContent-Disposition: inline\n\npng\n"
    "--b\nContent-Type: message/rfc822\n\nSubject: Re: Hi\n\ninner\n"
    "--b--\n");

// A stream buffer that refuses everything, like a full disk.
class FailingBuf : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

}  // namespace

TEST(EMLEmailAsset, SummaryAndFields)
{
    EMLEmailAsset asset(MessageBytes(kMessage), IAsset::ReadFlag);
    EXPECT_EQ(asset.GetAssetType(), AssetTypeEmail);
    EXPECT_EQ(asset.GetFlags(), IAsset::ReadFlag);
    EXPECT_EQ(asset.GetAssetId(), "id-1@example.com");
    EXPECT_EQ(asset.GetDisplayName(), u"From : Ann Smith <ann@example.com>\r\nDate : " +
                                          UTF8ToWide(Utilities::FormatRFC2822Date(1420470245, nullptr)) +
                                          u"\r\nSubject : Lunch");
    EXPECT_EQ(asset.GetSubject(), u"Lunch");
    EXPECT_EQ(asset.GetSentDate(), 1420470245);
    EXPECT_EQ(asset.GetReceivedDate(), 1422795600);
    EXPECT_EQ(asset.GetSize(), kMessage.size());
    // The file name comes from subject and date when the item has no file.
    EXPECT_FALSE(asset.GetSourcePath().empty());

    const auto entries = asset.GetAddresses({9, 3, 2});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, AddressTo);
    EXPECT_EQ(entries[0].address, u"b@example.com");
    EXPECT_EQ(entries[1].address, u"C <c@example.com>");
    EXPECT_EQ(entries[2].kind, AddressCc);
    EXPECT_EQ(entries[2].address, u"d@example.com");

    EXPECT_EQ(asset.GetAttachmentNames(), (std::vector<std::u16string> {u"menu.pdf", u"Re: Hi.eml"}));
}

TEST(EMLEmailAsset, BytesWithoutAMessageOrIdentity)
{
    EMLEmailAsset noId(MessageBytes(CRLF("Subject: s\n\nbody\n")), 0);
    EXPECT_EQ(noId.GetAssetId(), "");

    EMLEmailAsset empty(MessageBytes(""), 0);
    EXPECT_EQ(empty.GetAssetId(), "");
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_TRUE(empty.GetAddresses({0, 1, 2}).empty());
    EXPECT_EQ(empty.GetSentDate(), 0);

    EMLEmailAsset ten(MessageBytes("0123456789"), 0);
    EXPECT_EQ(ten.GetSize(), 10u);
}

TEST(EMLEmailAsset, EMLOutputIsTheStoredBytes)
{
    EMLEmailAsset asset(MessageBytes(kMessage), 0);
    auto out = std::make_shared<std::string>();
    EXPECT_EQ(asset.ConvertToEML(std::make_shared<DVStringData>(out), nullptr, nullptr), 0);
    EXPECT_EQ(*out, kMessage);

    // A target that takes fewer bytes reports failure.
    auto small = std::make_shared<DVFixedArrayData<16>>(std::make_shared<std::array<uint8_t, 16>>());
    EXPECT_EQ(asset.ConvertToEML(small, nullptr, nullptr), 2);
    EXPECT_EQ(asset.ConvertToEML(nullptr, nullptr, nullptr), 2);
}

TEST(EMLEmailAsset, NestingPastTheBoundIsOnePartAndTheBytesStayWhole)
{
    // Outside input: multiparts nested far deeper than any mail (the parser's work grows with the
    // square of the depth it follows).
    const int depth = 5000;
    std::string text = "From: a@example.com\nSubject: deep\nDate: Mon, 05 Jan 2015 16:04:05 +0100\n";
    for (int level = 0; level < depth; ++level)
        text += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(level) + "\"\n\n--b" +
                std::to_string(level) + "\n";
    text += "Content-Type: text/plain\n\nx\n";
    for (int level = depth - 1; level >= 0; --level)
        text += "--b" + std::to_string(level) + "--\n";

    EMLEmailAsset asset(MessageBytes(text), 0);
    ASSERT_NE(asset.GetMessage(), nullptr);
    GMimeObject* part = g_mime_message_get_mime_part(asset.GetMessage().get());
    int multiparts = 0;
    while (GMIME_IS_MULTIPART(part) && g_mime_multipart_get_count(GMIME_MULTIPART(part)) > 0) {
        ++multiparts;
        part = g_mime_multipart_get_part(GMIME_MULTIPART(part), 0);
    }
    EXPECT_EQ(multiparts, kMaxPartDepth);
    // The deepest part read holds the rest of the nesting as it came.
    ASSERT_TRUE(GMIME_IS_PART(part));
    EXPECT_TRUE(g_mime_content_type_is_type(g_mime_object_get_content_type(part), "application", "octet-stream"));
    std::string charset;
    const std::string opaque = GetPartContentAndCharset(GMIME_PART(part), charset);
    const std::string deepest = "--b" + std::to_string(kMaxPartDepth) + "\n";
    EXPECT_EQ(opaque.substr(0, deepest.size()), deepest);
    EXPECT_NE(opaque.find("\nx\n--b" + std::to_string(depth - 1) + "--\n"), std::string::npos);

    // Stored and converted, the bytes are those that came.
    auto eml = std::make_shared<std::string>();
    EXPECT_EQ(asset.ConvertToEML(std::make_shared<DVStringData>(eml), nullptr, nullptr), 0);
    EXPECT_EQ(*eml, text);
    std::ostringstream mbox;
    EXPECT_EQ(asset.ConvertToMBOX(mbox, nullptr, nullptr), 0);
    const std::string entry = mbox.str();
    EXPECT_EQ(entry.substr(entry.find('\n') + 1), text + "\n");
}

TEST(EMLEmailAsset, MboxEntry)
{
    EMLEmailAsset dated(MessageBytes(kMessage), 0);
    std::ostringstream out;
    EXPECT_EQ(dated.ConvertToMBOX(out, nullptr, nullptr), 0);
    char fromDate[256];
    Utilities::FormatMboxFromDate(1420470245, fromDate, sizeof fromDate, nullptr);
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), std::string("From - ") + fromDate + "\n");
    EXPECT_NE(text.find("\n>From the kitchen\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 8), "\n--b--\n\n");

    // Without any date the entry carries the time of writing.
    EMLEmailAsset undated(MessageBytes("Subject: s\n\nx"), 0);
    const auto before = static_cast<int64_t>(std::time(nullptr));
    std::ostringstream second;
    EXPECT_EQ(undated.ConvertToMBOX(second, nullptr, nullptr), 0);
    const auto after = static_cast<int64_t>(std::time(nullptr));
    bool matched = false;
    for (int64_t t = before; t <= after; ++t) {
        Utilities::FormatMboxFromDate(t, fromDate, sizeof fromDate, nullptr);
        matched = matched || second.str() == std::string("From - ") + fromDate + "\nSubject: s\n\nx\n\n";
    }
    EXPECT_TRUE(matched) << second.str();

    // A failing output is reported, not hidden.
    FailingBuf failing;
    std::ostream broken(&failing);
    EXPECT_EQ(dated.ConvertToMBOX(broken, nullptr, nullptr), 2);
}

TEST(EMLEmailAsset, FromAFile)
{
    VelmoorTest::TempDir dir;
    const std::u16string path = DVPlatform::FromHostPath(dir.WriteFile("a.eml", kMessage).string());
    EMLEmailAsset asset(path);
    EXPECT_FALSE(asset.ContentReadFailed());
    EXPECT_EQ(asset.GetFlags(), 0);
    EXPECT_EQ(asset.GetSourcePath(), path);
    EXPECT_EQ(asset.GetAssetId(), "id-1@example.com");
    EXPECT_EQ(std::string(asset.GetContent()->begin(), asset.GetContent()->end()), kMessage);

    // An empty file is read fine; a missing or unreadable one is reported.
    EMLEmailAsset empty(DVPlatform::FromHostPath(dir.WriteFile("empty.eml", "").string()));
    EXPECT_FALSE(empty.ContentReadFailed());
    EMLEmailAsset missing(DVPlatform::FromHostPath((dir / "missing.eml").string()));
    EXPECT_TRUE(missing.ContentReadFailed());
    EXPECT_EQ(missing.GetSize(), 0u);
    std::filesystem::create_directory(dir / "folder.eml");
    EMLEmailAsset folder(DVPlatform::FromHostPath((dir / "folder.eml").string()));
    EXPECT_TRUE(folder.ContentReadFailed());

    // A file a writer holds exclusively (an export still writing it) is not taken as a whole
    // message, not even while it is still empty.
    for (const std::string& content : {std::string(), kMessage}) {
        const auto written = dir.WriteFile("held.eml", content);
        const int fd = ::open(written.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        EMLEmailAsset held(DVPlatform::FromHostPath(written.string()));
        EXPECT_TRUE(held.ContentReadFailed()) << content.size();
        ::close(fd);
        EMLEmailAsset released(DVPlatform::FromHostPath(written.string()));
        EXPECT_FALSE(released.ContentReadFailed()) << content.size();
        EXPECT_EQ(released.GetSize(), content.size());
    }
}

TEST(EMLEmailAsset, PSTAndMAPIConversionsAnswerFailedOnThisHost)
{
    // The PST message type is opaque here; the converter never touches the target.
    alignas(16) static unsigned char storage[64];
    auto& target = *reinterpret_cast<pstsdk::message*>(storage);
    for (uint16_t flags : {uint16_t(0), IAsset::ReadFlag}) {
        EMLEmailAsset asset(MessageBytes(kMessage), flags);
        EXPECT_EQ(asset.ConvertToPSTMessage(target, nullptr, nullptr, nullptr), 2);
        EXPECT_EQ(asset.ConvertToMAPIMessage(nullptr, nullptr, nullptr, nullptr), 2);
    }
    EMLEmailAsset asset(MessageBytes(kMessage), 0);
    std::ostringstream xml;
    EXPECT_THROW(asset.ConvertToXML(xml, nullptr, nullptr), std::runtime_error);
}
