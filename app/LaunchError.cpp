#include "app/LaunchError.h"

#include "app/VMRApp.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>

namespace VMRAppCommon {

namespace {

// A one-shot signal that the window's hiding sets.
struct LaunchErrorSignal {
    std::mutex lock;
    std::condition_variable changed;
    bool set = false;
};

}  // namespace

void ShowInitializationError(const std::string& message)
{
    VMRApp* application = VMRApp::Instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(application, "endSplash", Qt::QueuedConnection);
    auto hidden = std::make_shared<LaunchErrorSignal>();
    auto messageModel = MakeViewModel<SingleMessageViewModel>(message, "qrc:/Common/Resources/info_blue_64.png");
    auto windowModel = MakeViewModel<DVBaseWindowModel>("anonymous", "");
    auto workflowModel = MakeViewModel<DVWorkflowViewModel>();
    std::weak_ptr<DVBaseWindowModel> weakWindow = windowModel;
    windowModel->OnVisibilityChanged([hidden] {
        std::lock_guard<std::mutex> guard(hidden->lock);
        hidden->set = true;
        hidden->changed.notify_all();
    });
    windowModel->SetActiveView(DVWorkflowViewModel::kDecorativeView, workflowModel);
    workflowModel->PushView("qrc:/SingleMessageView.qml", messageModel);
    workflowModel->SetTitle("Launch Error");
    messageModel->SetAction("Ok", [weakWindow] {
        if (auto window = weakWindow.lock())
            window->RequestClose();
    });
    LoadQmlOnGuiThread("qrc:/DVBaseWindow.qml", "windowModel", windowModel.get());
    std::unique_lock<std::mutex> wait(hidden->lock);
    hidden->changed.wait(wait, [&hidden] { return hidden->set; });
}

}  // namespace VMRAppCommon
