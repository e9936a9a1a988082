// Adding a storage space on a file server against real servers: pyftpdlib with explicit TLS and
// MLST, pyftpdlib without TLS, vsftpd (no MLST); the naming page, the space in the agent database
// and the password in the key chain, and what is left when the user backs out. Then the cloud
// providers' sign-in through the inline step with a handler that the test answers for.
#include <gtest/gtest.h>

#include <QVariant>

#include "agents/spaces/SpaceManager.h"
#include "cloud/IOAuthHandler.h"
#include "cloud/IOAuthResponseFeedbackHandler.h"
#include "cloud/dropbox/DropboxDrive.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "cloud/googledrive/GoogleDrive.h"
#include "cloud/onedrive/OneDrive.h"
#include "cloud/pcloud/PCloudDrive.h"
#include "profiles/team/ProfileDatabase.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/cloud/ftp/FTPStandIn.h"
#include "tests/cloud/ftp/VsftpdServer.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/settings/FileServerSettingsViewModel.h"
#include "ui/settings/SpaceSettingsViewModel.h"
#include "ui/workflows/AddSpaceWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace {

using namespace VMRAppCommon;
using Status = DVWorkflowViewModel::WorkflowResultStatus;
using VelmoorUiTest::UiTest;

class AddFileServerSpace : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        if (!VelmoorTest::FTPStandIn::Available())
            GTEST_SKIP() << "pyftpdlib is not installed";
        CurlMultiW::Initialize();
        ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
        manager = std::make_shared<ClientSpaceManager>(db.Db());
        ASSERT_EQ(manager->LoadSpaces(), 0);
        previous_ = GetSpaceManager();
        SetSpaceManager(manager);
    }
    void TearDown() override
    {
        workflow.reset();
        Drain();
        if (manager)
            SetSpaceManager(previous_);
        DVTransfer::SetExtraCABundle("");
        UiTest::TearDown();
    }

    // Starts the workflow, picks "File Server" and fills in the form.
    std::shared_ptr<FileServerSettingsViewModel> OpenForm(int port, int authType, const std::string& user = "alice",
                                                          const std::string& password = "secret")
    {
        workflow = AddSpaceWorkflow::Create([](const std::string&) { return true; });
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([this](Status status) { ended = static_cast<int>(status); });
        workflow->HandleProviderSelection(AddSpaceWorkflow::kFileServer);
        auto form = workflow->GetFileServerSettings();
        form->setHost("127.0.0.1");
        form->setPort(port < 0 ? QString() : QString::number(port));
        form->setAuthType(authType);
        form->setUser(QString::fromStdString(user));
        form->setPassword(QString::fromStdString(password));
        return form;
    }
    // "Login": the test runs on a worker; true once it has finished.
    bool Login(const std::shared_ptr<FileServerSettingsViewModel>& form)
    {
        form->handleLoginClicked();
        return Until([&] { return !form->GetLoading(); });
    }
    std::string TopView() const
    {
        auto stack = workflow->GetWorkflowViewModel()->GetStack();
        return stack.empty() ? std::string() : stack.back().view;
    }
    std::vector<std::string> SpaceRows()
    {
        return db.Rows("SELECT NAME,CLOUDPROVIDER,AUTHENTICATIONTOKEN FROM 'Spaces' WHERE CLOUDPROVIDER=1");
    }

    VelmoorTest::ProfileTestDatabase db;
    VelmoorTest::MemoryKeychain keychain;
    VelmoorTest::KeychainScope keychainScope {&keychain};
    std::shared_ptr<ClientSpaceManager> manager;
    std::shared_ptr<AddSpaceWorkflow> workflow;
    int ended = -1;

private:
    std::shared_ptr<SpaceManager> previous_;
};

const std::string kAliceKey = DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.ftplogin", "alice");

// "SSL/TLS" against a server that requires explicit TLS: mode 1 connects, the naming page proposes
// the host's name (made unique), "Save" makes the space with its password in the key chain.
TEST_F(AddFileServerSpace, ExplicitTLSServerBecomesASpace)
{
    VelmoorTest::TestCertificateAuthority authority;
    ASSERT_TRUE(authority.Ok());
    const auto certificate = authority.MakeServerCertificate("pyftpdlib");
    VelmoorTest::FTPStandIn server({"--tls", certificate.certificate.string(), certificate.key.string()});
    ASSERT_GT(server.Port(), 0);
    DVTransfer::SetExtraCABundle(authority.CAFile().string());

    for (const char* expectedName : {"FTP Account 127.0.0.1", "FTP Account 127.0.0.1 (1)"}) {
        auto form = OpenForm(server.Port(), 0);
        ASSERT_TRUE(Login(form));
        EXPECT_EQ(form->GetErrorText().toStdString(), "");
        ASSERT_EQ(TopView(), SpaceSettingsViewModel::kView);
        auto naming = workflow->GetSpaceSettings();
        EXPECT_EQ(QString::fromStdU16String(naming->GetName()).toStdString(), expectedName);
        auto traits =
            std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsFTP>(naming->GetCloudLocation().traits);
        ASSERT_TRUE(traits && traits->drive);
        EXPECT_EQ(traits->drive->GetConnectionKind(), FTPRequireTLS);
        EXPECT_EQ(keychain.Value(kAliceKey), "secret");

        naming->handleDone();
        ASSERT_TRUE(Until([&] { return ended >= 0; }));
        EXPECT_EQ(ended, 0);
        ended = -1;
    }
    const auto rows = SpaceRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find("FTP Account 127.0.0.1"), std::string::npos);
    EXPECT_NE(rows[0].find(kAliceKey), std::string::npos);
    Drain();
    EXPECT_EQ(keychain.Value(kAliceKey), "secret");
}

// Without TLS on the server: "SSL/TLS" fails in both modes with the first error text, "Plain
// Text" tries mode 0 only and connects. Backing out of the naming page then leaves no space and
// no password behind.
TEST_F(AddFileServerSpace, PlainServerAndBackingOut)
{
    VelmoorTest::FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    auto form = OpenForm(server.Port(), 0);
    ASSERT_TRUE(Login(form));
    const std::string error = form->GetErrorText().toStdString();
    EXPECT_EQ(error.rfind("Unable to connect, ", 0), 0u) << error;
    EXPECT_NE(error.find(".\nPlease check your settings and try again."), std::string::npos) << error;
    EXPECT_GT(error.size(), std::string("Unable to connect, .\nPlease check your settings and try again.").size());
    EXPECT_EQ(TopView(), "qrc:/FileServerSettingsView.qml");
    EXPECT_EQ(keychain.Value(kAliceKey), "");

    const size_t mark = server.Mark();
    form->setAuthType(1);
    ASSERT_TRUE(Login(form));
    ASSERT_EQ(TopView(), SpaceSettingsViewModel::kView);
    auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsFTP>(
        workflow->GetSpaceSettings()->GetCloudLocation().traits);
    ASSERT_TRUE(traits && traits->drive);
    EXPECT_EQ(traits->drive->GetConnectionKind(), FTPPlainOrTLS);
    const auto commands = server.CommandsSince(mark, "FEAT");
    EXPECT_NE(std::find(commands.begin(), commands.end(), "FEAT"), commands.end());
    EXPECT_EQ(keychain.Value(kAliceKey), "secret");

    // A name of blanks only is not saved: the page stays.
    workflow->GetSpaceSettings()->setName("   ");
    workflow->GetSpaceSettings()->handleDone();
    Drain();
    EXPECT_EQ(TopView(), SpaceSettingsViewModel::kView);
    EXPECT_TRUE(SpaceRows().empty());

    // Back from the naming page, back from the provider page: the workflow ends without a space.
    workflow->GetWorkflowViewModel()->handleBackClicked();
    workflow->GetWorkflowViewModel()->handleBackClicked();
    ASSERT_TRUE(Until([&] { return ended >= 0; }));
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(SpaceRows().empty());
    ASSERT_TRUE(Until([&] {
        std::lock_guard<std::mutex> hold(keychain.mutex);
        return keychain.values.count(kAliceKey) == 0;
    }));
}

// A server of the user's own that offers TLS with a certificate nobody signed: either choice is
// refused before the login, the form says which certificates are accepted, and "Plain Text" says
// that the password was not sent; the server never sees USER or PASS, and no password is kept.
TEST_F(AddFileServerSpace, AnOwnCertificateIsRefusedBeforeThePasswordGoesOut)
{
    VelmoorTest::TestCertificateAuthority ownAuthority;
    ASSERT_TRUE(ownAuthority.Ok());
    const auto certificate = ownAuthority.MakeServerCertificate("pyftpdlib");
    VelmoorTest::FTPStandIn server({"--tls", certificate.certificate.string(), certificate.key.string(), "--tls-optional"});
    ASSERT_GT(server.Port(), 0);
    const struct {
        int authType;
        const char* said;
        bool saysPasswordWasNotSent;
    } cases[] = {
        {0, "Only a server certificate signed by a public certificate authority is accepted with SSL/TLS.", false},
        {1, "The server offers TLS, but its certificate could not be verified: the connection was refused and the "
            "password was not sent.\nOnly a server certificate signed by a public certificate authority is accepted.",
         true},
    };
    for (const auto& c : cases) {
        auto form = OpenForm(server.Port(), c.authType);
        ASSERT_TRUE(Login(form)) << c.authType;
        const std::string error = form->GetErrorText().toStdString();
        EXPECT_EQ(error.rfind("Unable to connect, ", 0), 0u) << error;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find("password was not sent") != std::string::npos, c.saysPasswordWasNotSent) << error;
        EXPECT_EQ(TopView(), "qrc:/FileServerSettingsView.qml");
        EXPECT_EQ(keychain.Value(kAliceKey), "");
        workflow.reset();
        Drain();
    }
    server.Mark();
    const auto commands = server.CommandsSince(0);
    EXPECT_FALSE(VelmoorTest::FTPStandIn::Only(commands, {"AUTH"}).empty());
    EXPECT_TRUE(VelmoorTest::FTPStandIn::Only(commands, {"USER", "PASS"}).empty());
    EXPECT_TRUE(SpaceRows().empty());
}

// An anonymous log-in has no password: nothing goes to the key chain. An empty port field is
// port 0 for the drive.
TEST_F(AddFileServerSpace, EmptyPasswordStoresNothingEmptyPortIsZero)
{
    VelmoorTest::FTPStandIn server;
    ASSERT_GT(server.Port(), 0);
    auto form = OpenForm(server.Port(), 1, "", "");
    ASSERT_TRUE(Login(form));
    ASSERT_EQ(TopView(), SpaceSettingsViewModel::kView);
    {
        std::lock_guard<std::mutex> hold(keychain.mutex);
        EXPECT_TRUE(keychain.values.empty());
    }

    auto emptyPort = OpenForm(-1, 1);
    ASSERT_TRUE(Login(emptyPort));
    EXPECT_EQ(emptyPort->GetErrorText().toStdString().rfind("Unable to connect", 0), 0u);
    EXPECT_EQ(TopView(), "qrc:/FileServerSettingsView.qml");
}

// vsftpd answers FEAT without MLST: refused although the connection worked, in either choice.
TEST_F(AddFileServerSpace, ServerWithoutMLSTIsRefused)
{
    if (!VelmoorTest::VsftpdServer::Available())
        GTEST_SKIP() << "vsftpd is not installed or the tests do not run as root";
    VelmoorTest::VsftpdServer server;
    ASSERT_TRUE(server.Ok());
    DVTransfer::SetExtraCABundle(server.CAFile().string());
    for (int authType : {0, 1}) {
        auto form = OpenForm(server.ExplicitPort(), authType, "", "");
        ASSERT_TRUE(Login(form));
        EXPECT_EQ(form->GetErrorText().toStdString(),
                  "Server does not support required features, please use a different server.");
        EXPECT_EQ(TopView(), "qrc:/FileServerSettingsView.qml");
    }
}

}  // namespace

namespace {

// A sign-in without a listener: the test reports through the feedback the workflow gave it.
class SpaceSignInHandler : public DraveneMIMEEngineCommon::IOAuthHandler {
public:
    std::string GetAuthorizationURL() override { return "https://provider.test/authorize?state=s"; }
    std::string GetRedirectURI() override { return "http://localhost:50169/com.orvane.velmoor.oauth2redirect"; }
    bool IsRedirectURI(const std::string&) override { return false; }
    bool RequestToken(const std::string&) override { return false; }
};

class AddCloudSpace : public AddFileServerSpace {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_EQ(CreateProfileDatabaseTables(db.Db()), 0);
        manager = std::make_shared<ClientSpaceManager>(db.Db());
        ASSERT_EQ(manager->LoadSpaces(), 0);
        SetSpaceManager(manager);
        // A second registration of a provider is refused; the first stays.
        RegisterGoogleDrive();
        RegisterDropboxDrive();
        RegisterOneDrive();
        RegisterPCloudDrive();
    }
    void TearDown() override
    {
        workflow.reset();
        Drain();
        SetSpaceManager(nullptr);
        UiTest::TearDown();
    }

    // Picks the provider and presses "Sign In": the waiting page is up and the feedback is kept.
    void SignIn(const char* itemId)
    {
        workflow = AddSpaceWorkflow::Create([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([this](Status status) { ended = static_cast<int>(status); });
        workflow->SetOAuthHandlerMaker(
            [this](int provider, std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> given) {
                signInProvider = provider;
                feedback = given;
                return std::make_shared<SpaceSignInHandler>();
            });
        workflow->HandleProviderSelection(itemId);
        auto permission = qobject_cast<SingleMessageViewModel*>(TopModel());
        ASSERT_NE(permission, nullptr);
        permissionText = permission->property("desc").toString().toStdString();
        EXPECT_EQ(permission->property("actionTitle").toString(), "Sign In");
        permission->handleActionClicked();
        ASSERT_TRUE(feedback);
    }
    QObject* TopModel() const
    {
        auto stack = workflow->GetWorkflowViewModel()->GetStack();
        return stack.empty() ? nullptr : stack.back().model.get();
    }
    size_t KeychainSize()
    {
        std::lock_guard<std::mutex> hold(keychain.mutex);
        return keychain.values.size();
    }

    std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback;
    std::vector<std::string> opened;
    std::string permissionText;
    int signInProvider = 0;
};

// Each provider: the permission text, its handler, the tokens under the provider's key, the
// proposed name, and "Save" making the space with the drive that holds those credentials.
TEST_F(AddCloudSpace, SignedInAccountBecomesASpace)
{
    const struct {
        const char* item;
        int provider;
        const char* phrase;
        const char* account;
        const char* name;
    } cases[] = {
        {AddSpaceWorkflow::kGoogleDrive, 2, "Google Drive account", "anna@example.org",
         "Google Drive Account anna@example.org"},
        {AddSpaceWorkflow::kDropbox, 3, "Dropbox account", "dbid:AAH4f99T0taONIb", "Dropbox Account dbid:AAH4f99T0taONIb"},
        {AddSpaceWorkflow::kOneDrive, 4, "OneDrive account", "anna@outlook.com", "One Drive Account anna@outlook.com"},
        {AddSpaceWorkflow::kPCloud, 5, "PCloud account", "12345678", "PCloud Account 12345678"},
    };
    for (const auto& c : cases) {
        SignIn(c.item);
        EXPECT_EQ(signInProvider, c.provider);
        EXPECT_EQ(permissionText, std::string("Velmoor needs permission to access your ") + c.phrase +
                                      ", please sign in to provide access to your data.");
        EXPECT_EQ(opened.back(), "https://provider.test/authorize?state=s");
        feedback->OnTokenReceived(c.account, "access|1", "refresh-1");
        ASSERT_TRUE(Until([&] { return qobject_cast<SpaceSettingsViewModel*>(TopModel()) != nullptr; }));
        auto naming = workflow->GetSpaceSettings();
        EXPECT_EQ(QString::fromStdU16String(naming->GetName()).toStdString(), c.name);
        const std::string key =
            DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.cloudlogin." + std::to_string(c.provider - 1),
                                                         c.account);
        EXPECT_EQ(keychain.Value(key), "8|access|1|9|refresh-1");
        auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(naming->GetCloudLocation().traits);
        ASSERT_TRUE(traits && traits->drive) << c.item;
        EXPECT_EQ(traits->drive->GetCredentials()->GetAccountKey(), key);
        EXPECT_EQ(traits->drive->GetCredentials()->GetAccessToken(), "access|1");

        naming->handleDone();
        ASSERT_TRUE(Until([&] { return ended >= 0; }));
        EXPECT_EQ(ended, 0);
        ended = -1;
        auto rows = db.Rows("SELECT NAME,CLOUDPROVIDER,AUTHENTICATIONTOKEN FROM 'Spaces' WHERE CLOUDPROVIDER=" +
                            std::to_string(c.provider));
        ASSERT_EQ(rows.size(), 1u) << c.item;
        EXPECT_NE(rows[0].find(c.name), std::string::npos);
        EXPECT_NE(rows[0].find(key), std::string::npos);
        Drain();
        EXPECT_EQ(keychain.Value(key), "8|access|1|9|refresh-1") << "the space keeps its tokens";
    }
}

// "Cancel" on the waiting page returns to the provider page; an account without an id stores
// nothing and ends on the error page; a report after the end changes nothing.
TEST_F(AddCloudSpace, CancelEmptyAccountAndLateReports)
{
    SignIn(AddSpaceWorkflow::kGoogleDrive);
    auto waiting = qobject_cast<SingleMessageViewModel*>(TopModel());
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->property("actionTitle").toString(), "Cancel");
    waiting->handleActionClicked();
    ASSERT_EQ(workflow->GetWorkflowViewModel()->GetStackSize(), 1u);
    EXPECT_EQ(TopModel(), workflow->GetProviderPage().get());

    SignIn(AddSpaceWorkflow::kDropbox);
    feedback->OnTokenReceived("", "access", "refresh");
    auto error = qobject_cast<SingleMessageViewModel*>(TopModel());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->property("icon").toString(), "qrc:/Common/Resources/error_64.png");
    EXPECT_EQ(KeychainSize(), 0u);
    error->handleActionClicked();
    ASSERT_TRUE(Until([&] { return ended >= 0; }));
    EXPECT_EQ(ended, 2);

    // The window is gone; the browser's answer comes late.
    feedback->OnTokenReceived("anna@example.org", "access", "refresh");
    Drain();
    EXPECT_EQ(KeychainSize(), 0u);
    EXPECT_TRUE(db.Rows("SELECT NAME FROM 'Spaces' WHERE CLOUDPROVIDER>1").empty());
}

// Backing out of the naming page: no space, and the tokens written at the sign-in are removed.
TEST_F(AddCloudSpace, BackingOutOfTheNamingPageLeavesNoTokens)
{
    SignIn(AddSpaceWorkflow::kOneDrive);
    feedback->OnTokenReceived("anna@outlook.com", "access", "refresh");
    ASSERT_EQ(KeychainSize(), 1u);
    ASSERT_NE(qobject_cast<SpaceSettingsViewModel*>(TopModel()), nullptr);
    workflow->GetWorkflowViewModel()->handleBackClicked();
    workflow->GetWorkflowViewModel()->handleBackClicked();
    ASSERT_TRUE(Until([&] { return ended >= 0; }));
    EXPECT_EQ(ended, 1);
    ASSERT_TRUE(Until([&] { return KeychainSize() == 0; }));
    EXPECT_TRUE(db.Rows("SELECT NAME FROM 'Spaces' WHERE CLOUDPROVIDER>1").empty());
}

}  // namespace
