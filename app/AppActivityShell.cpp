#include "app/AppActivityShell.h"

#include "app/VMRApp.h"

#include <QPointer>

namespace VMRAppCommon {

namespace {

class AppActivityShell : public IActivityShell {
public:
    explicit AppActivityShell(VMRApp* application) : application_(application) {}

    void ShowDesktopNotification(std::shared_ptr<DVUINotificationItem> item, bool showOnDesktop) override
    {
        if (VMRApp* application = application_.data())
            application->ShowDesktopNotification(std::move(item), showOnDesktop);
    }
    void RemoveDashNotification(std::shared_ptr<DVUINotificationItem> item) override
    {
        if (VMRApp* application = application_.data())
            application->RemoveDashNotification(std::move(item));
    }
    void SetDashboardOpener(std::function<void()> opener) override
    {
        if (VMRApp* application = application_.data())
            application->SetDashboardOpener(std::move(opener));
    }
    void ActivateMainWindow() override
    {
        VMRApp* application = application_.data();
        if (!application)
            return;
        // The window model announces on the GUI thread.
        QMetaObject::invokeMethod(application, [application] { application->ActivateMainWindow(); }, Qt::AutoConnection);
    }
    bool IsMainWindowVisible() override
    {
        VMRApp* application = application_.data();
        return application && application->IsMainWindowVisible();
    }
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() override
    {
        VMRApp* application = application_.data();
        return application ? application->GetWorkflowViewModel() : nullptr;
    }
    bool LoadQml(const std::string& url, const std::string& contextName, QObject* viewModel) override
    {
        return LoadQmlOnGuiThread(url, contextName, viewModel);
    }
    void OnAppTerminating(std::function<void()> function) override
    {
        if (VMRApp* application = application_.data())
            QObject::connect(application, &VMRApp::appIsTerminating, application, std::move(function),
                             Qt::DirectConnection);
    }

private:
    QPointer<VMRApp> application_;
};

}  // namespace

std::shared_ptr<IActivityShell> MakeAppActivityShell(VMRApp* application)
{
    return std::make_shared<AppActivityShell>(application);
}

}  // namespace VMRAppCommon
