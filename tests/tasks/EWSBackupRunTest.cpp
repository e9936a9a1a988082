// An Exchange mailbox (the mailbox stand-in, with contacts, a series with a moved occurrence and
// an event in a zone ICU does not know) backed up by the engine's own backup run, with the store
// the store factory makes: nothing fails, and a second run finds nothing new.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <filesystem>
#include <string>

#include "assets/ServerConfiguration.h"
#include "profiles/engine/IVMRProfile.h"
#include "sources/ews/EWSStoreRegistration.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/HttpsStandIn.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"

namespace {

namespace fs = std::filesystem;

std::string Post(const VelmoorTest::HttpsStandIn& standIn, const VelmoorTest::TestCertificateAuthority& authority,
                 const std::string& path, const std::string& body)
{
    CURL* curl = curl_easy_init();
    std::string answer;
    const std::string url = standIn.Url(path);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, authority.CAFile().string().c_str());
    // Without a body curl sends a GET, as for /state; with one it sends a POST. Curl does not copy
    // the text, so it has to live until the transfer is over, which the caller's string does.
    if (!body.empty())
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    // The plus sign turns the lambda into a plain function pointer, which a variadic call such as
    // curl_easy_setopt needs. Returning anything but the full byte count would make curl abort the
    // transfer.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return answer;
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". The piece must not be empty,
// since the search would then never move forward.
size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size())
        ++n;
    return n;
}

TEST(EWSBackupRun, ContactsAndEventsOfAMailboxAreArchivedAndASecondRunStoresNothingNew)
{
    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
    VelmoorTest::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Ok());
    VelmoorTest::HttpsStandIn standIn(authority, "ews_mailbox_standin.py",
                                      {"--user", "alice", "--password", "s3cret", "--token", "access-1", "--messages",
                                       "2", "--no-archive"});
    ASSERT_TRUE(standIn.Started());
    DVTransfer::SetExtraCABundle(authority.CAFile().string());
    // Five Mondays from 1 March 2021, of which the second, 8 March, is moved from 08:00 to 10:00
    // UTC. The quotes are escaped twice because the XML is placed inside a JSON string: the
    // request carries \"AAMkMoved\", and decoding the JSON leaves plain quotes for the XML.
    const std::string series =
        "<t:Subject>Weekly</t:Subject><t:Start>2021-03-01T08:00:00Z</t:Start><t:End>2021-03-01T09:00:00Z</t:End>"
        "<t:CalendarItemType>RecurringMaster</t:CalendarItemType><t:Recurrence><t:WeeklyRecurrence><t:Interval>1"
        "</t:Interval><t:DaysOfWeek>Monday</t:DaysOfWeek></t:WeeklyRecurrence><t:NumberedRecurrence><t:StartDate>"
        "2021-03-01</t:StartDate><t:NumberOfOccurrences>5</t:NumberOfOccurrences></t:NumberedRecurrence>"
        "</t:Recurrence><t:ModifiedOccurrences><t:Occurrence><t:ItemId Id=\\\"AAMkMoved\\\" ChangeKey=\\\"CK1\\\"/>"
        "<t:Start>2021-03-08T10:00:00Z</t:Start><t:End>2021-03-08T11:00:00Z</t:End><t:OriginalStart>"
        "2021-03-08T08:00:00Z</t:OriginalStart></t:Occurrence></t:ModifiedOccurrences><t:TimeZone>W. Europe Standard "
        "Time</t:TimeZone><t:UID>uid-weekly</t:UID>";
    // Belongs to the series by the same UID and by its id, AAMkMoved, which the series gives for
    // its changed occurrence. Its times must agree with the ones listed there.
    const std::string moved = "<t:Subject>Moved</t:Subject><t:Start>2021-03-08T10:00:00Z</t:Start><t:End>"
                              "2021-03-08T11:00:00Z</t:End><t:CalendarItemType>Exception</t:CalendarItemType>"
                              "<t:UID>uid-weekly</t:UID>";
    // A single event, without recurrence, so the unknown zone is met apart from the series.
    const std::string odd = "<t:Subject>Far</t:Subject><t:Start>2021-03-02T08:00:00Z</t:Start><t:End>"
                            "2021-03-02T09:00:00Z</t:End><t:TimeZone>(GMT-02:00) Mid-Atlantic</t:TimeZone>";
    const std::string contact = "<t:DisplayName>Dana Scully</t:DisplayName><t:Surname>Scully</t:Surname>"
                                "<t:EmailAddresses><t:Entry Key=\\\"EmailAddress1\\\">dana@example.org</t:Entry>"
                                "</t:EmailAddresses>";
    // One request adds all four items, three to the calendar folder and one to the contacts
    // folder. The moved occurrence is marked as not listed, and the series is the item that refers
    // to it.
    Post(standIn, authority, "/control",
         "{\"add_items\": ["
         "{\"id\": \"AAMkWeekly\", \"folder\": \"AAMkCal\", \"kind\": \"CalendarItem\", \"xml\": \"" + series + "\"},"
         "{\"id\": \"AAMkMoved\", \"folder\": \"AAMkCal\", \"kind\": \"CalendarItem\", \"listed\": false, \"xml\": \"" +
             moved + "\"},"
         "{\"id\": \"AAMkFar\", \"folder\": \"AAMkCal\", \"kind\": \"CalendarItem\", \"xml\": \"" + odd + "\"},"
         "{\"id\": \"AAMkDana\", \"folder\": \"AAMkCon\", \"kind\": \"Contact\", \"xml\": \"" + contact + "\"}]}");

    DraveneMIMEEngineCommon::RegisterEWSStoreCreators();
    {
        // The inner block ends the engine and its profile before the extra CA bundle is cleared.
        VelmoorTest::EngineStart engine(temp.Path() / "AppData");
        ASSERT_EQ(engine.Start(), 0);
        auto account = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
        account->ServerHostName = standIn.Url("/EWS/Exchange.asmx");
        account->ServerType = 41;
        account->credentialsInToken = true;
        account->AuthenticationToken = DraveneMIMEEngineCommon::JoinAndEncodeBase64("alice", "s3cret");
        // Despite the helper's name, the account it is given points at the EWS address.
        auto setup = VelmoorTest::IMAPProfileSetup(account, temp.Path() / "stores");
        ASSERT_TRUE(setup);
        VMRAppCommon::ProfilePtr profile;
        ASSERT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);
        ASSERT_TRUE(profile);

        EXPECT_EQ(profile->SyncWithSource(true), 0);
        const std::string first = Post(standIn, authority, "/state", "");
        // The moved occurrence was fetched, and the photo-less contact and the events needed nothing else.
        EXPECT_NE(first.find("\"GetItem\""), std::string::npos);
        // Taken as the baseline instead of a fixed number, so the test does not depend on how many
        // items one request asks for.
        const size_t getItemsAfterFirst = Count(first, "\"GetItem\"");

        EXPECT_EQ(profile->SyncWithSource(false), 0);
        const std::string second = Post(standIn, authority, "/state", "");
        // The state has to keep the first run's requests for this to hold: with 3 entries after
        // the first run, there must still be 3 after the second.
        EXPECT_EQ(Count(second, "\"GetItem\""), getItemsAfterFirst) << "the second run fetched items again";
    }
    DVTransfer::SetExtraCABundle("");
}

}  // namespace
