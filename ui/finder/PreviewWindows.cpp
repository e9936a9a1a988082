#include "ui/finder/PreviewWindows.h"

#include <QTimer>

#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/workflows/ActivityShell.h"

namespace VMRAppCommon {

std::shared_ptr<DVBaseWindowModel> MakePreviewWindowModel()
{
    return MakeViewModel<DVBaseWindowModel>("anonymous", "");
}

bool ShowWindowModel(const std::string& qmlUrl, std::shared_ptr<DVBaseWindowModel> windowModel)
{
    auto shell = GetActivityShell();
    if (!shell || !windowModel)
        return false;
    // The model's own handler holds the one reference that keeps the window's objects alive; the
    // first hiding drops it, which ends the cycle.
    auto keep = std::make_shared<std::shared_ptr<DVBaseWindowModel>>(windowModel);
    windowModel->OnVisibilityChanged([keep] {
        // Not inside the model's own signal: the release may delete it.
        QTimer::singleShot(0, [keep] { keep->reset(); });
    });
    if (shell->LoadQml(qmlUrl, "windowModel", windowModel.get()))
        return true;
    // No window will ever hide: the cycle through the handler is broken here instead.
    keep->reset();
    return false;
}

}  // namespace VMRAppCommon
