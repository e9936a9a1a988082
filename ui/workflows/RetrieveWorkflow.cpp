#include "ui/workflows/RetrieveWorkflow.h"

#include <QObject>

#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>
#include <thread>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "assets/AssetStore.h"
#include "core/files/PDFFormatConversionCenter.h"
#include "core/files/SafeFileNames.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/text/StringConversions.h"
#include "core/threads/TestFaults.h"
#include "core/threads/ThreadHelpers.h"
#include "core/types/SourceTypeNames.h"
#include "core/watch/PreventSleep.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "pst/store/PSTAssetFolder.h"
#include "pst/store/PSTAssetStore.h"
#include "streams/log/DraveneLogger.h"
#include "tasks/export/ExportQuit.h"
#include "tasks/export/ExportRun.h"
#include "tasks/export/OutputGeneralFormatCompositeStoreProvider.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"
#include "tasks/export/OutputMSEStoreProvider.h"
#include "tasks/export/OutputStoreProviderTemplateFileDBBased.h"
#include "tasks/export/PDFAssetStore.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/finder/QWebEnginePDFFormatConverter.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ExportFolders.h"
#include "ui/workflows/ExportNotifications.h"
#include "ui/workflows/FolderChoiceOpening.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/RestoreTargets.h"

namespace VMRAppCommon {

namespace {

using namespace DraveneMIMEEngineCommon;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

constexpr char kExportPrefix[] = "export.";
constexpr char kPSTKey[] = "microsoft.outlook.pst.file";
constexpr char kPDFKey[] = "generic.pdf.file";
constexpr char kRetrieveErrorIcon[] = "qrc:/Common/Resources/error_64.png";
constexpr char kPreserveOption[] = "(Recommended) Preserve folder hierarchy.";
// A PDF converter still busy this long after the last item is given up on, with a log line.
constexpr auto kPdfCompletionTimeout = std::chrono::minutes(5);

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

const ExportTarget* FindTarget(const std::string& key)
{
    for (const auto& target : ExportTargets()) {
        if (key == target.key)
            return &target;
    }
    return nullptr;
}

std::shared_ptr<IOutputStoreProvider> MakeProvider(const std::string& key, const std::u16string& folder,
                                                   const std::u16string& baseName, int64_t splitSize)
{
    const std::vector<int> kinds {3, 4, 5};
    if (key == "apple.mail.archive")
        return std::make_shared<OutputGeneralFormatStoreProvider>(folder, 1, kinds, kinds, false);
    if (key == kPSTKey)
        return std::make_shared<OutputStoreProviderTemplateFileDBBased<PSTAssetStore, PSTAssetFolder>>(
            folder, std::vector<int> {}, splitSize, baseName, u"pst", false, false);
    if (key == "thunderbird.eml.file")
        return std::make_shared<OutputGeneralFormatStoreProvider>(folder, 13, kinds, kinds, false);
    if (key == "postbox.eml.file")
        return std::make_shared<OutputGeneralFormatStoreProvider>(folder, 4, kinds, kinds, false);
    if (key == "microsoft.entourage.file")
        return std::make_shared<OutputMSEStoreProvider>(folder, baseName, false, false);
    if (key == "generic.mbox.file")
        return std::make_shared<OutputGeneralFormatStoreProvider>(folder, 6, kinds, std::vector<int> {}, false);
    if (key == "generic.eml.file")
        return std::make_shared<OutputGeneralFormatStoreProvider>(folder, 7, kinds, kinds, false);
    if (key == kPDFKey) {
        auto store = std::make_shared<PDFAssetStore>(folder, u"Output PDF Store", folder + u"\\pdfstore.db");
        return std::make_shared<OutputGeneralFormatCompositeStoreProvider>(store);
    }
    return nullptr;
}

// The web-engine converter prints on the GUI thread; an export waits until its last page is
// written, but never for ever and never past a cancel.
void WaitForPdfConverter(const std::shared_ptr<ProgressViewModel>& progress,
                         const std::shared_ptr<DraveneCommon::ILogger>& logger)
{
    auto converter = std::dynamic_pointer_cast<QWebEnginePDFFormatConverter>(
        PDFFormatConversionCenter::Instance()->GetDefaultConverter());
    if (!converter)
        return;
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([converter, done] {
        converter->WaitForCompletion();
        done->set_value();
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + kPdfCompletionTimeout;
    while (finished.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
        if (progress->IsCancelled())
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (logger)
                logger->Log(u"The PDF conversion did not finish in time; the export goes on without it.", true, true);
            return;
        }
    }
}

// A worker's hold on the workflow ends on the GUI thread: when it is the last one, the view
// models it owns go there at once instead of waiting as deferred deletions.
void ReleaseOnGuiThread(std::shared_ptr<RetrieveWorkflow> workflow)
{
    DraveneCommon::PostToGuiThread([workflow = std::move(workflow)]() mutable { workflow.reset(); });
}

}  // namespace

const std::vector<ExportTarget>& ExportTargets()
{
    // The mail clients' pictures are the ones their stores show everywhere else.
    static const std::vector<ExportTarget> targets {
        {"apple.mail.archive", GetSourceTypeIconPath(1), "Apple Mail", 1},
        {kPSTKey, GetSourceTypeIconPath(10), "Microsoft Outlook PST", 10},
        {"thunderbird.eml.file", GetSourceTypeIconPath(13), "Mozilla Thunderbird", 13},
        {"postbox.eml.file", GetSourceTypeIconPath(4), "Postbox", 4},
        {"microsoft.entourage.file", GetSourceTypeIconPath(2), "Microsoft Entourage Archive", 2},
        {"generic.mbox.file", "qrc:/Common/Resources/mbox_file_64.png", "MBOX Files", 6},
        {"generic.eml.file", "qrc:/Common/Resources/eml_file_64.png", "EML Files", 7},
        {kPDFKey, "image://iconforfile/export.pdf", "PDF Files", 36},
    };
    return targets;
}

// What one export run shares with the views that outlive or end before it.
struct RetrieveWorkflow::ExportRunState {
    // Set by "Continue Working" on the GUI thread, read by the worker at the end.
    std::atomic<bool> unattended {false};
    // The worker's own: the export's title, its items and those exported so far.
    std::u16string title;
    int64_t total = 0;
    int64_t exported = 0;
};

RetrieveWorkflow::RetrieveWorkflow(bool exportOnly)
    : workflow_(MakeViewModel<DVWorkflowViewModel>()), exportOnly_(exportOnly)
{
}

RetrieveWorkflow::~RetrieveWorkflow() = default;

std::shared_ptr<RetrieveWorkflow> RetrieveWorkflow::Create(bool exportOnly)
{
    std::shared_ptr<RetrieveWorkflow> workflow(new RetrieveWorkflow(exportOnly));
    workflow->ShowFirstView();
    return workflow;
}

std::shared_ptr<RetrieveWorkflow> RetrieveWorkflow::Create(RetrieveSelectionMap selection, bool exportOnly,
                                                           ExportItemFilter itemFilter, int64_t snapshotTime)
{
    std::shared_ptr<RetrieveWorkflow> workflow(new RetrieveWorkflow(exportOnly));
    workflow->selection_ = std::move(selection);
    workflow->itemFilter_ = std::move(itemFilter);
    workflow->snapshotTime_ = snapshotTime;
    workflow->ShowFirstView();
    return workflow;
}

std::shared_ptr<StoreContentViewModel> RetrieveWorkflow::GetFolderChoice() const
{
    std::lock_guard<std::mutex> guard(folderChoiceLock_);
    return folderChoice_;
}

void RetrieveWorkflow::ShowFirstView()
{
    if (exportOnly_) {
        ShowTargetSelection(kExportPrefix);
        return;
    }
    modeList_ = MakeViewModel<SelectionViewModel>(0, "", "");
    workflow_->SetShowRibbon(true);
    workflow_->SetTitle("Export Backup");
    modeList_->SetItems({{kExportPrefix, "qrc:/Common/Resources/backup_saved_64.png", "Export To Disk",
                          "To be used to export data in various formats such as Apple Mail Archive, Thunderbird, "
                          "Outlook PST files, MBOX, EML and other file formats.",
                          false},
                         {kRestorePrefix, "qrc:/Common/Resources/upload_64.png", "Restore",
                          "To be used to restore data into an email account such as GMail, Yahoo, Outlook, Exchange "
                          "Server and other IMAP or EWS server accounts.",
                          false}});
    std::weak_ptr<RetrieveWorkflow> weak = weak_from_this();
    modeList_->SetSelectionHandler([weak](const std::string& id) {
        if (auto self = weak.lock())
            self->ShowTargetSelection(id);
    });
    workflow_->PushView("qrc:/ListSelectionView.qml", modeList_);
}

void RetrieveWorkflow::ShowTargetSelection(std::string id)
{
    if (id == kRestorePrefix) {
        ShowRestoreTargets();
        return;
    }
    if (id != kExportPrefix)
        return;
    targetList_ = MakeViewModel<SelectionViewModel>(0, "", "");
    targetList_->SetTitle("Please select the desired target format:");
    std::vector<SelectionItemInfo> items;
    for (const auto& target : ExportTargets())
        items.push_back({std::string(kExportPrefix) + target.key, target.image, target.title, "", false});
    targetList_->SetItems(std::move(items));
    targetList_->SetShowDescriptions(false);
    std::weak_ptr<RetrieveWorkflow> weak = weak_from_this();
    targetList_->SetSelectionHandler([weak](const std::string& chosen) {
        if (auto self = weak.lock())
            self->OnTargetSelected(chosen, "");
    });
    dialog_ = MakeViewModel<DVFileDialogWrapperModel>("qrc:/IconSelectionView.qml", targetList_);
    workflow_->PushView("qrc:/DVFileDialogWrapper.qml", dialog_);
}

void RetrieveWorkflow::OnTargetSelected(std::string id, std::string targetArgument)
{
    if (!selection_.empty() && StartsWith(id, kRestorePrefix))
        ConfirmDestinationFolder(std::move(id), std::move(targetArgument));
    else if (!selection_.empty())
        LoadExportTargetDetails(std::move(id));
    else
        ShowSourceFolderSelection(std::move(id), std::move(targetArgument));
}

void RetrieveWorkflow::ShowSourceFolderSelection(std::string id, std::string targetArgument)
{
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Opening source, please wait ...");
    workflow_->PushView("qrc:/ProgressView.qml", progress);
    {
        std::lock_guard<std::mutex> guard(folderChoiceLock_);
        folderChoice_.reset();
    }
    DraveneCommon::RunDetached([self = shared_from_this(), progress, id, targetArgument, profiles = profiles]() mutable {
        self->OpenSource(progress, id, targetArgument, profiles);
        ReleaseOnGuiThread(std::move(self));
    });
}

void RetrieveWorkflow::OpenSource(std::shared_ptr<ProgressViewModel> progress, std::string id,
                                  std::string targetArgument, std::vector<std::shared_ptr<IVMRProfile>> profiles)
{
    progress->SetDetailText(u"Loading folders, please wait ...");
    auto opened = std::make_shared<OpenedForChoice>();
    std::shared_ptr<StoreContentViewModel> choice;
    for (const auto& profile : profiles) {
        if (!profile || profile->OpenStores(progress, progress, ProfileOpenAllButSource, true) != 0) {
            choice.reset();
            break;
        }
        opened->AddProfile(profile);
        if (!choice)
            choice = MakeViewModel<StoreContentViewModel>("", true);
        choice->AddProfileStores(profile, false);
    }
    if (!ReadyForFolderChoice(workflow_, progress, *opened, choice))
        return;
    progress->SetDetailText(u"Loading folder states, please wait ...");
    TickAllFolders(choice);
    choice->SetSelectionOption(kPreserveOption, true);
    std::weak_ptr<RetrieveWorkflow> weak = weak_from_this();
    choice->SetAction("Continue", [weak, id, targetArgument] {
        auto self = weak.lock();
        if (!self)
            return;
        if (StartsWith(id, kRestorePrefix))
            self->ConfirmDestinationFolder(id, targetArgument);
        else
            self->LoadExportTargetDetails(id);
    });
    QObject::connect(choice.get(), &QObject::destroyed, [opened] { opened->CloseAll(); });
    {
        std::lock_guard<std::mutex> guard(folderChoiceLock_);
        folderChoice_ = choice;
    }
    workflow_->ReplaceView("qrc:/StoreContentView.qml", choice);
}

void RetrieveWorkflow::LoadExportTargetDetails(std::string id)
{
    const std::string key = id.substr(std::min(id.size(), sizeof(kExportPrefix) - 1));
    if (key != kPSTKey) {
        OpenDirectoryDialog(std::move(id));
        return;
    }
    auto entry = MakeViewModel<SingleEntryViewModel>(
        "PST Split Size (GB):",
        "Outlook may not handle very large PST files gracefully, so it is recommended to split the PST file if it "
        "grows over the given limit (~15 GB recommended). Set 0[Zero] or leave blank if you don't want to split it.",
        "[0-9]*");
    entry->SetInput("0");
    std::weak_ptr<RetrieveWorkflow> weak = weak_from_this();
    std::weak_ptr<SingleEntryViewModel> weakEntry = entry;
    entry->SetAction("Continue", [weak, weakEntry, id](const std::string& text) {
        auto self = weak.lock();
        if (!self)
            return;
        const auto bytes = ParseSplitSizeGB(text);
        if (!bytes) {
            if (auto shown = weakEntry.lock())
                shown->SetErrorMessage("The split size is too large.");
            return;
        }
        self->splitSize_ = *bytes;
        self->OpenDirectoryDialog(id);
    });
    workflow_->PushView("qrc:/SingleEntryView.qml", entry);
}

void RetrieveWorkflow::OpenDirectoryDialog(std::string id)
{
    if (!dialog_)
        return;
    dialog_->SetTitle("Export Directory");
    dialog_->SetIsSaveDialog(true);
    dialog_->SetSelectFolder(true);
    std::weak_ptr<RetrieveWorkflow> weak = weak_from_this();
    dialog_->SetAcceptedCallback([weak, id](const std::u16string& directory) {
        if (auto self = weak.lock())
            self->DoExport(id, directory);
    });
    dialog_->OpenDialog();
}

void RetrieveWorkflow::DoExport(std::string id, std::u16string directory)
{
    const std::string key = id.substr(std::min(id.size(), sizeof(kExportPrefix) - 1));
    std::string exportFolder;
    const int error = FindTarget(key)
                          ? CreateUniqueExportFolder(DraveneStringUtilities::UTF16ToUTF8(directory), "Velmoor Export",
                                                     exportFolder)
                          : EINVAL;
    if (error != 0) {
        auto message = MakeViewModel<SingleMessageViewModel>(
            "Unable to export data in the selected location.\n" + std::generic_category().message(error), kRetrieveErrorIcon);
        std::weak_ptr<DVWorkflowViewModel> workflow = workflow_;
        message->SetAction("Ok", [workflow] {
            if (auto alive = workflow.lock())
                alive->handleBackClicked();
        });
        workflow_->ReplaceView("qrc:/SingleMessageView.qml", message);
        return;
    }
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(u"Initializing export process ...");
    progress->BeginProgress();
    workflow_->SetShowRibbon(false);
    if (key == kPSTKey)
        workflow_->ReplaceView("qrc:/ProgressView.qml", progress);
    else
        workflow_->PushView("qrc:/ProgressView.qml", progress);
    if (exportStartHook)
        exportStartHook();
    auto state = std::make_shared<ExportRunState>();
    DraveneCommon::RunDetached([self = shared_from_this(), progress, exportFolder, key, state]() mutable {
        self->RunExport(progress, exportFolder, key, state);
        ReleaseOnGuiThread(std::move(self));
    });
}

RetrieveSelectionMap RetrieveWorkflow::CollectSelection(bool& preserveFolders)
{
    preserveFolders = exportOnly_;
    auto choice = GetFolderChoice();
    if (!selection_.empty() || !choice)
        return selection_;
    // The chooser's rows are the GUI thread's: read the user's choice as one snapshot.
    const ContentSelection chosen = choice->TakeSelection();
    preserveFolders = chosen.selectionOption;
    RetrieveSelectionMap selection;
    for (const auto& store : chosen.stores) {
        RetrieveSelection entry {store.store, {}};
        for (const auto& folder : store.folders) {
            if (folder.folder)
                entry.folders.push_back(folder.folder);
        }
        // Rows with the same title replace each other: the last one wins.
        selection[store.title] = std::move(entry);
    }
    return selection;
}

void RetrieveWorkflow::RunExport(std::shared_ptr<ProgressViewModel> progress, std::string exportFolder,
                                 std::string key, std::shared_ptr<ExportRunState> state)
{
    const std::u16string systemFolder = DVPlatform::FromHostPath(exportFolder);
    const std::u16string hostFolderText = DraveneStringUtilities::UTF8ToUTF16(exportFolder);
    auto logger = std::make_shared<DraveneLogger>(systemFolder + u"\\Export Log Report.txt", false, 0);
    // A quit stops the run at its next item and waits until the log below is ended.
    const DraveneMIMEEngineCommon::RunningExport running([progress] { progress->Cancel(); });
    std::shared_ptr<IDVNotificationSender> sender;
    bool announced = false;
    int32_t runStatus = ExportFailed;
    // An exception ends the run as failed, with its reason in the log the page then shows: the page
    // must always reach its end, or it would wait for ever with no way out.
    try {
        runStatus = RunExportSteps(progress, exportFolder, key, state, logger, sender, announced);
    } catch (const std::exception& error) {
        logger->Log(u"[Error] The export stopped on an error: " + DraveneStringUtilities::UTF8ToWide(error.what()),
                    true, true);
    } catch (...) {
        logger->Log(u"[Error] The export stopped on an unknown error.", true, true);
    }
    if (!announced)
        DVNotificationCenter::Instance()->PostNotification(
            std::make_shared<ExportStartedNotification>(sender, progress, u"Exporting"));

    logger->Log(u"Output Saved at following path: " + hostFolderText, true, true);
    logger->Log(u"Export Log Saved at following path: " +
                    DVPlatform::ToUserPath(logger->GetLogPath()),
                true, true);
    // A run the quit cut short says so last, with what it wrote, and the next start shows it.
    if (runStatus == ExportCancelled && DraveneMIMEEngineCommon::ExportsStoppedByQuit()) {
        logger->Log(u"[Interrupted] The program was closed while the export ran: " +
                        DraveneStringUtilities::UTF8ToUTF16(std::to_string(state->exported)) + u" of " +
                        DraveneStringUtilities::UTF8ToUTF16(std::to_string(state->total)) +
                        u" items were exported, the rest were not. Export them again to have them all.",
                    true, true);
        DraveneMIMEEngineCommon::RememberInterruptedExport(
            {state->title.empty() ? u"Exporting" : state->title, hostFolderText, state->exported, state->total});
    }
    logger->Log(std::u16string(70, u'*'), true, true);

    progress->EndProgress();
    DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<ExportEndedNotification>(sender, runStatus, hostFolderText, ExportNumberOf(progress.get())));

    if (state->unattended)
        return;
    auto logView = MakeViewModel<LogViewModel>(std::static_pointer_cast<DraveneCommon::ILogger>(logger));
    std::weak_ptr<DVWorkflowViewModel> workflow = workflow_;
    logView->SetAction("Done", [workflow, runStatus] {
        if (auto alive = workflow.lock())
            alive->EndWorkflow(runStatus == ExportCompleted || runStatus == ExportPartial ? Status::Completed
                                                                                          : Status::Failed);
    });
    workflow_->SetShowRibbon(false);
    workflow_->PushView("qrc:/LogView.qml", logView);
}

int32_t RetrieveWorkflow::RunExportSteps(const std::shared_ptr<ProgressViewModel>& progress,
                                         const std::string& exportFolder, const std::string& key,
                                         const std::shared_ptr<ExportRunState>& state,
                                         const std::shared_ptr<DraveneLogger>& logger,
                                         std::shared_ptr<IDVNotificationSender>& sender, bool& announced)
{
    DraveneCommon::ThrowIfTestFaultArmed("export run");
    const ExportTarget* target = FindTarget(key);

    // Counting.
    const int32_t iterationMode = !selection_.empty() && !exportOnly_ ? 2 : 0;
    bool preserve = exportOnly_;
    const RetrieveSelectionMap selection = CollectSelection(preserve);
    int64_t folderCount = 0;
    int64_t itemTotal = 0;
    for (const auto& [entryKey, entry] : selection) {
        for (const auto& folder : entry.folders) {
            auto iterator = folder ? folder->GetAssetIterator(iterationMode, progress, progress, logger) : nullptr;
            if (!iterator || iterator->Initialize() != 0)
                continue;
            ++folderCount;
            itemTotal += DraveneMIMEEngineCommon::FolderItemsOfRun(*iterator);
        }
    }

    DraveneCommon::BeginPreventSleep("com.orvane.preventsleep");
    struct SleepGuard {
        ~SleepGuard() { DraveneCommon::EndPreventSleep(); }
    } sleepGuard;

    const std::u16string formatName = DraveneCommon::SourceDisplayName(target->formatCode, u"");
    const std::u16string exportName =
        selection.size() == 1 ? DraveneStringUtilities::UTF8ToUTF16(selection.begin()->first) : u"Multiple Profiles";
    // No entry at all: the notifications carry no sender.
    if (!selection.empty())
        sender = selection.begin()->second.store;
    state->title = runTitle ? runTitle(formatName) : u"Exporting " + exportName + u" to " + formatName;
    state->total = itemTotal;
    DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<ExportStartedNotification>(sender, progress, state->title));
    announced = true;

    if (iterationMode != 2 && !exportOnly_) {
        std::weak_ptr<DVWorkflowViewModel> workflow = workflow_;
        progress->SetAuxAction("Continue Working", [workflow, state] {
            state->unattended = true;
            if (auto alive = workflow.lock())
                alive->EndWorkflow(Status::Completed);
        });
    }
    progress->SetTotal(itemTotal);

    // Scratch files of this run only, in a folder no other user can enter or plant links in.
    const std::string temporaryFolder = MakePrivateTempFolder();
    struct TemporaryFolderGuard {
        const std::string& folder;
        ~TemporaryFolderGuard() { RemovePrivateTempFolder(folder); }
    } temporaryGuard {temporaryFolder};
    DraveneMIMEEngineCommon::ExportOptions options;
    options.totalFolderCount = folderCount;
    options.itemFilter = itemFilter_;
    options.stoppedByQuit = [] { return DraveneMIMEEngineCommon::ExportsStoppedByQuit(); };
    if (!temporaryFolder.empty())
        options.temporaryFolder = DVPlatform::FromHostPath(temporaryFolder);
    const std::u16string hashes(70, u'#');
    int32_t runStatus = ExportCompleted;
    int64_t folderCounter = 0;
    for (const auto& [entryKey, entry] : selection) {
        if (entry.folders.empty())
            continue;
        const std::u16string wideKey = DraveneStringUtilities::UTF8ToUTF16(entryKey);
        const std::u16string heading = u"Exporting " + wideKey + u" to " + formatName;
        progress->SetStatusText(heading);
        logger->Log(hashes, true, true);
        logger->Log(heading, true, true);
        logger->Log(hashes, true, true);
        std::u16string baseName = Utilities::MakeSafeFileName(wideKey, 0);
        for (auto& c : baseName) {
            if (c == u'.')
                c = u'_';
        }
        if (baseName.empty())
            baseName = u"Export";
        std::string entryHostFolder = exportFolder;
        if (preserve) {
            entryHostFolder += "/" + DraveneStringUtilities::UTF16ToUTF8(baseName);
            std::error_code ignored;
            std::filesystem::create_directories(entryHostFolder, ignored);
        }
        auto provider = MakeProvider(key, DVPlatform::FromHostPath(entryHostFolder), baseName, splitSize_.load());
        ExportResult result;
        DraveneMIMEEngineCommon::RunExport(options, result, progress, entry.folders, logger, progress, provider,
                                           iterationMode, preserve, folderCounter);
        if (key == kPDFKey)
            WaitForPdfConverter(progress, logger);
        provider->CloseOutputStores(nullptr, nullptr);
        state->exported += result.processed;
        if (result.status != ExportCompleted)
            runStatus = result.status;
        if (result.status == ExportCancelled || result.status == ExportFailed)
            break;
    }
    return runStatus;
}

}  // namespace VMRAppCommon
