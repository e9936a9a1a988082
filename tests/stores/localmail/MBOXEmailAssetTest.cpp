// The mbox message item: its summary and separator line, its EML form (quoting undone, CR LF) and
// its mbox form (bytes unchanged), and the writer's round trip through an MBOX folder's file.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gmime/gmime.h>

#include "assets/mime/EMLEmailAsset.h"
#include "assets/mime/PartContent.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "stores/localmail/MBOXEmailAsset.h"
#include "tests/core/time/ZoneFixture.h"
#include "tests/stores/localmail/LocalMailTestSupport.h"

using namespace VelmoorLocalMailTest;

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::string EMLOf(IEmailAsset& asset)
{
    auto out = std::make_shared<DVByteVectorData>();
    EXPECT_EQ(asset.ConvertToEML(out, nullptr, nullptr), 0);
    return std::string(out->Data()->begin(), out->Data()->end());
}

std::string MBOXOf(IEmailAsset& asset)
{
    std::ostringstream out;
    EXPECT_EQ(asset.ConvertToMBOX(out, nullptr, nullptr), 0);
    return out.str();
}

}  // namespace

TEST(MBOXEmailAsset, SummaryFromLineAndSize)
{
    VelmoorTest::DefaultZone zone("Europe/Berlin");
    const std::string text = "From: Ann <ann@example.com>\nSubject: Lunch\nDate: Mon, 05 Jan 2015 14:03:09 +0100\n"
                             "Message-ID: <m1@example.com>\n\nbody\n";
    MBOXEmailAsset asset(Bytes(text));
    EXPECT_EQ(asset.GetSubject(), u"Lunch");
    EXPECT_EQ(asset.GetAssetId(), "m1@example.com");
    EXPECT_EQ(asset.GetSize(), text.size());
    EXPECT_EQ(asset.GetFromLine(), "From - Mon Jan 05 14:03:09 2015");
    EXPECT_EQ(asset.GetSentDate(), 1420462989);
    EXPECT_EQ(asset.GetDisplayName(),
              u"From : Ann <ann@example.com>\r\nDate : " +
                  DraveneStringUtilities::UTF8ToWide(Utilities::FormatRFC2822Date(1420462989, nullptr)) +
                  u"\r\nSubject : Lunch");
}

TEST(MBOXEmailAsset, WithoutDateTheSeparatorCarriesTheTimeOfMaking)
{
    VelmoorTest::DefaultZone zone("UTC");
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    MBOXEmailAsset asset(Bytes("Subject: none\n\nx\n"));
    char expected[256];
    Utilities::FormatMboxFromDate(before, expected, sizeof expected, nullptr);
    char later[256];
    Utilities::FormatMboxFromDate(before + 1, later, sizeof later, nullptr);
    const std::string line = asset.GetFromLine();
    EXPECT_TRUE(line == std::string("From - ") + expected || line == std::string("From - ") + later) << line;
}

TEST(MBOXEmailAsset, EMLUndoesOneQuoteLevelWithCRLF)
{
    MBOXEmailAsset asset(Bytes("Subject: q\n\n>From me\n>>From you\nFrom? no\n>Fromage\n"));
    EXPECT_EQ(EMLOf(asset), "Subject: q\r\n\r\nFrom me\r\n>From you\r\nFrom? no\r\n>Fromage\r\n");
}

// The file quotes a body line "From ..." as ">From ...": every use of the message (its bytes, which
// a backup, an upload or a search reads, its parsed text, which the PST and MAPI conversions read,
// its EML form) reads the line as it was written; the mbox form quotes it again as the file had it.
TEST(MBOXEmailAsset, EveryUseReadsTheMessageAsItWasWritten)
{
    VelmoorTest::DefaultZone zone("UTC");
    const std::string head = "From: Probe <probe@example.org>\nSubject: quoted from\nDate: Tue, 05 Mar 2019 14:02:03 +0000\n\n";
    const std::string entry = head + "line one\n>From the quoted line\n>>From twice quoted\n>Fromage\nlast\n";
    const std::string written = head + "line one\nFrom the quoted line\n>From twice quoted\n>Fromage\nlast\n";
    MBOXEmailAsset asset(Bytes(entry));
    EXPECT_EQ(std::string(asset.GetContent()->begin(), asset.GetContent()->end()), written);
    EXPECT_EQ(asset.GetSize(), written.size());
    GMimeObject* body = g_mime_message_get_mime_part(asset.GetMessage().get());
    ASSERT_TRUE(body && GMIME_IS_PART(body));
    EXPECT_EQ(GetPartTextUTF8(GMIME_PART(body), false), written.substr(head.size()));
    std::string eml = written;
    for (size_t at = eml.find('\n'); at != std::string::npos; at = eml.find('\n', at + 2))
        eml.replace(at, 1, "\r\n");
    EXPECT_EQ(EMLOf(asset), eml);
    EXPECT_EQ(MBOXOf(asset), "From - Tue Mar 05 14:02:03 2019\n" + entry + "\n");
}

TEST(MBOXEmailAsset, MBOXWritesTheStoredBytesUnchanged)
{
    VelmoorTest::DefaultZone zone("UTC");
    const std::string text = "Received-SPF: pass\nDate: Mon, 05 Jan 2015 14:03:09 +0000\nSubject: s\n\n>From x\n";
    MBOXEmailAsset asset(Bytes(text));
    EXPECT_EQ(MBOXOf(asset), "From - Mon Jan 05 14:03:09 2015\n"
                             "Received: (Synthesized by Dravene MIME Converter Same as Date. Ignore in case of "
                             "forensic analysis.); Mon, 05 Jan 2015 14:03:09 +0000\n" +
                                 text + "\n");
}

// A backup pass copies the bytes: neither they, their size nor the EML form run the MIME parser;
// the first property that needs the tree parses, once, and a copy parses on its own.
TEST(MBOXEmailAsset, ParsesOnlyWhenTheMIMETreeIsNeeded)
{
    VelmoorTest::DefaultZone zone("UTC");
    const std::string text = "From: Ann <ann@example.com>\nSubject: Lunch\nDate: Mon, 05 Jan 2015 14:03:09 +0000\n"
                             "Message-ID: <m1@example.com>\n\n>From here\n";
    MBOXEmailAsset asset(Bytes(text));
    // The bytes are the message as its sender wrote it: the quoted From line loses its ">".
    const std::string unquoted = text.substr(0, text.size() - 11) + "From here\n";
    EXPECT_EQ(asset.GetSize(), unquoted.size());
    EXPECT_EQ(std::string(asset.GetContent()->begin(), asset.GetContent()->end()), unquoted);
    EXPECT_EQ(EMLOf(asset), "From: Ann <ann@example.com>\r\nSubject: Lunch\r\nDate: Mon, 05 Jan 2015 14:03:09 +0000\r\n"
                            "Message-ID: <m1@example.com>\r\n\r\nFrom here\r\n");
    EXPECT_FALSE(asset.IsParsed());

    MBOXEmailAsset copy(asset);
    struct Use {
        const char* what;
        std::function<void(MBOXEmailAsset&)> call;
    };
    for (const Use& use : {Use{"asset id", [](MBOXEmailAsset& a) { EXPECT_EQ(a.GetAssetId(), "m1@example.com"); }},
                           Use{"subject", [](MBOXEmailAsset& a) { EXPECT_EQ(a.GetSubject(), u"Lunch"); }},
                           Use{"sent date", [](MBOXEmailAsset& a) { EXPECT_EQ(a.GetSentDate(), 1420466589); }},
                           Use{"from line",
                               [](MBOXEmailAsset& a) { EXPECT_EQ(a.GetFromLine(), "From - Mon Jan 05 14:03:09 2015"); }},
                           Use{"display name",
                               [](MBOXEmailAsset& a) {
                                   EXPECT_EQ(a.GetDisplayName().substr(0, 34), u"From : Ann <ann@example.com>\r\nDate");
                               }},
                           Use{"mbox form", [](MBOXEmailAsset& a) {
                                   EXPECT_EQ(MBOXOf(a).rfind("From - Mon Jan 05 14:03:09 2015\n", 0), 0u);
                               }}}) {
        SCOPED_TRACE(use.what);
        MBOXEmailAsset fresh(Bytes(text));
        use.call(fresh);
        EXPECT_TRUE(fresh.IsParsed());
    }
    EXPECT_FALSE(copy.IsParsed());
    EXPECT_EQ(copy.GetAssetId(), "m1@example.com");
    EXPECT_TRUE(copy.IsParsed());
    EXPECT_FALSE(asset.IsParsed()) << "the copy parsed on its own";
    EXPECT_EQ(asset.GetMessage(), asset.GetMessage());
}

// Bytes GMime makes nothing of still give the empty summary and a separator line, when asked.
TEST(MBOXEmailAsset, UnparsableBytesGiveTheEmptySummaryWhenAsked)
{
    VelmoorTest::DefaultZone zone("UTC");
    MBOXEmailAsset asset(Bytes(""));
    EXPECT_EQ(asset.GetSize(), 0u);
    EXPECT_FALSE(asset.IsParsed());
    ASSERT_FALSE(asset.GetMessage());
    EXPECT_EQ(asset.GetDisplayName(),
              u"From : \r\nDate : " + DraveneStringUtilities::UTF8ToWide(Utilities::FormatRFC2822Date(0, nullptr)) +
                  u"\r\nSubject : ");
    EXPECT_EQ(asset.GetAssetId(), "");
    EXPECT_EQ(asset.GetFromLine().rfind("From - ", 0), 0u);
}
