#include "app/LicenseAgreement.h"

#include "app/VMRApp.h"
#include "ui/finder/DocumentViewModel.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace VMRAppCommon {

namespace {

constexpr char kAgreementText[] =
    "<center><b>VELMOOR END-USER LICENSE AGREEMENT</b></center>\n"
    "\n"
    "Velmoor is provided by the Velmoor project \"as is\", without warranty of any kind, express or implied, "
    "including the warranties of merchantability, fitness for a particular purpose and non-infringement.\n"
    "\n"
    "1. You may install and use Velmoor on the computers you own or control, to back up, archive, "
    "search, restore and convert your own e-mail, contacts, calendars, tasks and notes.\n"
    "2. Velmoor keeps its data, settings and logs on this computer and in the storage locations you "
    "choose. You are responsible for keeping copies of data that matters to you.\n"
    "3. Account passwords and sign-in tokens are kept in the program's key chain. Anyone who can read "
    "your user account's files may be able to read them; protect your account accordingly.\n"
    "4. In no event shall the authors be liable for any claim, damages or other liability arising from "
    "the use of Velmoor or from data that could not be backed up or restored.\n"
    "\n"
    "By choosing \"Accept\" you agree to these terms. Choose \"Decline\" to close Velmoor.";

struct AgreementWait {
    std::mutex lock;
    std::condition_variable changed;
    bool hidden = false;
    std::atomic<bool> accepted {false};
};

}  // namespace

std::string LicenseAgreementRichText()
{
    std::string text;
    for (const char* c = kAgreementText; *c != '\0'; ++c) {
        if (*c == '\n')
            text += "<br>";
        else
            text += *c;
    }
    return text;
}

bool AskLicenseAgreement()
{
    if (!VMRApp::Instance())
        return false;
    auto wait = std::make_shared<AgreementWait>();
    auto windowModel = MakeViewModel<DVBaseWindowModel>("anonymous", "");
    auto workflowModel = MakeViewModel<DVWorkflowViewModel>();
    auto documentModel = MakeViewModel<DocumentViewModel>(LicenseAgreementRichText(), true);
    std::weak_ptr<DVBaseWindowModel> weakWindow = windowModel;
    documentModel->SetAction("Accept", [wait, weakWindow] {
        wait->accepted = true;
        if (auto window = weakWindow.lock())
            window->RequestClose();
    });
    documentModel->SetAuxAction("Decline", [weakWindow] {
        if (auto window = weakWindow.lock())
            window->RequestClose();
    });
    windowModel->OnVisibilityChanged([wait] {
        std::lock_guard<std::mutex> guard(wait->lock);
        wait->hidden = true;
        wait->changed.notify_all();
    });
    windowModel->SetActiveView(DVWorkflowViewModel::kDecorativeView, workflowModel);
    workflowModel->PushView("qrc:/DocumentView.qml", documentModel);
    workflowModel->SetTitle("License Agreement");
    LoadQmlOnGuiThread("qrc:/DVBaseWindow.qml", "windowModel", windowModel.get());
    std::unique_lock<std::mutex> hold(wait->lock);
    wait->changed.wait(hold, [&wait] { return wait->hidden; });
    return wait->accepted;
}

}  // namespace VMRAppCommon
