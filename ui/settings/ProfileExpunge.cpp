// "Expunge" of an IMAP profile's server settings: the mailboxes selected for backup lose the
// messages marked deleted, behind a confirmation whose "Continue" waits 5 seconds. It runs as a
// workflow of its own on the application's view stack.
//
// The source store is opened through the profile, so the expunge counts among the profile's
// users and the profile cannot close the store under it; the count is given back once the
// workflow has ended and no expunge runs any more, whichever way it ends.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/AssetStoreBase.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IVMRProfile.h"
#include "sources/imap/IMAPAssetFolder.h"
#include "sources/imap/IMAPAssetStore.h"
#include "ui/framework/MessageModels.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace {

using Status = DVWorkflowViewModel::WorkflowResultStatus;
using MailboxList = std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IMAPAssetFolder>>;

constexpr const char* kOpenFailedText =
    "Unable to open the store to prepare mailboxes, cannot expunge messages. Please perform sync on the store and "
    "retry.";
constexpr const char* kConfirmText =
    "This operation will permanently remove all messages that have been marked  for deletion in active mailboxes, "
    "including messages that have been marked outside of Velmoor by other email clients.\n\nAre you sure you want "
    "to conintue ?";

// One use of the profile's stores: given back when the last holder lets go.
class StoresLease {
public:
    // Takes no use by itself: counted_ stays false until Open, so a lease that was never opened
    // closes nothing when it is destroyed.
    explicit StoresLease(std::shared_ptr<IVMRProfile> profile) : profile_(std::move(profile)) {}
    ~StoresLease()
    {
        if (counted_)
            profile_->CloseStores();
    }
    // A copy would carry counted_ along and call CloseStores a second time for a single opening,
    // so holders share one lease through shared_ptr.
    StoresLease(const StoresLease&) = delete;
    StoresLease& operator=(const StoresLease&) = delete;

    int Open(const std::shared_ptr<ProgressViewModel>& progress)
    {
        // Opening counts the use even when it fails, unless the profile has ended.
        counted_ = profile_->GetStatus() != ProfileTerminated;
        return profile_->OpenStores(progress, progress, ProfileOpenForBackup, true);
    }

private:
    std::shared_ptr<IVMRProfile> profile_;
    bool counted_ = false;
};

// The workflow's hold on the lease, dropped when the workflow ends.
struct LeaseSlot {
    // Guards both fields below, because Keep is called from the preparing worker while End comes
    // from the workflow's end callback.
    std::mutex lock;
    bool ended = false;
    std::shared_ptr<StoresLease> lease;

    // Settles the race between the opening and the user closing the workflow. If End came first,
    // nothing is stored and false is returned, which leaves the caller as the only holder of the
    // lease.
    bool Keep(const std::shared_ptr<StoresLease>& kept)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (ended)
            return false;
        lease = kept;
        return true;
    }
    void End()
    {
        // Declared before the guard on purpose: locals die in reverse order, so the mutex is
        // released first and only then can the last reference go. CloseStores therefore never runs
        // under this lock.
        std::shared_ptr<StoresLease> dropped;
        std::lock_guard<std::mutex> hold(lock);
        ended = true;
        dropped = std::move(lease);
    }
};

void EndIfShown(const std::weak_ptr<DVWorkflowViewModel>& workflow, Status status)
{
    if (auto shown = workflow.lock())
        shown->EndWorkflow(status);
}

// Runs when "Continue" is clicked. It swaps the question for a progress page and leaves the
// mailboxes to a worker; if the workflow or the lease is already gone, it does nothing.
void RunExpunge(const std::weak_ptr<DVWorkflowViewModel>& weakWorkflow, const std::weak_ptr<StoresLease>& weakLease,
                const MailboxList& mailboxes, const std::shared_ptr<DraveneCommon::ILogger>& log)
{
    // From here on a strong reference travels into the worker, so the stores stay open until the
    // loop is over even if the workflow ends and its slot drops the lease midway.
    auto lease = weakLease.lock();
    auto workflow = weakWorkflow.lock();
    if (!lease || !workflow)
        return;
    auto progress = MakeViewModel<ProgressViewModel>(false);
    progress->SetDetailText(u"Expunging Mailboxes, please wait ...");
    // One unit per mailbox: with 3 mailboxes the total is 3, reached by three AddProgress(1)
    // calls.
    progress->SetTotal(static_cast<int64_t>(mailboxes.size()));
    workflow->ReplaceView("qrc:/ProgressView.qml", progress);
    // The worker gets the weak handle only, so a long expunge does not keep a closed workflow
    // alive.
    workflow.reset();
    DraveneCommon::RunDetached([weakWorkflow, lease, mailboxes, log, progress] {
        for (const auto& mailbox : mailboxes) {
            mailbox->ExpungeMailbox(progress, log);
            progress->AddProgress(1);
        }
        EndIfShown(weakWorkflow, Status::Completed);
    });
}

// Worker half of the preparation: open the store, hand the lease to the slot, collect the
// mailboxes, then ask. Each early return drops the local lease, which closes the stores unless the
// slot holds it too.
void PrepareExpunge(std::shared_ptr<IVMRProfile> profile, std::weak_ptr<DVWorkflowViewModel> weakWorkflow,
                    std::shared_ptr<LeaseSlot> slot, std::shared_ptr<ProgressViewModel> progress)
{
    // Takes only the first store of role 0. A store that is not an IMAP one casts to null and ends
    // on the same failure page as an empty list.
    auto stores = profile->GetStores(0);
    auto store = stores.empty() ? nullptr
                                : std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IMAPAssetStore>(stores.front());
    auto log = profile->GetLogger();
    auto lease = std::make_shared<StoresLease>(profile);
    if (store)
        lease->Open(progress);
    // The store's own open state decides, not the value returned by Open.
    if (!store || !store->GetOpenState()) {
        auto workflow = weakWorkflow.lock();
        if (!workflow)
            return;
        auto message = MakeViewModel<SingleMessageViewModel>(kOpenFailedText, "qrc:/Common/Resources/error_64.png");
        message->SetAction("Continue", [weakWorkflow] { EndIfShown(weakWorkflow, Status::Failed); });
        workflow->ReplaceView("qrc:/SingleMessageView.qml", message);
        return;
    }
    // False means the workflow ended during the opening. Returning lets go of the last lease and
    // so closes the stores.
    if (!slot->Keep(lease))
        return;

    MailboxList mailboxes;
    for (const auto& folder : store->GetAllFolders()) {
        auto mailbox = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::IMAPAssetFolder>(folder);
        int status = 0;
        // Status 1 is a folder ticked for backup. Unticked folders (0), undecided ones (3) and
        // those the profile has no answer for are left out, so their messages are not touched.
        if (mailbox && profile->GetFolderQueryStatus(mailbox->GetFolderId(), status) && status == 1)
            mailboxes.push_back(mailbox);
    }
    auto workflow = weakWorkflow.lock();
    if (!workflow)
        return;
    auto message = MakeViewModel<SingleMessageViewModel>(kConfirmText, "qrc:/Common/Resources/trash_red_64.png");
    message->SetActionDelay(5);
    // The button's callback lives as long as the message page does. Holding the lease weakly there
    // leaves the slot as the owner, so ending the workflow without an answer still closes the
    // stores.
    std::weak_ptr<StoresLease> weakLease = lease;
    message->SetAction("Continue", [weakWorkflow, weakLease, mailboxes, log] {
        // With nothing selected there is nothing to run, and the workflow completes without
        // starting a worker.
        if (mailboxes.empty()) {
            EndIfShown(weakWorkflow, Status::Completed);
            return;
        }
        RunExpunge(weakWorkflow, weakLease, mailboxes, log);
    });
    workflow->ReplaceView("qrc:/SingleMessageView.qml", message);
}

}  // namespace

void ProfileSettingsViewModel::StartExpunge()
{
    auto profile = GetProfile();
    auto shell = GetActivityShell();
    auto main = shell ? shell->GetWorkflowViewModel() : nullptr;
    if (!profile || !main)
        return;
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto progress = MakeViewModel<ProgressViewModel>(false);
    workflow->SetTitle("Expunge mailboxes : " + DraveneStringUtilities::UTF16ToUTF8(profile->GetProfileName()));
    workflow->SetShowRibbon(true);
    progress->SetDetailText(u"Preparing Mailboxes, please wait ...");
    workflow->PushView("qrc:/ProgressView.qml", progress);
    auto slot = std::make_shared<LeaseSlot>();
    // Registered before the workflow is pushed and the worker started, so an end at any later
    // moment reaches the slot. If that is before the lease exists, the slot remembers it and Keep
    // refuses.
    workflow->OnWorkflowEnded([slot](Status) { slot->End(); });
    main->PushWorkflow(workflow, true, true);
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow;
    // The profile is held strongly and the workflow weakly: the preparation needs the first to its
    // end, while the second may go at any time.
    DraveneCommon::RunDetached([profile, weakWorkflow, slot, progress] {
        PrepareExpunge(profile, weakWorkflow, slot, progress);
    });
}

}  // namespace VMRAppCommon
