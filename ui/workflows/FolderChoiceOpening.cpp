/*
 * Carries an attempt to open sources through to the folder choice. The workflow records what it
 * opens in OpenedForChoice, then asks ReadyForFolderChoice whether to go on; a refusal closes
 * everything and leaves the right page showing. TickFolders sets the marks on the thread that owns
 * the rows.
 */
#include "ui/workflows/FolderChoiceOpening.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include "assets/AssetStore.h"
#include "profiles/engine/IVMRProfile.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

OpenedForChoice::~OpenedForChoice()
{
    CloseAll();
}

void OpenedForChoice::AddStore(std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store)
{
    std::lock_guard<std::mutex> hold(lock_);
    stores_.push_back(std::move(store));
}

void OpenedForChoice::AddProfile(std::shared_ptr<IVMRProfile> profile)
{
    std::lock_guard<std::mutex> hold(lock_);
    profiles_.push_back(std::move(profile));
}

// Swapping the lists out under the lock leaves them empty, so a second call, or the destructor
// after it, closes nothing twice. The closing itself runs unlocked and does not hold up AddStore
// or AddProfile.
void OpenedForChoice::CloseAll()
{
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore>> stores;
    std::vector<std::shared_ptr<IVMRProfile>> profiles;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stores.swap(stores_);
        profiles.swap(profiles_);
    }
    for (const auto& store : stores)
        store->CloseStore(nullptr, nullptr);
    for (const auto& profile : profiles)
        profile->CloseStores();
}

bool ReadyForFolderChoice(const std::shared_ptr<DVWorkflowViewModel>& workflow,
                          const std::shared_ptr<ProgressViewModel>& progress, OpenedForChoice& opened,
                          const std::shared_ptr<StoreContentViewModel>& choice)
{
    // Checked before the choice, so a cancelled attempt that opened nothing shows no error
    // message.
    if (progress->IsCancelled()) {
        opened.CloseAll();
        workflow->PopView(std::static_pointer_cast<QObject>(std::static_pointer_cast<DVBaseQMLModel>(progress)));
        return false;
    }
    if (choice)
        return true;
    // Nothing stays open behind the message.
    opened.CloseAll();
    auto message = MakeViewModel<SingleMessageViewModel>(
        "Unable to open profile data for export. Please check if corresponding backup location is accessible "
        "or there is any internet-connectivity issue in case of cloud based storage.",
        "qrc:/Common/Resources/error_64.png");
    // Held weakly, so that the message's action does not keep the workflow alive.
    std::weak_ptr<DVWorkflowViewModel> weak = workflow;
    message->SetAction("Ok", [weak] {
        if (auto alive = weak.lock())
            alive->handleBackClicked();
    });
    workflow->ReplaceView("qrc:/SingleMessageView.qml", message);
    return false;
}

void TickFolders(const std::shared_ptr<StoreContentViewModel>& choice,
                 const std::function<bool(StoreFolderInfo*)>& ticked)
{
    auto mark = [raw = choice.get(), &ticked] {
        raw->IterateFoldersRecursive([&ticked](StoreFolderInfo* row) { row->SetSelected(ticked(row)); });
    };
    // A blocking queued call to the current thread would deadlock, hence the direct call. From
    // another thread the blocking also keeps ticked, captured by reference, valid until the walk
    // ends.
    if (choice->thread() == QThread::currentThread())
        mark();
    else
        QMetaObject::invokeMethod(choice.get(), mark, Qt::BlockingQueuedConnection);
}

void TickAllFolders(const std::shared_ptr<StoreContentViewModel>& choice)
{
    TickFolders(choice, [](StoreFolderInfo*) { return true; });
}

}  // namespace VMRAppCommon
