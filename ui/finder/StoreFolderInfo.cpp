#include "ui/finder/StoreFolderInfo.h"

#include <QThread>
#include <QTimer>

#include <algorithm>

#include "assets/AssetFolder.h"
#include "ui/finder/StoreInfo.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/ItemObjectList.h"

using DraveneMIMEEngineCommon::FolderAttributeDeleted;
using DraveneMIMEEngineCommon::FolderAttributeError;
using DraveneMIMEEngineCommon::FolderTypeRoot;
using DraveneMIMEEngineCommon::IAssetFolder;

namespace {

constexpr const char* kRootIcon = "qrc:/Common/Resources/store_root_folder_64.png";
constexpr const char* kErrorIcon = "qrc:/Common/Resources/error_64.png";
constexpr const char* kDeletedIcon = "qrc:/Common/Resources/folder_deleted_64.png";
constexpr const char* kFolderIcon = "qrc:/Common/Resources/folder_yellow_64.png";

uint64_t CountFor(IAssetFolder& folder, int viewMode)
{
    switch (viewMode) {
    case 1: return folder.GetUnreadCount();
    case 2: return folder.GetFlaggedCount();
    default: return folder.GetAssetCount();
    }
}

QString FromU16(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Stores whose mail folders count the byte sizes of their mailbox files (Apple Mail mailboxes,
// Entourage, MBOX) rather than numbers of items.
bool CountsAreSizes(int storeType)
{
    return storeType == 1 || storeType == 2 || storeType == 6;
}

// The contact, calendar, task and note folders of such a store (an Entourage archive's vCard and
// iCalendar folders) count their files, as every other folder does.
bool CountsItems(IAssetFolder& folder)
{
    switch (folder.GetFolderType()) {
    case DraveneMIMEEngineCommon::FolderTypeCalendar:
    case DraveneMIMEEngineCommon::FolderTypeContacts:
    case DraveneMIMEEngineCommon::FolderTypeJournal:
    case DraveneMIMEEngineCommon::FolderTypeNotes:
    case DraveneMIMEEngineCommon::FolderTypeTasks: return true;
    default: return false;
    }
}

QString SizeText(uint64_t bytes)
{
    QString text;
    if (QObject* application = VMRAppCommon::GetAppObject()) {
        if (QMetaObject::invokeMethod(application, "getSizeString", Qt::DirectConnection, Q_RETURN_ARG(QString, text),
                                      Q_ARG(qint64, static_cast<qint64>(bytes))))
            return text;
    }
    return QString::number(bytes);
}

}  // namespace

StoreFolderInfo::StoreFolderInfo(QObject* parent, StoreInfo* owner, FolderPtr folder)
    : QObject(parent), owner_(owner), folder_(std::move(folder)), subFolders_(new ItemObjectList(this, nullptr))
{
}

StoreFolderInfo::StoreFolderInfo(QObject* parent, StoreInfo* owner, std::vector<StoreFolderInfo*> members)
    : QObject(parent), owner_(owner), members_(std::move(members)), subFolders_(new ItemObjectList(this, nullptr))
{
    // A group stands for its members: whatever the group is set to, they are set to.
    connect(this, &StoreFolderInfo::selectedChanged, this, [this] {
        for (StoreFolderInfo* member : members_)
            member->SetSelected(selected_);
    });
}

StoreFolderInfo::~StoreFolderInfo() = default;

QObject* StoreFolderInfo::GetSubFolders() const
{
    return subFolders_;
}

std::vector<StoreFolderInfo::FolderPtr> StoreFolderInfo::Folders() const
{
    if (members_.empty())
        return folder_ ? std::vector<FolderPtr>{folder_} : std::vector<FolderPtr>{};
    std::vector<FolderPtr> folders;
    folders.reserve(members_.size());
    for (StoreFolderInfo* member : members_) {
        if (member->folder_)
            folders.push_back(member->folder_);
    }
    return folders;
}

QString StoreFolderInfo::GetName() const
{
    const FolderPtr folder = members_.empty() ? folder_ : members_.front()->folder_;
    if (!folder)
        return {};
    return FromU16(mergedNames_ ? folder->GetDisplayName() : folder->GetName());
}

QString StoreFolderInfo::GetUID() const
{
    if (!members_.empty())
        return members_.front()->GetUID();
    return folder_ ? QmlText(folder_->GetFolderId()) : QString();
}

QString StoreFolderInfo::GetIcon() const
{
    if (!members_.empty()) {
        const bool anyLive = std::any_of(members_.begin(), members_.end(), [](StoreFolderInfo* member) {
            return member->folder_ && (member->folder_->GetAttributes() & FolderAttributeDeleted) == 0;
        });
        return QString::fromLatin1(anyLive ? kFolderIcon : kDeletedIcon);
    }
    if (!folder_)
        return QString::fromLatin1(kFolderIcon);
    if (folder_->GetFolderType() == FolderTypeRoot)
        return QString::fromLatin1(kRootIcon);
    const uint16_t attributes = folder_->GetAttributes();
    if (attributes & FolderAttributeError)
        return QString::fromLatin1(kErrorIcon);
    if (attributes & FolderAttributeDeleted)
        return QString::fromLatin1(kDeletedIcon);
    return QString::fromLatin1(kFolderIcon);
}

uint64_t StoreFolderInfo::GetCount() const
{
    uint64_t sum = 0;
    for (const FolderPtr& folder : Folders())
        sum += CountFor(*folder, viewMode_);
    return sum;
}

QString StoreFolderInfo::GetAssetCountText() const
{
    const uint64_t sum = GetCount();
    if (sum == 0)
        return {};
    const auto folders = Folders();
    if (owner_ && CountsAreSizes(owner_->GetStoreType()) &&
        std::none_of(folders.begin(), folders.end(), [](const FolderPtr& folder) { return folder && CountsItems(*folder); }))
        return SizeText(sum);
    return QString::number(sum);
}

bool StoreFolderInfo::IsBranchSelected() const
{
    if (selected_)
        return true;
    for (qint64 index = 0; index < subFolders_->GetCount(); ++index) {
        auto* child = static_cast<StoreFolderInfo*>(subFolders_->getObjectAtIndex(index));
        if (child && child->IsBranchSelected())
            return true;
    }
    return false;
}

void StoreFolderInfo::TallyMarks(bool& counted, bool& any, bool& all) const
{
    if (selected_ || GetCount() > 0) {
        counted = true;
        any = any || selected_;
        all = all && selected_;
    }
    for (qint64 index = 0; index < subFolders_->GetCount(); ++index) {
        if (auto* child = static_cast<StoreFolderInfo*>(subFolders_->getObjectAtIndex(index)))
            child->TallyMarks(counted, any, all);
    }
}

int StoreFolderInfo::GetCheckMark() const
{
    bool counted = false;
    bool any = false;
    bool all = true;
    TallyMarks(counted, any, all);
    if (!counted || !any)
        return 0;
    return all ? 2 : 1;
}

std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> StoreFolderInfo::GetStore() const
{
    return owner_ ? owner_->GetStore() : nullptr;
}

std::shared_ptr<VMRAppCommon::IVMRProfile> StoreFolderInfo::GetProfile() const
{
    return owner_ ? owner_->GetProfile() : nullptr;
}

// From another thread the write itself is queued too: the GUI thread reads the flags at any time.
void StoreFolderInfo::SetSelected(bool selected)
{
    auto store = [this, selected] {
        selected_ = selected;
        Q_EMIT selectedChanged();
        AnnounceBranchChange();
    };
    if (thread() == QThread::currentThread())
        store();
    else
        QMetaObject::invokeMethod(this, store, Qt::QueuedConnection);
}

void StoreFolderInfo::SetTag(QString tag)
{
    auto store = [this, tag = std::move(tag)] {
        tag_ = tag;
        Q_EMIT tagChanged();
    };
    if (thread() == QThread::currentThread())
        store();
    else
        QMetaObject::invokeMethod(this, store, Qt::QueuedConnection);
}

void StoreFolderInfo::setSelected(bool selected)
{
    if (selected_ == selected)
        return;
    selected_ = selected;
    Q_EMIT selectedChanged();
    AnnounceBranchChange();
}

void StoreFolderInfo::setTag(const QString& tag)
{
    if (tag_ == tag)
        return;
    tag_ = tag;
    Q_EMIT tagChanged();
}

void StoreFolderInfo::toggleSelection(bool onlyThis)
{
    if (onlyThis)
        setSelected(!selected_);
    else
        SetBranchSelectedRecursive(GetCheckMark() != 2);
}

void StoreFolderInfo::SetBranchSelectedRecursive(bool selected)
{
    setSelected(selected);
    for (qint64 index = 0; index < subFolders_->GetCount(); ++index) {
        if (auto* child = static_cast<StoreFolderInfo*>(subFolders_->getObjectAtIndex(index)))
            child->SetBranchSelectedRecursive(selected);
    }
}

// The entries above see their branch change too; members of a group are children of the entry
// that made the group, so the walk reaches the shown parents either way.
void StoreFolderInfo::AnnounceBranchChange()
{
    for (QObject* entry = this; entry != nullptr; entry = entry->parent()) {
        auto* folder = qobject_cast<StoreFolderInfo*>(entry);
        if (folder == nullptr)
            break;
        Q_EMIT folder->branchSelectedChanged();
    }
}

void StoreFolderInfo::ForEachFolder(const std::function<void(StoreFolderInfo*)>& visit)
{
    if (members_.empty()) {
        visit(this);
    } else {
        bool anySelected = false;
        for (StoreFolderInfo* member : members_) {
            visit(member);
            anySelected = anySelected || member->selected_;
        }
        if (anySelected)
            SetSelected(true);
    }
    for (qint64 index = 0; index < subFolders_->GetCount(); ++index) {
        if (auto* child = static_cast<StoreFolderInfo*>(subFolders_->getObjectAtIndex(index)))
            child->ForEachFolder(visit);
    }
}

void StoreFolderInfo::VisitEntries(const std::function<void(StoreFolderInfo*)>& visit)
{
    visit(this);
    for (StoreFolderInfo* member : members_)
        visit(member);
    for (qint64 index = 0; index < subFolders_->GetCount(); ++index) {
        if (auto* child = static_cast<StoreFolderInfo*>(subFolders_->getObjectAtIndex(index)))
            child->VisitEntries(visit);
    }
}

// Every entry of the last builds, shown or hidden by the view mode: the marks of hidden entries
// come back when the view mode shows them again.
void StoreFolderInfo::VisitBuilt(const std::function<void(StoreFolderInfo*)>& visit)
{
    visit(this);
    for (StoreFolderInfo* entry : built_)
        entry->VisitBuilt(visit);
}

void StoreFolderInfo::DropPreviousBuild()
{
    // Views may still hold the old entries until their delegates go: delete them later.
    for (StoreFolderInfo* entry : built_)
        entry->deleteLater();
    built_.clear();
}

bool StoreFolderInfo::BuildSubFolders(int viewMode, bool mergeFolderPaths, bool hideEmptyFolder)
{
    viewMode_ = viewMode;
    mergedNames_ = mergeFolderPaths;
    const std::vector<FolderPtr> folders = Folders();
    bool hasItems = false;
    for (const FolderPtr& folder : folders)
        hasItems = hasItems || CountFor(*folder, viewMode) != 0;

    // Ordered by display name, code unit by code unit: case matters.
    std::map<std::u16string, std::vector<StoreFolderInfo*>> byName;
    std::vector<StoreFolderInfo*> made;
    for (const FolderPtr& folder : folders) {
        for (const FolderPtr& sub : folder->GetSubFolders()) {
            if (!sub)
                continue;
            auto* entry = new StoreFolderInfo(this, owner_, sub);
            byName[sub->GetDisplayName()].push_back(entry);
            made.push_back(entry);
        }
    }

    subFolders_->Clear();
    DropPreviousBuild();

    const bool showEmpty = viewMode == 0 && !hideEmptyFolder;
    std::vector<QObject*> shown;
    for (auto& [name, entries] : byName) {
        if (mergeFolderPaths && entries.size() > 1) {
            auto* group = new StoreFolderInfo(this, owner_, entries);
            made.push_back(group);
            if (group->BuildSubFolders(viewMode, mergeFolderPaths, hideEmptyFolder) || showEmpty)
                shown.push_back(group);
            continue;
        }
        for (StoreFolderInfo* entry : entries) {
            if (entry->BuildSubFolders(viewMode, mergeFolderPaths, hideEmptyFolder) || showEmpty)
                shown.push_back(entry);
        }
    }
    built_ = std::move(made);
    if (shown.empty())
        return hasItems;
    subFolders_->AddObjects(shown);
    return true;
}

void StoreFolderInfo::CollectMarks(MarksById& marks)
{
    VisitBuilt([&marks](StoreFolderInfo* entry) {
        if (entry->IsGroup() || (!entry->selected_ && entry->tag_.isEmpty()))
            return;
        marks[entry->GetUID()] = Marks{entry->selected_, entry->tag_};
    });
}

void StoreFolderInfo::ApplyMarks(const MarksById& marks)
{
    if (marks.empty())
        return;
    std::vector<StoreFolderInfo*> groups;
    VisitBuilt([&](StoreFolderInfo* entry) {
        if (entry->IsGroup()) {
            groups.push_back(entry);
            return;
        }
        auto found = marks.find(entry->GetUID());
        if (found == marks.end())
            return;
        entry->setSelected(found->second.selected);
        entry->setTag(found->second.tag);
    });
    // A group shows checked when every folder it stands for is.
    for (StoreFolderInfo* group : groups) {
        const bool all = std::all_of(group->members_.begin(), group->members_.end(),
                                     [](StoreFolderInfo* member) { return member->selected_; });
        if (all && !group->selected_) {
            group->selected_ = true;
            Q_EMIT group->selectedChanged();
            group->AnnounceBranchChange();
        }
    }
}

void StoreFolderInfo::ScheduleAttributeRefresh()
{
    if (refreshPending_)
        return;
    refreshPending_ = true;
    QTimer::singleShot(StoreInfo::kAttributeDelayMs, this, [this] {
        refreshPending_ = false;
        Q_EMIT attribChanged();
    });
}
