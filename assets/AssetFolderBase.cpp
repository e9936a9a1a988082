#include "assets/AssetFolderBase.h"

#include <atomic>
#include <stdexcept>

#include "assets/FolderTreeLock.h"
#include "assets/StoreNotifications.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/NotificationTypeIds.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::atomic<int32_t> folderSenderTypeSlot {0};
[[maybe_unused]] const int32_t senderTypeAssigned = AllocateSenderTypeId(folderSenderTypeSlot);

bool IsSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// The last component of a path text; trailing separators do not make an empty name.
std::u16string LastComponent(const std::u16string& path)
{
    size_t end = path.size();
    while (end > 0 && IsSeparator(path[end - 1]))
        --end;
    size_t begin = end;
    while (begin > 0 && !IsSeparator(path[begin - 1]))
        --begin;
    return path.substr(begin, end - begin);
}

std::u16string ChildFullName(std::u16string parentFullName, const std::u16string& childName)
{
    if (!childName.empty()) {
        if (!parentFullName.empty() && parentFullName.back() != u'\\')
            parentFullName += u'\\';
        parentFullName += childName;
    }
    return parentFullName;
}

using TreeGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace

int32_t AssetFolderBase::SenderTypeId()
{
    return AllocateSenderTypeId(folderSenderTypeSlot);
}

AssetFolderBase::AssetFolderBase(const std::u16string& name, const std::u16string& path,
                                 std::weak_ptr<IAssetStore> store, std::weak_ptr<AssetFolderBase> parent,
                                 bool subclassFlag)
    : name(name.empty() ? LastComponent(path) : name), path(path), subclassFlag(subclassFlag),
      store_(std::move(store)), parent_(std::move(parent)), treeLock_(FolderTreeLockForStore(store_))
{
    TreeGuard hold(*treeLock_);
    folderType = parent_.lock() ? FolderTypeFolder : FolderTypeRoot;
    // A new folder's id is empty, so the refresh derives it from the full name: no one else
    // sees this folder yet, so nothing can refuse the id.
    RefreshFolderIdLocal();
}

std::string AssetFolderBase::IdForFullName(const std::u16string& newFullName) const
{
    return DraveneStringUtilities::UrlEncode(DraveneStringUtilities::WideToUTF8(newFullName));
}

bool AssetFolderBase::IsDerivedId() const
{
    if (folderId.empty() && fullName.empty())
        return true;
    return folderId == IdForFullName(fullName);
}

bool AssetFolderBase::SameStore(const AssetFolderBase& other) const
{
    return !store_.owner_before(other.store_) && !other.store_.owner_before(store_);
}

std::u16string AssetFolderBase::GetName()
{
    TreeGuard hold(*treeLock_);
    return name;
}

std::u16string AssetFolderBase::GetDisplayName()
{
    TreeGuard hold(*treeLock_);
    return name;
}

std::u16string AssetFolderBase::GetFullName()
{
    TreeGuard hold(*treeLock_);
    return fullName;
}

std::string AssetFolderBase::GetFolderId()
{
    TreeGuard hold(*treeLock_);
    return folderId;
}

std::shared_ptr<IAssetFolder> AssetFolderBase::GetParentFolder()
{
    TreeGuard hold(*treeLock_);
    return parent_.lock();
}

void AssetFolderBase::RefreshFolderId()
{
    TreeGuard hold(*treeLock_);
    RefreshFolderIdLocal();
}

void AssetFolderBase::RefreshFolderIdLocal()
{
    const bool derived = IsDerivedId();
    if (auto parent = parent_.lock()) {
        fullName = ChildFullName(parent->GetFullName(), name);
        for (const auto& kid : children.All())
            kid->RefreshFolderId();
    } else {
        fullName = u"\\";
    }
    if (derived)
        SetFolderId(IdForFullName(fullName));
}

bool AssetFolderBase::SetFolderId(const std::string& newId)
{
    TreeGuard hold(*treeLock_);
    if (newId == folderId)
        return true;
    if (auto parent = parent_.lock()) {
        auto self = weak_from_this().lock();
        if (self && parent->children.Contains(self)) {
            // A sibling's id is refused: taking it would drop this folder from the tree.
            if (!parent->children.RekeyId(self, folderId, newId))
                return false;
            folderId = newId;
            return true;
        }
    }
    folderId = newId;
    return true;
}

void AssetFolderBase::SetName(const std::u16string& newName)
{
    TreeGuard hold(*treeLock_);
    if (newName == name)
        return;
    if (auto parent = parent_.lock()) {
        auto self = weak_from_this().lock();
        if (self && parent->children.Contains(self)) {
            if (!parent->children.RekeyName(self, name, newName))
                return;
        }
    }
    name = newName;
}

int AssetFolderBase::LoadSubFolders()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    childrenLoaded = true;
    return 0;
}

std::vector<std::shared_ptr<IAssetFolderMutable>> AssetFolderBase::GetSubFoldersMutable()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    LoadSubFolders();
    TreeGuard holdTree(*treeLock_);
    std::vector<std::shared_ptr<IAssetFolderMutable>> all;
    for (const auto& child : children.All())
        all.push_back(child);
    return all;
}

std::vector<std::shared_ptr<IAssetFolder>> AssetFolderBase::GetSubFolders()
{
    std::vector<std::shared_ptr<IAssetFolder>> all;
    for (const auto& child : GetSubFoldersMutable())
        all.push_back(child);
    return all;
}

uint64_t AssetFolderBase::GetSubFolderCount()
{
    TreeGuard hold(*treeLock_);
    return children.Size();
}

std::shared_ptr<IAssetFolderMutable> AssetFolderBase::FindSubFolderMutableByName(const std::u16string& childName)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    LoadSubFolders();
    TreeGuard holdTree(*treeLock_);
    return children.FindByName(childName);
}

std::shared_ptr<IAssetFolderMutable> AssetFolderBase::FindSubFolderMutableById(const std::string& childId)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    LoadSubFolders();
    TreeGuard holdTree(*treeLock_);
    return children.FindById(childId);
}

std::shared_ptr<IAssetFolder> AssetFolderBase::GetSubFolderByName(const std::u16string& childName)
{
    return FindSubFolderMutableByName(childName);
}

std::shared_ptr<IAssetFolder> AssetFolderBase::GetSubFolderById(const std::string& childId)
{
    return FindSubFolderMutableById(childId);
}

std::shared_ptr<IAssetIterator> AssetFolderBase::GetAssetIterator(int, ProgressPtr, CancelPtr, LoggerPtr)
{
    throw std::runtime_error(
        "Failed to get GetAssetIterator for base-class. This method should be implemented in derived class.");
}

int AssetFolderBase::RetrieveAsset(const std::string&, ProgressPtr, CancelPtr, LoggerPtr, std::shared_ptr<IAsset>*)
{
    throw std::runtime_error(
        "Failed to RetrieveAsset for base-class. This method should be implemented in derived class.");
}

int AssetFolderBase::UpdateNewAssetStatus(const std::string&, CancelPtr, LoggerPtr, int)
{
    throw std::runtime_error(
        "Failed to UpdateNewAssetStatus for base-class. This method should be implemented in derived class.");
}

int AssetFolderBase::DeleteAsset(const std::string&, ProgressPtr, CancelPtr, LoggerPtr)
{
    throw std::runtime_error(
        "Failed to DeleteAsset for base-class. This method should be implemented in derived class.");
}

std::shared_ptr<IAssetStoreMutable> AssetFolderBase::GetStoreMutable()
{
    return std::dynamic_pointer_cast<IAssetStoreMutable>(store_.lock());
}

bool AssetFolderBase::IsSelfOrAncestorLocked(const std::shared_ptr<AssetFolderBase>& folder)
{
    // Only folders of one store are walked: they share the tree lock the caller holds.
    for (auto up = weak_from_this().lock(); up; up = up->parent_.lock()) {
        if (up == folder)
            return true;
    }
    return false;
}

void AssetFolderBase::LinkChildLocked(const std::shared_ptr<AssetFolderBase>& child)
{
    child->parent_ = weak_from_this();
    child->RefreshFolderId();
    children.Insert(child);
}

bool AssetFolderBase::AddSubFolder(const std::shared_ptr<AssetFolderBase>& child)
{
    if (!child || !SameStore(*child))
        return false;
    if (weak_from_this().expired())
        throw std::bad_weak_ptr();
    TreeGuard hold(*treeLock_);
    // Linking an ancestor below would make a cycle, and re-deriving ids round it never ends.
    if (IsSelfOrAncestorLocked(child))
        return false;
    // A folder has one parent: one that another parent still lists is moved by MoveAssetFolder,
    // never listed twice (its full name and id could match only one place).
    auto currentParent = child->parent_.lock();
    if (currentParent && currentParent.get() != this && currentParent->children.Contains(child))
        return false;
    LinkChildLocked(child);
    return true;
}

bool AssetFolderBase::AddUniqueSubFolder(const std::shared_ptr<AssetFolderBase>& child, LoggerPtr logger,
                                         const std::u16string& what)
{
    if (!child)
        return false;
    const std::u16string wanted = child->GetName();
    std::u16string unique;
    if (FindSubFolderMutableByName(wanted)) {
        unique = MakeUniqueSubFolderName(wanted, nullptr, nullptr);
        child->SetName(unique);
        child->RefreshFolderId();
    }
    const bool listed = AddSubFolder(child) && FindSubFolderMutableByName(child->GetName()) == child;
    if (listed && unique.empty())
        return true;
    std::u16string below = GetFullName();
    if (below.empty() || below == u"\\")
        below = GetName();
    const std::u16string line =
        listed ? u"[Warning] A second " + what + u" named \"" + wanted + u"\" below \"" + below +
                     u"\" is listed as \"" + unique + u"\"."
               : u"[Error] The " + what + u" \"" + wanted + u"\" below \"" + below + u"\" is left out.";
    if (logger)
        logger->Log(line, true, true);
    else
        DV_LOG(DraveneCommon::LogError, "%s WARNING: %s\n", DraveneStringUtilities::WideToUTF8(line).c_str());
    return listed;
}

bool AssetFolderBase::RemoveSubFolderById(const std::string& childId)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    std::shared_ptr<AssetFolderBase> removed;  // released after the tree lock
    TreeGuard holdTree(*treeLock_);
    removed = children.FindById(childId);
    return children.RemoveById(childId);
}

int AssetFolderBase::CreateAssetFolder(const std::u16string&, int, const std::string&, CancelPtr, LoggerPtr,
                                       std::shared_ptr<IAssetFolderMutable>& created)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!created)
        return 2;
    const std::string createdId = created->GetFolderId();
    {
        TreeGuard holdTree(*treeLock_);
        auto listed = children.FindById(createdId);
        if (!listed || listed.get() != dynamic_cast<AssetFolderBase*>(created.get()))
            return 2;
    }
    Post(std::make_shared<AssetFolderCreateNotification>(store_.lock(), created));
    return 0;
}

int AssetFolderBase::DeleteAssetFolder(const std::string&, CancelPtr, LoggerPtr)
{
    auto self = weak_from_this().lock();
    std::string removedId;
    {
        TreeGuard hold(*treeLock_);
        auto parent = parent_.lock();
        if (!parent)
            return 2;
        removedId = folderId;
        // Only this folder's own entry: its id may meanwhile belong to another folder there.
        if (!self || parent->children.Contains(self))
            parent->children.RemoveById(removedId);
    }
    Post(std::make_shared<AssetFolderDeleteNotification>(store_.lock(), removedId));
    return 0;
}

int AssetFolderBase::RenameAssetFolder(const std::u16string& newName, CancelPtr, LoggerPtr)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto store = store_.lock();
    std::shared_ptr<AssetFolderBase> self;
    std::string renamedId;
    {
        TreeGuard holdTree(*treeLock_);
        if (newName == name)
            return 0;
        auto parent = parent_.lock();
        if (!parent || !store)
            return 2;
        self = shared_from_this();
        // A sibling's name (in any case) or the id this name would give is refused: the parent
        // lists each name and id once, and a clash would drop this folder from the tree.
        auto byName = parent->children.FindByName(newName);
        if (byName && byName != self)
            return 2;
        if (IsDerivedId()) {
            auto byId = parent->children.FindById(IdForFullName(ChildFullName(parent->fullName, newName)));
            if (byId && byId != self)
                return 2;
        }
        SetName(newName);
        RefreshFolderId();
        renamedId = folderId;
    }
    Post(std::make_shared<AssetFolderAttributeUpdateNotification>(store, self, renamedId));
    return 0;
}

int AssetFolderBase::MoveAssetFolder(std::shared_ptr<IAssetFolderMutable> newParentFolder, CancelPtr, LoggerPtr)
{
    auto newParent = std::dynamic_pointer_cast<AssetFolderBase>(newParentFolder);
    // Loading takes the new parent's own lock and may link children: it comes before the tree lock.
    if (newParent && SameStore(*newParent))
        newParent->LoadSubFolders();
    auto store = store_.lock();
    std::shared_ptr<AssetFolderBase> self;
    std::string movedName, movedId;
    {
        TreeGuard hold(*treeLock_);
        auto currentParent = parent_.lock();
        if (newParentFolder.get() == static_cast<IAssetFolderMutable*>(currentParent.get()))
            return 0;
        if (!store)
            return 2;
        self = shared_from_this();
        // A folder of another store, this folder itself or one of its descendants cannot take it;
        // the new parent must have room for this folder's name and for the id it will have there.
        bool refused = !currentParent || !newParent || !SameStore(*newParent) || newParent->IsSelfOrAncestorLocked(self);
        if (!refused) {
            auto byName = newParent->children.FindByName(name);
            const std::string idThere =
                IsDerivedId() ? IdForFullName(ChildFullName(newParent->fullName, name)) : folderId;
            auto byId = newParent->children.FindById(idThere);
            refused = (byName && byName != self) || (byId && byId != self);
        }
        if (!refused) {
            if (currentParent->children.Contains(self))
                currentParent->children.RemoveById(folderId);
            newParent->LinkChildLocked(self);
        } else {
            movedName = DraveneStringUtilities::WideToUTF8(name);
            movedId = folderId;
            self.reset();
        }
    }
    if (self) {
        Post(std::make_shared<AssetFolderMoveNotification>(store, self));
        return 0;
    }
    DV_LOG(DraveneCommon::LogError, "%s ERROR: Couldn't move folder %s[%s] under %s\n", movedName.c_str(),
           movedId.c_str(), newParentFolder ? newParentFolder->GetFolderId().c_str() : "[Not Found]");
    return 2;
}

bool AssetFolderBase::AddAsset(std::shared_ptr<IAsset>, ProgressPtr, CancelPtr, LoggerPtr)
{
    return true;
}

void AssetFolderBase::NotifyContentUpdated(std::shared_ptr<IAsset>, ProgressPtr, CancelPtr, LoggerPtr)
{
    auto notification = std::make_shared<AssetStoreUpdateContentNotification>(store_.lock());
    notification->folderIds.insert(GetFolderId());
    Post(std::move(notification));
}

AssetCopyResult AssetFolderBase::UpdateAsset(std::shared_ptr<IAsset>, ProgressPtr, CancelPtr, LoggerPtr,
                                             const std::string&)
{
    return AssetCopyResult(3, "");
}

void AssetFolderBase::UpdateAssets(const std::vector<AssetCopyItem>& items, ProgressPtr progress, CancelPtr cancel,
                                   LoggerPtr logger, const AssetCopyDone& done)
{
    for (size_t index = 0; index < items.size(); ++index) {
        const AssetCopyResult copy = UpdateAsset(items[index].asset, progress, cancel, logger, items[index].sourceId);
        if (done && !done(index, copy))
            return;
    }
}

std::u16string AssetFolderBase::MakeUniqueSubFolderName(const std::u16string& wanted, CancelPtr, LoggerPtr)
{
    return UniqueSubFolderName(wanted, {});
}

std::u16string AssetFolderBase::UniqueSubFolderName(const std::u16string& wanted,
                                                    const std::function<bool(const std::u16string&)>& alsoTaken)
{
    const auto free = [&](const std::u16string& candidate) {
        return !FindSubFolderMutableByName(candidate) && !(alsoTaken && alsoTaken(candidate));
    };
    if (free(wanted))
        return wanted;
    for (uint64_t n = 1;; ++n) {
        const std::string digits = std::to_string(n);
        std::u16string candidate = wanted + u" (" + std::u16string(digits.begin(), digits.end()) + u")";
        if (free(candidate))
            return candidate;
    }
}

void AssetFolderBase::SetAttributes(uint16_t word, CancelPtr, LoggerPtr)
{
    attributes = word;
    Post(std::make_shared<AssetFolderAttributeUpdateNotification>(store_.lock(), shared_from_this(), GetFolderId()));
}

std::list<std::string> AssetFolderBase::GetAssetIdList(CancelPtr, LoggerPtr)
{
    return {};
}

void AssetFolderBase::Post(std::shared_ptr<IDVNotification> notification)
{
    DVNotificationCenter::Instance()->PostNotification(std::move(notification));
}

}  // namespace DraveneMIMEEngineCommon
