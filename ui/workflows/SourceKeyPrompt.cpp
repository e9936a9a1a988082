// The prompt for the key of a protected archive collection picked as a source, and the reading of
// the key file the user chooses there.
#include <atomic>
#include <future>

#include "assets/AssetStore.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveStore.h"
#include "streams/security/RSAEncryption.h"
#include "ui/dashboard/ProfileKeyFile.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/SourceSelectionWorkflow.h"

namespace VMRAppCommon {

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;
using DraveneMIMEEngineCommon::RSAEncryption;

// The prompt's end, handed once to the worker waiting for it.
struct KeyPromptOutcome {
    // Fulfilled when the prompt workflow ends. The value becomes the return value of
    // OpenPasswordProtectedStore.
    std::promise<int> promise;
    std::atomic<bool> set {false};
    // A std::promise throws if it is given a value twice. The atomic exchange lets the first
    // caller through and turns later ones into no-ops, whichever thread they come from.
    void Set(int value)
    {
        if (!set.exchange(true))
            promise.set_value(value);
    }
};

}  // namespace

// Blocks the calling thread until the prompt ends, so it belongs on the worker that runs
// OpenStore; on the GUI thread it would wait for clicks that thread has to deliver. Returns 0 when
// the store was unlocked, 1 when the user cancelled and 2 for any other end. OpenStore treats
// these like the store's own results, so 1 closes its progress page without a message.
int SourceSelectionWorkflow::OpenPasswordProtectedStore(const StorePtr& store)
{
    auto prompt = MakeViewModel<DVWorkflowViewModel>();
    auto message = MakeViewModel<SingleMessageViewModel>("Please provide the profile key to unlock the profile.",
                                                         "qrc:/Common/Resources/lock_open_64.png");
    // The button actions hold the workflow and the prompt weakly: a strong pointer to the prompt
    // inside its own page would form a cycle.
    std::weak_ptr<SourceSelectionWorkflow> weak = weak_from_this();
    std::weak_ptr<DVWorkflowViewModel> weakPrompt = prompt;
    message->SetAction("Browse", [weak, store, weakPrompt] {
        if (auto self = weak.lock())
            self->ChooseKeyFile(store, weakPrompt, false);
    });
    message->SetAuxAction("Use Recovery Key", [weak, store, weakPrompt] {
        if (auto self = weak.lock())
            self->ChooseKeyFile(store, weakPrompt, true);
    });
    // Shared with the callback, which may still be inside Set when the waiting function has
    // already returned.
    auto outcome = std::make_shared<KeyPromptOutcome>();
    std::future<int> ended = outcome->promise.get_future();
    prompt->OnWorkflowEnded([outcome](Status status) {
        outcome->Set(status == Status::Completed ? 0 : status == Status::Cancelled ? 1 : 2);
    });
    prompt->PushView("qrc:/SingleMessageView.qml", message);
    // The prompt is shown last, once its end handler and its page are in place, so an early close
    // cannot be missed by the wait below.
    workflowViewModel->PushWorkflow(prompt, false, true);
    return ended.get();
}

// Both buttons of the prompt lead here. The recoveryKey flag changes the wording alone; either
// kind of file goes through UnlockStoreWithKeyFile.
void SourceSelectionWorkflow::ChooseKeyFile(const StorePtr& store, const std::weak_ptr<DVWorkflowViewModel>& prompt,
                                            bool recoveryKey)
{
    // The dialog model is shared with the source pages, so settings of an earlier use, such as
    // folder selection, must be cleared first.
    fileDialogModel->Reset();
    fileDialogModel->SetTitle(recoveryKey ? "Open Recovery Key" : "Open Profile Key");
    fileDialogModel->SetFilter(recoveryKey ? "Recovery Key (*.key)" : "Velmoor Profile Key (*.key)");
    fileDialogModel->OpenDialog();
    std::weak_ptr<SourceSelectionWorkflow> weak = weak_from_this();
    fileDialogModel->SetAcceptedCallback([weak, store, prompt, recoveryKey](const std::u16string& hostPath) {
        auto self = weak.lock();
        auto model = prompt.lock();
        if (!self || !model)
            return;
        auto progress = MakeViewModel<ProgressViewModel>(true);
        progress->SetDetailText(recoveryKey ? u"Opening profile data, please wait ..."
                                            : u"Validating key, please wait ...");
        // Pushed on the prompt's own stack, above the key message, which stays there for another
        // try.
        model->PushView("qrc:/ProgressView.qml", progress);
        const std::u16string path = DVPlatform::FromHostPath(DraveneStringUtilities::UTF16ToUTF8(hostPath));
        // Opening the store can take long, so it runs off the GUI thread. The worker keeps the
        // workflow alive, because the key is stored in it, but lets the prompt go if it is closed
        // meanwhile.
        DraveneCommon::RunDetached([self, store, prompt, progress, path] {
            const bool unlocked = UnlockStoreWithKeyFile(*self, store, path, progress);
            auto model = prompt.lock();
            if (!model)
                return;
            if (unlocked) {
                // Ending the prompt as completed releases the worker blocked in
                // OpenPasswordProtectedStore with 0. The key fields are already written by then.
                model->EndWorkflow(Status::Completed);
                return;
            }
            // Made whole on the GUI thread before it enters the stack (its action set from here
            // would arrive after the page was on top).
            DraveneCommon::PostToGuiThread([prompt] {
                // The prompt may have closed between posting and running, so it is locked anew.
                auto shown = prompt.lock();
                if (!shown)
                    return;
                auto failed = MakeViewModel<SingleMessageViewModel>("Unable to unlock profile with the provided key.",
                                                                    "qrc:/Common/Resources/error_64.png");
                failed->SetAction("Ok", [prompt] {
                    if (auto alive = prompt.lock())
                        alive->PopView(alive->GetActiveView());
                });
                // Takes the place of the progress page. Its Ok pops it and brings back the key
                // message; the prompt has not ended, so the first worker goes on waiting.
                shown->ReplaceView("qrc:/SingleMessageView.qml", failed);
            });
        });
    });
}

// Returns false alike for an unreadable file, a store of another class, a key that does not
// resolve and a failed opening. The workflow is changed only on success.
bool UnlockStoreWithKeyFile(SourceSelectionWorkflow& workflow, const SourceSelectionWorkflow::StorePtr& store,
                            const std::u16string& path, const std::shared_ptr<ProgressViewModel>& progress)
{
    ProfileKeyFileContent content;
    if (!ReadProfileKeyFile(path, content))
        return false;
    auto archive = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::AssetStoreBase>(store);
    std::shared_ptr<std::vector<uint8_t>> storeKey;
    std::string publicPem;
    if (!archive || !ResolveProfileKey(content, archive, storeKey, publicPem))
        return false;
    auto publicKey = RSAEncryption::ReadPEMPublicKey(publicPem);
    // This is a second opening of the same store object, now with the key; OpenStore tried it
    // without one first. A public key that cannot be parsed does not stop it: null is passed
    // instead.
    const int result = store->OpenStore({}, progress, progress, nullptr, false, false, storeKey,
                                        publicKey ? std::make_shared<RSAEncryption>(publicKey) : nullptr);
    if (result == 0) {
        workflow.storeKey.assign(storeKey->begin(), storeKey->end());
        workflow.storePublicKeyPem = publicPem;
    }
    // The store keeps the key it opened with: it is not wiped here.
    return result == 0;
}

}  // namespace VMRAppCommon
