// The OAuth sign-in window against the provider stand-in over TLS: the browser is a recording
// stub that fetches the authorisation URL and follows its redirect to the loopback listener, as a
// real browser would. Covered: a Gmail grant, a grant for another account with the account fixed
// or editable, a case-different address, the window closed, the port held by another socket, and
// a forged redirect while the sign-in waits.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "cloud/OAuthConstants.h"
#include "core/sqlite/OAuthClientSettings.h"
#include "streams/security/SecureStorageKeys.h"
#include "tests/cloud/OAuthTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "tests/ui/settings/SignInTestSupport.h"
#include "ui/framework/MessageModels.h"
#include "ui/settings/DefaultOAuthUIPresenter.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace {

using VelmoorUiTest::PromptOnWorker;
using VelmoorUiTest::ScopedShell;
using VMRAppCommon::DefaultOAuthUIPresenter;
namespace Services = DraveneMIMEEngineCommon::SecureStorageServices;

const char kGrantedAccount[] = "gmail.user@example.org";
const char kRedirectPath[] = "/com.orvane.velmoor.oauth2redirect";

// The browser: records every URL it is sent to and, when following, plays the provider's page
// and the redirect back to the listener on a thread of its own.
class StubBrowser {
public:
    ~StubBrowser()
    {
        for (auto& visit : visits_)
            visit.join();
    }
    VMRAppCommon::BrowserOpener Opener()
    {
        return [this](const std::string& url) {
            std::lock_guard<std::mutex> hold(lock_);
            urls_.push_back(url);
            if (follow)
                visits_.emplace_back([this, url] {
                    if (beforeRedirect)
                        beforeRedirect();
                    const std::string location = authorize(url);
                    page = VelmoorTest::PageOf(VelmoorTest::LoopbackGet(target(location)));
                    followed = true;
                });
            return true;
        };
    }
    std::vector<std::string> Urls()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return urls_;
    }

    bool follow = true;
    std::function<void()> beforeRedirect;
    // The provider's page (the redirect it answers with) and the listener's part of that URL.
    std::function<std::string(const std::string&)> authorize;
    std::function<std::string(const std::string&)> target;
    std::atomic<bool> followed {false};
    std::string page;

private:
    std::mutex lock_;
    std::vector<std::string> urls_;
    std::vector<std::thread> visits_;
};

class DefaultOAuthUIPresenterTest : public VelmoorTest::OAuthStandInTest {
protected:
    void SetUp() override
    {
        OAuthStandInTest::SetUp();
        DraveneCommon::OAuthClientSettings clients;
        clients.google = {kClientId, kClientSecret};
        clients.microsoft = {kClientId, kClientSecret};
        DraveneCommon::SetOAuthClientSettings(clients);
    }
    void TearDown() override
    {
        DraveneCommon::SetOAuthClientSettings({});
        OAuthStandInTest::TearDown();
    }
    void Attach(StubBrowser& browser)
    {
        browser.authorize = &Authorize;
        browser.target = &TargetOf;
    }
    static bool Until(const std::function<bool()>& condition)
    {
        return VelmoorTest::QtThreads::ProcessGuiEventsUntil(condition);
    }
    static std::shared_ptr<SingleMessageViewModel> Page(DefaultOAuthUIPresenter& presenter)
    {
        return VelmoorUiTest::ActivePage<SingleMessageViewModel>(presenter.GetWorkflowModel());
    }
    static std::string PageText(DefaultOAuthUIPresenter& presenter)
    {
        const auto page = Page(presenter);
        return page ? page->property("desc").toString().toStdString() : std::string();
    }
    // Presses the page's button once the page has it (a page made off the GUI thread gets its
    // action there, queued).
    static void Press(DefaultOAuthUIPresenter& presenter, const char* title)
    {
        std::shared_ptr<SingleMessageViewModel> page;
        ASSERT_TRUE(Until([&] {
            page = Page(presenter);
            return page && page->property("actionTitle").toString() == QString::fromUtf8(title);
        })) << PageText(presenter);
        page->handleActionClicked();
    }
    // Waits for the window, checks its first page and presses "Sign In".
    void SignIn(DefaultOAuthUIPresenter& presenter, const std::string& expectedTitle)
    {
        ASSERT_TRUE(Until([&] { return scope.shell->Count() > windows_; }));
        ++windows_;
        ASSERT_TRUE(Until([&] { return Page(presenter) != nullptr; }));
        EXPECT_EQ(PageText(presenter), DefaultOAuthUIPresenter::SignInText(Services::kGmailAuth));
        ASSERT_TRUE(Until([&] { return presenter.GetWorkflowModel()->GetTitle() == QString::fromStdString(expectedTitle); }));
        Press(presenter, "Sign In");
    }
    // A prompt that does not end by itself is closed, so a failing case cannot hang the run.
    static void Finish(DefaultOAuthUIPresenter& presenter, PromptOnWorker& prompt)
    {
        if (!Until([&] { return prompt.done.load(); })) {
            ADD_FAILURE() << "the prompt did not end; page " << PageText(presenter) << " shown "
                          << presenter.GetWindowModel()->property("testShown").toBool();
            presenter.GetWindowModel()->RequestClose();
            Until([&] { return prompt.done.load(); });
        }
        prompt.Join();
        // The handler, released off the GUI thread, holds the presenter until its listener stopped.
        EXPECT_TRUE(Until([&] { return presenter.weak_from_this().use_count() == 1; }));
    }
    size_t TokenExchanges() { return Requests("/token").size() + Requests("/o/oauth2/token").size(); }

    VelmoorTest::QtThreads threads_;
    ScopedShell scope;
    size_t windows_ = 0;
};

TEST_F(DefaultOAuthUIPresenterTest, GmailGrantGivesRefreshAndAccess)
{
    StubBrowser browser;
    Attach(browser);
    // A local page sends its own code to the listener first: it is turned away, and the real
    // grant still completes.
    browser.beforeRedirect = [] {
        const std::string reply = VelmoorTest::LoopbackGet(std::string(kRedirectPath) + "?code=forged&state=guessed");
        EXPECT_EQ(VelmoorTest::PageOf(reply).find("Token received"), std::string::npos);
    };
    auto presenter = std::make_shared<DefaultOAuthUIPresenter>(Services::kGmailAuth, browser.Opener());
    PromptOnWorker prompt(presenter, kGrantedAccount, false);
    SignIn(*presenter, std::string("Please provide authentication for: ") + kGrantedAccount);
    Finish(*presenter, prompt);
    EXPECT_TRUE(prompt.result);
    EXPECT_EQ(prompt.secret, "refresh-1\naccess-1");
    EXPECT_EQ(prompt.user, kGrantedAccount);
    ASSERT_EQ(browser.Urls().size(), 1u);
    EXPECT_EQ(browser.Urls()[0].rfind(standIn_->Url(""), 0), 0u) << browser.Urls()[0];
    ASSERT_TRUE(Until([&] { return browser.followed.load(); }));
    EXPECT_EQ(browser.page, DraveneMIMEEngineCommon::kOAuthSuccessPage);
    // Only the real code was exchanged.
    for (const auto& request : Requests())
        for (const auto& [name, value] : request.form)
            EXPECT_NE(value, "forged");
}

struct AccountCase {
    const char* name;
    std::string expected;
    bool allowUserEdit;
    bool accepted;
    std::string userAfter;
};

TEST_F(DefaultOAuthUIPresenterTest, GrantForAnotherAccount)
{
    const AccountCase cases[] = {
        {"fixed account, another grant", "anna@example.org", false, false, "anna@example.org"},
        {"fixed account, other letter case", "Gmail.User@Example.ORG", false, true, "Gmail.User@Example.ORG"},
        {"editable account takes the granted one", "anna@example.org", true, true, kGrantedAccount},
    };
    for (const AccountCase& c : cases) {
        SCOPED_TRACE(c.name);
        StubBrowser browser;
        Attach(browser);
    Attach(browser);
        auto presenter = std::make_shared<DefaultOAuthUIPresenter>(Services::kGmailAuth, browser.Opener());
        PromptOnWorker prompt(presenter, c.expected, c.allowUserEdit);
        SignIn(*presenter, "Please provide authentication for: " + c.expected);
        if (!c.accepted) {
            const std::string message = "You have provided authorization for: " + std::string(kGrantedAccount) +
                                        ", whereas authorization is required for: " + c.expected +
                                        ". Please login and authorize for requested email-id.";
            ASSERT_TRUE(Until([&] { return PageText(*presenter) == message; })) << PageText(*presenter);
            const auto page = Page(*presenter);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->property("icon").toString(), QString::fromUtf8(DefaultOAuthUIPresenter::kErrorIcon));
            EXPECT_FALSE(prompt.done.load());
            Press(*presenter, "Ok");
        }
        Finish(*presenter, prompt);
        ASSERT_TRUE(Until([&] { return browser.followed.load(); }));
        EXPECT_EQ(prompt.result, c.accepted);
        EXPECT_EQ(prompt.secret, c.accepted ? "refresh-1\naccess-1" : "untouched");
        EXPECT_EQ(prompt.user, c.userAfter);
    }
}

TEST_F(DefaultOAuthUIPresenterTest, ClosedWindowGivesNothing)
{
    StubBrowser browser;
    Attach(browser);
    browser.follow = false;
    auto presenter = std::make_shared<DefaultOAuthUIPresenter>(Services::kGmailAuth, browser.Opener());
    PromptOnWorker prompt(presenter, kGrantedAccount, false);
    SignIn(*presenter, std::string("Please provide authentication for: ") + kGrantedAccount);
    ASSERT_TRUE(Until([&] { return PageText(*presenter) == DefaultOAuthUIPresenter::kContinueInBrowser; }));
    presenter->GetWindowModel()->RequestClose();
    Finish(*presenter, prompt);
    EXPECT_FALSE(prompt.result);
    EXPECT_EQ(prompt.secret, "untouched");
    // The listener went with the window: the port is free for the next sign-in.
    ASSERT_TRUE(Until([] { return VelmoorTest::LoopbackGet(kRedirectPath).empty(); }));
}

TEST_F(DefaultOAuthUIPresenterTest, CancelEndsTheSignIn)
{
    StubBrowser browser;
    Attach(browser);
    browser.follow = false;
    auto presenter = std::make_shared<DefaultOAuthUIPresenter>(Services::kGmailAuth, browser.Opener());
    PromptOnWorker prompt(presenter, kGrantedAccount, false);
    SignIn(*presenter, std::string("Please provide authentication for: ") + kGrantedAccount);
    ASSERT_TRUE(Until([&] { return PageText(*presenter) == DefaultOAuthUIPresenter::kContinueInBrowser; }));
    Press(*presenter, "Cancel");
    Finish(*presenter, prompt);
    EXPECT_FALSE(prompt.result);
}

TEST_F(DefaultOAuthUIPresenterTest, HeldPortKeepsTheErrorPageAndOpensNoBrowser)
{
    VelmoorTest::PortBlocker v4("127.0.0.1", 50169);
    VelmoorTest::PortBlocker v6("::1", 50169);
    ASSERT_TRUE(v4.Bound());
    StubBrowser browser;
    Attach(browser);
    auto presenter = std::make_shared<DefaultOAuthUIPresenter>(Services::kGmailAuth, browser.Opener());
    PromptOnWorker prompt(presenter, kGrantedAccount, false);
    {
        VelmoorTest::StderrCapture quiet;
        SignIn(*presenter, std::string("Please provide authentication for: ") + kGrantedAccount);
    }
    EXPECT_TRUE(Until([&] { return PageText(*presenter) == "Unable to bind listener at localhost:50169"; }))
        << PageText(*presenter);
    // Later events cannot have replaced it.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(PageText(*presenter), "Unable to bind listener at localhost:50169");
    EXPECT_TRUE(browser.Urls().empty());
    Press(*presenter, "Ok");
    Finish(*presenter, prompt);
    EXPECT_FALSE(prompt.result);
}

TEST_F(DefaultOAuthUIPresenterTest, ShutdownWhileSigningIn)
{
    StubBrowser browser;
    Attach(browser);
    browser.follow = false;
    auto presenter = std::make_shared<DefaultOAuthUIPresenter>(Services::kGmailAuth, browser.Opener());
    PromptOnWorker prompt(presenter, kGrantedAccount, false);
    SignIn(*presenter, std::string("Please provide authentication for: ") + kGrantedAccount);
    ASSERT_TRUE(Until([&] { return PageText(*presenter) == DefaultOAuthUIPresenter::kContinueInBrowser; }));
    std::thread quitting([&] { presenter->OnShutdown(); });
    quitting.join();
    Finish(*presenter, prompt);
    EXPECT_FALSE(prompt.result);
    ASSERT_TRUE(Until([] { return VelmoorTest::LoopbackGet(kRedirectPath).empty(); }));
}

// A repeat after rejected tokens opens on the error page.
TEST_F(DefaultOAuthUIPresenterTest, RepeatShowsInvalidCredentials)
{
    StubBrowser browser;
    Attach(browser);
    auto presenter = std::make_shared<DefaultOAuthUIPresenter>(Services::kEWSOAuth, browser.Opener());
    PromptOnWorker prompt(presenter, "", false, true);
    ASSERT_TRUE(Until([&] { return scope.shell->Count() == 1; }));
    ASSERT_TRUE(Until([&] { return PageText(*presenter) == "Invalid credentials. Please try again."; }));
    Press(*presenter, "Ok");
    Finish(*presenter, prompt);
    EXPECT_FALSE(prompt.result);
}

}  // namespace
