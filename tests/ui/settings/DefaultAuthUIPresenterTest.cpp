// The password sign-in window: what the waiting worker gets for each way the window ends, the
// titles and rows the page shows, the repeat after rejected credentials, the application's end
// while a worker waits, and two workers on one presenter.
#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <thread>

#include "streams/security/SecureStorageKeys.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "tests/ui/settings/SignInTestSupport.h"
#include "ui/settings/DefaultAuthUIPresenter.h"
#include "ui/settings/GenericAuthViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace {

using VelmoorUiTest::PromptOnWorker;
using VelmoorUiTest::ScopedShell;
using VelmoorUiTest::UiTest;
using VMRAppCommon::DefaultAuthUIPresenter;
namespace Services = DraveneMIMEEngineCommon::SecureStorageServices;

// Each sign-in test runs a prompt on a worker thread while the test body, on the GUI thread, plays
// the user. The presenter opens a window through the shell in scope; the test finds it in the
// shell's load list and reaches its page through GetAuthViewModel. A continue, a close or a
// shutdown then releases the worker, whose result, user and secret are compared after it has been
// joined. Windows, titles and signals arrive through the event loop, so the tests poll for them.
// The last test drives the page model alone, without a presenter.
class DefaultAuthUIPresenterTest : public UiTest {
protected:
    // The workflow shown by the window the worker is waiting on.
    DVWorkflowViewModel* Workflow(DefaultAuthUIPresenter& presenter)
    {
        // Gives null while there is no window or its active model is not a workflow, so a polling
        // caller can treat null as "not yet".
        auto window = presenter.GetWindowModel();
        return window ? qobject_cast<DVWorkflowViewModel*>(window->GetActiveViewModel()) : nullptr;
    }
    // The count covers windows opened so far, not those still open: the table test asks for 1, 2,
    // 3 and so on, although each earlier window has ended.
    bool WaitForWindows(size_t count) { return Until([&] { return scope.shell->Count() >= count; }); }

    ScopedShell scope;
};

// How the test ends the window. Continue is the one answer for which the worker's result is true.
enum class Answer { Continue, Close, Shutdown };

// One row of the table: inputs down to typedUser, expectations after it. Rows are filled by
// position, so a field added in the middle shifts the values of every row.
struct PromptCase {
    const char* name;
    const char* serviceId;
    std::string user;
    bool allowUserEdit;
    bool repeat;
    Answer answer;
    // Left empty for Close and Shutdown, where the switch never reads it.
    std::string typedUser;
    // Expected:
    std::string title;
    std::string error;
    bool result;
    // The typed name if the user was editable and continued, otherwise the name the worker passed
    // in.
    std::string user_after;
    // Rows without a result expect "untouched", so a presenter that cleared or overwrote the
    // secret on failure would fail them.
    std::string secret_after;
};

TEST_F(DefaultAuthUIPresenterTest, EachWayAPromptEnds)
{
    // Titles are checked before anything is typed, so the row that types bert still expects anna
    // in its title. In the read-only row, "mallory" is typed into the page and passed to the
    // handler, yet the worker must get anna back.
    const PromptCase cases[] = {
        {"continue", Services::kIMAPLogin, "anna@example.org", true, false, Answer::Continue, "anna@example.org",
         "IMAP authentication: anna@example.org", "", true, "anna@example.org", "pass word"},
        {"continue with another user", Services::kIMAPLogin, "anna@example.org", true, false, Answer::Continue,
         "bert@example.org", "IMAP authentication: anna@example.org", "", true, "bert@example.org", "pass word"},
        {"close", Services::kIMAPLogin, "anna@example.org", true, false, Answer::Close, "", "IMAP authentication: anna@example.org",
         "", false, "anna@example.org", "untouched"},
        {"empty user keeps the plain title", Services::kFTPLogin, "", true, false, Answer::Continue, "ftp-user",
         "FTP authentication", "", true, "ftp-user", "pass word"},
        {"read-only user", Services::kEWSLogin, "anna@example.org", false, false, Answer::Continue, "anna@example.org",
         "Authentication: anna@example.org", "", true, "anna@example.org", "pass word"},
        {"read-only user is not replaced", Services::kEWSLogin, "anna@example.org", false, false, Answer::Continue,
         "mallory", "Authentication: anna@example.org", "", true, "anna@example.org", "pass word"},
        {"repeat after rejected credentials", Services::kIMAPLogin, "anna@example.org", true, true, Answer::Continue,
         "anna@example.org", "IMAP authentication: anna@example.org", "Invalid credentials. Please try again.", true,
         "anna@example.org", "pass word"},
        {"application ends", Services::kIMAPLogin, "anna@example.org", true, false, Answer::Shutdown, "",
         "IMAP authentication: anna@example.org", "", false, "anna@example.org", "untouched"},
    };
    // Running total over all rows, because they share one shell.
    size_t windows = 0;
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto presenter = std::make_shared<DefaultAuthUIPresenter>(c.serviceId);
        PromptOnWorker prompt(presenter, c.user, c.allowUserEdit, c.repeat);
        ASSERT_TRUE(WaitForWindows(++windows));
        // The wait above ensures there is a last load, and it belongs to this row because the
        // previous row's worker was joined before this one started.
        const auto load = scope.shell->Loads().back();
        EXPECT_EQ(load.url, "qrc:/DVBaseWindow.qml");
        EXPECT_EQ(load.contextName, "windowModel");
        ASSERT_EQ(load.window, presenter->GetWindowModel().get());
        EXPECT_EQ(load.window->GetWindowId(), QStringLiteral("anonymous"));
        EXPECT_TRUE(Until([&] { return load.window->GetActiveView() == QString::fromUtf8(DVWorkflowViewModel::kDecorativeView); }));

        auto page = presenter->GetAuthViewModel();
        // The title can arrive after the view, so it is polled, and a null workflow counts as not
        // ready.
        ASSERT_TRUE(Until([&] { return Workflow(*presenter) && Workflow(*presenter)->GetTitle() == QString::fromStdString(c.title); }))
            << Workflow(*presenter)->GetTitle().toStdString();
        // Fatal on failure, since the next line reads front().
        ASSERT_EQ(Workflow(*presenter)->GetStackSize(), 1u);
        EXPECT_EQ(Workflow(*presenter)->GetStack().front().view, "qrc:/GenericAuthView.qml");
        EXPECT_EQ(page->GetUser().toStdString(), c.user);
        EXPECT_EQ(page->GetAllowUserEdit(), c.allowUserEdit);
        EXPECT_EQ(page->GetError().toStdString(), c.error);
        // QObject::property returns an invalid QVariant for an unknown name, so this holds only
        // while the page has neither a declared nor a dynamic property called password.
        EXPECT_EQ(page->property("password"), QVariant()) << "the secret is no property of the page";

        switch (c.answer) {
        case Answer::Continue:
            // As the page does: the field's text becomes the model's user, then the handler runs.
            page->setUser(QString::fromStdString(c.typedUser));
            // True means a waiting worker took the answer; the same call at the end of the pass
            // returns false.
            EXPECT_TRUE(page->handleContinue(QString::fromStdString(c.typedUser), QStringLiteral("pass word")));
            break;
        case Answer::Close:
            load.window->RequestClose();
            break;
        case Answer::Shutdown: {
            // The GUI thread sits in join here and handles no events, so OnShutdown has to return
            // without needing that thread; otherwise the test would hang.
            std::thread quitting([&] { presenter->OnShutdown(); });
            quitting.join();
            break;
        }
        }
        // Polling keeps the event loop running while the window ends. Joining at once would block
        // the GUI thread, and a worker still depending on it could not finish.
        ASSERT_TRUE(Until([&] { return prompt.done.load(); }));
        prompt.Join();
        // Read only after the join, which orders the worker's writes before these reads.
        EXPECT_EQ(prompt.result, c.result);
        EXPECT_EQ(prompt.user, c.user_after);
        EXPECT_EQ(prompt.secret, c.secret_after);
        // The page no longer hands anything to a worker that has gone.
        EXPECT_FALSE(page->handleContinue(QStringLiteral("late"), QStringLiteral("late")));
    }
}

// After the application's end no new window opens: a quit never waits on a later prompt.
TEST_F(DefaultAuthUIPresenterTest, NoWindowAfterTheEnd)
{
    auto presenter = std::make_shared<DefaultAuthUIPresenter>(Services::kIMAPLogin);
    // Called before the worker starts, so the prompt meets a presenter that has already ended and
    // must return by itself.
    presenter->OnShutdown();
    PromptOnWorker prompt(presenter, "anna@example.org", true);
    ASSERT_TRUE(Until([&] { return prompt.done.load(); }));
    prompt.Join();
    EXPECT_FALSE(prompt.result);
    EXPECT_EQ(scope.shell->Count(), 0u);
}

// Two workers that need the same service get two windows, one after the other.
TEST_F(DefaultAuthUIPresenterTest, TwoWorkersAreServedInTurn)
{
    auto presenter = std::make_shared<DefaultAuthUIPresenter>(Services::kIMAPLogin);
    PromptOnWorker first(presenter, "first@example.org", false);
    ASSERT_TRUE(WaitForWindows(1));
    // Started only once the first window is up, which fixes the order; otherwise either worker
    // could be served first.
    PromptOnWorker second(presenter, "second@example.org", false);
    // The second waits for the first window to go.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Events keep running for the whole 300 ms, so a second window opened too early would have its
    // chance to appear and be counted.
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(scope.shell->Count(), 1u);
    EXPECT_FALSE(second.done.load());

    auto firstPage = presenter->GetAuthViewModel();
    EXPECT_EQ(firstPage->GetUser(), QStringLiteral("first@example.org"));
    firstPage->handleContinue(QStringLiteral("first@example.org"), QStringLiteral("one"));
    ASSERT_TRUE(WaitForWindows(2));
    ASSERT_TRUE(Until([&] { return first.done.load(); }));
    // Fetched again because the presenter hands out the page of the current window, and each
    // prompt has its own.
    auto secondPage = presenter->GetAuthViewModel();
    ASSERT_NE(secondPage, firstPage);
    EXPECT_EQ(secondPage->GetUser(), QStringLiteral("second@example.org"));
    secondPage->handleContinue(QStringLiteral("second@example.org"), QStringLiteral("two"));
    ASSERT_TRUE(Until([&] { return second.done.load(); }));
    first.Join();
    second.Join();
    EXPECT_EQ(first.secret, "one");
    EXPECT_EQ(second.secret, "two");
    EXPECT_TRUE(first.result && second.result);
}

// The page's own accessors: a change from a worker reaches QML on the GUI thread; a write from
// QML signals only a real change.
TEST_F(DefaultAuthUIPresenterTest, PageSignalsOnItsThread)
{
    auto page = MakeViewModel<GenericAuthViewModel>();
    std::vector<std::string> seen;
    // Connected without a context object, so the lambda runs in whichever thread emits the signal;
    // that is what makes the thread check meaningful.
    QObject::connect(page.get(), &GenericAuthViewModel::userChanged, [&] {
        EXPECT_EQ(QThread::currentThread(), page->thread());
        seen.push_back("user");
    });
    QObject::connect(page.get(), &GenericAuthViewModel::allowUserEditChanged, [&] { seen.push_back("edit"); });
    QObject::connect(page.get(), &GenericAuthViewModel::errorChanged, [&] { seen.push_back("error"); });
    OnWorker([&] {
        page->SetUser("anna");
        page->SetAllowUserEdit(true);  // unchanged: no signal
        page->SetAllowUserEdit(false);
        page->SetError("bad");
    });
    EXPECT_EQ(page->GetUser(), QStringLiteral("anna")) << "the field changes at once";
    // Delivers the signals queued by the worker's setters. Four calls give three entries, as one
    // of them changed nothing.
    Drain();
    EXPECT_EQ(seen, (std::vector<std::string> {"user", "edit", "error"}));
    page->setUser(QStringLiteral("anna"));
    page->setError(QStringLiteral("bad"));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_FALSE(page->handleContinue(QStringLiteral("anna"), QStringLiteral("pw"))) << "nobody waits";
}

}  // namespace
