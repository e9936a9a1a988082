// What the activity centre needs of the application object: the tray's list, the main window and
// its workflow stack, QML loading and the end of the application. The application object
// installs itself here when it is made and empties the seam before it goes.
#pragma once

#include <functional>
#include <memory>
#include <string>

class DVUINotificationItem;
class DVWorkflowViewModel;
class QObject;

namespace VMRAppCommon {

class IActivityShell {
public:
    virtual ~IActivityShell() = default;
    // Into the tray's list; also as a desktop message when showOnDesktop and the user allows it.
    virtual void ShowDesktopNotification(std::shared_ptr<DVUINotificationItem> item, bool showOnDesktop) = 0;
    virtual void RemoveDashNotification(std::shared_ptr<DVUINotificationItem> item) = 0;
    virtual void SetDashboardOpener(std::function<void()> opener) = 0;
    virtual void ActivateMainWindow() = 0;
    virtual bool IsMainWindowVisible() = 0;
    virtual std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() = 0;
    // Posts the load to the GUI thread; the view model goes to the root object's property.
    virtual bool LoadQml(const std::string& url, const std::string& contextName, QObject* viewModel) = 0;
    // The function runs (on the emitting thread) when the application announces its end.
    virtual void OnAppTerminating(std::function<void()> function) = 0;
};

std::shared_ptr<IActivityShell> GetActivityShell();
void SetActivityShell(std::shared_ptr<IActivityShell> shell);

}  // namespace VMRAppCommon
