// The "Storage Locations:" section of the profile settings window: new mirrors, the replication
// page of one store, removal, and new storage spaces. Everything changes the edited list only;
// the stores and their archives follow when the settings are saved.
#include <QMetaObject>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "core/types/SourceTypeNames.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "streams/fs/OperationStatus.h"
#include "streams/fs/PathTraits.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/MirrorLocations.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/settings/ReplicationSettingsViewModel.h"
#include "ui/workflows/AddSpaceWorkflow.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace {

// Asks the application object by method name, so this code needs no type for it. The direct
// connection makes the call synchronous, which is why the result can be read right after. Without
// an application object or such a method the answer is false.
bool AltHeld()
{
    QObject* application = GetAppObject();
    Qt::KeyboardModifiers modifiers;
    if (!application ||
        !QMetaObject::invokeMethod(application, "getKeyboardModifiers", Qt::DirectConnection,
                                   Q_RETURN_ARG(Qt::KeyboardModifiers, modifiers)))
        return false;
    return modifiers.testFlag(Qt::AltModifier);
}

}  // namespace

// Gives new mirrors and the replication page the same default name. Without a profile, source type
// 0 is used.
std::u16string ProfileSettingsViewModel::DefaultNamePrefix() const
{
    const auto& profile = GetProfile();
    return DraveneCommon::DefaultBackupName(profile ? profile->GetSourceType() : 0, GetSourceAccountName());
}

void ProfileSettingsViewModel::handleSpaceAddition(qlonglong available_space_index)
{
    auto* item = qobject_cast<SpaceInfoItem*>(availableSpaces_->getObjectAtIndex(available_space_index));
    if (!item || !item->GetSpace())
        return;
    const auto& space = item->GetSpace();
    // The local disk needs no UID or root model in the signal: handleLocalFolderSelection supplies
    // the local UID itself. Other spaces send their UID along with a folder tree to pick from.
    if (space->GetUID() == kLocalDiskSpaceUID) {
        Q_EMIT selectLocationFolder(QString(), nullptr, QString());
    } else {
        auto* root = MakeSpacePickerRoot(this, *space);
        Q_EMIT selectLocationFolder(QmlText(space->GetUID()), root, QString::fromLatin1(kMirrorArchivesFolder));
    }
    Q_EMIT profileLocationChanged();
}

void ProfileSettingsViewModel::handleLocalFolderSelection(const QUrl& path)
{
    // For a URL that is not a local file, toLocalFile would give an empty string, and an empty
    // path would go on as if it had been chosen.
    if (!path.isLocalFile())
        return;
    const std::u16string text = DVPlatform::FromHostPath(Utf8Text(path.toLocalFile()));
    handlePathSelection(kLocalDiskSpaceUID,
                        DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), text));
}

void ProfileSettingsViewModel::handleCloudFolderSelection(const QString& spaceuid, QObject* selectedFolder)
{
    // The cast gives null for a null object as well as for one of another type, so both are
    // ignored.
    auto* folder = qobject_cast<DVPathFolderInfoModel*>(selectedFolder);
    if (!folder)
        return;
    handlePathSelection(Utf8Text(spaceuid), folder->GetPath());
}

// Both pickers end here. The location is made on a worker behind a progress page, then added to
// the edited list on the model's own thread. The worker holds the model weakly, so closing the
// window abandons the result.
void ProfileSettingsViewModel::handlePathSelection(const std::string& spaceUID, const DVFileSystem::DVPath& path)
{
    // Nothing watches a cancel here: the page offers none.
    auto progress = MakeViewModel<ProgressViewModel>(false);
    progress->SetDetailText(DraveneStringUtilities::UTF8ToUTF16(kAddingMirrorText));
    popupModel_->ShowPopup("qrc:/ProgressView.qml", progress);
    std::weak_ptr<ProfileSettingsViewModel> weak =
        std::static_pointer_cast<ProfileSettingsViewModel>(shared_from_this());
    std::weak_ptr<DVPopupWrapperModel> popup = popupModel_;
    // The prefix is computed in the capture list, thus on the calling thread, and the worker need
    // not read the model for it.
    DraveneCommon::RunDetached([weak, popup, spaceUID, path, prefix = DefaultNamePrefix(), progress] {
        std::shared_ptr<SpaceStorageLocation> made;
        const int result = MakeMirrorLocation(spaceUID, path, prefix, made);
        auto self = weak.lock();
        if (!self)
            return;
        // A success code without a location counts as a failure too, so no null location gets into
        // the list.
        if (result != DVFileSystem::Success || !made) {
            self->ShowMessage(MirrorLocationFailureText(result), "qrc:/Common/Resources/error_64.png");
            return;
        }
        // backupStores_ is read by the window's handlers, so the change is queued to the model's
        // thread instead of being made here. The queued call holds the model weakly again, as it
        // may be freed before its turn.
        QMetaObject::invokeMethod(
            self.get(),
            [weak, made] {
                auto model = weak.lock();
                if (!model)
                    return;
                // A new store starts with this one location; its other fields keep their defaults.
                BackupStoreEntry entry;
                entry.locations.push_back(made);
                model->BackupStores().push_back(std::move(entry));
                model->ClosePopup();
                Q_EMIT model->profileLocationChanged();
            },
            Qt::QueuedConnection);
    });
}

void ProfileSettingsViewModel::handleSpaceRemoval(qlonglong index)
{
    // The sign is tested first because a negative index would become a huge number in the cast.
    // With 2 stores, 0 and 1 pass while -1 and 2 are ignored. Erasing moves later stores down by
    // one, so indexes held elsewhere shift.
    if (index < 0 || static_cast<size_t>(index) >= backupStores_.size())
        return;
    backupStores_.erase(backupStores_.begin() + index);
    Q_EMIT profileLocationChanged();
}

// Holding Alt during the click opens the same page in relocate mode.
void ProfileSettingsViewModel::handleSpaceSettings(qlonglong index)
{
    OpenReplicationSettings(index, AltHeld());
}

// The page edits clones of the store's locations. Only doneHandler writes them back, so cancelling
// merely closes the pop-up and leaves the list as it was.
void ProfileSettingsViewModel::OpenReplicationSettings(qlonglong index, bool relocate)
{
    if (index < 0 || static_cast<size_t>(index) >= backupStores_.size())
        return;
    const BackupStoreEntry entry = backupStores_[index];
    std::vector<ReplicationSettingsViewModel::LocationPtr> copies;
    for (const auto& location : entry.locations)
        if (location)
            copies.push_back(location->Clone());
    auto page = MakeViewModel<ReplicationSettingsViewModel>(entry.storeUID, DefaultNamePrefix(), std::move(copies),
                                                            relocate);
    page->SetAvailableSpaces(availableSpaces_);
    std::weak_ptr<ProfileSettingsViewModel> weak =
        std::static_pointer_cast<ProfileSettingsViewModel>(shared_from_this());
    // The handlers are stored inside the page, so a strong reference to it there would be a cycle
    // and the page would never be freed.
    std::weak_ptr<ReplicationSettingsViewModel> weakPage = page;
    std::weak_ptr<DVPopupWrapperModel> popup = popupModel_;
    page->cancelHandler = [popup] {
        if (auto shown = popup.lock())
            shown->ShowPopup(std::string(), nullptr);
    };
    page->doneHandler = [weak, weakPage, index, relocate] {
        auto self = weak.lock();
        auto edited = weakPage.lock();
        if (!self || !edited)
            return;
        auto& stores = self->BackupStores();
        // Checked again because the list may have become shorter since the page was opened.
        if (static_cast<size_t>(index) < stores.size()) {
            stores[index].locations.clear();
            for (const auto& location : edited->GetLocations())
                stores[index].locations.push_back(location);
            // Records the kind of edit with the store: 2 after a relocation, 1 after an ordinary
            // change.
            stores[index].state = relocate ? 2 : 1;
        }
        Q_EMIT self->profileLocationChanged();
        self->ClosePopup();
    };
    if (!relocate) {
        page->addSpaceHandler = [weak, weakPage, popup] {
            // The page comes back after the workflow: it outlives the pop-up meanwhile.
            auto kept = weakPage.lock();
            if (auto shown = popup.lock())
                shown->ShowPopup(std::string(), nullptr);
            // The callback takes over the strong reference, as hiding the pop-up may have dropped
            // the other one. Edits made so far are thus still there when the page returns.
            PushAddSpaceWorkflow([weak, edited = std::move(kept), popup](int status) {
                auto self = weak.lock();
                if (!self || !edited)
                    return;
                // Only status 0 reloads the spaces, but the page is shown again for every status,
                // provided the model and the pop-up still exist.
                if (status == 0)
                    self->RefreshAvailableSpaces();
                if (auto shown = popup.lock())
                    shown->ShowPopup(ReplicationSettingsViewModel::kView, edited);
            });
        };
    }
    popupModel_->ShowPopup(ReplicationSettingsViewModel::kView, page);
}

void ProfileSettingsViewModel::handleAddNewSpace()
{
    std::weak_ptr<ProfileSettingsViewModel> weak =
        std::static_pointer_cast<ProfileSettingsViewModel>(shared_from_this());
    // Unlike the replication page's version, there is no page to bring back, so any status but 0
    // changes nothing.
    PushAddSpaceWorkflow([weak](int status) {
        if (status != 0)
            return;
        if (auto self = weak.lock())
            self->RefreshAvailableSpaces();
    });
}

}  // namespace VMRAppCommon
