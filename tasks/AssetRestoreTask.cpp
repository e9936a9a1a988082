#include "tasks/AssetRestoreTask.h"

#include <vector>

#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreFactories.h"
#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "core/types/SourceTypePredicates.h"
#include "profiles/engine/IAppTaskManager.h"
#include "tasks/AssetTaskRun.h"
#include "tasks/CopyAssetErrorData.h"
#include "tasks/RestoreRun.h"
#include "tasks/TaskServices.h"

namespace VMRAppCommon {

using DraveneMIMEEngineCommon::IAssetFolderMutable;
using DraveneMIMEEngineCommon::IAssetStoreMutable;
using DraveneStringUtilities::UTF8ToWide;
using DraveneStringUtilities::WideToUTF8;

const char16_t* const kRestoredFolderName = u"Velmoor-Restored";
const char* const kRestoredFolderId = "com.orvane.vmr.restored";
const char* const kRetryFailedItemsPromptId = "RestoreFailedItems";

const char* const kCopyErrorPromptPrefix = "AssetCopyError";

namespace {

// The user asked for the restore: a target account whose kept password is refused asks for it,
// as a backup the user started does, and the run goes on once signed in. The same for every kind
// of target, an account of its own or the source of a backup profile.
constexpr bool kTargetAsksForSignIn = true;

}  // namespace

int OpenRestoreTargetStore(DraveneMIMEEngineCommon::IAssetStore& store,
                           std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                           std::shared_ptr<DraveneCommon::ICancelable> cancel,
                           std::shared_ptr<DraveneCommon::ILogger> log)
{
    return store.OpenStore({}, std::move(progress), std::move(cancel), std::move(log), false, kTargetAsksForSignIn,
                           nullptr, nullptr);
}

OperationResultCode AssetRestoreTask::SetRestoreTarget(
    int storeType, const std::vector<std::shared_ptr<DraveneMIMEEngineCommon::ILocationBase>>& locations,
    const std::string& targetFolderUID, bool preserveHierarchy)
{
    std::lock_guard<std::recursive_mutex> flag(flagLock_);
    if (!IsOpen())
        return DraveneCommon::OperationFailed;
    auto& properties = GetTaskProperties();
    properties.Remove("TARGETAGENTUID");
    properties.Remove("TARGETPROFILEUID");
    properties.Remove("TARGETSTOREUID");
    properties.SetInt("PRESERVEFOLDERHIERARCHY", preserveHierarchy ? 1 : 0);
    properties.SetInt("TARGETSTORETYPE", storeType);
    OperationResultCode result = DraveneCommon::OperationSuccess;
    auto first = locations.empty() ? nullptr : locations.front();
    if (DraveneCommon::IsServerSourceType(storeType)) {
        auto configuration = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ServerConfiguration>(first);
        if (configuration)
            properties.SetString("TARGETSTORELOCATIONS",
                                 DraveneMIMEEngineCommon::ServerConfiguration::ToXML(*configuration, "TargetServerConfig"));
        else
            result = DraveneCommon::OperationFailed;
    } else if (auto location = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::StorageLocation>(first)) {
        properties.SetString("TARGETSTORELOCATIONS", WideToUTF8(location->GetPath().path));
    } else {
        result = DraveneCommon::OperationFailed;
    }
    properties.SetString("TARGETFOLDERUID", targetFolderUID);
    return result;
}

OperationResultCode AssetRestoreTask::SetFolderSnapshotTime(int64_t time)
{
    if (time == -1)
        return GetTaskProperties().Remove("FOLDERSNAPSHOTTIME") == 2 ? DraveneCommon::OperationFailed
                                                                     : DraveneCommon::OperationSuccess;
    return static_cast<OperationResultCode>(GetTaskProperties().SetString("FOLDERSNAPSHOTTIME", std::to_string(time)));
}

OperationResultCode AssetRestoreTask::OpenTarget(AssetTaskRun& run, Target& target)
{
    const auto cancel = run.cancel;
    const auto log = GetTaskLog();
    const std::string ruler(80, '-');
    std::string typeText;
    if (GetTaskProperties().GetString("TARGETSTORETYPE", typeText) != 0) {
        auto agents = GetTaskAgentManager();
        auto agent = agents ? agents->GetAgentByUID(ReadText("TARGETAGENTUID", "")) : nullptr;
        if (!agent) {
            LogLine(std::string("Agent removed."));
            return DraveneCommon::OperationFailed;
        }
        auto profiles = agent->GetProfileManager();
        auto profile = profiles ? profiles->GetProfileByUID(ReadText("TARGETPROFILEUID", "")) : nullptr;
        if (!profile) {
            LogLine(std::string("Profile removed."));
            return DraveneCommon::OperationFailed;
        }
        LogLine(ruler);
        LogLine(std::string("Opening target store."));
        target.profile = profile;
        const OperationResultCode opened = run.Retry([&] {
            const int result = profile->OpenStores(cancel, TaskOpenAllStores, kTargetAsksForSignIn);
            if (result != 0)
                profile->CloseStores();
            return result;
        });
        if (opened != DraveneCommon::OperationSuccess) {
            if (opened != DraveneCommon::OperationCancelled)
                LogLine("Failed to open stores for profile: " + WideToUTF8(profile->GetName()));
            target.profile.reset();
            return opened;
        }
        target.storesOpen = true;
        target.store = profile->GetStoreByUID(ReadText("TARGETSTOREUID", ""));
        return target.store ? DraveneCommon::OperationSuccess : DraveneCommon::OperationFailed;
    }
    const int storeType = static_cast<int>(ReadInteger("TARGETSTORETYPE", -1));
    std::string locationText;
    if (GetTaskProperties().GetString("TARGETSTORELOCATIONS", locationText) != 0)
        return DraveneCommon::OperationFailed;
    if (DraveneCommon::IsServerSourceType(storeType)) {
        auto configuration =
            DraveneMIMEEngineCommon::ServerConfiguration::FromXML(locationText, "TargetServerConfig");
        std::shared_ptr<DraveneMIMEEngineCommon::ServerAssetStoreBase> store;
        if (!configuration ||
            DraveneMIMEEngineCommon::CreateServerStore(storeType, u"Target Store", configuration, u"", store) != 0 ||
            !store)
            return DraveneCommon::OperationFailed;
        target.store = store;
    } else {
        DV_LOG(DraveneCommon::LogDiagnostic, "%s Targlocation is %s\n", locationText.c_str());
        DraveneMIMEEngineCommon::LocationList locations {
            DraveneMIMEEngineCommon::MakeLocalStorageLocation(UTF8ToWide(locationText), 0, 0, 0, "", 0)};
        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> store;
        if (DraveneMIMEEngineCommon::CreateSourceStore(storeType, u"Target Store", Utilities::GetUUID(), locations,
                                                       u":memory:", store, 1000, 0) != 0 ||
            !store)
            return DraveneCommon::OperationFailed;
        target.store = store;
    }
    LogLine(ruler);
    LogLine(std::string("Opening target store."));
    if (DraveneCommon::IsServerSourceType(storeType))
        return run.Retry([&] { return OpenRestoreTargetStore(*target.store, nullptr, cancel, log); });
    // A file or folder of files is written into: opened for writing (a PST file opened otherwise
    // is only read, and every folder and item made in it is refused).
    return run.Retry([&] { return target.store->OpenStore({}, nullptr, cancel, log, true, false, nullptr, nullptr); });
}

void AssetRestoreTask::CloseTarget(Target& target)
{
    if (target.profile) {
        if (target.storesOpen)
            target.profile->CloseStores();
    } else if (target.store && target.store->GetOpenState()) {
        target.store->CloseStore(nullptr, nullptr);
    }
    target = Target {};
}

OperationResultCode AssetRestoreTask::ReceivingFolder(AssetTaskRun& run, Target& target,
                                                      std::shared_ptr<IAssetFolderMutable>& folder)
{
    const std::string folderUID = ReadText("TARGETFOLDERUID", "");
    if (!folderUID.empty()) {
        folder = std::dynamic_pointer_cast<IAssetFolderMutable>(target.store->GetFolderById(folderUID));
        if (folder)
            return DraveneCommon::OperationSuccess;
    }
    LogLine(std::string("Creating folder 'Velmoor-Restored' dedicated for restored data."));
    const auto cancel = run.cancel;
    const auto log = GetTaskLog();
    auto create = [&](const std::string& parentId) {
        return run.Retry([&] {
            return target.store->CreateAssetFolder(parentId, kRestoredFolderName, DraveneMIMEEngineCommon::FolderTypeMail,
                                                   kRestoredFolderId, cancel, log, folder);
        });
    };
    auto top = target.store->GetRootFolder(0);
    OperationResultCode result = create(top ? top->GetFolderId() : std::string());
    if (result == DraveneCommon::OperationFailed) {
        std::shared_ptr<IAssetFolderMutable> writable;
        result = static_cast<OperationResultCode>(target.store->GetDefaultFolderMutable(
            DraveneMIMEEngineCommon::AssetTypeEmail, false, cancel, log, writable));
        if (result != DraveneCommon::OperationSuccess || !writable)
            return result == DraveneCommon::OperationSuccess ? DraveneCommon::OperationFailed : result;
        result = create(writable->GetFolderId());
    }
    if (result == DraveneCommon::OperationSuccess && !folder)
        result = DraveneCommon::OperationFailed;
    return result;
}

OperationResultCode AssetRestoreTask::PerformTask(Progress progress)
{
    std::lock_guard<std::recursive_mutex> runHold(runLock_);
    if (!IsOpen() || GetWorkDatabase() == nullptr)
        return DraveneCommon::OperationInterrupted;
    ReportProgress(progress, 0);
    RestoreRun run(*this, std::move(progress));
    return run.Perform();
}

void AssetRestoreTask::AppendToTextList(const std::string& key, const std::string& text)
{
    auto texts = ReadTextList(key);
    texts.push_back(text);
    WriteTextList(key, texts);
}

OperationResultCode AssetRestoreTask::AnswerUserPrompt(const std::string& promptId, uint64_t answer)
{
    // "Retry" of the failed items: the next run takes the items left pending, and only them.
    if (promptId == kRetryFailedItemsPromptId && answer == 0) {
        RemoveUserPrompt(promptId);
        SetFlag(AppTaskFlagHold, false);
        if (auto manager = GetAppTaskManager())
            manager->ScheduleTask(GetTaskId());
        return DraveneCommon::OperationSuccess;
    }
    if (promptId.compare(0, 14, kCopyErrorPromptPrefix) == 0) {
        auto reschedule = [this] {
            SetFlag(AppTaskFlagHold, false);
            if (auto manager = GetAppTaskManager())
                manager->ScheduleTask(GetTaskId());
        };
        auto promptData = [&]() -> AssetTaskLocal::CopyAssetErrorData {
            for (auto& prompt : GetUserPrompts())
                if (prompt->GetPromptId() == promptId)
                    return AssetTaskLocal::CopyAssetErrorData(prompt->GetData());
            return {};
        };
        switch (answer) {
        case 0:
            RemoveUserPrompt(promptId);
            reschedule();
            return DraveneCommon::OperationSuccess;
        case 1: {
            const std::string ruler(80, '=');
            LogLine(ruler);
            LogLine(std::string("Task Failed : User stopped the task on copy item failure."));
            LogLine(ruler);
            SetResult(DraveneCommon::OperationFailed);
            // The result outlives a restart only in the task's row.
            if (auto manager = GetAppTaskManager())
                manager->UpdateTask(std::static_pointer_cast<AppTaskBase>(shared_from_this()));
            break;
        }
        case 2:
        case 3: {
            auto data = promptData();
            if (answer == 2)
                AppendToTextList("IGNOREDASSETTRACKIDS", data.GetTrackId());
            else
                AppendToTextList("IGNOREDCOPYERROR", data.GetErrorText());
            RemoveUserPrompt(promptId);
            reschedule();
            return DraveneCommon::OperationSuccess;
        }
        default:
            break;
        }
    }
    return RemoveUserPrompt(promptId);
}

}  // namespace VMRAppCommon
