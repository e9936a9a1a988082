#include "profiles/engine/ArchiveCollectionMigration.h"

#include <pugixml.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/PropertyData.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "profiles/engine/MigrationWriteBuffer.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFileSteps.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveItem.h"
#include "stores/archive/ArchiveSerializeableItem.h"
#include "stores/archive/StoreHelper.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"
#include "streams/fs/OperationStatus.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using ArchivedStorage::Archive;
using ArchivedStorage::ArchiveHeader;
using ArchivedStorage::ArchiveItemAddress;
using ArchivedStorage::PropertyMap;
using DraveneCommon::LogDiagnostic;
using DraveneCommon::LogError;
using DVFileSystem::DVPath;

namespace {

constexpr char kMigrationTempName[] = ".migrate.orv";
constexpr char kMigrationAsideName[] = ".migrate.old";
constexpr uint16_t kMigrationItemTypes[] = {ArchivedStorage::FolderRecord, ArchivedStorage::Email,
                                            ArchivedStorage::Contact, ArchivedStorage::CalendarEvent,
                                            ArchivedStorage::Note};
// Archive numbers are 32-bit wherever a file name is read back.
constexpr uint64_t kMigrationMaxArchiveNumber = 0xFFFFFFFFull;

enum class MigrationPresence { Absent, File, Folder, Unknown };

MigrationPresence MigrationPresenceOf(const DVPath& path)
{
    bool exists = false;
    bool isFolder = false;
    const int status = ArchivedStorage::RetryWhileStorageAsks(
        [&] { return ArchivedStorage::GetArchiveFileSteps()->CheckExists(path, &exists, &isFolder); });
    if (status != DVFileSystem::Success)
        return MigrationPresence::Unknown;
    if (!exists)
        return MigrationPresence::Absent;
    return isFolder ? MigrationPresence::Folder : MigrationPresence::File;
}

DVPath MigrationPath(const MigrationLocation& place, const std::string& relative)
{
    return ArchivedStorage::CombineRelative(place.location->GetDataPath(), relative);
}

std::string MigrationPathText(const DVPath& path)
{
    return DraveneStringUtilities::UTF16ToUTF8(path.path);
}

int MigrationItemKind(uint16_t itemType)
{
    switch (itemType) {
    case ArchivedStorage::Email: return 2;
    case ArchivedStorage::Contact: return 3;
    default: return 4;
    }
}

std::vector<uint8_t> MigrationInt64Bytes(int64_t value)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// Item ids are looked up for a window of this many items at a time: one statement per window
// instead of one per item, each of which took SQLite's shared lock and read the database header.
constexpr uint32_t kMigrationLookupWindow = 250;

// The collection item ids stored at this location for the given items (address texts); an item
// without a row is left out. Nothing is found when the query fails, as for a single item.
void MigrationCollectionItemIds(sqlite3* database, const std::string& locationId,
                                const std::vector<std::string>& uuidTexts,
                                std::unordered_map<std::string, uint64_t>& ids)
{
    ids.clear();
    if (uuidTexts.empty())
        return;
    std::string sql =
        "SELECT `ItemUUID`, `ItemID` FROM `ArchiveCollectionStore.ItemRecords` WHERE `LocationID` = ? AND `ItemUUID` IN (";
    for (size_t n = 0; n < uuidTexts.size(); ++n)
        sql += n == 0 ? "?" : ", ?";
    sql += ");";
    auto lookup = DraveneCommon::SQLitePrepare(database, sql.c_str(), -1, locationId);
    if (!lookup)
        return;
    for (size_t n = 0; n < uuidTexts.size(); ++n) {
        if (DraveneCommon::SQLiteBindValues(lookup, static_cast<int>(n) + 2, uuidTexts[n]) != 0)
            return;
    }
    std::string uuidText;
    while (sqlite3_step(lookup.get()) == SQLITE_ROW) {
        int64_t id = 0;
        DraveneCommon::SQLiteColumnText(lookup, 0, uuidText);
        DraveneCommon::SQLiteColumnInt64(lookup, 1, id);
        if (id > 0)
            ids[uuidText] = static_cast<uint64_t>(id);
    }
}

// The ids of the window of items starting at `first`, looked up when the walk reaches it.
class MigrationItemIdWindow {
public:
    MigrationItemIdWindow(sqlite3* database, const Archive& archive, std::string locationId)
        : database_(database), archive_(archive), locationId_(std::move(locationId))
    {
    }

    uint64_t IdOf(uint32_t n, const std::string& uuidText)
    {
        if (!loaded_ || n < first_ || n - first_ >= kMigrationLookupWindow) {
            first_ = n - n % kMigrationLookupWindow;
            const uint64_t end = std::min<uint64_t>(archive_.GetItemCount(), uint64_t(first_) + kMigrationLookupWindow);
            std::vector<std::string> texts;
            for (uint64_t at = first_; at < end; ++at)
                texts.push_back(ArchivedStorage::AddressText(archive_.GetEntry(static_cast<uint32_t>(at)).Address));
            MigrationCollectionItemIds(database_, locationId_, texts, ids_);
            loaded_ = true;
        }
        auto found = ids_.find(uuidText);
        return found == ids_.end() ? 0 : found->second;
    }

private:
    sqlite3* database_;
    const Archive& archive_;
    std::string locationId_;
    std::unordered_map<std::string, uint64_t> ids_;
    uint32_t first_ = 0;
    bool loaded_ = false;
};

using MigrationFolderPaths =
    std::map<ArchiveItemAddress, std::list<std::u16string>, ArchivedStorage::AddressBytesLess>;

// The folder record's block with the view-cache folder's type and id when its path is known there.
std::shared_ptr<std::vector<uint8_t>> MigrateFolderBlock(const ArchivedStorage::IndexEntry& entry,
                                                         std::shared_ptr<std::vector<uint8_t>> content,
                                                         const CollectionMigrationHooks& hooks,
                                                         MigrationFolderPaths& paths)
{
    DVPropertyData block(content);
    const auto raw = block.GetRawProperty(FolderNameTag);
    const std::u16string name = FolderNameFromBytes(raw.first, raw.second);
    ArchiveItemAddress parent;
    std::memcpy(&parent, entry.ItemUUID, sizeof(parent));
    std::list<std::u16string> path;
    if (!(entry.Address == ArchivedStorage::kRootFolderAddress)) {
        if (auto known = paths.find(parent); known != paths.end())
            path = known->second;
        if (!name.empty() && name != u".")
            path.push_back(name);
    }
    paths[entry.Address] = path;
    int folderType = 0;
    std::string folderId;
    if (hooks.findFolder && hooks.findFolder(path, folderType, folderId)) {
        block.SetProperty(FolderTypeTag, MigrationInt64Bytes(folderType));
        block.SetPropertyBytes(FolderIdTag, folderId.data(), folderId.size());
    }
    return content;
}

// Reads the item's decoded content to its end, which checks it against its CRC: a difference
// throws the decoder's "Decompression error : error in asset stream.", as does content that cannot
// be made.
void MigrationCheckContent(ArchivedStorage::ArchiveItem& item, std::vector<uint8_t>& scratch)
{
    auto content = item.GetDataStream();
    if (!content)
        throw std::runtime_error("ArchiveItem - item data unavailable.");
    scratch.resize(64 * 1024);
    auto reading = DraveneMIMEEngineCommon::LockDataStream(content);
    while (content->Read_UnLocked(scratch.data(), scratch.size()) != 0) {
    }
}

// The new archive at the location's ".migrate.orv", written through a buffer where the storage
// writes in place; null when it cannot be made. It is no archive of the collection yet, so it is
// not registered among the open ones.
std::shared_ptr<Archive> MigrationTargetArchive(ArchiveCollectionStore& store, const MigrationLocation& place,
                                                const DVPath& tempPath, uint32_t archiveNumber, uint16_t itemType)
{
    std::shared_ptr<DVDataStreamIn> opened;
    ArchivedStorage::RetryWhileStorageAsks(
        [&] { return ArchivedStorage::GetArchiveFileSteps()->OpenStream(tempPath, opened, 1); });
    std::shared_ptr<DVDataReadable> stream = std::dynamic_pointer_cast<DVDataReadable>(opened);
    if (!stream)
        return nullptr;
    if (auto file = std::dynamic_pointer_cast<DVDataReadWrite>(opened))
        stream = std::make_shared<MigrationWriteBuffer>(std::move(file));
    ArchivedStorage::UUIDBytes storeId {};
    ArchivedStorage::ParseUUIDText(place.location->GetLocationId(), storeId.data());
    const auto& wrapped = place.wrappedStoreKey;
    try {
        return std::make_shared<Archive>(stream, itemType, archiveNumber, storeId, store.GetCollectionId(), place.storeKey,
                                         wrapped && wrapped->size() >= ArchivedStorage::kWrappedStoreKeyLength
                                             ? wrapped->data()
                                             : nullptr);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Writes the rewritten copy of one archive as the location's ".migrate.orv"; false (the copy
// removed) when an item could not be read or written at its own address.
bool WriteMigratedArchive(ArchiveCollectionStore& store, const MigrationLocation& place, std::shared_ptr<Archive> source,
                          uint32_t archiveNumber, const CollectionMigrationHooks& hooks, MigrationFolderPaths& paths)
{
    auto steps = ArchivedStorage::GetArchiveFileSteps();
    const std::string tempRelative = place.prefix + kMigrationTempName;
    const DVPath tempPath = MigrationPath(place, tempRelative);
    steps->Remove(tempPath);
    const uint16_t itemType = source->GetHeader().ItemType;
    bool written = false;
    try {
        auto target = MigrationTargetArchive(store, place, tempPath, archiveNumber, itemType);
        if (!target || target->GetHeader().Version < 2 || target->GetItemCount() != 0) {
            DV_LOG(LogError, "%s ERROR: MigrateToArchiveCollection - Unable to create [%s]\n",
                   MigrationPathText(tempPath).c_str());
        } else {
            target->DeferIndexWrites(true);
            // Both files stay open for the whole run instead of being opened for each block.
            ArchivedStorage::ArchiveFileHold holdSource;
            ArchivedStorage::ArchiveFileHold holdTarget;
            holdSource.Switch(source);
            holdTarget.Switch(target);
            MigrationItemIdWindow itemIds(store.GetDatabase(), *source, place.id);
            bool complete = true;
            std::vector<uint8_t> scratch;
            const bool plain = source->GetHeader().Encryption == 0 && target->GetHeader().Encryption == 0;
            const uint64_t count = source->GetItemCount();
            for (uint64_t n = 0; n < count && complete; ++n) {
                auto item = source->GetItem(static_cast<uint32_t>(n));
                if (!item) {
                    complete = false;
                    break;
                }
                const ArchivedStorage::IndexEntry entry = item->GetEntry();
                PropertyMap properties = item->GetProperties();
                FoldLegacyProperty(properties);
                std::shared_ptr<DVDataStreamIn> payload;
                uint64_t collectionItemId = entry.CollectionID;
                if (itemType == ArchivedStorage::FolderRecord) {
                    ArchivedStorage::ArchiveSerializeableItem copy(item);
                    payload = std::make_shared<DVByteVectorData>(MigrateFolderBlock(entry, copy.content, hooks, paths));
                } else {
                    const std::string uuidText = ArchivedStorage::AddressText(entry.Address);
                    collectionItemId = itemIds.IdOf(static_cast<uint32_t>(n), uuidText);
                    const std::string trackId =
                        hooks.sourceTrackId ? hooks.sourceTrackId(uuidText, MigrationItemKind(itemType)) : std::string();
                    properties[SourceInfo] = std::make_shared<std::vector<uint8_t>>(MigrationSourceRecord(trackId));
                    if (plain) {
                        // Between archives without encryption the item moves as stored: its zstd
                        // frame is the one this version writes, and is not compressed again. Its
                        // CRC is over the decoded content, so the content is read through once
                        // to check it before anything of it is written.
                        MigrationCheckContent(*item, scratch);
                        payload = item;
                    } else {
                        // The content is taken into memory: reading it to its end checks its CRC.
                        ArchivedStorage::ArchiveSerializeableItem copy(item);
                        payload = std::make_shared<DVByteVectorData>(copy.content);
                    }
                }
                ArchivedStorage::UUIDBytes parent;
                std::memcpy(parent.data(), entry.ItemUUID, parent.size());
                const int64_t pushed =
                    target->PushItem(payload, std::move(properties), itemType, entry.Address.Kind, parent, collectionItemId);
                if (pushed < 0 || static_cast<uint64_t>(pushed) != entry.Address.ItemID) {
                    DV_LOG(LogError, "%s ERROR: MigrateToArchiveCollection - Item {%s} could not keep its address\n",
                           ArchivedStorage::AddressText(entry.Address).c_str());
                    complete = false;
                    break;
                }
                if (itemType != ArchivedStorage::FolderRecord && hooks.addProgress)
                    hooks.addProgress(1);
            }
            written = complete && target->FlushIndex();
        }
    } catch (const std::exception& error) {
        DV_LOG(LogError, "%s ERROR: MigrateToArchiveCollection - Exception while rewriting archive: %s\n", error.what());
        written = false;
    }
    if (!written)
        steps->Remove(tempPath);
    return written;
}

// The rewritten copy takes the archive's place: in one step where the storage replaces files,
// else the old file is moved aside first and deleted last.
bool ReplaceWithMigrated(const MigrationLocation& place, const std::string& relative)
{
    auto steps = ArchivedStorage::GetArchiveFileSteps();
    const DVPath tempPath = MigrationPath(place, place.prefix + kMigrationTempName);
    const DVPath asidePath = MigrationPath(place, place.prefix + kMigrationAsideName);
    const DVPath original = MigrationPath(place, relative);
    int status = steps->RenameReplacing(tempPath, original);
    if (status == DVFileSystem::Success)
        return true;
    if (status != DVFileSystem::NotSupported) {
        DV_LOG(LogError, "%s ERROR: MigrateToArchiveCollection - Unable to replace [%s] (%d)\n",
               MigrationPathText(original).c_str(), status);
        steps->Remove(tempPath);
        return false;
    }
    if (MigrationPresenceOf(asidePath) != MigrationPresence::Absent && steps->Remove(asidePath) != DVFileSystem::Success)
        return false;
    if (steps->Rename(original, asidePath) != DVFileSystem::Success) {
        DV_LOG(LogError, "%s ERROR: MigrateToArchiveCollection - Unable to move [%s] aside\n",
               MigrationPathText(original).c_str());
        steps->Remove(tempPath);
        return false;
    }
    if (steps->Rename(tempPath, original) != DVFileSystem::Success) {
        DV_LOG(LogError, "%s ERROR: MigrateToArchiveCollection - Unable to move the rewritten archive to [%s]\n",
               MigrationPathText(original).c_str());
        // Back into place; when even that fails the next attempt finishes the move.
        if (steps->Rename(asidePath, original) == DVFileSystem::Success)
            steps->Remove(tempPath);
        return false;
    }
    if (steps->Remove(asidePath) != DVFileSystem::Success)
        DV_LOG(LogDiagnostic, "%s MigrateToArchiveCollection - [%s] is left for the next attempt\n",
               MigrationPathText(asidePath).c_str());
    return true;
}

// Settles one of the two copies a cut-short replacement can leave.
bool SettleMigrationCopy(const MigrationLocation& place, const char* name, bool isRewrittenCopy)
{
    auto steps = ArchivedStorage::GetArchiveFileSteps();
    const DVPath copyPath = MigrationPath(place, place.prefix + name);
    const MigrationPresence present = MigrationPresenceOf(copyPath);
    if (present == MigrationPresence::Absent)
        return true;
    if (present != MigrationPresence::File)
        return false;
    ArchiveHeader header;
    bool readable = false;
    {
        std::shared_ptr<DVDataStreamIn> stream;
        if (steps->OpenStream(copyPath, stream, 0) == DVFileSystem::Success && stream)
            readable = ArchivedStorage::ReadArchiveHeader(std::dynamic_pointer_cast<DraveneMIMEEngineCommon::DVDataReadable>(stream),
                                                          &header, nullptr);
    }
    const std::string category = readable ? ArchivedStorage::GetItemTypeFolderName(header.ItemType) : std::string();
    if (category.empty() || header.ArchiveID > kMigrationMaxArchiveNumber) {
        // A rewritten copy is moved only once it is whole, so one without a header is a write
        // cut short; an old archive set aside is never deleted unread.
        if (isRewrittenCopy)
            return steps->Remove(copyPath) == DVFileSystem::Success;
        DV_LOG(LogError, "%s ERROR: MigrateToArchiveCollection - [%s] cannot be read and is kept\n",
               MigrationPathText(copyPath).c_str());
        return false;
    }
    const std::string relative =
        ArchivedStorage::StoreHelper::FindArchivePath(place.location, place.prefix + category, header.ArchiveID);
    const DVPath original = MigrationPath(place, relative);
    switch (MigrationPresenceOf(original)) {
    case MigrationPresence::File:
        return steps->Remove(copyPath) == DVFileSystem::Success;
    case MigrationPresence::Absent: {
        DV_LOG(LogDiagnostic, "%s MigrateToArchiveCollection - Finishing the interrupted move of [%s]\n",
               MigrationPathText(original).c_str());
        return steps->Rename(copyPath, original) == DVFileSystem::Success;
    }
    default:
        return false;
    }
}

}  // namespace

std::vector<uint8_t> MigrationSourceRecord(const std::string& trackId)
{
    pugi::xml_document document;
    document.append_child("Source").append_child("AssetTrackID").text().set(trackId.c_str());
    struct Writer : pugi::xml_writer {
        std::vector<uint8_t> bytes;
        void write(const void* data, size_t size) override
        {
            const auto* at = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), at, at + size);
        }
    } writer;
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.bytes);
}

void FoldLegacyProperty(PropertyMap& properties)
{
    auto appended = properties.find(-1);
    if (appended == properties.end())
        return;
    auto& target = properties[-2];
    auto joined = std::make_shared<std::vector<uint8_t>>();
    if (target)
        *joined = *target;
    if (appended->second)
        joined->insert(joined->end(), appended->second->begin(), appended->second->end());
    target = joined;
    properties.erase(-1);
}

std::vector<MigrationLocation> CollectionMigrationLocations(ArchiveCollectionStore& store)
{
    std::vector<MigrationLocation> places;
    for (const auto& [uuid, member] : store.GetLocationStores()) {
        if (member)
            places.push_back({member->GetStorageLocation(), "", ArchivedStorage::UUIDText(uuid.data()),
                              member->GetStoreKey(), member->GetWrappedStoreKey()});
    }
    auto own = store.GetStorageLocation();
    if (!own)
        return places;
    places.push_back({own, "", kCacheLocationID, store.GetStoreKey(), store.GetWrappedStoreKey()});
    if (MigrationPresenceOf(own->GetDataPath().Combine("tmp")) != MigrationPresence::Absent)
        places.push_back({own, "tmp/", kTempLocationID, store.GetStoreKey(), store.GetWrappedStoreKey()});
    return places;
}

bool FinishInterruptedMigration(const MigrationLocation& place)
{
    // The rewritten copy first: when the old archive was already set aside it takes its place,
    // after which the old one is found replaced and deleted.
    const bool rewritten = SettleMigrationCopy(place, kMigrationTempName, true);
    const bool aside = SettleMigrationCopy(place, kMigrationAsideName, false);
    return rewritten && aside;
}

CollectionMigrationOutcome MigrateCollectionArchives(ArchiveCollectionStore& store, const CollectionMigrationHooks& hooks)
{
    CollectionMigrationOutcome outcome;
    const auto isCancelled = [&] { return hooks.cancelled && hooks.cancelled(); };
    for (const MigrationLocation& place : CollectionMigrationLocations(store)) {
        if (outcome.cancelled || (outcome.cancelled = isCancelled()))
            break;
        const DVPath dataFolder = place.location->GetDataPath();
        const DVPath folder = place.prefix.empty() ? dataFolder : ArchivedStorage::CombineRelative(dataFolder, "tmp");
        if (MigrationPresenceOf(folder) != MigrationPresence::Folder) {
            DV_LOG(LogDiagnostic, "%s MigrateToArchiveCollection - Location [%s] is not available\n", place.id.c_str());
            outcome.complete = false;
            continue;
        }
        if (!FinishInterruptedMigration(place))
            outcome.complete = false;
        MigrationFolderPaths paths;
        for (const uint16_t itemType : kMigrationItemTypes) {
            const std::string category = place.prefix + ArchivedStorage::GetItemTypeFolderName(itemType);
            for (uint64_t number = 0; number <= kMigrationMaxArchiveNumber; ++number) {
                if ((outcome.cancelled = isCancelled()))
                    break;
                const std::string relative = ArchivedStorage::StoreHelper::FindArchivePath(place.location, category, number);
                const MigrationPresence present = MigrationPresenceOf(MigrationPath(place, relative));
                if (present == MigrationPresence::Absent)
                    break;
                if (present != MigrationPresence::File) {
                    // Whether more archives follow cannot be told: the collection stays unmarked.
                    DV_LOG(LogError, "%s ERROR: MigrateToArchiveCollection - Unable to check [%s]\n", relative.c_str());
                    outcome.complete = false;
                    break;
                }
                auto archive = ArchivedStorage::OpenArchiveFile(store.GetCollectionId(), place.location, relative,
                                                                itemType, place.storeKey, place.wrappedStoreKey, false);
                if (!archive) {
                    DV_LOG(LogError, "%s ERROR: MigrateToArchiveCollection - Archive [%s] at location [%s] cannot be read\n",
                           relative.c_str(), place.id.c_str());
                    outcome.complete = false;
                    continue;
                }
                if (archive->GetHeader().Version >= 2) {
                    if (itemType != ArchivedStorage::FolderRecord && hooks.addProgress)
                        hooks.addProgress(archive->GetItemCount());
                    continue;
                }
                if (archive->GetHeader().ArchiveID != number || archive->GetHeader().ItemType != itemType) {
                    DV_LOG(LogError, "%s ERROR: MigrateToArchiveCollection - Archive [%s] names another archive\n",
                           relative.c_str());
                    outcome.complete = false;
                    continue;
                }
                const bool written = WriteMigratedArchive(store, place, std::move(archive),
                                                          static_cast<uint32_t>(number), hooks, paths);
                // Nobody may keep the old file open while it is replaced.
                store.ClearArchiveCache();
                if (written && ReplaceWithMigrated(place, relative))
                    ++outcome.rewritten;
                else
                    outcome.complete = false;
            }
            if (outcome.cancelled)
                break;
        }
    }
    return outcome;
}

}  // namespace VMRAppCommon
