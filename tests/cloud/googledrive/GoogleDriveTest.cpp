#include <gtest/gtest.h>

#include <memory>

#include "cloud/OAuthProviderHosts.h"
#include "cloud/googledrive/GoogleDrive.h"
#include "streams/ContainerData.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/CurlW.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/cloud/googledrive/DriveStandInFixture.h"
#include "tests/support/LogCapture.h"

using namespace DraveneMIMEEngineCommon;

using VelmoorTest::GoogleDriveStandInTest;

TEST_F(GoogleDriveStandInTest, FoldersAreCreatedFoundListedAndDeleted)
{
    uint64_t used = 0, limit = 0;
    ASSERT_TRUE(drive_->GetQuota(used, limit)) << RequestLog();
    // 1 GiB used of 15 GiB.
    EXPECT_EQ(used, 1073741824u);
    EXPECT_EQ(limit, 16106127360u);

    auto root = drive_->GetRootFolder();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->id, "root-id");
    // Creates the folders that are missing on the way. The apostrophe, the space and the percent
    // sign each need escaping in a search query or a URL.
    ASSERT_TRUE(drive_->GetEntityByPathComponents(u"/Backups/It's 100%/c"));
    drive_->ClearCache();
    CloudCallResult status = CloudCallFailed;
    auto found = drive_->GetEntityByPath(u"/Backups/It's 100%/c", &status);
    ASSERT_TRUE(found) << status;
    EXPECT_EQ(status, CloudCallSuccess);
    EXPECT_TRUE(found->path == u"/Backups/It's 100%/c");
    // "." stays where it is and ".." goes up one level, so this resolves to the folder "It's
    // 100%".
    EXPECT_TRUE(drive_->GetEntityByPath(u"/Backups/It's 100%/c/./..", &status));
    EXPECT_FALSE(drive_->GetEntityByPath(u"/Backups/none", &status));
    EXPECT_EQ(status, CloudCallNotFound);
    EXPECT_FALSE(drive_->GetEntityByPath(u"/Backups/none/deeper", &status));
    EXPECT_EQ(status, CloudCallNotFound);  // the missing parent's own answer

    // Five folders, pages of two.
    auto backups = std::dynamic_pointer_cast<CloudDriveFolder>(drive_->GetEntityByPath(u"/Backups", &status));
    ASSERT_TRUE(backups);
    // With "It's 100%" already there, these four make five entries: pages of 2, 2 and 1.
    for (const char* name : {"p1", "p2", "p3", "p4"})
        ASSERT_TRUE(drive_->CreateFolder(backups, name));
    // An empty token asks for the first page. Each call replaces it with the token of the next
    // page and leaves it empty after the last.
    std::string token;
    size_t pages = 0, entries = 0;
    // The limit of 10 pages ends the loop if the token never becomes empty.
    do {
        entries += drive_->ListEntities(backups, token, &status).size();
        ASSERT_EQ(status, CloudCallSuccess);
        ++pages;
    } while (!token.empty() && pages < 10);
    EXPECT_EQ(entries, 5u);
    EXPECT_EQ(pages, 3u);

    auto p1 = drive_->GetEntityByPath(u"/Backups/p1", &status);
    ASSERT_TRUE(p1);
    // Deleting succeeds once; the same id again is a failure, not a silent success.
    EXPECT_TRUE(drive_->DeleteFile(p1->id));
    EXPECT_FALSE(drive_->DeleteFile(p1->id));
}

TEST_F(GoogleDriveStandInTest, DuplicateAndHostileNames)
{
    auto root = drive_->GetRootFolder();
    // Puts two entries named "twice" under the root folder.
    Control(R"({"duplicate":["root-id","twice"]})");
    VelmoorTest::LogCapture log(DraveneCommon::LogError);
    CloudCallResult status = CloudCallSuccess;
    EXPECT_FALSE(drive_->GetEntityByPath(u"/twice", &status));
    // With two matches the client picks neither, and the status keeps this apart from a missing
    // entry.
    EXPECT_EQ(status, CloudCallAmbiguous);
    EXPECT_NE(log.Text().find("Multiple files of same name in path /twice"), std::string::npos);

    auto box = drive_->CreateFolder(root, "hostile-box");
    ASSERT_TRUE(box);
    Control(R"({"hostile":")" + box->id + R"("})");
    std::string token;
    std::vector<std::shared_ptr<CloudDriveEntity>> all;
    do {
        auto page = drive_->ListEntities(box, token, &status);
        ASSERT_EQ(status, CloudCallSuccess);
        all.insert(all.end(), page.begin(), page.end());
    } while (!token.empty());
    // The listing succeeds, yet none of its unusable names may come through. The message is
    // evaluated only on failure, so front() is never called on an empty list.
    EXPECT_TRUE(all.empty()) << all.front()->name;
    EXPECT_FALSE(drive_->CreateFolder(root, ".."));
}

// Failures never read as an empty folder or a missing entry: the path layer would create
// duplicates of folders it could not see.
TEST_F(GoogleDriveStandInTest, FaultsGiveTheirStatus)
{
    auto root = drive_->GetRootFolder();
    // Gives the root folder something to list, so an empty result below comes from the fault and
    // not from an empty folder.
    ASSERT_TRUE(drive_->CreateFolder(root, "faults"));
    // 408, 429 and 503 all read as timed out, while a reply that is not JSON or a 403 error reads
    // as failed. A 401 ends in success, because the client renews its token and asks again.
    struct {
        const char* fault;
        CloudCallResult expected;
    } const cases[] = {{"408", CloudCallTimedOut}, {"429", CloudCallTimedOut}, {"503", CloudCallTimedOut},
                       {"html", CloudCallFailed},   {"error403", CloudCallFailed}, {"401", CloudCallSuccess}};
    for (const auto& c : cases) {
        drive_->ClearCache();
        Control(std::string(R"({"fault":")") + c.fault + "\"}");
        CloudCallResult status = CloudCallSuccess;
        std::string token;
        // A fresh folder object for each case, so nothing kept from an earlier listing can answer.
        auto folder = std::make_shared<CloudDriveFolder>("root-id", "", "", u"/");
        auto entries = drive_->ListEntities(folder, token, &status);
        EXPECT_EQ(status, c.expected) << c.fault;
        if (c.expected != CloudCallSuccess)
            EXPECT_TRUE(entries.empty()) << c.fault;
    }
    // After the one-shot 401 the same request went again with the renewed token.
    const std::string log = RequestLog();
    const size_t refused = log.rfind("/drive/v3/files?q='root-id'");
    ASSERT_NE(refused, std::string::npos);
    EXPECT_NE(log.find("/oauth2/v4/token"), std::string::npos);
    // rfind with position 0 looks at the start only: a test for the prefix "access-".
    EXPECT_EQ(drive_->GetCredentials()->GetAccessToken().rfind("access-", 0), 0u);
}

TEST(GoogleDriveRegistration, ProviderOneMakesAGoogleDrive)
{
    EXPECT_TRUE(RegisterGoogleDrive());
}
