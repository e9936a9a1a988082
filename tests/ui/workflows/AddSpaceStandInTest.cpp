// Adding a cloud space through the providers' real sign-in against the OAuth stand-in: the
// program's handler listens on the loopback port, a forged redirect reaches nothing, the browser's
// grant gives the naming page, the tokens are in the key chain under the provider's key, "Save"
// makes the space row, and the new space's drive sends the new token.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

#include "agents/spaces/SpaceManager.h"
#include "cloud/OAuthConstants.h"
#include "cloud/dropbox/DropboxDrive.h"
#include "cloud/googledrive/GoogleDrive.h"
#include "cloud/onedrive/OneDrive.h"
#include "cloud/pcloud/PCloudDrive.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "profiles/team/ProfileDatabase.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/SecureStorageKeys.h"
#include "tests/cloud/OAuthTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/CredentialDoubles.h"
#include "ui/framework/MessageModels.h"
#include "ui/settings/SpaceSettingsViewModel.h"
#include "ui/workflows/AddSpaceWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace {

using namespace VMRAppCommon;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

// Fixture that drives one AddSpaceWorkflow at a time from the test's own thread. SetUp builds the
// database, space manager and provider registrations that the workflow relies on; the test then
// presses buttons on whichever page model is on top of the workflow's stack. Progress comes
// through Qt events, so a step is followed by Until when a result is expected, or by Settle when
// nothing should have happened.
class AddSpaceStandInTest : public VelmoorTest::OAuthStandInTest {
protected:
    void SetUp() override
    {
        OAuthStandInTest::SetUp();
        DraveneCommon::OAuthClientSettings clients;
        // The assignment runs from right to left, so one id and secret pair serves all four
        // providers.
        clients.google = clients.microsoft = clients.dropbox = clients.pcloud = {kClientId, kClientSecret};
        DraveneCommon::SetOAuthClientSettings(clients);
        RegisterGoogleDrive();
        RegisterDropboxDrive();
        RegisterOneDrive();
        RegisterPCloudDrive();
        // The tables have to exist before LoadSpaces reads them through the manager.
        ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
        manager = std::make_shared<ClientSpaceManager>(db.Db());
        ASSERT_EQ(manager->LoadSpaces(), 0);
        SetSpaceManager(manager);
    }
    void TearDown() override
    {
        // The workflow goes first, and its queued events and deferred deletions run while the
        // space manager is still installed. Only then are the global manager and the client
        // settings cleared.
        workflow.reset();
        Settle();
        SetSpaceManager(nullptr);
        DraveneCommon::SetOAuthClientSettings({});
        OAuthStandInTest::TearDown();
    }
    // Runs what is already queued without waiting for new work. No event loop is running here, so
    // deferred deletions have to be requested by type, and the five rounds cover events that post
    // further events.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static bool Until(const std::function<bool()>& condition)
    {
        return VelmoorTest::QtThreads::ProcessGuiEventsUntil(condition);
    }
    // Returns a borrowed pointer, or null for an empty stack. Fetch it again after any step that
    // can change the page.
    QObject* TopModel() const
    {
        auto stack = workflow->GetWorkflowViewModel()->GetStack();
        return stack.empty() ? nullptr : stack.back().model.get();
    }

    VelmoorTest::QtThreads threads_;
    VelmoorTest::ProfileTestDatabase db;
    VelmoorTest::MemoryKeychain keychain;
    // Holds the address of keychain, so it must stay declared after it: members are destroyed in
    // reverse order.
    VelmoorTest::KeychainScope keychainScope {&keychain};
    std::shared_ptr<ClientSpaceManager> manager;
    std::shared_ptr<AddSpaceWorkflow> workflow;
};

TEST_F(AddSpaceStandInTest, EachProviderSignsInAndBecomesASpace)
{
    // The provider number is the value expected in the CLOUDPROVIDER column, and the name is a
    // fixed prefix followed by the account.
    const struct {
        const char* item;
        int provider;
        const char* account;
        const char* name;
    } cases[] = {
        {AddSpaceWorkflow::kGoogleDrive, 2, "drive.user@example.org", "Google Drive Account drive.user@example.org"},
        {AddSpaceWorkflow::kDropbox, 3, "dbid:AAAA-account", "Dropbox Account dbid:AAAA-account"},
        {AddSpaceWorkflow::kOneDrive, 4, "b!drive-id", "One Drive Account b!drive-id"},
        {AddSpaceWorkflow::kPCloud, 5, "pcloud.user@example.org", "PCloud Account pcloud.user@example.org"},
    };
    // Database and key chain are shared by all rounds, so the checks below select by provider
    // number or by key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_EQ(Control("/_reset", "{}"), 200);
        std::string url;
        // Stays at -1 until the workflow reports its end, which lets the waits below test for zero
        // or more.
        int ended = -1;
        // Takes the place of opening a browser: it keeps the address for Authorize and reports
        // success.
        workflow = AddSpaceWorkflow::Create([&url](const std::string& opened) {
            url = opened;
            return true;
        });
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([&ended](Status status) { ended = static_cast<int>(status); });
        workflow->HandleProviderSelection(c.item);
        auto* permission = qobject_cast<SingleMessageViewModel*>(TopModel());
        ASSERT_NE(permission, nullptr);
        permission->handleActionClicked();
        ASSERT_FALSE(url.empty());

        // Somebody else's redirect to the listener: no step runs, nothing is stored.
        const std::string forged =
            VelmoorTest::LoopbackGet("/com.orvane.velmoor.oauth2redirect?code=forged&state=guessed");
        EXPECT_NE(VelmoorTest::PageOf(forged), DraveneMIMEEngineCommon::kOAuthSuccessPage);
        // Gives a wrongly accepted redirect time to show its effect; otherwise the checks for
        // nothing could pass too early.
        Settle();
        EXPECT_EQ(qobject_cast<SpaceSettingsViewModel*>(TopModel()), nullptr);
        // The number in the key is one below the provider's: Google Drive, provider 2, uses
        // "orvane.velmoor.cloudlogin.1" joined with its account.
        const std::string key = DraveneMIMEEngineCommon::JoinAndEncodeBase64(
            "orvane.velmoor.cloudlogin." + std::to_string(c.provider - 1), c.account);
        {
            // The map is read directly, so its mutex is taken, and the inner block releases it
            // before the real sign-in stores tokens.
            std::lock_guard<std::mutex> hold(keychain.mutex);
            EXPECT_EQ(keychain.values.count(key), 0u);
        }

        // The same listener must still answer after the forged request, so this also shows that
        // the forgery did not use up the sign-in.
        const std::string location = Authorize(url);
        EXPECT_EQ(VelmoorTest::PageOf(VelmoorTest::LoopbackGet(TargetOf(location))),
                  DraveneMIMEEngineCommon::kOAuthSuccessPage);
        ASSERT_TRUE(Until([&] { return qobject_cast<SpaceSettingsViewModel*>(TopModel()) != nullptr; }));
        auto naming = workflow->GetSpaceSettings();
        EXPECT_EQ(QString::fromStdU16String(naming->GetName()).toStdString(), c.name);
        auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(naming->GetCloudLocation().traits);
        ASSERT_TRUE(traits && traits->drive);
        auto credentials = traits->drive->GetCredentials();
        EXPECT_EQ(credentials->GetAccountKey(), key);
        EXPECT_FALSE(credentials->GetAccessToken().empty());
        // Comparing the serialized pair covers the refresh token too, not just the access token.
        EXPECT_EQ(keychain.Value(key),
                  CloudDriveCredentials::SerializeTokens(credentials->GetAccessToken(), credentials->GetRefreshToken()));

        naming->handleDone();
        ASSERT_TRUE(Until([&] { return ended >= 0; }));
        EXPECT_EQ(ended, 0);
        const auto rows = db.Rows("SELECT NAME,AUTHENTICATIONTOKEN FROM 'Spaces' WHERE CLOUDPROVIDER=" +
                                  std::to_string(c.provider));
        ASSERT_EQ(rows.size(), 1u);
        // Each row comes back as one string, so name and key are searched for within it.
        EXPECT_NE(rows[0].find(c.name), std::string::npos);
        EXPECT_NE(rows[0].find(key), std::string::npos);

        // Only this round makes the check, as the path looked up below is Google Drive's. The
        // space is fetched from the manager by name, so the drive tested is the saved space's and
        // not the naming page's.
        if (c.provider == 2) {
            // The space's drive asks with the token of this sign-in.
            auto space = manager->FindSpaceByName(QString(c.name).toStdU16String());
            ASSERT_TRUE(space);
            auto spaceTraits =
                std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(space->GetCloudLocation().traits);
            ASSERT_TRUE(spaceTraits && spaceTraits->drive);
            uint64_t used = 0;
            uint64_t limit = 0;
            // The figures are not checked; the call is there to make the drive send a request.
            spaceTraits->drive->GetQuota(used, limit);
            const auto asked = Requests("/drive/v3/about");
            ASSERT_FALSE(asked.empty());
            EXPECT_EQ(asked.back().auth, "Bearer " + credentials->GetAccessToken());
        }
        // The workflow's callbacks refer to url and ended, which are local to this round, so it is
        // released before they go out of scope.
        workflow.reset();
        Settle();
        // The waiting page is gone: its handler is released and the port is free for the next.
        ASSERT_TRUE(Until([] { return VelmoorTest::LoopbackGet("/com.orvane.velmoor.oauth2redirect").empty(); }));
    }
}

}  // namespace
