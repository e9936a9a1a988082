// The security set-up on a real security manager and real files: the recovery key reaches the
// disk owner-only and whole before anything is stored, an already secured application is refused
// before anything is asked, an existing file is replaced only when the user confirms.
#include "ui/workflows/SecuritySetupWorkflow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QUrl>
#include <QVariant>

#include <cstdlib>
#include <filesystem>

#include "streams/security/RSAEncryption.h"
#include "tests/support/TempDir.h"
#include "tests/ui/workflows/SecurityWorkflowTestSupport.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/PasswordEntryViewModel.h"
#include "ui/workflows/KeyExportViewModel.h"

using VMRAppCommon::SecuritySetupWorkflow;
using Status = DVWorkflowViewModel::WorkflowResultStatus;
namespace fs = std::filesystem;

namespace {

// Each test drives the workflow through its pages alone: it finds the active one with Top, sets
// properties or calls handlers on it, then reads the results from the disk and from the security
// manager.
class SecuritySetup : public VelmoorUiTest::SecurityWorkflowTest {
protected:
    // The cast yields null when the active view is of another type, so the same call both fetches
    // a page and tells which one is showing. The raw pointer does not keep the page alive.
    template <class Model>
    Model* Top()
    {
        return dynamic_cast<Model*>(workflow->GetWorkflowViewModel()->GetActiveView().get());
    }
    // Kept apart from SetUp so that a test can change the security manager first, as the already
    // secured case does.
    void Start()
    {
        workflow = SecuritySetupWorkflow::Create();
        // Every end is appended, so comparing the whole vector with a single status also shows
        // that the workflow ended only once.
        workflow->GetWorkflowViewModel()->OnWorkflowEnded([this](Status status) { ended.push_back(status); });
    }
    // Types the password and its confirmation and waits for the key page.
    KeyExportViewModel* EnterPassword(const std::string& password)
    {
        auto* page = Top<PasswordEntryViewModel>();
        // ASSERT_TRUE cannot be used here, since it returns without a value and this method
        // returns a pointer; hence the expectation followed by an explicit null return.
        EXPECT_TRUE(page);
        if (!page)
            return nullptr;
        page->setProperty("password", QString::fromStdString(password));
        page->handleLogin();
        // The key page does not have to be there when handleLogin returns, so the test waits for
        // it. If it never comes, the result is null, which callers must check before using it.
        EXPECT_TRUE(Until([this] { return Top<KeyExportViewModel>() != nullptr; }));
        return Top<KeyExportViewModel>();
    }
    static std::string Text(const fs::path& file) { return VelmoorTest::ReadFile(file); }
    static unsigned Mode(const fs::path& file)
    {
        // The mask drops the file type bits: a regular file with st_mode 0100600 gives 0600. A
        // failed stat gives 0, so a missing file cannot pass for an owner-only one.
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    std::shared_ptr<SecuritySetupWorkflow> workflow;
    std::vector<Status> ended;
};

TEST_F(SecuritySetup, TheSavedKeyIsTheShownOneOwnerOnlyAndOpensThePassword)
{
    Start();
    auto* page = Top<PasswordEntryViewModel>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->property("enterConfirmPassword").toBool());
    auto* keyPage = EnterPassword("first password");
    ASSERT_TRUE(keyPage);
    // Back and again: a new pair; only the one saved counts.
    const QString firstKey = keyPage->property("privKey").toString();
    workflow->GetWorkflowViewModel()->handleBackClicked();
    ASSERT_TRUE(Until([this] { return Top<PasswordEntryViewModel>() != nullptr; }));
    keyPage = EnterPassword("the password");
    ASSERT_TRUE(keyPage);
    const QString shown = keyPage->property("privKey").toString();
    EXPECT_NE(shown, firstKey);
    EXPECT_FALSE(security->IsSecured()) << "nothing is stored before the key is saved";

    const fs::path file = dir / "recovery.key";
    keyPage->handleSave(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    ASSERT_TRUE(Until([this] { return !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<Status> {Status::Completed});
    EXPECT_EQ(Text(file), shown.toStdString());
    EXPECT_EQ(Mode(file), 0600u);
    // The exit status is 0 only if openssl can parse the file as a private key, so this check
    // needs the openssl tool on the path. The quotes keep a path with spaces in one piece.
    EXPECT_EQ(std::system(("openssl pkey -noout -in '" + file.string() + "' 2>/dev/null").c_str()), 0);
    EXPECT_TRUE(security->IsSecured());
    std::string recovered;
    // Recovery has to work from what was stored on disk plus the saved key, not from anything the
    // earlier manager still held in memory.
    Restart();
    ASSERT_EQ(security->RecoverPassword(Text(file), recovered), 0);
    // Getting the second password back, not "first password", shows that the stored data belongs
    // to the pair whose key was saved.
    EXPECT_EQ(recovered, "the password");
}

TEST_F(SecuritySetup, AnAlreadySecuredApplicationIsRefusedBeforeAnythingIsAsked)
{
    std::string publicKey, privateKey;
    ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicKey, privateKey));
    // The application is secured directly through the manager, before Start, so the workflow meets
    // this state from its very beginning.
    ASSERT_EQ(security->SetPublicKey(publicKey), 0);
    ASSERT_EQ(security->SetPassword("", "old password"), 0);
    const fs::path file = dir / "old.key";
    dir.WriteFile("old.key", privateKey);

    Start();
    EXPECT_EQ(Top<PasswordEntryViewModel>(), nullptr);
    auto* message = Top<SingleMessageViewModel>();
    ASSERT_TRUE(message);
    // indexOf gives -1 when the text is absent, so any other value means the message contains it.
    EXPECT_NE(message->property("desc").toString().indexOf("already set up"), -1);
    message->handleActionClicked();
    ASSERT_TRUE(Until([this] { return !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<Status> {Status::Failed});
    EXPECT_EQ(Text(file), privateKey) << "the user's valid key is left alone";
    EXPECT_EQ(security->VerifyPassword("old password"), 0);
}

TEST_F(SecuritySetup, AnExistingFileIsReplacedOnlyWhenTheUserConfirms)
{
    const fs::path file = dir / "existing.key";
    dir.WriteFile("existing.key", "something the user keeps");
    Start();
    auto* keyPage = EnterPassword("pw");
    ASSERT_TRUE(keyPage);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(file.string()));

    keyPage->handleSave(url);
    // Read without waiting: the question must already be showing when handleSave returns.
    auto* ask = Top<SingleMessageViewModel>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->property("actionTitle").toString(), "Replace");
    ask->handleAuxClicked();  // Cancel
    ASSERT_TRUE(Until([this] { return Top<KeyExportViewModel>() != nullptr; }));
    EXPECT_EQ(Text(file), "something the user keeps");
    EXPECT_FALSE(security->IsSecured());

    // The same address again: the earlier Cancel must not count as an answer, so the question has
    // to come back.
    keyPage->handleSave(url);
    ask = Top<SingleMessageViewModel>();
    ASSERT_TRUE(ask);
    ask->handleActionClicked();  // Replace
    ASSERT_TRUE(Until([this] { return !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<Status> {Status::Completed});
    EXPECT_EQ(Text(file), keyPage->property("privKey").toString().toStdString());
    EXPECT_TRUE(security->IsSecured());
}

TEST_F(SecuritySetup, AKeyThatCannotBeWrittenShowsTheErrorAndStoresNothing)
{
    Start();
    auto* keyPage = EnterPassword("pw");
    ASSERT_TRUE(keyPage);
    // A folder that is not there, and a file standing where the folder should be.
    const fs::path blocker = dir.WriteFile("blocker", "x");
    // The parent of this path is a regular file, so the write fails whatever rights the test runs
    // with; a folder made read-only would not stop root.
    keyPage->handleSave(QUrl::fromLocalFile(QString::fromStdString((blocker / "recovery.key").string())));
    auto* message = Top<SingleMessageViewModel>();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("desc").toString(),
              "An error occurred while saving your recovery key info. Please try again.");
    EXPECT_FALSE(security->IsSecured());
    // Starts empty and the call's result is not looked at; the string staying empty is the check.
    // It catches a public key stored without a password, which IsSecured alone might not show.
    std::string publicKey;
    security->GetPublicKey(publicKey);
    EXPECT_TRUE(publicKey.empty());
    // Dismissing the error ends the workflow as Failed; it does not lead back to the key page.
    message->handleActionClicked();
    ASSERT_TRUE(Until([this] { return !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<Status> {Status::Failed});
}

}  // namespace
