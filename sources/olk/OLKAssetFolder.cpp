#include "sources/olk/OLKAssetFolder.h"

#include <charconv>
#include <map>
#include <set>
#include <stdexcept>

#include "assets/AssetQueryResults.h"
#include "core/log/GlobalLog.h"
#include "core/log/Logger.h"
#include "core/text/UUID.h"
#include "sources/olk/OLKAssetStateTable.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKDatabaseStore.h"

namespace DraveneMIMEEngineCommon {

namespace olkfolder {

int FolderTypeOfKind(int32_t kind)
{
    switch (kind) {
    case olkintp::OLKItemKindMessage: return FolderTypeMail;
    case olkintp::OLKItemKindContact: return FolderTypeContacts;
    case olkintp::OLKItemKindEvent: return FolderTypeCalendar;
    case olkintp::OLKItemKindNote: return FolderTypeNotes;
    case olkintp::OLKItemKindTask: return FolderTypeTasks;
    default: return FolderTypeFolder;
    }
}

bool AttributesOfSpecialCode(uint16_t code, uint16_t& attributes)
{
    switch (code) {
    case 0: attributes = 0x20; return true;
    case 1: attributes = 0x2; return true;
    case 2: attributes = 0x8; return true;
    case 8: attributes = 0x80; return true;
    case 9: attributes = 0x100; return true;
    case 10: attributes = 0x8; return true;
    case 12: attributes = 0x40; return true;
    case 105: attributes = 0x4; return true;
    default: return false;
    }
}

// An optional sign, then decimal digits only; "-n" wraps as the unsigned conversion does.
bool ParseUnsigned64(const std::string& text, uint64_t& value)
{
    if (text.empty())
        return false;
    size_t start = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        start = 1;
    }
    if (start >= text.size())
        return false;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return false;
    if (negative)
        value = 0 - value;
    return true;
}

int AssetTypeOfSignature(uint32_t signature)
{
    switch (signature) {
    case olkintp::OLKSignatureEvent: return AssetTypeCalendarEvent;
    case olkintp::OLKSignatureContact: return AssetTypeContact;
    case olkintp::OLKSignatureMessage:
    case olkintp::OLKSignatureMessageSource: return AssetTypeEmail;
    case olkintp::OLKSignatureNote: return AssetTypeNote;
    case olkintp::OLKSignatureTask: return AssetTypeTask;
    default: return 0;
    }
}

}  // namespace olkfolder

bool OLKParseUnsigned64(const std::string& text, uint64_t& value)
{
    return olkfolder::ParseUnsigned64(text, value);
}

OLKAssetFolder::OLKAssetFolder(std::shared_ptr<olkintp::OLKContainer> container,
                               const std::shared_ptr<IAssetStore>& store, const std::shared_ptr<AssetFolderBase>& parent,
                               const std::u16string& name, int folderType)
    : AssetFolderBase(name.empty() && container ? container->name : name, std::u16string(), store, parent, false),
      container_(std::move(container))
{
    this->folderType = folderType;
    if (container_) {
        this->folderType = olkfolder::FolderTypeOfKind(container_->kind);
        uint16_t code = 0;
        uint16_t word = 0;
        if (container_->GetSpecialFolderType(code) && olkfolder::AttributesOfSpecialCode(code, word))
            attributes = word;
    }
    if (!name.empty())
        SetName(name);
    else if (container_)
        SetName(container_->name);
    SetFolderId(container_ ? std::to_string(container_->id) : std::string("OLKRoot"));
    RefreshFolderId();
}

std::shared_ptr<OLKDatabaseStore> OLKAssetFolder::GetOLKStore()
{
    return std::dynamic_pointer_cast<OLKDatabaseStore>(GetStore());
}

int OLKAssetFolder::RefreshProperties()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (container_)
        assetCount = container_->items.size();
    return 0;
}

void OLKAssetFolder::MarkChildrenLoaded()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    childrenLoaded = true;
}

int OLKAssetFolder::LoadSubFolders()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    // The children are built once; GetSubFolders asks on every call, and the store's own tree
    // (which leaves out task, note and journal folders) must not be rebuilt behind its back.
    if (childrenLoaded)
        return 0;
    std::vector<std::shared_ptr<olkintp::OLKContainer>> subContainers;
    if (container_) {
        subContainers = container_->subContainers;
    } else {
        auto store = GetOLKStore();
        auto reader = store ? store->GetReader() : nullptr;
        if (!reader)
            return AssetFolderBase::LoadSubFolders();
        subContainers = reader->GetRootContainers();
    }
    std::map<const olkintp::OLKContainer*, std::shared_ptr<OLKAssetFolder>> former;
    {
        auto tree = LockTree();
        for (const auto& child : children.All())
            if (auto folder = std::dynamic_pointer_cast<OLKAssetFolder>(child))
                former[folder->GetContainer().get()] = folder;
        children.Clear();
    }
    auto self = std::static_pointer_cast<AssetFolderBase>(shared_from_this());
    for (const auto& sub : subContainers) {
        const auto it = former.find(sub.get());
        if (it != former.end()) {
            AddSubFolder(it->second);
            continue;
        }
        auto folder = std::make_shared<OLKAssetFolder>(sub, GetStore(), self, std::u16string(), FolderTypeFolder);
        folder->RefreshProperties();
        AddSubFolder(folder);
    }
    return AssetFolderBase::LoadSubFolders();
}

std::shared_ptr<IAssetIterator> OLKAssetFolder::GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                                 LoggerPtr logger)
{
    if (kind != 0 && kind != 1)
        return nullptr;
    return std::make_shared<OLKAssetFolderIterator>(
        std::move(progress), std::move(cancel), std::move(logger),
        std::static_pointer_cast<OLKAssetFolder>(shared_from_this()), kind);
}

int OLKAssetFolder::RetrieveAsset(const std::string& assetId, ProgressPtr, CancelPtr, LoggerPtr,
                                  std::shared_ptr<IAsset>* asset)
{
    uint64_t wanted = 0;
    if (!olkfolder::ParseUnsigned64(assetId, wanted))
        return 2;
    if (!container_ || !asset)
        return 0;
    auto store = GetOLKStore();
    for (const auto& item : container_->items) {
        if (OLKItemId(*item) != wanted)
            continue;
        std::string key;
        *asset = CreateOLKAssetAnyLayout(item, store ? store->GetReader() : nullptr, key);
        break;
    }
    return 0;
}

int OLKAssetFolder::UpdateNewAssetStatus(const std::string&, CancelPtr, LoggerPtr, int status)
{
    auto store = GetOLKStore();
    if (!container_ || !store)
        return 0;
    if (status != 0)
        DeleteAssetStates(store->GetDatabase(), false, container_->id, 0);
    else
        MarkAssetsSettled(store->GetDatabase(), container_->id, 0);
    return 0;
}

std::list<std::string> OLKAssetFolder::GetAssetIdList(CancelPtr, LoggerPtr)
{
    std::list<std::string> ids;
    if (!container_)
        return ids;
    auto store = GetOLKStore();
    auto reader = store ? store->GetReader() : nullptr;
    for (const auto& item : container_->items) {
        std::string key;
        auto asset = CreateOLKAssetAnyLayout(item, reader, key);
        if (asset && (asset->GetFlags() & IAsset::PartialFlag) != 0)
            ids.push_back(key);
    }
    return ids;
}

std::u16string OLKAssetFolder::MapFileName(const std::u16string&)
{
    throw std::runtime_error("OLKAssetFolder::MapFileName : Not implemented.");
}

bool OLKAssetFolder::ShouldHandleThisFile(const std::u16string&)
{
    throw std::runtime_error("OLKAssetFolder::ShouldHandleThisFile : Not implemented.");
}

OLKAssetFolderIterator::OLKAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                               std::shared_ptr<OLKAssetFolder> folder, int mode)
    : progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder)), mode_(mode)
{
}

int OLKAssetFolderIterator::Initialize()
{
    if (initialized_)
        return 0;
    initialized_ = true;
    const auto container = folder_->GetContainer();
    if (container && mode_ == 1) {
        auto store = folder_->GetOLKStore();
        sqlite3* db = store ? store->GetDatabase() : nullptr;
        std::map<uint64_t, int64_t> rows;
        AssetStateCursor cursor;
        cursor.Open(db, false, container->id);
        for (; !cursor.AtEnd(); cursor.Next())
            rows[cursor.itemId] = cursor.modified;
        cursor.Close();
        std::vector<uint64_t> reported;
        std::set<uint64_t> seen;
        bool duplicateLogged = false;
        for (const auto& item : container->items) {
            const uint64_t id = OLKItemId(*item);
            if (!seen.insert(id).second && !duplicateLogged) {
                duplicateLogged = true;
                DV_LOG(DraveneCommon::LogDiagnostic, "%s OLKAssetFolderIterator::Initialize - item id %llu is not unique in folder %llu\n",
                       static_cast<unsigned long long>(id), static_cast<unsigned long long>(container->id));
            }
            const auto row = rows.find(id);
            if (row != rows.end() && row->second != kOLKStateReportedNew) {
                // Any other time than the one backed up is a change: a file restored with an
                // older time is one too.
                if (row->second != kOLKStateSettled &&
                    static_cast<uint64_t>(row->second) != static_cast<uint64_t>(item->GetLastWriteTime()))
                    entries_.push_back({Modified, id, item});
            } else {
                entries_.push_back({New, id, item});
                reported.push_back(id);
            }
            if (row != rows.end())
                rows.erase(row);
        }
        if (!reported.empty())
            UpdateAssetStates(db, reported.data(), reported.size(), container->id, kOLKStateReportedNew, false);
        for (const auto& [id, modified] : rows)
            if (modified != kOLKStateReportedNew)
                entries_.push_back({Deleted, id, nullptr});
    } else if (container && mode_ == 0) {
        for (const auto& item : container->items)
            entries_.push_back({New, OLKItemId(*item), item});
    }
    Increment();
    return 0;
}

OLKAssetFolderIterator::~OLKAssetFolderIterator()
{
    CommitStates();
}

void OLKAssetFolderIterator::CommitStates()
{
    if (pendingStates_) {
        auto store = folder_->GetOLKStore();
        if (store && store->GetOpenState() && store->GetDatabase() == pendingDatabase_) {
            pendingStates_->Release();
            pendingStates_.reset();
        } else {
            // The connection was closed under the iterator: its handle must not be touched again.
            (void)pendingStates_.release();
        }
    }
    pendingCount_ = 0;
}

void OLKAssetFolderIterator::WriteCurrentState()
{
    const auto container = folder_->GetContainer();
    auto store = folder_->GetOLKStore();
    if (!container || !store)
        return;
    const AssetEntry& entry = entries_.back();
    if (entry.failed)
        return;
    if (!pendingStates_) {
        pendingDatabase_ = store->GetDatabase();
        pendingStates_ = std::make_unique<DraveneCommon::SQLiteSavepoint>(
            pendingDatabase_, "com.orvane.olkiterator." + Utilities::GetUUID(), true);
    }
    if (entry.state == Deleted) {
        DeleteAssetState(store->GetDatabase(), entry.itemId, container->id);
    } else {
        const uint64_t id = entry.itemId;
        UpdateAssetStates(store->GetDatabase(), &id, 1, container->id, entry.record->GetLastWriteTime(), false);
    }
    if (++pendingCount_ >= kStatesPerCommit)
        CommitStates();
}

void OLKAssetFolderIterator::Increment()
{
    hasCurrent_ = false;
    if (firstStep_) {
        firstStep_ = false;
    } else if (!entries_.empty()) {
        if (mode_ == 1)
            WriteCurrentState();
        entries_.pop_back();
    }
    hasCurrent_ = !entries_.empty();
    if (!hasCurrent_)
        CommitStates();
}

void OLKAssetFolderIterator::IncrementAfterFailure()
{
    // As for an entry no asset could be built for.
    if (!firstStep_ && !entries_.empty())
        entries_.back().failed = true;
    Increment();
}

int OLKAssetFolderIterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = entries_.size();
    return 0;
}

std::shared_ptr<IAssetQueryResult> OLKAssetFolderIterator::Dereference()
{
    if (entries_.empty())
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    AssetEntry& entry = entries_.back();
    if (entry.state == Deleted)
        return std::make_shared<DeletedAssetQueryResult>(1, std::to_string(entry.itemId), 0);
    auto store = folder_->GetOLKStore();
    std::string key;
    auto asset = CreateOLKAssetAnyLayout(entry.record, store ? store->GetReader() : nullptr, key);
    if (!asset) {
        // Not "new" without an item: a failure, and the item stays due for the next run.
        entry.failed = true;
        return std::make_shared<NewAssetQueryResult>(nullptr, 1, std::to_string(entry.itemId), 2);
    }
    if (mode_ == 1 && entry.state == Modified)
        return std::make_shared<ModifiedAssetQueryResult>(asset, 1, key, 3);
    if (mode_ == 0 && logger_ && (asset->GetFlags() & IAsset::PartialFlag) != 0) {
        logger_->Log(u"\n\n---------------------------------------- WARNING ----------------------------------------\n"
                     u"Outlook has not downloaded complete email content or attachments for following item:",
                     false, true);
        logger_->Log(asset->GetDisplayName() + u"\n", false, true);
    }
    return std::make_shared<NewAssetQueryResult>(asset, 1, key, 3);
}

IAssetIterator::AssetMetaInfo OLKAssetFolderIterator::GetMetaInfo()
{
    if (!hasCurrent_)
        return {};
    const AssetEntry& entry = entries_.back();
    AssetMetaInfo info;
    info.itemId = std::to_string(entry.itemId);
    info.folderId = folder_->GetFolderId();
    // A deleted entry has no record left: its signature is the low half of its id.
    const uint32_t signature =
        entry.record ? entry.record->GetSignature() : static_cast<uint32_t>(entry.itemId & 0xFFFFFFFFu);
    info.assetType = olkfolder::AssetTypeOfSignature(signature);
    if (info.assetType == 0)
        LogUnexpectedOLKSignature(signature);
    info.index = -1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
