// The launch password window on a real, locked security manager: the growing wait, kept across
// restarts and enforced by the handler itself; the recovery with the saved key, which never shows
// the old password and leads straight to a new one.
#include "ui/workflows/LoginPasswordWorkflow.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QPointer>

#include <future>

#include "streams/security/RSAEncryption.h"
#include "tests/ui/workflows/SecurityWorkflowTestSupport.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/PasswordEntryViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/LoginDelay.h"

using namespace VMRAppCommon;

namespace {

TEST(LoginDelay, GrowsFromTheFourthWrongPasswordBy30UpTo900)
{
    const struct {
        LoginDelayState before;
        int delay;
        int attempts;
    } cases[] = {
        {{0, 0, 0}, 0, 1},     {{0, 2, 0}, 0, 3},     {{0, 3, 0}, 30, 4},    {{30, 4, 0}, 60, 5},
        {{870, 40, 0}, 900, 41}, {{900, 41, 0}, 900, 42},
        // A wait kept from an earlier run grows with the first wrong password of this one.
        {{60, 0, 0}, 90, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before.delay) + "/" + std::to_string(c.before.wrongAttempts));
        const auto after = AfterWrongPassword(c.before, 1000);
        EXPECT_EQ(after.delay, c.delay);
        EXPECT_EQ(after.wrongAttempts, c.attempts);
        EXPECT_EQ(RemainingLoginWait(after, 1000), c.delay);
        EXPECT_EQ(RemainingLoginWait(after, 1000 + c.delay), 0);
    }
    // A clock set back never makes the wait longer than the wait.
    EXPECT_EQ(RemainingLoginWait({30, 4, 1030}, 0), 30);
}

class LoginPassword : public VelmoorUiTest::SecurityWorkflowTest {
protected:
    void SetUp() override
    {
        SecurityWorkflowTest::SetUp();
        ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicKey, privateKey));
        ASSERT_EQ(security->SetPublicKey(publicKey), 0);
        ASSERT_EQ(security->SetPassword("", kPassword), 0);
        Restart();
        ASSERT_FALSE(security->IsUnlocked());
    }
    void TearDown() override
    {
        if (result.valid()) {
            Close();
            result.wait();
        }
        SecurityWorkflowTest::TearDown();
    }
    // Opens the window on a worker and waits for its password page.
    PasswordEntryViewModel* Open(bool offerRemember = false)
    {
        const size_t before = shell->windows.size();
        result = std::async(std::launch::async,
                            [offerRemember] { return LoginPasswordWorkflow::Authenticate(offerRemember, "entry"); });
        EXPECT_TRUE(Until([&] { return shell->windows.size() > before && Workflow(); }));
        auto* wrapper = dynamic_cast<DVFileDialogWrapperModel*>(Workflow()->GetActiveView().get());
        return wrapper ? qobject_cast<PasswordEntryViewModel*>(wrapper->GetBaseViewModel()) : nullptr;
    }
    DVWorkflowViewModel* Workflow()
    {
        auto* window = shell->LastWindow();
        return window ? qobject_cast<DVWorkflowViewModel*>(window->GetActiveViewModel()) : nullptr;
    }
    // Types the password and presses Ok, then waits for the answer: an error text, a wait, or the
    // window's end.
    void Login(PasswordEntryViewModel* page, const std::string& password)
    {
        page->setProperty("errorMessage", QString());
        page->setProperty("password", QString::fromStdString(password));
        const int delayBefore = page->property("actionDelay").toInt();
        QPointer<PasswordEntryViewModel> guard(page);
        page->handleLogin();
        // The page goes with the window once the call has answered.
        Until([&] {
            return Finished() || !guard || !guard->property("errorMessage").toString().isEmpty() ||
                   guard->property("actionDelay").toInt() != delayBefore;
        });
    }
    bool Finished() { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    void Close()
    {
        if (auto* window = shell->LastWindow())
            window->RequestClose();
        Until([this] { return Finished(); });
    }

    static constexpr char kPassword[] = "right password";
    std::string publicKey, privateKey;
    std::future<bool> result;
};

TEST_F(LoginPassword, TheFourthWrongPasswordBringsAWaitThatARestartKeeps)
{
    auto* page = Open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->property("auxButtonTitle").toString(), "") << "no recovery before a wrong password";
    for (int attempt = 1; attempt <= 3; ++attempt) {
        Login(page, "wrong");
        EXPECT_EQ(page->property("errorMessage").toString(), "Please enter a valid password.");
        EXPECT_EQ(page->property("actionDelay").toInt(), 0) << "attempt " << attempt;
    }
    EXPECT_EQ(page->property("auxButtonTitle").toString(), "Use Recovery Key");
    Login(page, "wrong");
    Until([page] { return page->property("actionDelay").toInt() != 0; });
    EXPECT_EQ(page->property("actionDelay").toInt(), 30);
    EXPECT_EQ(LoginPasswordWorkflow::ReadLoginDelay(), 30);
    Close();
    EXPECT_FALSE(result.get());

    // A restart while locked: the wait and the count are still there.
    Restart();
    page = Open();
    ASSERT_TRUE(page);
    EXPECT_GT(page->property("actionDelay").toInt(), 25);
    EXPECT_EQ(page->property("auxButtonTitle").toString(), "Use Recovery Key");
    // Ok pressed inside the wait (the page's countdown bypassed): even the right password is
    // refused, and nothing is unlocked.
    page->setProperty("actionDelay", 0);
    Login(page, kPassword);
    EXPECT_FALSE(Finished());
    EXPECT_FALSE(security->IsUnlocked());
    EXPECT_GT(page->property("actionDelay").toInt(), 25);

    // Once the wait is over (moved into the past here) the right password opens, and the wait
    // and count are forgotten.
    auto kept = ReadLoginDelayState();
    EXPECT_EQ(kept.wrongAttempts, 4);
    kept.waitUntil = LoginClockNow() - 1;
    StoreLoginDelayState(kept);
    Login(page, kPassword);
    ASSERT_TRUE(Until([this] { return Finished(); }));
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(security->IsUnlocked());
    const auto after = ReadLoginDelayState();
    EXPECT_EQ(after.delay, 0);
    EXPECT_EQ(after.wrongAttempts, 0);
}

TEST_F(LoginPassword, TheRecoveryKeyLeadsToANewPasswordWithoutShowingTheOldOne)
{
    const auto keyFile = dir.WriteFile("recovery.key", privateKey);
    const auto wrongFile = dir.WriteFile("other.key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    auto* page = Open();
    ASSERT_TRUE(page);
    Login(page, "wrong");
    auto* wrapper = dynamic_cast<DVFileDialogWrapperModel*>(Workflow()->GetActiveView().get());
    ASSERT_TRUE(wrapper);

    page->handleAuxClicked();
    EXPECT_EQ(wrapper->property("title").toString(), "Browse Recovery Key");
    wrapper->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(wrongFile.string())));
    ASSERT_TRUE(Until([this] { return dynamic_cast<SingleMessageViewModel*>(Workflow()->GetActiveView().get()); }));
    auto* message = dynamic_cast<SingleMessageViewModel*>(Workflow()->GetActiveView().get());
    EXPECT_TRUE(message->property("desc").toString().startsWith("Incorrect recovery file selected"));
    // The page is pushed from the waiting thread; a user presses its button once it is shown.
    Drain();
    message->handleActionClicked();
    ASSERT_TRUE(Until([&] { return Workflow()->GetActiveView().get() == wrapper; }));
    EXPECT_FALSE(security->IsUnlocked());

    page->handleAuxClicked();
    wrapper->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(keyFile.string())));
    ASSERT_TRUE(Until([this] { return dynamic_cast<PasswordEntryViewModel*>(Workflow()->GetActiveView().get()); }));
    auto* newPage = dynamic_cast<PasswordEntryViewModel*>(Workflow()->GetActiveView().get());
    EXPECT_TRUE(newPage->property("enterConfirmPassword").toBool());
    EXPECT_TRUE(security->IsUnlocked());
    // The old password is in no property of any page the window shows.
    for (QObject* model : {static_cast<QObject*>(newPage), static_cast<QObject*>(page)}) {
        const QMetaObject* meta = model->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i)
            EXPECT_EQ(meta->property(i).read(model).toString().indexOf(kPassword), -1) << meta->property(i).name();
    }

    Login(newPage, "new password");
    ASSERT_TRUE(Until([this] { return Finished(); }));
    EXPECT_TRUE(result.get());
    Restart();
    EXPECT_EQ(security->VerifyPassword("new password"), 0);
    EXPECT_NE(security->VerifyPassword(kPassword), 0);
}

TEST_F(LoginPassword, ClosingTheWindowAnswersFalse)
{
    ASSERT_TRUE(Open());
    Close();
    EXPECT_FALSE(result.get());
    EXPECT_FALSE(security->IsUnlocked());
}

}  // namespace
