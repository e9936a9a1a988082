#include "ui/dashboard/OpenArchiveViewModel.h"

#include <algorithm>
#include <array>
#include <map>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "core/log/GlobalLog.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/HostPath.h"
#include "stores/archive/ArchiveAddressText.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/PathTraits.h"
#include "ui/dashboard/ArchiveStorageLocation.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/ItemObjectList.h"

namespace VMRAppCommon {

namespace {

constexpr const char* kArchivesFolder = "Velmoor-Archives";
constexpr int kLocationStatusInUse = 2;

}  // namespace

OpenArchiveViewModel::OpenArchiveViewModel()
{
    storageLocations_ = new DeferredItemobjectList(this, [] { return qint64(0); }, [](qint64) -> QObject* { return nullptr; });
    availableSpaces_ = new ItemObjectList(this, nullptr);
    if (auto manager = GetSpaceManager()) {
        for (const auto& space : manager->GetSpaces()) {
            // A space made only for the locations that use it is no place to look for archives.
            if (!space || (space->GetFlags() & kSpaceDeleteWhenUnused) != 0)
                continue;
            availableSpaces_->AddObject(static_cast<QObject*>(new SpaceInfoItem(this, space)));
        }
    }
    MoveToGuiThread();
}

QObject* OpenArchiveViewModel::GetStorageLocations() const
{
    return storageLocations_;
}

QObject* OpenArchiveViewModel::GetAvailableSpaces() const
{
    return availableSpaces_;
}

void OpenArchiveViewModel::setLoading(bool loading)
{
    if (loading == loading_)
        return;
    loading_ = loading;
    Q_EMIT loadingChanged();
}

void OpenArchiveViewModel::handleVlmSelectionInSpace(qlonglong available_space_index)
{
    auto* item = qobject_cast<SpaceInfoItem*>(availableSpaces_->getObjectAtIndex(available_space_index));
    if (!item || !item->GetSpace())
        return;
    const auto& space = item->GetSpace();
    if (space->GetUID() == kLocalDiskSpaceUID) {
        Q_EMIT browseVlmInLocation(QString(), nullptr, QString());
        return;
    }
    auto* root = new DVPathFolderInfoModel(this, space->GetLocation());
    // An FTP server may refuse new folders; elsewhere the folder is where backups go by default.
    if (space->GetCloudProvider() != DraveneMIMEEngineCommon::ProviderFTP)
        root->createSubFolder(QString::fromLatin1(kArchivesFolder));
    Q_EMIT browseVlmInLocation(QmlText(space->GetUID()), root, QString::fromLatin1(kArchivesFolder));
}

void OpenArchiveViewModel::scanArchivesInLocalFolder(const QUrl& folderUrl)
{
    const std::u16string path = DVPlatform::FromHostPath(Utf8Text(folderUrl.toLocalFile()));
    StartScan(kLocalDiskSpaceUID, DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), path));
}

void OpenArchiveViewModel::scanArchivesInSpaceFolder(const QString& spaceuid, QObject* selectedFolder)
{
    auto* folder = qobject_cast<DVPathFolderInfoModel*>(selectedFolder);
    if (!folder)
        return;
    StartScan(Utf8Text(spaceuid), folder->GetPath());
}

void OpenArchiveViewModel::StartScan(const std::string& spaceUID, const DVFileSystem::DVPath& folder)
{
    // The worker holds the model: a scan that outlives the page publishes into a model nobody
    // shows, never into a freed one.
    auto self = std::static_pointer_cast<OpenArchiveViewModel>(weak_from_this().lock());
    if (!self)
        return;
    setLoading(true);
    // The worker reads the rows as they are now: the overlay keeps the user from changing them.
    DraveneCommon::RunDetached(
        [self, spaceUID, folder, current = rows_] { self->ScanArchivesInPath(spaceUID, folder, current); });
}

void OpenArchiveViewModel::ScanArchivesInPath(const std::string& spaceUID, const DVFileSystem::DVPath& folder,
                                              Rows current)
{
    auto self = std::static_pointer_cast<OpenArchiveViewModel>(weak_from_this().lock());
    try {
        auto manager = GetSpaceManager();
        auto space = manager ? manager->GetSpace(spaceUID) : nullptr;
        if (!space)
            throw std::runtime_error("no such space");
        std::map<ArchivedStorage::UUIDBytes, std::shared_ptr<DraveneMIMEEngineCommon::StorageLocation>> found;
        for (const auto& row : current)
            found.emplace(row->GetFolderUUID(), row->GetStorageLocation());
        for (const auto& entry : DVFileSystem::DVDirectoryIterator(folder)) {
            if (!entry.isFolder)
                continue;
            // Only the last element matters, and most folders are passed over by its length alone.
            const std::u16string& text = entry.path.path;
            const size_t cut = text.find_last_of(u"/\\");
            const std::u16string_view last = cut == std::u16string::npos
                                                  ? std::u16string_view(text)
                                                  : std::u16string_view(text).substr(cut + 1);
            if (last.size() != 36 || std::any_of(last.begin(), last.end(), [](char16_t c) { return c > 0x7f; }))
                continue;
            const std::string name(last.begin(), last.end());
            ArchivedStorage::UUIDBytes uuid {};
            if (!ArchivedStorage::ParseArchiveFolderName(name, uuid.data()) || found.count(uuid) != 0)
                continue;
            // The scanned path is already the full path in the space's scheme; joining it to the
            // space's root once more would name nothing on a space whose root is not "/".
            found.emplace(uuid, std::make_shared<SpaceStorageLocation>(space, folder.path, 0, 0, kLocationStatusInUse,
                                                                       name, 0, kLocationPathIsFull));
        }
        Rows rows;
        int number = 1;
        for (const auto& [uuid, location] : found)
            rows.push_back(MakeViewModel<ArchiveStorageLocation>(number++, location, uuid));
        DraveneCommon::PostToGuiThread([self, rows = std::move(rows)]() mutable {
            if (self)
                self->PublishRows(std::move(rows));
        });
    } catch (const std::exception&) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: OpenArchiveViewModel::ScanArchivesInPath - Exception occurred while trying to access vlm "
               "location\n");
        DraveneCommon::PostToGuiThread([self] {
            if (self)
                self->EndFailedScan();
        });
    }
}

void OpenArchiveViewModel::PublishRows(Rows rows)
{
    rows_ = std::move(rows);
    ShowRows();
    setLoading(false);
}

void OpenArchiveViewModel::ShowRows()
{
    // The list answers from a copy of its own: it must still see the rows the view has while it
    // tells the view that they go and the new ones come.
    auto shown = std::make_shared<const Rows>(rows_);
    storageLocations_->UpdateCallbacks([shown] { return static_cast<qint64>(shown->size()); },
                                       [shown](qint64 at) -> QObject* {
                                           return at >= 0 && at < static_cast<qint64>(shown->size())
                                                      ? (*shown)[static_cast<size_t>(at)].get()
                                                      : nullptr;
                                       });
}

void OpenArchiveViewModel::EndFailedScan()
{
    setLoading(false);
}

void OpenArchiveViewModel::removeStorageLocation(qlonglong index)
{
    if (index < 0 || index >= static_cast<qlonglong>(rows_.size()))
        return;
    rows_.erase(rows_.begin() + index);
    ShowRows();
}

void OpenArchiveViewModel::handleContinue()
{
    if (continueHandler_)
        continueHandler_();
}

}  // namespace VMRAppCommon
