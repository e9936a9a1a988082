// Adding a storage space on a file server against real servers: pyftpdlib with explicit TLS and
// MLST, pyftpdlib without TLS, vsftpd (no MLST); the naming page, the space in the agent database
// and the password in the key chain, and what is left when the user backs out.
#include <gtest/gtest.h>

#include "agents/spaces/SpaceManager.h"
#include "cloud/ftp/FTPServerDrive.h"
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
    const auto commands = server.CommandsSince(mark);
    EXPECT_NE(std::find(commands.begin(), commands.end(), "FEAT"), commands.end());
    EXPECT_EQ(keychain.Value(kAliceKey), "secret");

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
