// The items of storage spaces, USB snapshot copies and exports.
#include "agents/spaces/ISpace.h"
#include "assets/SyncProgressData.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/DesktopOpen.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "tasks/export/ExportQuit.h"
#include "ui/framework/IconPaths.h"
#include "ui/workflows/ActivityItemBuilding.h"
#include "ui/workflows/ActivityItemIds.h"
#include "ui/workflows/ActivitySources.h"
#include "ui/workflows/ExportNotifications.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/UIActivityHandler.h"

#include <QVariant>

namespace VMRAppCommon {

using namespace ActivityItems;
using Type = DVUINotificationItem::NotificationType;

namespace {

// Turns a copy result into the description of the result line: 0 and 3 name the destination, 1
// reports a cancel, 2 and 4 an error. Any other code, 7 for instance, gives an empty sentence,
// while UsbResultLevel still ranks it as failed, so a new code needs a place in both switches.
std::string UsbResultSentence(int result, const std::string& destination)
{
    switch (result) {
    case 0:
    case 3:
        return "Profile successfully exported to usb: " + destination + ".";
    case 1:
        return "Export to usb was cancelled by the user.";
    case 2:
    case 4:
        return "Error occured during export to usb.";
    default:
        return {};
    }
}

// The copy result as a status level: success, canceled, or failed.
unsigned UsbResultLevel(int result)
{
    // The grouping has to match UsbResultSentence, because HandleSnapshotProgress puts the icon of
    // this level beside that sentence. Result 3 gives level 0 with the success text; result 4
    // falls to the default and gives level 2 with the error text.
    switch (result) {
    case 0:
    case 3:
        return 0;
    case 1:
        return 1;
    default:
        return 2;
    }
}

// Gives the first half of the description; HandleExportEnded appends the pointer to the log. A
// result of 1 reads "Operation Canceled. Please check log for details", and whatever is neither 0
// nor 1 counts as failed.
std::string ExportResultText(int result)
{
    if (result == 0)
        return "Operation Succeeded.";
    if (result == 1)
        return "Operation Canceled.";
    return "Operation Failed.";
}

}  // namespace

// Keeps at most one status line for a space, under an id made from the space's UID. A status that
// is neither a missing login nor a failure leaves the space without a line.
void UIActivityHandler::HandleSpaceStatus(ISpace& space)
{
    const std::string id = ActivityIds::kSpaceStatus + space.GetUID();
    // The old line goes before the status is looked at. A space that has recovered therefore loses
    // its warning, and one that changes from one problem to another does not keep the earlier
    // text.
    RemoveItem(id);
    const std::string name = Utf8(space.GetName());
    const int status = space.GetStatus();
    // A space flagged kSpaceDeleteWhenUnused gets no login request: the condition fails for it,
    // and the branch below takes failures only, so its status passes without a line.
    if (status == SpaceNeedsAuthorization && !(space.GetFlags() & kSpaceDeleteWhenUnused)) {
        auto item = Make(id, Type::ACTION_NOTIFICATION, 5, kErrorIcon, "Authentication failed for: " + name);
        item->SetDesc("Unable to login to " + name + ". Please provide authentication for this Storage Space.");
        // The action holds the handler weakly. The line can then outlive the handler, and a click
        // after that does nothing.
        std::weak_ptr<UIActivityHandler> weak = weak_from_this();
        item->SetAction(kSettingsIcon, Guarded([weak] {
            if (auto handler = weak.lock())
                handler->ShowSidebarEntry(kSpacesEntry);
        }));
        AddItem(item, true, true);
    } else if (status == SpaceFailed) {
        // The failure text decides both strings. With a text, the title is "Unable to use: " plus
        // the name and the description is the text itself; without one, the title asks to check
        // the connection and the description names the space that could not be reached.
        const std::string failure = space.GetFailureText();
        auto item = Make(id, Type::INFO_NOTIFICATION, 5, kErrorIcon,
                         failure.empty() ? std::string("Please check internet connectivity") : "Unable to use: " + name);
        item->SetDesc(failure.empty() ? "Unable to reach: " + name : failure);
        AddItem(item, true, true);
    }
}

// Brings the single auto-copy offer in line with the agents present now: removed when there are
// none, retitled when it is already shown, built otherwise. Missing activity sources count as no
// agents.
void UIActivityHandler::ShowAutoCopyUSBNotification()
{
    auto sources = GetActivitySources();
    const auto agents = sources ? sources->GetSnapshotAgents() : std::vector<std::shared_ptr<ISnapshotAgent>>();
    if (agents.empty()) {
        RemoveItem(ActivityIds::kUsbAutoCopy);
        return;
    }
    const std::string title = std::to_string(agents.size()) + " " + "USB Auto Copy";
    // An offer on display needs a new title and nothing more, since its action asks for the agents
    // when it is clicked. Going from two agents to three changes "2 USB Auto Copy" to "3 USB Auto
    // Copy" on the same line.
    if (auto offer = FindItem(ActivityIds::kUsbAutoCopy)) {
        offer->SetTitle(title);
        return;
    }
    auto item = Make(ActivityIds::kUsbAutoCopy, Type::TASK_NOTIFICATION, 400,
                     "qrc:/Common/Resources/usb_auto_copy_64.png", title);
    item->SetDesc("Click here to start copying profile backups to associated USB drives.");
    item->SetAction(kRetrieveIcon, Guarded([] {
        auto current = GetActivitySources();
        if (!current)
            return;
        // Every agent copies in a detached run of its own, so the click returns without waiting
        // for the drives. The inner lambda holds the agent by shared pointer, which keeps it alive
        // until its copy returns.
        for (const auto& agent : current->GetSnapshotAgents())
            DraveneCommon::RunDetached([agent] { agent->CopyProfileSnapshot(); });
    }));
    AddItem(item, true, true);
}

// Searches the current agents one by one for the id. Null entries are skipped, and null comes back
// both for an unknown id and when there are no activity sources, so callers have to test the
// result.
std::shared_ptr<ISnapshotAgent> UIActivityHandler::FindSnapshotAgent(const std::string& snapshotAgentId)
{
    auto sources = GetActivitySources();
    if (!sources)
        return nullptr;
    for (auto& agent : sources->GetSnapshotAgents()) {
        if (agent && agent->GetAgentId() == snapshotAgentId)
            return agent;
    }
    return nullptr;
}

// Follows one agent's copy with two lines keyed by the agent id: a progress line while it runs and
// a result line once it is over. The first running call builds the progress line, later ones just
// move its percentage, and the end swaps it for the result.
void UIActivityHandler::HandleSnapshotProgress(const std::shared_ptr<ISnapshotAgent>& agent)
{
    if (!agent)
        return;
    auto sources = GetActivitySources();
    const auto progress = agent->GetSyncProgress();
    const std::string agentId = agent->GetAgentId();
    const std::string progressId = ActivityIds::kUsbCopyProgress + agentId;
    auto findProfile = [&]() -> std::shared_ptr<IVMRProfile> {
        return sources ? sources->GetAgentProfile(agent->GetAgentUID(), agent->GetProfileUID()) : nullptr;
    };
    std::weak_ptr<UIActivityHandler> weak = weak_from_this();
    // An agent without a progress object is treated like one whose phase has reached the end, so
    // both cases go on to read the copy result.
    if (!progress || progress->phase == DraveneMIMEEngineCommon::SyncProgressEnd) {
        const std::string resultId = ActivityIds::kUsbCopyResult + agentId;
        // Both lines go before the profile is looked up. The progress line therefore disappears
        // even when the profile can no longer be found, and the result of an earlier copy by this
        // agent is not left beside the new one.
        RemoveItem(progressId);
        RemoveItem(resultId);
        auto profile = findProfile();
        if (!profile)
            return;
        std::string destination = Utf8(agent->GetExportPath());
        const std::string configuration = agent->GetConfigurationUID();
        std::string label;
        // The sources can be used here without a test, because findProfile gives a profile only
        // when they exist. If the drive's label is found it replaces the export path in the
        // sentence; otherwise the path stays.
        if (!configuration.empty() &&
            sources->FindUSBLabel(configuration, agent->GetProfileUID(), agent->GetAgentUID(), label))
            destination = label;
        const int result = agent->GetCopyResult();
        auto item = Make(resultId, Type::ACTION_NOTIFICATION, 21, GetStatusLevelIconPath(UsbResultLevel(result)),
                         Utf8(profile->GetProfileName()));
        item->SetDesc(UsbResultSentence(result, destination));
        item->SetAction("qrc:/Common/Resources/log_64.png", Guarded([weak, resultId] {
            if (auto handler = weak.lock()) {
                // Showing the profile list also uses up the result line, so it does not have to be
                // dismissed separately.
                handler->ShowSidebarEntry(kProfileListEntry);
                handler->RemoveItem(resultId);
            }
        }));
        AddItem(item, true, true);
        return;
    }
    ItemPtr item = LookUp(progressId);
    if (!item) {
        auto profile = findProfile();
        if (!profile)
            return;
        item = Make(progressId, Type::PROGRESS_NOTIFICATION, 20, GetSourceTypeIconPath(profile->GetSourceType()),
                    Utf8(profile->GetProfileName()) + ": Exporting profile snapshot to following path - " +
                        Utf8(agent->GetExportPath()));
        item->SetAction(kCloseIcon, Guarded([weak] {
            if (auto handler = weak.lock())
                handler->ShowSidebarEntry(kProfileListEntry);
        }));
        // The cancel action holds the agent weakly, so a progress line still on display does not
        // keep the agent alive.
        std::weak_ptr<ISnapshotAgent> weakAgent = agent;
        item->SetAuxAction(Guarded([weakAgent] {
            if (auto running = weakAgent.lock())
                running->Cancel();
        }));
        AddItem(item, true, false);
    }
    item->SetProgress(progress->overallPercent);
}

// Builds the progress line of a new export. Its id is the export prefix plus the export number,
// and HandleExportEnded has to arrive at the same id to find the line again. A notification of
// another type, or one without a progress model, is ignored.
void UIActivityHandler::HandleExportStarted(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification)
{
    auto started = std::dynamic_pointer_cast<ExportStartedNotification>(notification);
    auto progress = started ? started->GetProgressViewModel() : nullptr;
    if (!progress)
        return;
    const std::string id = ActivityIds::kExportProcess + ExportNumberOf(progress.get());
    auto item = Make(id, Type::PROGRESS_NOTIFICATION, 10, kRetrieveIcon, Utf8(started->GetTitle()));
    std::weak_ptr<DVUINotificationItem> weakItem = item;
    // The export sets its total after announcing its start: the total is read at every step. The
    // connection goes with the page, so the page is alive whenever the relay runs.
    const ProgressViewModel* page = progress.get();
    // The line itself is the context object, so Qt drops the connection when the line is destroyed
    // as well. A direct connection runs the relay in the thread that emits the signal.
    QObject::connect(progress.get(), &ProgressViewModel::progressChanged, item.get(),
                     [weakItem, page](double value) {
                         if (auto shown = weakItem.lock())
                             shown->SetProgress(ExportProgressPercent(value, page->GetTotalValue()));
                     },
                     Qt::DirectConnection);
    // The stop icon's own action is empty; the cancel is attached to the auxiliary action below.
    item->SetAction(kStopIcon, [] {});
    std::weak_ptr<ProgressViewModel> weakProgress = progress;
    item->SetAuxAction(Guarded([weakProgress] {
        if (auto running = weakProgress.lock())
            running->Cancel();
    }));
    AddItem(item, true, false);
}

// Replaces the export's progress line with a verdict under the same id.
void UIActivityHandler::HandleExportEnded(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification)
{
    auto ended = std::dynamic_pointer_cast<ExportEndedNotification>(notification);
    if (!ended)
        return;
    const std::string id = ActivityIds::kExportProcess + ended->GetExportNumber();
    std::string title;
    // The title has to be read before the line is removed, since this method has no other source
    // for it. If no progress line is found, the verdict is shown with an empty title.
    if (auto progressItem = FindItem(id)) {
        // An export's progress line keeps the title it was built with, so it reads the same here.
        title = Utf8Text(progressItem->property("title").toString());
        RemoveItem(id);
    }
    auto item = Make(id, Type::INFO_NOTIFICATION, 10, ended->GetVerdictIcon(), title);
    item->SetDesc(ExportResultText(ended->GetResult()) + " Please check log for details");
    std::weak_ptr<UIActivityHandler> weak = weak_from_this();
    const std::string outputPath = DVPlatform::ToHostPath(ended->GetOutputPath());
    // The action owns copies of the id and the path, because it runs long after the notification
    // has been handled. The path is opened in a detached run, so the click does not wait for the
    // desktop.
    item->SetAction(kInfoIcon, Guarded([weak, id, outputPath] {
        if (auto handler = weak.lock())
            handler->RemoveItem(id);
        DraveneCommon::RunDetached([outputPath] { DVPlatform::OpenWithDesktopHandler(outputPath); });
    }));
    AddItem(item, true, false);
}

// Exports a quit cut short, once, at the start after it: what each wrote, and its output.
void UIActivityHandler::ShowInterruptedExportsNotification()
{
    const auto interrupted = DraveneMIMEEngineCommon::TakeInterruptedExports();
    std::weak_ptr<UIActivityHandler> weak = weak_from_this();
    for (size_t index = 0; index < interrupted.size(); ++index) {
        const auto& cut = interrupted[index];
        // The position in the list tells the lines of one batch apart: the first two ids end in
        // "interrupted.0" and "interrupted.1". The action further down needs the id to remove just
        // its own line.
        const std::string id = ActivityIds::kExportProcess + std::string("interrupted.") + std::to_string(index);
        auto item = Make(id, Type::INFO_NOTIFICATION, 10, kRetrieveIcon, Utf8(cut.title));
        item->SetDesc("Operation Interrupted: the program was closed while it ran; " + std::to_string(cut.exported) +
                      " of " + std::to_string(cut.total) + " items were exported. Please check log for details");
        const std::string outputPath = DVPlatform::ToHostPath(cut.outputFolder);
        item->SetAction(kInfoIcon, Guarded([weak, id, outputPath] {
            if (auto handler = weak.lock())
                handler->RemoveItem(id);
            DraveneCommon::RunDetached([outputPath] { DVPlatform::OpenWithDesktopHandler(outputPath); });
        }));
        AddItem(item, true, false);
    }
}

}  // namespace VMRAppCommon
