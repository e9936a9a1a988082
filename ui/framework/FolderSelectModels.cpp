#include "ui/framework/FolderSelectModels.h"

#include <QPointer>

#include <set>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/StorageLocation.h"
#include "core/log/GlobalLog.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/ThreadTargets.h"
#include "streams/fs/DirectoryIterator.h"
#include "streams/fs/PathTraits.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathText.h"
#include "streams/fs/PathTraits.h"
#include "ui/framework/ItemObjectList.h"

namespace {

QString FolderNodeName(const std::shared_ptr<QObject>& node)
{
    auto* folder = qobject_cast<DVFolderSelectModel*>(node.get());
    return folder != nullptr ? folder->GetName() : QString();
}

// Worker results come back through the GUI-thread anchor; a node gone by then gets no answer.
void ToGuiThread(std::function<void()> step)
{
    if (QObject* anchor = DraveneCommon::GetMainThreadObject())
        QMetaObject::invokeMethod(anchor, std::move(step), Qt::AutoConnection);
}

}  // namespace

QString PathFolderName(const DVFileSystem::DVPath& path)
{
    using namespace DVFileSystem::PathText;
    const auto elements = Elements(path.path);
    size_t rootElements = (RootNameLength(path.path) > 0 ? 1 : 0) + (HasRootDirectory(path.path) ? 1 : 0);
    if (elements.size() <= rootElements)
        return QString();
    return QString::fromStdU16String(elements.back());
}

DVFolderSelectModel::DVFolderSelectModel(QObject* parent) : QObject(parent) {}

QObject* DVFolderSelectModel::GetSubFoldersObject() const
{
    return subFolders_;
}

void DVFolderSelectModel::SetSubFoldersObject(QObject* list)
{
    auto* children = qobject_cast<ItemObjectList*>(list);
    if (children == subFolders_)
        return;
    subFolders_ = children;
    Q_EMIT childrenChanged();
}

void DVFolderSelectModel::SetChildrenLoading(bool loading)
{
    if (childrenLoading_ == loading)
        return;
    childrenLoading_ = loading;
    Q_EMIT childrenChanged();
}

QObject* DVFolderSelectModel::getSubFolder(const QString& name) const
{
    if (subFolders_ == nullptr)
        return nullptr;
    auto found = subFolders_->FindObject(
        [&name](const std::shared_ptr<QObject>& child) { return FolderNodeName(child) == name; });
    return found.get();
}

ItemObjectList* DVFolderSelectModel::MakeChildList()
{
    return new ItemObjectList(this, [](const std::shared_ptr<QObject>& a, const std::shared_ptr<QObject>& b) {
        return QString::compare(FolderNodeName(a), FolderNodeName(b), Qt::CaseInsensitive) < 0;
    });
}

DVPathFolderInfoModel::DVPathFolderInfoModel(QObject* parent, DVFileSystem::DVPath path)
    : DVFolderSelectModel(parent), path_(std::move(path))
{
    name_ = PathFolderName(path_);
    pathDesc_ = path_.traits ? QString::fromStdU16String(DraveneMIMEEngineCommon::StorageLocationDisplayName(path_)) : QString();
}

void DVPathFolderInfoModel::loadChildren()
{
    if (childrenLoading_)
        return;
    if (subFolders_ != nullptr) {
        Q_EMIT childrenChanged();
        return;
    }
    childrenLoading_ = true;
    listingError_.clear();
    subFolders_ = MakeChildList();
    Q_EMIT childrenChanged();

    QPointer<DVPathFolderInfoModel> guard(this);
    DraveneCommon::RunDetached([guard, path = path_] {
        std::vector<DVFileSystem::DVPath> folders;
        try {
            for (DVFileSystem::DVDirectoryIterator it(path), end; !(it == end); ++it) {
                if (it->isFolder)
                    folders.push_back(it->path);
            }
        } catch (...) {
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: DVPathFolderInfo::loadChildren - Exception encountered while loading paths\n");
            ToGuiThread([guard] {
                if (guard)
                    guard->ForgetFailedListing();
            });
            return;
        }
        ToGuiThread([guard, folders = std::move(folders)] {
            if (guard)
                guard->AddListedChildren(folders);
        });
    });
}

void DVPathFolderInfoModel::AddListedChildren(const std::vector<DVFileSystem::DVPath>& listed)
{
    if (subFolders_ != nullptr) {
        std::set<DVFileSystem::DVPath> known;
        subFolders_->FindObject([&known](const std::shared_ptr<QObject>& child) {
            if (auto* node = qobject_cast<DVPathFolderInfoModel*>(child.get()))
                known.insert(node->GetPath());
            return false;
        });
        std::vector<QObject*> added;
        for (const auto& path : listed) {
            if (known.insert(path).second)
                added.push_back(new DVPathFolderInfoModel(subFolders_, path));
        }
        subFolders_->AddObjects(added);
    }
    childrenLoading_ = false;
    Q_EMIT childrenChanged();
}

void DVPathFolderInfoModel::ForgetFailedListing()
{
    if (subFolders_ != nullptr)
        subFolders_->deleteLater();
    subFolders_ = nullptr;
    childrenLoading_ = false;
    // A tree left empty would look like a server without folders.
    const auto scheme = path_.traits ? path_.GetScheme() : DVFileSystem::File;
    // A server that answered but could not be used is not "down": its own reason is given.
    const std::string failure = DVFileSystem::StorageFailureText(path_.traits.get());
    if (!failure.empty())
        listingError_ = QString::fromStdString(failure);
    else
        listingError_ = scheme == DVFileSystem::FTP || scheme == DVFileSystem::Cloud
                            ? QStringLiteral("The server could not be reached. Please check that it is running and try again.")
                            : QStringLiteral("This folder could not be read.");
    Q_EMIT childrenChanged();
}

void DVPathFolderInfoModel::createSubFolder(const QString& name)
{
    if (subFolders_ == nullptr && !childrenLoading_)
        loadChildren();
    if (getSubFolder(name) != nullptr) {
        Q_EMIT createSubFolderUpdate(nullptr);
        return;
    }
    QPointer<DVPathFolderInfoModel> guard(this);
    DVFileSystem::DVPath folder = path_.Combine(name.toStdU16String());
    DraveneCommon::RunDetached([guard, folder, name] {
        const bool created = DVFileSystem::CreateFolderTree(folder) == 1;
        ToGuiThread([guard, created, name] {
            if (guard)
                guard->FinishCreate(created, name);
        });
    });
}

void DVPathFolderInfoModel::FinishCreate(bool created, const QString& name)
{
    // A failed listing may have dropped the child list meanwhile: nothing to add the node to.
    if (!created || subFolders_ == nullptr) {
        Q_EMIT createSubFolderUpdate(nullptr);
        return;
    }
    QObject* child = getSubFolder(name);
    if (child == nullptr) {
        child = new DVPathFolderInfoModel(subFolders_, path_.Combine(name.toStdU16String()));
        subFolders_->AddObject(child);
    }
    Q_EMIT createSubFolderUpdate(child);
}

IFolderSelectModel::IFolderSelectModel(QObject* parent, std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder)
    : DVFolderSelectModel(parent), folder_(std::move(folder))
{
    if (folder_) {
        name_ = QString::fromStdU16String(folder_->GetName());
        pathDesc_ = QString::fromStdU16String(folder_->GetFullName());
    }
}

IFolderSelectModel::IFolderSelectModel(QObject* parent, const QString& name, const QString& pathDesc)
    : DVFolderSelectModel(parent)
{
    name_ = name;
    pathDesc_ = pathDesc;
}

void IFolderSelectModel::loadChildren()
{
    if (subFolders_ != nullptr)
        return;
    subFolders_ = MakeChildList();
    if (folder_) {
        for (auto& child : folder_->GetSubFolders())
            subFolders_->AddObject(static_cast<QObject*>(new IFolderSelectModel(this, child)));
    }
    childrenLoading_ = false;
    Q_EMIT childrenChanged();
}

void IFolderSelectModel::createSubFolder(const QString& name)
{
    loadChildren();
    if (getSubFolder(name) != nullptr) {
        Q_EMIT createSubFolderUpdate(nullptr);
        return;
    }
    std::u16string description = pathDesc_.toStdU16String();
    DVFileSystem::PathText::Join(description, name.toStdU16String());
    auto* node = new IFolderSelectModel(this, name, QString::fromStdU16String(description));
    subFolders_->AddObject(static_cast<QObject*>(node));
    Q_EMIT createSubFolderUpdate(node);
}
