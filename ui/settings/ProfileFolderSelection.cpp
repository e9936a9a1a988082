// "Modify Folder Selection" of the profile settings window: the source's folder tree with the
// stored choice, written back on "Save".
//
// The loader and the save run on workers and hold the window's model only weakly: closing the
// window while they run frees it, and they then only skip showing their results. The source
// stores are opened through the profile, so they count among its users, and closed once the tree
// is gone, whichever way it goes.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QMetaObject>

#include "assets/AssetStoreBase.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "core/timer/ScheduleSpec.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/managers/IVMRAgent.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace {

constexpr int kSelectionSourceRole = 0;
constexpr int kSelectionPreviewRole = 2;
constexpr int kSelectionBackupProfile = 0;
constexpr int kSelectionCancelled = 1;
constexpr const char16_t* kOpeningText = u"Opening source, please wait ...";
constexpr const char16_t* kSavingText = u"Saving folder selection, please wait ...";
constexpr const char* kLoadFailedText = "Unable to load folder selection.";
constexpr const char* kNewFoldersOption =
    "(Recommended) Automatically backup newly detected sub-folders under selected folders.";

using PopupWeak = std::weak_ptr<DVPopupWrapperModel>;

void ClosePopupIfShown(const PopupWeak& popup)
{
    if (auto shown = popup.lock())
        shown->ShowPopup(std::string(), nullptr);
}

void ShowLoadFailure(const PopupWeak& popup)
{
    auto shown = popup.lock();
    if (!shown)
        return;
    auto message = MakeViewModel<SingleMessageViewModel>(kLoadFailedText, "qrc:/Common/Resources/error_64.png");
    message->SetAction("Ok", [popup] { ClosePopupIfShown(popup); });
    shown->ShowPopup("qrc:/SingleMessageView.qml", message);
}

struct QueryStatus {
    bool known = false;
    int status = 3;
};

// The stored decision of every folder, read off the GUI thread. A folder the profile has no
// decision for answers 3: found since the last choice.
std::map<QString, QueryStatus> ReadQueryStatuses(IVMRProfile& profile, DraveneMIMEEngineCommon::AssetStoreBase& store)
{
    std::map<QString, QueryStatus> statuses;
    for (const auto& folder : store.GetAllFolders()) {
        if (!folder)
            continue;
        const std::string uid = folder->GetFolderId();
        QueryStatus read;
        read.known = profile.GetFolderQueryStatus(uid, read.status);
        statuses[QmlText(uid)] = read;
    }
    return statuses;
}

// 0 unticked, 1 ticked, 3 not decided yet: tagged "new" and left as the tree built it. The
// store's own root is no folder the user decides on: it gets no tag.
void ApplyQueryStatuses(StoreContentViewModel& content, const std::map<QString, QueryStatus>& statuses)
{
    content.ForEachStore([&statuses](::StoreInfo* row) {
        StoreFolderInfo* root = row ? row->GetRootFolder() : nullptr;
        if (!root)
            return;
        root->ForEachFolder([&statuses, root](StoreFolderInfo* entry) {
            auto found = statuses.find(entry->GetUID());
            if (found == statuses.end())
                return;
            const QueryStatus& read = found->second;
            if (read.known && (read.status == 0 || read.status == 1))
                entry->SetSelected(read.status == 1);
            else if (read.status == 3 && entry != root)
                entry->SetTag("new");
        });
    });
}

bool RestartsBackup(IVMRProfile& profile)
{
    if (profile.GetProfileType() != kSelectionBackupProfile)
        return false;
    const int status = profile.GetStatus();
    if (status == ProfileTerminated)
        return false;
    if (status == ProfileSyncRunning)
        return true;
    auto schedule = profile.GetSchedule();
    return !schedule || schedule->kind == DraveneMIMEEngineCommon::ScheduleAutomatic;
}

// The view caches recount, so the finder shows the folders' new selection.
void RefreshPreviewStores(IVMRProfile& profile)
{
    for (const auto& store : profile.GetStores(kSelectionPreviewRole)) {
        if (!store)
            continue;
        for (const auto& folder : store->GetAllFolders())
            if (auto cached = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVViewCacheAssetFolderMutable>(folder))
                cached->RefreshCounts();
    }
}

// The save's steps, on a worker: a running backup may hold the profile for a while before it
// gives way.
void SaveSelection(const std::shared_ptr<IVMRProfile>& profile, const FolderQueryStatusList& statuses,
                   bool autoBackupNewFolders)
{
    profile->UpdateFolderQueryStatuses(statuses, true);
    profile->SetAutoBackupNewFolders(autoBackupNewFolders);
    if (RestartsBackup(*profile)) {
        profile->CancelSync(true);
        QueueProfileSync(profile, false);
    }
    RefreshPreviewStores(*profile);
}

// "Save" of the tree, on the GUI thread: the choice is read here, written on a worker.
void OnSave(const std::weak_ptr<StoreContentViewModel>& weakContent, const PopupWeak& popup,
            const std::shared_ptr<IVMRProfile>& profile)
{
    auto content = weakContent.lock();
    auto shown = popup.lock();
    if (!content || !shown)
        return;
    FolderQueryStatusList statuses;
    content->IterateFoldersRecursive([&statuses](StoreFolderInfo* entry) {
        if (entry->IsGroup())
            return;
        const std::string uid = Utf8Text(entry->GetUID());
        if (!uid.empty())
            statuses.emplace_back(uid, entry->IsSelected() ? 1 : 0);
    });
    const bool autoBackup = content->GetSelectionOptionState();

    auto progress = MakeViewModel<ProgressViewModel>(false);
    progress->SetDetailText(kSavingText);
    shown->ShowPopup("qrc:/ProgressView.qml", progress);
    // The tree (and so the opened stores) lives until the save is done: the view caches are
    // recounted while they are still open.
    DraveneCommon::RunDetached([content, popup, profile, statuses = std::move(statuses), autoBackup, progress] {
        SaveSelection(profile, statuses, autoBackup);
        ClosePopupIfShown(popup);
    });
}

struct LoaderInput {
    std::weak_ptr<ProfileSettingsViewModel> model;
    PopupWeak popup;
    std::shared_ptr<IVMRProfile> profile;
    std::shared_ptr<IVMRAgent> agent;
    std::shared_ptr<ProgressViewModel> progress;
};

void LoadSelection(const LoaderInput& input)
{
    const auto& profile = input.profile;
    const std::string title = DraveneStringUtilities::UTF16ToUTF8(profile->GetProfileName());
    auto content = MakeViewModel<StoreContentViewModel>(title, false);

    auto sources = profile->GetStores(kSelectionSourceRole);
    if (sources.empty() || !sources.front()) {
        ShowLoadFailure(input.popup);
        return;
    }
    // The count of the profile's users goes up even when opening fails; every way out below
    // brings it down again, the tree's end included.
    const bool counted = profile->GetStatus() != ProfileTerminated;
    const int opened = profile->OpenStores(input.progress, input.progress, ProfileOpenForBackup, true);
    auto release = [profile, counted] {
        if (counted)
            profile->CloseStores();
    };
    if (opened == kSelectionCancelled) {
        release();
        ClosePopupIfShown(input.popup);
        return;
    }
    auto source = sources.front();
    if (!source->GetOpenState() || input.model.expired() || input.popup.expired()) {
        release();
        if (!input.model.expired())
            ShowLoadFailure(input.popup);
        return;
    }

    // The stores stay open exactly as long as the tree exists.
    QObject::connect(content.get(), &QObject::destroyed, content.get(),
                     [release, source, agent = input.agent] { release(); }, Qt::DirectConnection);

    content->AddStore(source, title);
    const std::weak_ptr<StoreContentViewModel> weakContent = content;
    const PopupWeak popup = input.popup;
    content->SetAuxAction("Cancel", [popup] { ClosePopupIfShown(popup); });
    content->SetAction("Save", [weakContent, popup, profile] { OnSave(weakContent, popup, profile); });
    content->SetSelectionOption(kNewFoldersOption, profile->GetAutoBackupNewFolders());

    auto statuses = ReadQueryStatuses(*profile, *source);
    // The tree's rows are the GUI thread's: the marks go on there, before it is shown.
    QMetaObject::invokeMethod(
        content.get(),
        [content, popup, statuses = std::move(statuses)] {
            ApplyQueryStatuses(*content, statuses);
            if (auto shown = popup.lock())
                shown->ShowPopup("qrc:/StoreContentView.qml", content);
        },
        Qt::QueuedConnection);
}

}  // namespace

void ProfileSettingsViewModel::handleFolderSelection()
{
    auto profile = GetProfile();
    if (!profile)
        return;
    auto progress = MakeViewModel<ProgressViewModel>(true);
    progress->SetDetailText(kOpeningText);
    popupModel_->ShowPopup("qrc:/ProgressView.qml", progress);

    LoaderInput input;
    input.model = std::static_pointer_cast<ProfileSettingsViewModel>(shared_from_this());
    input.popup = popupModel_;
    input.profile = std::move(profile);
    input.agent = GetAgent();
    input.progress = std::move(progress);
    DraveneCommon::RunDetached([input = std::move(input)] { LoadSelection(input); });
}

}  // namespace VMRAppCommon
