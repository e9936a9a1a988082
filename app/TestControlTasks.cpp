/*
 * Supplies the start's task manager and answers the requests that start and list test tasks.
 * Without the test macro these are the plain manager and fixed error texts. With it, a start
 * request stores the wanted sign-in service and account in two lock-guarded globals, then adds and
 * schedules a task. The task picks its behaviour by class id when it runs and reads those globals
 * only then, so a later prompt request changes them for a task that has not yet run. Answers and
 * digests stay in the task object, where the listing reads them.
 */
#include "app/TestControlTasks.h"

#include "tasks/VMRAppTaskManager.h"

#ifndef VELMOOR_TEST_CONTROL

namespace VMRAppCommon {

std::shared_ptr<VMRAppTaskManager> MakeStartTaskManager()
{
    return std::make_shared<VMRAppTaskManager>();
}

std::string StartTestControlTask(const std::string&)
{
    return "ERROR not available";
}

std::string DescribeTestControlTasks()
{
    return "ERROR not available";
}

}  // namespace VMRAppCommon

#else

#include "core/log/GlobalLog.h"
#include "profiles/engine/IAppTaskManager.h"
#include "streams/security/AuthenticationUIProvider.h"

#include <openssl/evp.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::AuthenticationUIProvider;
using DraveneMIMEEngineCommon::IAuthenticationUIPresenter;

// These ids decide both which tasks TestControlTaskManager makes and which branch PerformTask
// takes, so the two must be changed together.
const char* const kTestPromptTaskClassId = "com.orvane.apptask.testcontrol.prompt";
const char* const kTestSlowTaskClassId = "com.orvane.apptask.testcontrol.slow";
const char* const kTestAskTaskClassId = "com.orvane.apptask.testcontrol.ask";
const char* const kTestAskPromptId = "testcontrol.ask";
// A service of its own, so the product's presenters stay as they are.
const char* const kTestSignInService = "orvane.velmoor.testcontrol.signin";
const char* const kTestSignInTitle = "Test Sign-In";

// Shows a window on the GUI thread and waits, on the asking worker, until the window is closed or
// the application quits: a prompt whose answer needs the GUI thread, as a real sign-in's does.
class WaitingTestSignInPresenter : public IAuthenticationUIPresenter,
                                   public std::enable_shared_from_this<WaitingTestSignInPresenter> {
public:
    // Nothing to prepare or tear down here: GetAuthenticationDetails opens the window itself.
    void BeginAuthenticationUI() override {}
    void EndAuthenticationUI() override {}
    void ShowAuthenticationError() override {}

    // Blocks the caller until the window is hidden or OnShutdown runs, then returns false with
    // account and secret untouched, so the asking task ends cancelled. It must not be called on
    // the GUI thread: the queued ShowWindow could not run there while the wait holds the thread.
    bool GetAuthenticationDetails(std::string&, std::string&, bool) override
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // shutdown_ is not set back, so a prompt that comes after the shutdown ends here without a
        // window or a wait.
        if (shutdown_)
            return false;
        // Cleared before ShowWindow is queued; an answer left from an earlier prompt would
        // otherwise end this wait at once and keep the window from opening.
        answered_ = false;
        // The queued call may run after the presenter is gone; the weak pointer then makes it do
        // nothing.
        std::weak_ptr<WaitingTestSignInPresenter> weakSelf = weak_from_this();
        QMetaObject::invokeMethod(qApp, [weakSelf] {
            if (auto self = weakSelf.lock())
                self->ShowWindow();
        }, Qt::QueuedConnection);
        DV_LOG(DraveneCommon::LogAlways, "%s Test sign-in prompt: waiting for an answer\n");
        // Waiting releases mutex_, which ShowWindow and the visibility handler need. The predicate
        // keeps a wake-up without cause from ending the prompt.
        changed_.wait(hold, [this] { return shutdown_ || answered_; });
        DV_LOG(DraveneCommon::LogAlways, "%s Test sign-in prompt: %s\n",
               shutdown_ ? "closed by the shutdown" : "closed by the user");
        return false;
    }

    void OnShutdown() override
    {
        {
            // Set under the lock, so a worker that has just tested the predicate but is not yet
            // asleep cannot miss the change.
            std::lock_guard<std::mutex> hold(mutex_);
            shutdown_ = true;
        }
        changed_.notify_all();
        std::weak_ptr<WaitingTestSignInPresenter> weakSelf = weak_from_this();
        auto close = [weakSelf] {
            if (auto self = weakSelf.lock())
                self->CloseWindow();
        };
        // The window belongs to the GUI thread. Called there, the window is gone when this
        // returns; from another thread its closing is queued and this returns first.
        if (QThread::currentThread() == qApp->thread())
            close();
        else
            QMetaObject::invokeMethod(qApp, close, Qt::QueuedConnection);
    }

private:
    // GUI thread only.
    void ShowWindow()
    {
        {
            // This call was queued, so the prompt may be over by now; a window opened then would
            // have nobody waiting for it.
            std::lock_guard<std::mutex> hold(mutex_);
            if (shutdown_ || answered_)
                return;
        }
        // Closing only hides the window, so a later prompt shows the same one again and the
        // handler is connected once.
        if (!window_) {
            window_ = new QQuickWindow();
            window_->setTitle(QString::fromUtf8(kTestSignInTitle));
            window_->resize(320, 120);
            std::weak_ptr<WaitingTestSignInPresenter> weakSelf = weak_from_this();
            // Becoming hidden is the answer. show() emits the same signal with true, which must
            // not count as one.
            QObject::connect(window_.data(), &QWindow::visibleChanged, window_.data(), [weakSelf](bool visible) {
                auto self = weakSelf.lock();
                if (visible || !self)
                    return;
                {
                    std::lock_guard<std::mutex> hold(self->mutex_);
                    self->answered_ = true;
                }
                self->changed_.notify_all();
            });
        }
        window_->show();
    }

    void CloseWindow()
    {
        // The pointer is cleared and the signals are disconnected before the delete, so hiding the
        // window during its destruction is not taken for the user's answer.
        if (window_) {
            QQuickWindow* window = window_.data();
            window_.clear();
            window->disconnect();
            delete window;
        }
    }

    // Guards shutdown_ and answered_. window_ needs no lock because it is used on the GUI thread
    // alone.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool shutdown_ = false;
    bool answered_ = false;
    QPointer<QQuickWindow> window_;
};

// The service the next "prompt" task asks: the test presenter's, or a product service named
// after "prompt" (its real sign-in window then answers).
std::mutex& PromptServiceLock()
{
    // One lock for both the service and the account, so a task cannot read the service of one
    // request with the account of another.
    static std::mutex lock;
    return lock;
}
std::string& PromptService()
{
    // Handed out by reference: the caller must hold PromptServiceLock() for as long as it uses the
    // string. The same goes for PromptAccount().
    static std::string service = kTestSignInService;
    return service;
}
// The account it names, when the request names one.
std::string& PromptAccount()
{
    static std::string account;
    return account;
}

// What the control socket may show of a received secret: its SHA-256, in hex.
std::string SecretDigest(const std::string& secret)
{
    // The buffer fits the largest digest OpenSSL makes; size receives the real length, 32 bytes
    // for SHA-256, which become 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(secret.data(), secret.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    std::string hex;
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned int at = 0; at < size; ++at) {
        // High half first: the byte 0xA7 gives "a" and then "7".
        hex += kDigits[digest[at] >> 4];
        hex += kDigits[digest[at] & 15];
    }
    return hex;
}

// The test tasks: "prompt" asks the test presenter once; "slow" works until it is paused (the
// run ends interrupted, to be resumed at the next start) or stopped; "ask" writes log lines and
// raises a user prompt with options, ending cancelled with the prompt pending until it is answered
// and resumed.
class TestControlTask : public AppTaskBase {
public:
    using AppTaskBase::AppTaskBase;

    // Leaves prompts_ and answers_ as they are; a resumed "ask" run depends on finding its answer
    // there.
    OperationResultCode ClearLists() override { return DraveneCommon::OperationSuccess; }
    // Packs the id into property 1, the message into 2 and the options into 3. The options keep
    // their order, because an answer is an index into them. An id that is already pending is not
    // refused here; AskTheUser checks for that first.
    OperationResultCode AddUserPrompt(const std::string& promptId, const std::string& message,
                                      const std::vector<std::string>& options,
                                      std::shared_ptr<std::vector<uint8_t>>) override
    {
        auto prompt = std::make_shared<UserPrompt>();
        prompt->SetPropertyBytes(1, promptId.data(), promptId.size());
        prompt->SetPropertyBytes(2, message.data(), message.size());
        std::vector<std::shared_ptr<std::vector<uint8_t>>> items;
        for (const auto& option : options)
            items.push_back(std::make_shared<std::vector<uint8_t>>(option.begin(), option.end()));
        DVPropertyDataArray array;
        array.SetItems(items);
        prompt->SetDataProperty(3, array.Data());
        std::lock_guard<std::mutex> hold(promptLock_);
        prompts_.push_back(std::move(prompt));
        return DraveneCommon::OperationSuccess;
    }
    // Fails when no prompt has this id. AnswerUserPrompt relies on that to learn whether it was
    // the one that removed the prompt.
    OperationResultCode RemoveUserPrompt(const std::string& promptId) override
    {
        std::lock_guard<std::mutex> hold(promptLock_);
        const auto removed = std::erase_if(prompts_, [&](const auto& prompt) { return prompt->GetPromptId() == promptId; });
        return removed > 0 ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
    }
    std::vector<std::shared_ptr<UserPrompt>> GetUserPrompts() override
    {
        std::lock_guard<std::mutex> hold(promptLock_);
        return prompts_;
    }
    // Turns the index into the option's text, removes the prompt, stores the text and then reports
    // the change. With the options "Left" and "Right", 1 stores "Right", while 2 fails and leaves
    // the prompt pending.
    OperationResultCode AnswerUserPrompt(const std::string& promptId, uint64_t answer) override
    {
        std::string option;
        {
            // The option is copied out and the lock released before RemoveUserPrompt takes it
            // again: a std::mutex locked twice by one thread would hang.
            std::lock_guard<std::mutex> hold(promptLock_);
            for (const auto& prompt : prompts_) {
                if (prompt->GetPromptId() != promptId)
                    continue;
                const auto options = prompt->GetOptions();
                if (answer >= options.size())
                    return DraveneCommon::OperationFailed;
                option = options[answer];
            }
        }
        // option is still empty when no pending prompt has this id. When two answers to one prompt
        // arrive together, the second finds nothing to remove and fails here, so one answer is
        // stored.
        if (option.empty() || RemoveUserPrompt(promptId) != DraveneCommon::OperationSuccess)
            return DraveneCommon::OperationFailed;
        {
            std::lock_guard<std::mutex> hold(promptLock_);
            answers_.push_back(option);
        }
        // Done with promptLock_ free, so a listener that asks for the prompts or answers in reply
        // cannot deadlock.
        LogLine("Answered: " + option);
        NotifyTaskChanged(true);
        return DraveneCommon::OperationSuccess;
    }
    // The answers given so far, comma-separated.
    // The digest of the secret a "prompt" run received; empty before.
    std::string SecretDigestReceived()
    {
        std::lock_guard<std::mutex> hold(promptLock_);
        return secretDigest_;
    }

    // An empty result means no answer yet, by which AskTheUser tells a first run from a resumed
    // one.
    std::string Answers()
    {
        std::lock_guard<std::mutex> hold(promptLock_);
        std::string joined;
        for (const auto& answer : answers_)
            joined += (joined.empty() ? "" : ",") + answer;
        return joined;
    }

    OperationResultCode PerformTask(Progress) override
    {
        if (GetClassId() == kTestAskTaskClassId)
            return AskTheUser();
        return GetClassId() == kTestPromptTaskClassId ? AskForSignIn() : WorkUntilHalted();
    }

private:
    // One question takes two runs. The first raises the prompt and ends, so no worker is held
    // while the user thinks. AnswerUserPrompt then stores, say, "Left", and the resumed run finds
    // it and succeeds.
    OperationResultCode AskTheUser()
    {
        LogLine(std::string("Asking the user."));
        if (!Answers().empty()) {
            LogLine("Resumed with the answer " + Answers() + ".");
            return DraveneCommon::OperationSuccess;
        }
        // A run resumed without an answer keeps its pending prompt instead of adding a second one
        // with the same id.
        if (GetUserPrompts().empty())
            AddUserPrompt(kTestAskPromptId, "Which way should the test go?", {"Left", "Right"}, nullptr);
        LogLine(std::string("Waiting for an answer."));
        // A run that stops for the user ends cancelled with its prompt pending, as the restore does.
        return DraveneCommon::OperationCancelled;
    }


    OperationResultCode AskForSignIn()
    {
        std::string service;
        std::string account;
        {
            // Copied, then unlocked: the presenter may block for as long as the user takes, and a
            // new "prompt" request needs this lock meanwhile.
            std::lock_guard<std::mutex> hold(PromptServiceLock());
            service = PromptService();
            account = PromptAccount();
        }
        auto presenter = AuthenticationUIProvider::Instance().GetPresenter(service);
        if (!presenter)
            return DraveneCommon::OperationFailed;
        std::string secret;
        presenter->BeginAuthenticationUI();
        const bool supplied = presenter->GetAuthenticationDetails(account, secret, true);
        presenter->EndAuthenticationUI();
        if (supplied) {
            std::lock_guard<std::mutex> hold(promptLock_);
            // The task keeps just the digest; the secret itself is a local that ends with this
            // function.
            secretDigest_ = SecretDigest(secret);
        }
        LogLine(supplied ? std::string("Signed in.") : std::string("The sign-in was cancelled."));
        // A declined sign-in ends cancelled, which sets it apart from the failure returned when
        // the service has no presenter.
        return supplied ? DraveneCommon::OperationSuccess : DraveneCommon::OperationCancelled;
    }

    // Stands in for long work by waiting up to 1200 rounds of 100 ms, about two minutes. Running
    // out leaves halt at 0, which ends interrupted just as a pause does.
    OperationResultCode WorkUntilHalted()
    {
        std::mutex mutex;
        std::condition_variable changed;
        int halt = 0;  // 1 paused, 2 stopped
        // A non-null argument means pause, null means stop. The hook captures this function's
        // locals by reference, so it must be removed before they go out of scope.
        SetControlHook([&](void* pause) {
            {
                std::lock_guard<std::mutex> hold(mutex);
                halt = pause ? 1 : 2;
            }
            changed.notify_all();
        });
        LogLine(std::string("Working until paused or stopped."));
        {
            // A Close that came before the hook was set only shows in the run state.
            std::unique_lock<std::mutex> hold(mutex);
            for (int round = 0; halt == 0 && round < 1200; ++round) {
                changed.wait_for(hold, std::chrono::milliseconds(100));
                // halt is tested again after the wait, so a stop that has just arrived is not
                // overwritten as a pause when the run state already reads closed.
                if (halt == 0 && GetRunState() == AppTaskClosed)
                    halt = 1;
            }
        }
        // Must come before the return, as the hook refers to mutex, changed and halt on this stack
        // frame.
        SetControlHook(nullptr);
        return halt == 2 ? DraveneCommon::OperationCancelled : DraveneCommon::OperationInterrupted;
    }

    // Guards prompts_, answers_ and secretDigest_, so a run and a caller that answers or lists the
    // task can use them at the same time.
    std::mutex promptLock_;
    std::vector<std::shared_ptr<UserPrompt>> prompts_;
    std::vector<std::string> answers_;
    std::string secretDigest_;
};

class TestControlTaskManager : public VMRAppTaskManager {
public:
    std::shared_ptr<AppTaskBase> CreateTask(const std::string& classId, const std::string& taskId,
                                            const std::wstring& title,
                                            std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule,
                                            uint64_t flags, const std::u16string& dataFolder) override
    {
        // Other class ids go to the base class, so the product's tasks are made as usual beside
        // the test ones.
        if (classId == kTestPromptTaskClassId || classId == kTestSlowTaskClassId || classId == kTestAskTaskClassId)
            return std::make_shared<TestControlTask>(classId, taskId, title, schedule, flags, dataFolder);
        return VMRAppTaskManager::CreateTask(classId, taskId, title, schedule, flags, dataFolder);
    }
};

// Null both when there is no manager and when it is of another type; the callers answer either
// case with an error.
std::shared_ptr<AppTaskManager> RunningTaskManager()
{
    return std::dynamic_pointer_cast<AppTaskManager>(GetAppTaskManager());
}

}  // namespace

std::shared_ptr<VMRAppTaskManager> MakeStartTaskManager()
{
    return std::make_shared<TestControlTaskManager>();
}

std::string StartTestControlTask(const std::string& request)
{
    // Without a space, find() gives npos and substr takes the whole request, so a bare "slow"
    // works. Text after "slow" or "ask" is ignored.
    const std::string kind = request.substr(0, request.find(' '));
    const bool prompt = kind == "prompt";
    const bool ask = kind == "ask";
    if (!prompt && !ask && kind != "slow")
        return "ERROR unknown task kind";
    auto manager = RunningTaskManager();
    if (!manager)
        return "ERROR no task manager";
    if (prompt) {
        // The first registration of the service stays; later ones are refused and harmless.
        AuthenticationUIProvider::Instance().RegisterPresenter(kTestSignInService,
                                                               std::make_shared<WaitingTestSignInPresenter>());
        const size_t space = request.find(' ');
        const std::string rest = space == std::string::npos ? std::string() : request.substr(space + 1);
        // "prompt svc joe" leaves the rest "svc joe", so the service is "svc" and the account
        // "joe". The account runs to the end of the request and may hold spaces.
        const size_t accountAt = rest.find(' ');
        std::lock_guard<std::mutex> hold(PromptServiceLock());
        // Both values are written for each prompt request, so a bare "prompt" returns to the test
        // presenter and no account stays from an earlier request. This has to happen before the
        // task is scheduled, because the task reads them when it runs.
        PromptService() = rest.empty() ? std::string(kTestSignInService) : rest.substr(0, accountAt);
        PromptAccount() = accountAt == std::string::npos ? std::string() : rest.substr(accountAt + 1);
    }
    std::shared_ptr<AppTaskBase> task;
    const char* classId = prompt ? kTestPromptTaskClassId : ask ? kTestAskTaskClassId : kTestSlowTaskClassId;
    const wchar_t* title = prompt ? L"Test sign-in prompt" : ask ? L"Test question" : L"Test slow run";
    // The task is added without a schedule of its own; ScheduleTask below sets it going. The
    // pointer is tested as well as the result, since the id is read through it.
    if (manager->AddTask(classId, title, nullptr, 0, task) !=
            DraveneCommon::OperationSuccess ||
        !task)
        return "ERROR the task was not added";
    if (manager->ScheduleTask(task->GetTaskId()) != DraveneCommon::OperationSuccess)
        return "ERROR the task was not scheduled";
    return "OK " + task->GetTaskId();
}

std::string DescribeTestControlTasks()
{
    auto manager = RunningTaskManager();
    if (!manager)
        return "ERROR no task manager";
    std::string answer = "OK";
    for (const auto& task : manager->GetAppTasks()) {
        char flags[32];
        // A 64-bit value takes at most 16 hex digits and a terminator, so 32 characters are
        // enough.
        std::snprintf(flags, sizeof(flags), "%llx", static_cast<unsigned long long>(task->GetFlags()));
        // "ask" and "prompt" tasks get a fifth field, empty until something was received; lines of
        // other tasks end after the flags.
        answer += "\n" + task->GetTaskId() + "\t" + task->GetClassId() + "\t" + std::to_string(task->GetRunState()) +
                  "\t" + flags;
        // The ask task's answers, as it received them.
        if (auto asking = std::dynamic_pointer_cast<TestControlTask>(task); asking && task->GetClassId() == kTestAskTaskClassId)
            answer += "\t" + asking->Answers();
        // The prompt task's received secret, as its digest.
        if (auto asking = std::dynamic_pointer_cast<TestControlTask>(task); asking && task->GetClassId() == kTestPromptTaskClassId)
            answer += "\t" + asking->SecretDigestReceived();
    }
    return answer;
}

}  // namespace VMRAppCommon

#endif
