// The inline OAuth sign-in step of a workflow page: each report reaches the owner's step once,
// "Cancel" runs the cancel step and a late report after it is harmless, the handler is released
// off the GUI thread when the waiting page goes, a listener that cannot bind keeps the owner's
// error page with no browser, and a real Gmail sign-in against the provider stand-in completes
// past a forged redirect.
#include <gtest/gtest.h>

#include <QThread>
#include <QVariant>

#include <atomic>
#include <thread>

#include "cloud/GMailOAuthHandler.h"
#include "cloud/OAuthConstants.h"
#include "tests/cloud/OAuthTestSupport.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/InlineOAuthFeedbackHandler.h"

namespace {

using DraveneMIMEEngineCommon::IOAuthHandler;
using DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler;
using VelmoorUiTest::UiTest;
using VMRAppCommon::InlineOAuthSteps;
using VMRAppCommon::StartInlineOAuthSignIn;

const char kContinue[] = "Please continue the authentication process in the opened browser window.";

// A handler without a listener: it records the thread that destroys it.
class FakeHandler : public IOAuthHandler {
public:
    explicit FakeHandler(std::shared_ptr<std::atomic<bool>> destroyed, std::shared_ptr<std::thread::id> destroyedOn)
        : destroyed_(std::move(destroyed)), destroyedOn_(std::move(destroyedOn))
    {
    }
    ~FakeHandler() override
    {
        *destroyedOn_ = std::this_thread::get_id();
        *destroyed_ = true;
    }
    std::string GetAuthorizationURL() override { return "https://provider.test/authorize?state=s"; }
    std::string GetRedirectURI() override { return "http://localhost:50169/com.orvane.velmoor.oauth2redirect"; }
    bool IsRedirectURI(const std::string&) override { return false; }
    bool RequestToken(const std::string&) override { return false; }

private:
    std::shared_ptr<std::atomic<bool>> destroyed_;
    std::shared_ptr<std::thread::id> destroyedOn_;
};

struct Calls {
    std::mutex lock;
    std::vector<std::string> seen;
    void Add(std::string call)
    {
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(std::move(call));
    }
    std::vector<std::string> Seen()
    {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }
};

class InlineOAuthStepTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        workflow = MakeViewModel<DVWorkflowViewModel>();
        workflow->PushView("qrc:/SingleMessageView.qml", MakeViewModel<SingleMessageViewModel>("before", ""));
    }
    InlineOAuthSteps Steps()
    {
        InlineOAuthSteps steps;
        auto calls = calls_;
        steps.onToken = [calls](const std::string& account, const std::string& access, const std::string& refresh) {
            calls->Add("token " + account + " " + access + " " + refresh);
        };
        steps.onError = [calls](const std::string& message) { calls->Add("error " + message); };
        steps.onCancel = [calls] { calls->Add("cancel"); };
        return steps;
    }
    // Starts the step with a fake handler; the handler's feedback goes to `feedback`.
    bool Start(std::function<void(const std::shared_ptr<IOAuthResponseFeedbackHandler>&)> whileMaking = {})
    {
        return StartInlineOAuthSignIn(
            workflow,
            [&, whileMaking](std::shared_ptr<IOAuthResponseFeedbackHandler> made) -> std::shared_ptr<IOAuthHandler> {
                feedback = made;
                if (whileMaking)
                    whileMaking(made);
                return std::make_shared<FakeHandler>(destroyed, destroyedOn);
            },
            Steps(), [this](const std::string& url) {
                urls.push_back(url);
                return true;
            });
    }
    std::shared_ptr<SingleMessageViewModel> Top() { return VelmoorUiTest::ActivePage<SingleMessageViewModel>(workflow); }
    std::string TopText() { return Top() ? Top()->property("desc").toString().toStdString() : std::string(); }

    std::shared_ptr<DVWorkflowViewModel> workflow;
    std::shared_ptr<IOAuthResponseFeedbackHandler> feedback;
    std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
    std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::thread::id> destroyedOn = std::make_shared<std::thread::id>();
    std::vector<std::string> urls;
};

TEST_F(InlineOAuthStepTest, EachReportReachesItsStepOnce)
{
    struct Case {
        const char* name;
        std::function<void(IOAuthResponseFeedbackHandler&)> report;
        std::string expected;
    };
    const Case cases[] = {
        {"token", [](auto& f) { f.OnTokenReceived("anna@example.org", "access", "refresh"); },
         "token anna@example.org access refresh"},
        {"access denied", [](auto& f) { f.OnAccessDenied(); }, "cancel"},
        {"error in non-ASCII text", [](auto& f) { f.OnAuthError(u"Zugriff verweigert: \u00e4\u00f6\u00fc"); },
         "error Zugriff verweigert: \xc3\xa4\xc3\xb6\xc3\xbc"},
        {"cancelled", [](auto& f) { f.OnCancelled(); }, "cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls_->seen.clear();
        ASSERT_TRUE(Start());
        // Reports come on the listener's thread.
        std::thread listener([&] { c.report(*feedback); });
        listener.join();
        EXPECT_EQ(calls_->Seen(), std::vector<std::string> {c.expected});
        workflow->ReplaceView("qrc:/SingleMessageView.qml", MakeViewModel<SingleMessageViewModel>("before", ""));
        ASSERT_TRUE(Until([&] { return destroyed->load(); }));
        *destroyed = false;
    }
    // Without callbacks a report is dropped.
    VMRAppCommon::InlineOAuthFeedbackHandler bare;
    bare.OnTokenReceived("a", "b", "c");
    bare.OnAccessDenied();
    bare.OnAuthError(u"x");
}

TEST_F(InlineOAuthStepTest, WaitingPageCancelAndTheHandlersRelease)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(urls, std::vector<std::string> {"https://provider.test/authorize?state=s"});
    ASSERT_TRUE(Until([&] { return TopText() == kContinue; }));
    ASSERT_TRUE(Until([&] { return Top()->property("actionTitle").toString() == QStringLiteral("Cancel"); }));
    EXPECT_EQ(workflow->GetStackSize(), 1u) << "the waiting page replaced the page before it";
    Top()->handleActionClicked();
    EXPECT_EQ(calls_->Seen(), std::vector<std::string> {"cancel"});
    Drain();
    EXPECT_FALSE(destroyed->load()) << "with no report, the handler lives as long as the waiting page";

    // The page goes (on the GUI thread): the handler is released, but not there.
    workflow->ReplaceView("qrc:/SingleMessageView.qml", MakeViewModel<SingleMessageViewModel>("after", ""));
    Drain();
    ASSERT_TRUE(Until([&] { return destroyed->load(); }));
    EXPECT_NE(*destroyedOn, std::this_thread::get_id());
}

// A sign-in that has ended needs its listener no more: the handler goes while the page stays, so
// the port is free for the next sign-in; never on the GUI thread nor on the reporting one.
TEST_F(InlineOAuthStepTest, AnEndedSignInLetsGoOfItsHandlerWhileThePageStays)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Until([&] { return Top()->property("actionTitle").toString() == QStringLiteral("Cancel"); }));
    Top()->handleActionClicked();
    // A grant finished in the browser after "Cancel", while the page still exists.
    std::thread::id reporter;
    std::thread listener([&] {
        reporter = std::this_thread::get_id();
        feedback->OnTokenReceived("anna@example.org", "access", "refresh");
    });
    listener.join();
    EXPECT_EQ(calls_->Seen(), (std::vector<std::string> {"cancel", "token anna@example.org access refresh"}));
    ASSERT_TRUE(Until([&] { return destroyed->load(); }));
    EXPECT_EQ(Top()->property("actionTitle").toString(), QStringLiteral("Cancel")) << "the page is still there";
    EXPECT_NE(*destroyedOn, std::this_thread::get_id());
    EXPECT_NE(*destroyedOn, reporter);
}

// The listener's bind failure arrives while the handler is made: the owner's error page stays.
TEST_F(InlineOAuthStepTest, BindFailureKeepsTheErrorPage)
{
    auto steps = Steps();
    bool started = Start([&](const std::shared_ptr<IOAuthResponseFeedbackHandler>& made) {
        made->OnAuthError(u"Unable to bind listener at localhost:50169");
        workflow->ReplaceView("qrc:/SingleMessageView.qml",
                              MakeViewModel<SingleMessageViewModel>("Unable to bind listener at localhost:50169", ""));
    });
    EXPECT_FALSE(started);
    EXPECT_EQ(calls_->Seen(), std::vector<std::string> {"error Unable to bind listener at localhost:50169"});
    Drain();
    EXPECT_EQ(TopText(), "Unable to bind listener at localhost:50169");
    EXPECT_TRUE(urls.empty());
    ASSERT_TRUE(Until([&] { return destroyed->load(); }));
    EXPECT_NE(*destroyedOn, std::this_thread::get_id());
}

// The real Gmail handler and its listener, against the stand-in.
class InlineOAuthStandInTest : public VelmoorTest::OAuthStandInTest {
protected:
    VelmoorTest::QtThreads threads_;
};

TEST_F(InlineOAuthStandInTest, GmailGrantPastAForgedRedirect)
{
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto calls = std::make_shared<Calls>();
    InlineOAuthSteps steps;
    steps.onToken = [calls](const std::string& account, const std::string& access, const std::string& refresh) {
        calls->Add("token " + account + " " + access + " " + refresh);
    };
    steps.onError = [calls](const std::string& message) { calls->Add("error " + message); };
    steps.onCancel = [calls] { calls->Add("cancel"); };
    std::string url;
    ASSERT_TRUE(StartInlineOAuthSignIn(
        workflow,
        [](std::shared_ptr<IOAuthResponseFeedbackHandler> feedback) {
            return std::make_shared<DraveneMIMEEngineCommon::GMailOAuthHandler>(
                feedback, kClientId, kClientSecret, DraveneMIMEEngineCommon::kOAuthRedirectAddress);
        },
        std::move(steps), [&](const std::string& opened) {
            url = opened;
            return true;
        }));
    const std::string forged = VelmoorTest::LoopbackGet("/com.orvane.velmoor.oauth2redirect?code=forged&state=guessed");
    EXPECT_NE(VelmoorTest::PageOf(forged), DraveneMIMEEngineCommon::kOAuthSuccessPage);
    EXPECT_TRUE(calls->Seen().empty()) << "a forged redirect reaches no step";
    const std::string location = Authorize(url);
    EXPECT_EQ(VelmoorTest::PageOf(VelmoorTest::LoopbackGet(TargetOf(location))), DraveneMIMEEngineCommon::kOAuthSuccessPage);
    EXPECT_EQ(calls->Seen(), std::vector<std::string> {"token gmail.user@example.org access-1 refresh-1"});
    // The owner moves on: the page goes and the port is free again.
    workflow->ReplaceView("qrc:/SingleMessageView.qml", MakeViewModel<SingleMessageViewModel>("next", ""));
    ASSERT_TRUE(VelmoorTest::QtThreads::ProcessGuiEventsUntil(
        [] { return VelmoorTest::LoopbackGet("/com.orvane.velmoor.oauth2redirect").empty(); }));
}

}  // namespace
