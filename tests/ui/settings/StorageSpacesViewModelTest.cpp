// The "Storage Spaces" page over a real space manager: which spaces are listed, which
// notifications rebuild the list, deleting behind the confirmation, and signing in again to a
// cloud space (the running drive's record gets the new tokens, and against the OAuth stand-in the
// drive asks with them) or to a file-server space.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariant>

#include <chrono>
#include <thread>

#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceNotifications.h"
#include "cloud/IOAuthHandler.h"
#include "cloud/IOAuthResponseFeedbackHandler.h"
#include "cloud/OAuthConstants.h"
#include "cloud/googledrive/GoogleDrive.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "core/notify/DVNotificationCenter.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "profiles/team/ProfileDatabase.h"
#include "streams/fs/FTPDrive.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/CurlMultiW.h"
#include "tests/cloud/OAuthTestSupport.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/streams/fs/IdleCloudDrive.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/settings/FileServerSettingsViewModel.h"
#include "ui/settings/StorageSpacesViewModel.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace {

using namespace VMRAppCommon;
using DVFileSystem::DVPath;
using Status = DVWorkflowViewModel::WorkflowResultStatus;
using VelmoorUiTest::UiTest;

// The main window's workflow stack, nothing else.
class MainStackShell : public IActivityShell {
public:
    // The shell calls these tests do not look at have empty bodies.
    void ShowDesktopNotification(std::shared_ptr<DVUINotificationItem>, bool) override {}
    void RemoveDashNotification(std::shared_ptr<DVUINotificationItem>) override {}
    void SetDashboardOpener(std::function<void()>) override {}
    // Counted, so that a test can see that the main window was brought forward after a sign-in.
    void ActivateMainWindow() override { ++activations; }
    bool IsMainWindowVisible() override { return true; }
    // The page pushes its windows on this stack, and the tests follow them there.
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() override { return main; }
    // Reports success without loading anything.
    bool LoadQml(const std::string&, const std::string&, QObject*) override { return true; }
    void OnAppTerminating(std::function<void()>) override {}

    std::shared_ptr<DVWorkflowViewModel> main = MakeViewModel<DVWorkflowViewModel>();
    // Atomic, so the count can be raised and read from different threads.
    std::atomic<int> activations {0};
};

// A notification sender that is not a space. The status test posts it to show that the list is
// left alone.
class ProfileSender : public DraveneMIMEEngineCommon::IDVNotificationSender {
public:
    int GetSenderType() override { return 9001; }
};

// A sign-in handler that gets nowhere by itself: it recognizes no redirect and requests no token.
// The test delivers the outcome through the feedback object instead.
class ReauthHandler : public DraveneMIMEEngineCommon::IOAuthHandler {
public:
    std::string GetAuthorizationURL() override { return "https://provider.test/authorize?state=r"; }
    std::string GetRedirectURI() override { return "http://localhost:50169/com.orvane.velmoor.oauth2redirect"; }
    bool IsRedirectURI(const std::string&) override { return false; }
    bool RequestToken(const std::string&) override { return false; }
};

// Sets up a real space manager over a test database, an in-memory key chain and a shell that holds
// only the main stack. The model is left to the tests, because some need their spaces to exist
// before it is built and one needs the list to start empty.
class StorageSpacesTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The tables have to exist before LoadSpaces reads them.
        ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
        manager = std::make_shared<ClientSpaceManager>(db.Db());
        ASSERT_EQ(manager->LoadSpaces(), 0);
        // The manager and the shell are registered globally, so both must be in place before a
        // test builds its model.
        SetSpaceManager(manager);
        SetActivityShell(shell);
    }
    void TearDown() override
    {
        // The model goes first, while the manager and the shell are still registered; Drain then
        // delivers what is still queued before both are taken away.
        model.reset();
        Drain();
        SetActivityShell(nullptr);
        SetSpaceManager(nullptr);
        UiTest::TearDown();
    }

    // Adds a space at the root of an idle drive. The credentials start with a known token pair, so
    // a test can tell whether a sign-in replaced it. The flags reach the manager unchanged.
    std::shared_ptr<ISpace> AddCloud(const std::string& uid, const std::u16string& name, int32_t kind,
                                     const std::string& account, uint64_t flags = 0)
    {
        auto credentials = std::make_shared<CloudDriveCredentials>(kind, account);
        credentials->SetTokens("old-access", "old-refresh");
        auto drive = std::make_shared<VelmoorTest::IdleCloudDrive>(kind, credentials, "", "", "");
        return manager->AddSpace(uid, name, DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), u"/"),
                                 DVPath(), 1, flags);
    }
    // The drive's key is the login prefix and the user name, joined and encoded. The
    // re-authentication test builds the same key to look up the stored password, and its form is
    // expected to show the same user.
    std::shared_ptr<ISpace> AddFTP(const std::string& uid, const std::u16string& name, int port,
                                   const std::string& user = "alice")
    {
        auto drive = std::make_shared<FTPDrive>("127.0.0.1", port, FTPPlainOrTLS,
                                                DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.ftplogin", user));
        return manager->AddSpace(uid, name, DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(drive), u"/"),
                                 DVPath(), 1, 0);
    }
    // The row titles in list order. The list is asked for on each call, so the result can be
    // polled while rebuilds are still coming in.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        auto* list = model->GetSpaceItems();
        for (qint64 at = 0; at < list->GetCount(); ++at)
            names.push_back(list->getObjectAtIndex(at)->property("desc").toString().toStdString());
        return names;
    }
    // Finds the row of a space, or returns null when it is not listed. The tests look a row up
    // again after a change instead of holding on to the pointer, since the list is rebuilt.
    SpaceInfoItem* Item(const std::string& uid)
    {
        auto* list = model->GetSpaceItems();
        for (qint64 at = 0; at < list->GetCount(); ++at) {
            auto* item = qobject_cast<SpaceInfoItem*>(list->getObjectAtIndex(at));
            if (item && item->GetSpaceUID().toStdString() == uid)
                return item;
        }
        return nullptr;
    }
    // The decorated window pushed on the main stack, and its top page.
    DVWorkflowViewModel* Window()
    {
        // Null when the top of the main stack is not a workflow of its own, that is, when no
        // decorated window is open. The pointer is borrowed from the stack.
        return qobject_cast<DVWorkflowViewModel*>(shell->main->GetActiveView().get());
    }
    // Null both without a window and when its top page is of another type, so a test can poll it
    // until the page it waits for is there.
    template <class Page>
    Page* WindowTop()
    {
        auto* window = Window();
        return window ? qobject_cast<Page*>(window->GetActiveView().get()) : nullptr;
    }
    // Goes through the shared notification center, so the model hears it by its own subscription
    // and not by a direct call.
    static void Post(std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification)
    {
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->PostNotification(std::move(notification));
    }

    // Declared first and therefore destroyed last: the manager works on this database's handle.
    VelmoorTest::ProfileTestDatabase db;
    VelmoorTest::MemoryKeychain keychain;
    // Takes the key chain's address, so it has to stay below it: it is then constructed later and
    // destroyed earlier.
    VelmoorTest::KeychainScope keychainScope {&keychain};
    std::shared_ptr<ClientSpaceManager> manager;
    std::shared_ptr<MainStackShell> shell = std::make_shared<MainStackShell>();
    std::shared_ptr<StorageSpacesViewModel> model;
};

// Only the local disk: the empty page. FTP and cloud spaces are listed in the manager's order;
// one marked for deletion is not. New and deleted spaces rebuild the list.
TEST_F(StorageSpacesTest, ListsServerAndCloudSpacesKeptCurrent)
{
    // Built while there is no space to list. The rows seen later come from the notifications
    // alone, as the test does not call RefreshSpaces.
    model = MakeViewModel<StorageSpacesViewModel>();
    Drain();
    EXPECT_TRUE(Names().empty());

    AddFTP("Space-1", u"FTP Account 127.0.0.1", 21);
    AddCloud("Space-2", u"Google Drive Account anna@example.org", CloudGoogleDrive, "anna@example.org");
    // Marked for deletion from the start: three spaces are added, and two rows are expected.
    AddCloud("Space-3", u"Going away", CloudDropbox, "bob", kSpaceDeleteWhenUnused);
    // The rebuild follows a notification, not the AddSpace call itself, so the list has to be
    // waited for.
    ASSERT_TRUE(Until([&] { return Names().size() == 2; }));
    const std::vector<std::string> listed = {"FTP Account 127.0.0.1", "Google Drive Account anna@example.org"};
    std::vector<std::string> sorted = Names();
    // Sorted on both sides, so the comparison is about which spaces are listed and not about their
    // order.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, listed);

    ASSERT_EQ(manager->DeleteSpace("Space-1"), 0);
    ASSERT_TRUE(Until([&] { return Names().size() == 1; }));
    EXPECT_EQ(Names()[0], "Google Drive Account anna@example.org");
}

// A profile's status change leaves the list as it is; a space's rebuilds it.
TEST_F(StorageSpacesTest, OnlyASpacesStatusRebuildsTheList)
{
    // Added before the model, so that the list is complete at the start and its addition is not
    // counted as a rebuild below.
    auto space = AddCloud("Space-2", u"Drive", CloudGoogleDrive, "anna@example.org");
    model = MakeViewModel<StorageSpacesViewModel>();
    Drain();
    // The spy stays on this one list object, which is refilled by a rebuild and not replaced.
    QSignalSpy changes(model->GetSpaceItems(), SIGNAL(listChanged()));
    model->RefreshSpaces();
    // One rebuild may emit listChanged more than once, so its share is measured here and the later
    // checks count in multiples of it. With 2 signals for a rebuild, the checks expect 2 and then
    // 4.
    const int perRebuild = changes.count();
    ASSERT_GT(perRebuild, 0);
    changes.clear();

    Post(std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(std::make_shared<ProfileSender>()));
    // Handled in order: once this one's rebuild is seen, the profile's has been handled.
    Post(std::make_shared<SpaceDeletedNotification>(manager, "Space-unknown"));
    ASSERT_TRUE(Until([&] { return changes.count() >= perRebuild; }));
    // Leaves time for a late rebuild, which would push the count past one rebuild's share.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Drain();
    // Exactly one rebuild, the one for the deleted space. It happens although no space has that
    // uid.
    EXPECT_EQ(changes.count(), perRebuild);

    // Here the sender is the space itself, which is what makes the model rebuild.
    Post(std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(space));
    // The spy was not cleared after the previous check, hence twice the share.
    ASSERT_TRUE(Until([&] { return changes.count() >= 2 * perRebuild; }));
}

// "Delete" waits 5 seconds on its page, deletes through the space manager, and the row goes; a
// space in use offers no "Delete", and a refused deletion ends on the error page.
TEST_F(StorageSpacesTest, DeleteBehindTheConfirmation)
{
    AddFTP("Space-1", u"Free", 21);
    AddFTP("Space-2", u"Used", 2121);
    // A location row that names Space-2 is what puts it in use. It is written straight to the
    // table, and before the model is built, so that the first listing already sees it.
    ASSERT_EQ(sqlite3_exec(db.Db(),
                           "INSERT INTO 'VMRTeamProfileManager.SpaceLocations' (AGENTUID,PROFILEUID,SPACEUID) "
                           "VALUES('A','P','Space-2');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    model = MakeViewModel<StorageSpacesViewModel>();
    Drain();
    ASSERT_NE(Item("Space-1"), nullptr);
    EXPECT_TRUE(Item("Space-1")->property("allowDelete").toBool());
    EXPECT_FALSE(Item("Space-2")->property("allowDelete").toBool());

    // The stack size with no window open. Coming back to it is how the tests recognize that a
    // window has closed.
    const size_t before = shell->main->GetStackSize();
    model->handleSpaceDelete("Space-1");
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->GetTitle().toStdString(), "Deleting : Free");
    auto* question = WindowTop<SingleMessageViewModel>();
    ASSERT_NE(question, nullptr);
    // Only the property is checked: the click below calls the handler directly and does not wait
    // for the delay.
    EXPECT_EQ(question->property("actionDelay").toInt(), 5);
    EXPECT_EQ(question->property("actionTitle").toString(), "Delete");
    EXPECT_EQ(question->property("desc").toString().toStdString(),
              "Are you sure you want to delete this storage space, you will no longer be able to load/save anything "
              "from it ?");
    question->handleActionClicked();
    // The closing window and the vanishing row are waited for separately, because the row goes
    // with a rebuild of the list.
    ASSERT_TRUE(Until([&] { return shell->main->GetStackSize() == before; }));
    ASSERT_TRUE(Until([&] { return Item("Space-1") == nullptr; }));
    EXPECT_NE(Item("Space-2"), nullptr);

    // The manager refuses: the error page, and "Ok" closes the window.
    model->handleSpaceDelete("Space-2");
    // The row offers no deletion, but the handler called directly still opens the question. That
    // is how the test gets to the manager's refusal.
    EXPECT_EQ(Window()->GetTitle().toStdString(), "Deleting : Used");
    WindowTop<SingleMessageViewModel>()->handleActionClicked();
    // The question and the error page are of the same class, so the page type alone would match
    // too early. The action title, "Delete" or "Ok", tells them apart.
    ASSERT_TRUE(Until([&] {
        auto* page = WindowTop<SingleMessageViewModel>();
        return page && page->property("actionTitle").toString() == "Ok";
    }));
    EXPECT_EQ(WindowTop<SingleMessageViewModel>()->property("desc").toString().toStdString(),
              "Error deleting the specified space, press Ok to close.");
    WindowTop<SingleMessageViewModel>()->handleActionClicked();
    ASSERT_TRUE(Until([&] { return shell->main->GetStackSize() == before; }));
    EXPECT_NE(Item("Space-2"), nullptr);
}

// Signing in again as the space's account gives the running drive's record the new pair (and
// the key chain); as another account ends on the error page with the tokens unchanged.
TEST_F(StorageSpacesTest, ReauthenticationOfACloudSpace)
{
    auto space = AddCloud("Space-2", u"Drive", CloudGoogleDrive, "anna@example.org");
    auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(space->GetCloudLocation().traits);
    // The record the running drive itself holds. It is taken before the sign-in, so a new token
    // seen through it has reached the drive and not just a copy.
    auto credentials = traits->drive->GetCredentials();
    model = MakeViewModel<StorageSpacesViewModel>();
    std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback;
    int provider = 0;
    // Replaces the real sign-in: it notes which provider was asked for and keeps the feedback
    // object, through which the test later reports the account and its tokens.
    model->makeHandler = [&](int which, std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> given) {
        provider = which;
        feedback = given;
        return std::make_shared<ReauthHandler>();
    };
    // Claims that the browser opened, so the workflow goes on without one.
    model->openBrowser = [](const std::string&) { return true; };
    Drain();
    const size_t before = shell->main->GetStackSize();

    // Not listed: only the log line.
    model->handleSpaceReauth("Space-unknown");
    EXPECT_EQ(shell->main->GetStackSize(), before);

    // The steps both sign-ins share, up to the point where the provider would answer. The lambda
    // returns nothing, as the ASSERT macros require.
    const auto signIn = [&] {
        model->handleSpaceReauth("Space-2");
        ASSERT_NE(Window(), nullptr);
        EXPECT_EQ(Window()->GetTitle().toStdString(), "Re-Authenticate Storage Space");
        auto* prompt = WindowTop<SingleMessageViewModel>();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->property("desc").toString().toStdString(),
                  "Velmoor needs permission to access your Google Drive account, please sign in to provide access to "
                  "your data.");
        prompt->handleActionClicked();
        // The click makes the handler before it returns, so the feedback object is there without
        // waiting.
        ASSERT_TRUE(feedback);
        EXPECT_EQ(provider, 2);
    };

    signIn();
    // The space belongs to anna, so the reported account does not match, and its tokens must not
    // be taken over.
    feedback->OnTokenReceived("mallory@example.org", "bad-access", "bad-refresh");
    auto* wrong = WindowTop<SingleMessageViewModel>();
    ASSERT_NE(wrong, nullptr);
    EXPECT_EQ(wrong->property("desc").toString().toStdString(),
              "Incorrect account, please provide authentication for : anna@example.org");
    // Checked while the error page is still open: the refusal itself must leave the old token in
    // place.
    EXPECT_EQ(credentials->GetAccessToken(), "old-access");
    wrong->handleActionClicked();
    ASSERT_TRUE(Until([&] { return shell->main->GetStackSize() == before; }));

    // Cleared so that the check inside signIn proves that the second attempt made a handler of its
    // own, and the answer does not go to the first one.
    feedback.reset();
    signIn();
    feedback->OnTokenReceived("anna@example.org", "new-access", "new-refresh");
    ASSERT_TRUE(Until([&] { return shell->main->GetStackSize() == before; }));
    EXPECT_EQ(credentials->GetAccessToken(), "new-access");
    EXPECT_EQ(credentials->GetRefreshToken(), "new-refresh");
    // Each token is stored behind its length: new-access has 10 characters, new-refresh 11.
    EXPECT_EQ(keychain.Value(credentials->GetAccountKey()), "10|new-access|11|new-refresh");
    EXPECT_GE(shell->activations.load(), 1);
}

// "Authenticate" on a file-server space: its form with the stored server and user, the password
// empty; a connection that works stores the new password under the space's key.
TEST_F(StorageSpacesTest, ReauthenticationOfAFileServerSpace)
{
    if (!VelmoorTest::FTPStandIn::Available())
        GTEST_SKIP() << "pyftpdlib is not installed";
    // Set up before the form tries its connection.
    CurlMultiW::Initialize();
    VelmoorTest::FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    AddFTP("Space-1", u"FTP Account 127.0.0.1", server.Port());
    model = MakeViewModel<StorageSpacesViewModel>();
    Drain();
    const size_t before = shell->main->GetStackSize();
    model->handleSpaceReauth("Space-1");
    auto* form = WindowTop<FileServerSettingsViewModel>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetHost().toStdString(), "127.0.0.1");
    EXPECT_EQ(form->GetPort().toInt(), server.Port());
    // The test hands the user name over only inside the encoded key, so it has to come back out of
    // that key.
    EXPECT_EQ(form->GetUser().toStdString(), "alice");
    // The password is not filled in, so the user has to type it again.
    EXPECT_EQ(form->GetPassword().toStdString(), "");
    EXPECT_EQ(form->GetAuthType(), 1);
    form->setPassword("secret");
    form->handleLoginClicked();
    // The window closes after the connection attempt, which takes its time, so it is waited for.
    ASSERT_TRUE(Until([&] { return shell->main->GetStackSize() == before; }));
    // The key is the one AddFTP gave the drive. The key chain held nothing for it before, so the
    // value comes from this login; it is the bare password, without the lengths used for token
    // pairs.
    EXPECT_EQ(keychain.Value(DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.ftplogin", "alice")), "secret");
}

}  // namespace

namespace {

// The real Google Drive sign-in against the OAuth stand-in: the space's running drive asks with
// the token of the new sign-in.
class StorageSpacesStandInTest : public VelmoorTest::OAuthStandInTest {
protected:
    // This fixture does not derive from UiTest, so it holds the Qt thread support itself.
    VelmoorTest::QtThreads threads_;
};

TEST_F(StorageSpacesStandInTest, ReauthenticatedDriveSendsTheNewToken)
{
    // Here makeHandler is left alone, so the model's own handler signs in, and it needs these
    // client settings. They apply to the whole process, which is why the test empties them at the
    // end.
    DraveneCommon::OAuthClientSettings clients;
    clients.google = {kClientId, kClientSecret};
    DraveneCommon::SetOAuthClientSettings(clients);
    // The same setup as in the other fixture, written out here. The database is declared before
    // the manager and so outlives it.
    VelmoorTest::ProfileTestDatabase db;
    ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
    auto manager = std::make_shared<ClientSpaceManager>(db.Db());
    ASSERT_EQ(manager->LoadSpaces(), 0);
    SetSpaceManager(manager);
    auto shell = std::make_shared<MainStackShell>();
    SetActivityShell(shell);
    VelmoorTest::MemoryKeychain keychain;
    VelmoorTest::KeychainScope keychainScope(&keychain);

    auto credentials = std::make_shared<CloudDriveCredentials>(CloudGoogleDrive, "drive.user@example.org");
    credentials->SetTokens("expired-access", "old-refresh");
    // A real drive rather than an idle one, because the last check looks at the request it sends.
    auto drive = std::make_shared<GoogleDrive>(credentials, kClientId, kClientSecret,
                                               DraveneMIMEEngineCommon::kOAuthRedirectAddress);
    ASSERT_TRUE(manager->AddSpace("Space-2", u"Drive",
                                  DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), u"/"), DVPath(), 1, 0));
    auto model = MakeViewModel<StorageSpacesViewModel>();
    std::string url;
    // Only the browser is replaced: the address is kept, and the test follows it itself further
    // down.
    model->openBrowser = [&url](const std::string& opened) {
        url = opened;
        return true;
    };
    const size_t before = shell->main->GetStackSize();
    model->handleSpaceReauth("Space-2");
    auto* window = qobject_cast<DVWorkflowViewModel*>(shell->main->GetActiveView().get());
    ASSERT_NE(window, nullptr);
    auto* prompt = qobject_cast<SingleMessageViewModel*>(window->GetActiveView().get());
    ASSERT_NE(prompt, nullptr);
    prompt->handleActionClicked();
    ASSERT_FALSE(url.empty());
    // Plays the browser in two steps: Authorize returns where the provider redirects to, and the
    // loopback request below carries that redirect to the handler, which answers with its success
    // page.
    const std::string location = Authorize(url);
    EXPECT_EQ(VelmoorTest::PageOf(VelmoorTest::LoopbackGet(TargetOf(location))),
              DraveneMIMEEngineCommon::kOAuthSuccessPage);
    // The sign-in finishes through GUI events, so they have to be processed while waiting for the
    // window to close.
    ASSERT_TRUE(VelmoorTest::QtThreads::ProcessGuiEventsUntil([&] { return shell->main->GetStackSize() == before; }));
    EXPECT_EQ(credentials->GetAccessToken(), "access-1");
    // The same form as in the other test: access-1 has 8 characters, refresh-1 has 9.
    EXPECT_EQ(keychain.Value(credentials->GetAccountKey()), "8|access-1|9|refresh-1");
    uint64_t used = 0;
    uint64_t limit = 0;
    // Called to make the drive send a request; the amounts it fills in are not checked.
    drive->GetQuota(used, limit);
    const auto asked = Requests("/drive/v3/about");
    ASSERT_FALSE(asked.empty());
    // The last request to that address carries the new token, so the drive uses the updated record
    // without being created again.
    EXPECT_EQ(asked.back().auth, "Bearer access-1");

    // Ends the model, then waits until the redirect address no longer answers, so the listener is
    // gone before the test returns.
    model.reset();
    ASSERT_TRUE(VelmoorTest::QtThreads::ProcessGuiEventsUntil(
        [] { return VelmoorTest::LoopbackGet("/com.orvane.velmoor.oauth2redirect").empty(); }));
    // The globals are cleared by hand, since no TearDown of this fixture does it; the local
    // manager and shell would otherwise stay registered.
    SetActivityShell(nullptr);
    SetSpaceManager(nullptr);
    DraveneCommon::SetOAuthClientSettings({});
}

}  // namespace
