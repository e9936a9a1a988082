#include "ui/settings/DefaultAuthUIPresenter.h"

#include <QCoreApplication>
#include <QThread>

#include "core/log/GlobalLog.h"
#include "streams/security/SecureStorageKeys.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/settings/GenericAuthViewModel.h"
#include "ui/settings/SignInPromptGate.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"

namespace VMRAppCommon {

namespace Services = DraveneMIMEEngineCommon::SecureStorageServices;

bool OnGuiThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// What the page hands back; written on the GUI thread, read by the worker once the gate opened.
struct DefaultAuthUIPresenter::Answer {
    std::mutex lock;
    bool given = false;
    std::string user;
    std::string secret;
};

DefaultAuthUIPresenter::DefaultAuthUIPresenter(std::string serviceId) : serviceId_(std::move(serviceId)) {}

DefaultAuthUIPresenter::~DefaultAuthUIPresenter() = default;

std::string DefaultAuthUIPresenter::PageTitle(const std::string& serviceId)
{
    if (serviceId == Services::kIMAPLogin)
        return "IMAP authentication";
    if (serviceId == Services::kFTPLogin)
        return "FTP authentication";
    return "Authentication";
}

void DefaultAuthUIPresenter::BeginAuthenticationUI()
{
    presenting_.acquire();
    auto windowModel = MakeViewModel<DVBaseWindowModel>("anonymous", "");
    auto workflowModel = MakeViewModel<DVWorkflowViewModel>();
    auto authViewModel = MakeViewModel<GenericAuthViewModel>();
    auto gate = std::make_shared<SignInPromptGate>();
    windowModel->OnVisibilityChanged([weakGate = std::weak_ptr<SignInPromptGate>(gate)] {
        if (auto gate = weakGate.lock())
            gate->Open();
    });
    windowModel->SetActiveView(DVWorkflowViewModel::kDecorativeView, workflowModel);
    workflowModel->PushView("qrc:/GenericAuthView.qml", authViewModel);
    workflowModel->SetTitle(PageTitle(serviceId_));

    // The previous prompt's models go only now, outside the lock (their deletion may be queued).
    std::shared_ptr<DVBaseWindowModel> oldWindow;
    std::shared_ptr<DVWorkflowViewModel> oldWorkflow;
    std::shared_ptr<GenericAuthViewModel> oldAuth;
    std::lock_guard<std::mutex> hold(lock_);
    oldWindow = std::exchange(windowModel_, windowModel);
    oldWorkflow = std::exchange(workflowModel_, workflowModel);
    oldAuth = std::exchange(authViewModel_, authViewModel);
    gate_ = gate;
    answer_ = std::make_shared<Answer>();
}

bool DefaultAuthUIPresenter::GetAuthenticationDetails(std::string& user, std::string& secret, bool allowUserEdit)
{
    if (!SignInPromptMayWait(serviceId_))
        return false;
    std::shared_ptr<DVBaseWindowModel> windowModel;
    std::shared_ptr<DVWorkflowViewModel> workflowModel;
    std::shared_ptr<GenericAuthViewModel> authViewModel;
    std::shared_ptr<SignInPromptGate> gate;
    std::shared_ptr<Answer> answer;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (shutdown_ || !windowModel_)
            return false;
        allowUserEdit_ = allowUserEdit;
        windowModel = windowModel_;
        workflowModel = workflowModel_;
        authViewModel = authViewModel_;
        gate = gate_;
        answer = answer_;
    }
    if (!user.empty())
        workflowModel->SetTitle(PageTitle(serviceId_) + ": " + user);
    authViewModel->SetUser(user);
    authViewModel->SetAllowUserEdit(allowUserEdit);
    std::weak_ptr<DVBaseWindowModel> weakWindow = windowModel;
    authViewModel->SetContinueHandler([answer, weakWindow](const std::string& typedUser, const std::string& password) {
        {
            std::lock_guard<std::mutex> hold(answer->lock);
            answer->given = true;
            answer->user = typedUser;
            answer->secret = password;
        }
        if (auto window = weakWindow.lock())
            window->RequestClose();
    });

    if (!ShowSignInPromptAndWait(serviceId_, windowModel.get(), *gate))
        return false;

    std::lock_guard<std::mutex> hold(answer->lock);
    bool quitting;
    {
        std::lock_guard<std::mutex> shutdownHold(lock_);
        quitting = shutdown_;
    }
    LogSignInPromptClosed(serviceId_, quitting, answer->given);
    if (quitting) {
        answer->secret.clear();
        return false;
    }
    if (!answer->given)
        return false;
    if (allowUserEdit)
        user = answer->user;
    secret = std::move(answer->secret);
    answer->secret.clear();
    return true;
}

void DefaultAuthUIPresenter::EndAuthenticationUI()
{
    std::shared_ptr<DVBaseWindowModel> windowModel;
    {
        std::lock_guard<std::mutex> hold(lock_);
        windowModel = windowModel_;
        if (authViewModel_)
            authViewModel_->SetContinueHandler({});
    }
    if (windowModel)
        windowModel->RequestClose();
    presenting_.release();
}

void DefaultAuthUIPresenter::ShowAuthenticationError()
{
    std::shared_ptr<GenericAuthViewModel> authViewModel;
    {
        std::lock_guard<std::mutex> hold(lock_);
        authViewModel = authViewModel_;
    }
    if (authViewModel)
        authViewModel->SetError(kInvalidCredentials);
}

void DefaultAuthUIPresenter::OnShutdown()
{
    std::shared_ptr<DVBaseWindowModel> windowModel;
    std::shared_ptr<SignInPromptGate> gate;
    {
        std::lock_guard<std::mutex> hold(lock_);
        shutdown_ = true;
        windowModel = windowModel_;
        gate = gate_;
    }
    if (!gate || gate->IsOpen())
        return;
    // The waiting worker is let go at once: the window's own close may come after the GUI
    // thread has stopped serving events.
    if (windowModel)
        windowModel->RequestClose();
    gate->Open();
}

std::shared_ptr<DVBaseWindowModel> DefaultAuthUIPresenter::GetWindowModel()
{
    std::lock_guard<std::mutex> hold(lock_);
    return windowModel_;
}

std::shared_ptr<GenericAuthViewModel> DefaultAuthUIPresenter::GetAuthViewModel()
{
    std::lock_guard<std::mutex> hold(lock_);
    return authViewModel_;
}

}  // namespace VMRAppCommon
