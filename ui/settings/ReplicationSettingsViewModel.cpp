#include "ui/settings/ReplicationSettingsViewModel.h"

#include <QMetaObject>

#include <utility>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "assets/StorageLocation.h"
#include "core/text/StringConversions.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/ThreadTargets.h"
#include "platform/HostPath.h"
#include "streams/fs/OperationStatus.h"
#include "streams/fs/PathTraits.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/settings/MirrorLocations.h"
#include "ui/workflows/ProgressViewModel.h"

namespace VMRAppCommon {

namespace {

constexpr const char* kLocalFolderIcon = "qrc:/Common/Resources/ass_folder_64.png";

std::shared_ptr<ISpace> FindSpace(const std::string& uid)
{
    auto spaces = GetSpaceManager();
    return spaces ? spaces->GetSpace(uid) : nullptr;
}

// What a location's row says: where its archives are, local paths as the user's system writes
// them (a location kept whole or on the local disk is its own path; another one is the space's
// folder with the location's part joined to it, which its resolved path already is).
std::string LocationRowText(SpaceStorageLocation& location)
{
    const DVFileSystem::DVPath path = location.GetPath();
    if (path.traits && path.GetScheme() == DVFileSystem::File)
        return DVPlatform::ToHostPath(path.path);
    return DraveneStringUtilities::UTF16ToUTF8(path.path);
}

}  // namespace

ReplicationSettingsViewModel::ReplicationSettingsViewModel(std::string storeUID, std::u16string defaultNamePrefix,
                                                           std::vector<LocationPtr> locations, bool relocate)
    : storeUID_(std::move(storeUID)),
      defaultNamePrefix_(std::move(defaultNamePrefix)),
      locations_(std::move(locations)),
      relocate_(relocate)
{
    locationList_ = new ItemObjectList(this, nullptr);
    ownSpaces_ = new ItemObjectList(this, nullptr);
    availableSpaces_ = ownSpaces_;
    RebuildList();
    MoveToGuiThread();
}

ReplicationSettingsViewModel::~ReplicationSettingsViewModel() = default;

QObject* ReplicationSettingsViewModel::GetLocationList() const
{
    return locationList_;
}

QObject* ReplicationSettingsViewModel::GetAvailableSpaces() const
{
    return availableSpaces_;
}

void ReplicationSettingsViewModel::SetAvailableSpaces(ItemObjectList* spaces)
{
    availableSpaces_ = spaces ? spaces : ownSpaces_;
}

void ReplicationSettingsViewModel::RebuildList()
{
    std::vector<QObject*> items;
    for (const auto& location : locations_) {
        auto spaceLocation = std::dynamic_pointer_cast<SpaceStorageLocation>(location);
        auto space = spaceLocation ? FindSpace(spaceLocation->GetSpaceUID()) : nullptr;
        auto* item = new SpaceInfoItem(this, space);
        if (spaceLocation && !spaceLocation->GetRelativePath().empty()) {
            const bool local = !space || space->GetCloudProvider() == 0;
            item->PostInfoRow(local ? kLocalFolderIcon : Utf8Text(item->GetIcon()),
                              LocationRowText(*spaceLocation));
        }
        items.push_back(item);
    }
    locationList_->Clear();
    for (QObject* item : items)
        locationList_->AddObject(item);
}

void ReplicationSettingsViewModel::ShowContent(const std::string& view, std::shared_ptr<QObject> model)
{
    auto apply = [this, view, model = std::move(model)]() mutable {
        // QML must not take a parentless model for its own: the GUI thread's anchor holds it.
        if (model && model->parent() == nullptr)
            model->setParent(DraveneCommon::GetMainThreadObject());
        contentView_ = QmlText(view);
        contentViewModel_ = std::move(model);
        Q_EMIT contentChanged();
    };
    OnModelThread(std::move(apply));
}

void ReplicationSettingsViewModel::handleDone()
{
    if (doneHandler)
        doneHandler();
}

void ReplicationSettingsViewModel::handleCancel()
{
    if (cancelHandler)
        cancelHandler();
}

void ReplicationSettingsViewModel::handleAddNewSpace()
{
    if (!relocate_ && addSpaceHandler)
        addSpaceHandler();
}

void ReplicationSettingsViewModel::handleDecreasePriority(int index)
{
    if (index < 0 || static_cast<size_t>(index) + 1 >= locations_.size())
        return;
    std::swap(locations_[index], locations_[index + 1]);
    RebuildList();
}

void ReplicationSettingsViewModel::handleIncreasePriority(int index)
{
    if (index <= 0 || static_cast<size_t>(index) >= locations_.size())
        return;
    std::swap(locations_[index - 1], locations_[index]);
    RebuildList();
}

void ReplicationSettingsViewModel::handleLocationRemoval(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= locations_.size())
        return;
    locations_.erase(locations_.begin() + index);
    RebuildList();
}

void ReplicationSettingsViewModel::AskForFolder(const std::string& spaceUID)
{
    auto space = FindSpace(spaceUID);
    if (!space)
        return;
    if (space->GetUID() == kLocalDiskSpaceUID) {
        Q_EMIT selectLocationFolder(QString(), nullptr, QString());
        return;
    }
    auto* root = MakeSpacePickerRoot(this, *space);
    Q_EMIT selectLocationFolder(QmlText(space->GetUID()), root, QString::fromLatin1(kMirrorArchivesFolder));
}

void ReplicationSettingsViewModel::handleLocationEdit(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= locations_.size())
        return;
    pendingEditIndex_ = index;
    auto spaceLocation = std::dynamic_pointer_cast<SpaceStorageLocation>(locations_[index]);
    AskForFolder(spaceLocation ? spaceLocation->GetSpaceUID() : std::string(kLocalDiskSpaceUID));
}

void ReplicationSettingsViewModel::handleLocationAddition(int space_index)
{
    if (relocate_)
        return;
    pendingEditIndex_ = -1;
    auto* item = qobject_cast<SpaceInfoItem*>(availableSpaces_->getObjectAtIndex(space_index));
    if (!item || !item->GetSpace())
        return;
    AskForFolder(item->GetSpace()->GetUID());
}

void ReplicationSettingsViewModel::handleLocalFolderSelection(const QUrl& path)
{
    if (!path.isLocalFile())
        return;
    const std::u16string text = DVPlatform::FromHostPath(Utf8Text(path.toLocalFile()));
    handlePathSelection(kLocalDiskSpaceUID,
                        DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), text));
}

void ReplicationSettingsViewModel::handleCloudFolderSelection(const QString& spaceuid, QObject* selectedFolder)
{
    auto* folder = qobject_cast<DVPathFolderInfoModel*>(selectedFolder);
    if (!folder)
        return;
    handlePathSelection(Utf8Text(spaceuid), folder->GetPath());
}

void ReplicationSettingsViewModel::PlaceLocation(const LocationPtr& location)
{
    if (pendingEditIndex_ >= 0 && static_cast<size_t>(pendingEditIndex_) < locations_.size())
        locations_[pendingEditIndex_] = location;
    else
        locations_.push_back(location);
    RebuildList();
}

void ReplicationSettingsViewModel::handlePathSelection(const std::string& spaceUID, const DVFileSystem::DVPath& path)
{
    if (relocate_) {
        if (pendingEditIndex_ < 0 || static_cast<size_t>(pendingEditIndex_) >= locations_.size())
            return;
        auto previous = std::dynamic_pointer_cast<SpaceStorageLocation>(locations_[pendingEditIndex_]);
        if (!previous)
            return;
        // The archives were moved within the space they were picked in: it stays theirs.
        if (auto moved = RelocatedLocation(spaceUID, path, *previous))
            PlaceLocation(moved);
        ShowContent(std::string(), nullptr);
        return;
    }

    // Making the path unique asks the storage: a worker, behind a progress page that cannot stop it.
    auto progress = MakeViewModel<ProgressViewModel>(false);
    progress->SetDetailText(DraveneStringUtilities::UTF8ToUTF16(kAddingMirrorText));
    ShowContent("qrc:/ProgressView.qml", progress);
    std::weak_ptr<DVBaseQMLModel> weak = weak_from_this();
    DraveneCommon::RunDetached([weak, spaceUID, path, prefix = defaultNamePrefix_, progress] {
        std::shared_ptr<SpaceStorageLocation> made;
        const int result = MakeMirrorLocation(spaceUID, path, prefix, made);
        auto self = std::static_pointer_cast<ReplicationSettingsViewModel>(weak.lock());
        if (!self)
            return;
        if (result == DVFileSystem::Success && made) {
            self->OnModelThread([self, made] {
                self->PlaceLocation(made);
                self->ShowContent(std::string(), nullptr);
            });
            return;
        }
        auto message =
            MakeViewModel<SingleMessageViewModel>(MirrorLocationFailureText(result), "qrc:/Common/Resources/error_64.png");
        message->SetAction("Ok", [weak] {
            if (auto page = std::static_pointer_cast<ReplicationSettingsViewModel>(weak.lock()))
                page->ShowContent(std::string(), nullptr);
        });
        self->ShowContent("qrc:/SingleMessageView.qml", message);
    });
}

}  // namespace VMRAppCommon
