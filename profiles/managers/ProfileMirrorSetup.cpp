#include "profiles/managers/ProfileMirrorSetup.h"

#include <sqlite3.h>

#include <algorithm>

#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "core/log/Logger.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/text/CRC32Identifier.h"
#include "core/text/StringConversions.h"
#include "core/threads/ICancelable.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/fs/FileSystem.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationSuccess;

namespace {

constexpr int kMirrorStoreType = ArchiveCollectionStore::kCollectionStoreType;

void LogStamped(const std::shared_ptr<DraveneCommon::ILogger>& log, const std::u16string& text)
{
    if (log)
        log->Log(text, false, true);
}

// The root first, each folder followed by its subfolders, depth first.
void CollectAllFolders(const std::shared_ptr<IAssetFolder>& folder, std::vector<std::shared_ptr<IAssetFolder>>& out,
                       int depth)
{
    // A tree deeper than any mail client makes is damaged; its lower levels are not mapped.
    if (!folder || depth > 256)
        return;
    out.push_back(folder);
    for (const auto& child : folder->GetSubFolders())
        CollectAllFolders(child, out, depth + 1);
}

bool PathExists(const DVFileSystem::DVPath& path)
{
    bool exists = false;
    return DVFileSystem::CheckExists(path, &exists) == DVFileSystem::Success && exists;
}

// What one entry of the map left behind, so that an undo removes only that.
struct CreatedMirror {
    std::string storeUID;
    std::shared_ptr<AssetStoreBase> store;
    std::vector<DVFileSystem::DVPath> newDataFolders;
};

}  // namespace

std::u16string MirrorStoreName(const std::string& storeUID)
{
    return u"Backup Storage - " + DraveneStringUtilities::UTF8ToWide(Utilities::CRC32DecimalString(storeUID));
}

int SetupNewMirrors(std::shared_ptr<VMRProfileBase> profile, const NewMirrorMap& newMirrors,
                    std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                    std::shared_ptr<DraveneCommon::ICancelable> cancel, bool openNow,
                    std::shared_ptr<std::vector<uint8_t>> securityData, DVRSAKey publicKey)
{
    if (!profile || newMirrors.empty())
        return OperationFailed;
    // Everything the undo relies on is checked before anything changes: an empty location UID
    // would make the location's data folder its root (the folder the user picked), and a UID that
    // names an existing store would have that store removed.
    for (const auto& [uid, locations] : newMirrors) {
        if (uid.empty() || locations.empty() || profile->FindStoreByUID(uid))
            return OperationFailed;
        for (const auto& location : locations)
            if (!location || location->GetLocationId().empty())
                return OperationFailed;
    }

    profile->LockOperations(true);
    struct SyncLockRelease {
        VMRProfileBase* profile;
        ~SyncLockRelease() { profile->UnlockOperations(); }
    } syncLock {profile.get()};

    const auto log = profile->GetLogger();
    const std::u16string stars(80, u'*');
    if (log) {
        std::u16string report;
        for (const auto& [uid, locations] : newMirrors) {
            if (!report.empty())
                report += u"\n";
            report += locations.front()->GetDisplayName();
        }
        LogStamped(log, stars);
        LogStamped(log, u"Setting up new mirror at following locations location:\n" + report);
        LogStamped(log, stars);
    }

    int result = profile->OpenStores(nullptr, cancel, ProfileOpenAllButSource, true);
    if (result != OperationSuccess) {
        profile->CloseStores();
        return result;
    }

    std::vector<std::shared_ptr<IAssetFolder>> folders;
    const auto viewCaches = profile->GetStores(StoreRoleViewCache);
    if (!viewCaches.empty())
        CollectAllFolders(viewCaches.front()->GetRootFolderMutable(), folders, 0);
    uint64_t expectedMax = 0;
    for (const auto& existing : profile->GetStores(StoreRoleBackup))
        if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(existing))
            expectedMax = std::max(expectedMax, collection->GetMaxItemID(0));

    std::shared_ptr<RSAEncryption> rsa = publicKey ? std::make_shared<RSAEncryption>(publicKey) : nullptr;
    std::vector<CreatedMirror> created;
    for (const auto& [uid, locations] : newMirrors) {
        CreatedMirror mirror;
        mirror.storeUID = uid;
        for (const auto& location : locations)
            if (!PathExists(location->GetDataPath()))
                mirror.newDataFolders.push_back(location->GetDataPath());
        std::vector<VMRProfileBase::LocationPtr> rowLocations(locations.begin(), locations.end());
        std::shared_ptr<AssetStoreBase> store;
        result = profile->CreateStore(MirrorStoreName(uid), uid, rowLocations, nullptr, kMirrorStoreType,
                                      StoreRoleBackup, 0, securityData, publicKey, securityData ? 1 : 0, store);
        const bool registered = profile->FindStoreByUID(uid) != nullptr;
        if (registered) {
            mirror.store = store;
            created.push_back(mirror);
        }
        // Every requested mirror must come into being; one that does not fails the set-up rather
        // than being forgotten once a later one succeeds.
        if (result == OperationSuccess && (!store || !registered))
            result = OperationFailed;
        if (result != OperationSuccess)
            break;
        if (openNow) {
            result = store->OpenStore({}, nullptr, nullptr, log, true, true, securityData, rsa);
            if (result != OperationSuccess)
                break;
        }
        store->PrepareFolders({}, nullptr, nullptr, nullptr);
        for (const auto& folder : folders) {
            if (store->GetFolderById(folder->GetFolderId()))
                continue;
            std::shared_ptr<IAssetFolderMutable> mapped;
            result = store->MapAssetFolder(folder, true, cancel, log, mapped);
            if (result != OperationSuccess)
                break;
        }
        if (result != OperationSuccess)
            break;
    }

    if (result == OperationSuccess) {
        {
            std::vector<DraveneCommon::SQLiteSavepoint> savepoints;
            for (const auto& mirror : created)
                if (sqlite3* database = mirror.store ? mirror.store->GetDatabase() : nullptr)
                    savepoints.emplace_back(database, "REPLICATION", true);
            // A new mirror counts for nothing until the set-up has judged it whole (a failed set-up
            // removes it), so its copies are made durable together at the end, not item by item.
            std::vector<std::shared_ptr<ArchiveCollectionStore>> grouped;
            for (const auto& mirror : created)
                if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(mirror.store)) {
                    collection->BeginPushGroup();
                    grouped.push_back(collection);
                }
            const int matched = profile->EnsureBackingStoreStatusMatched(progress, cancel, {}, false, false);
            bool flushed = true;
            for (const auto& collection : grouped)
                flushed = collection->EndPushGroup() && flushed;
            // A match must hold every new mirror, open, on the medium and as full as the backup.
            bool complete = matched == 1 && flushed;
            for (const auto& mirror : created) {
                auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(mirror.store);
                if (!collection || !collection->GetOpenState() || collection->GetMaxItemID(0) < expectedMax)
                    complete = false;
            }
            if (complete) {
                profile->ResetStores();
                LogStamped(log, u"New Mirror setup successfully.");
                result = OperationSuccess;
            } else if (cancel && cancel->IsCancelled()) {
                LogStamped(log, u"Operation Canceled: New Mirror setup.");
                result = DraveneCommon::OperationCancelled;
            } else {
                LogStamped(log, u"Operation Failed: New Mirror setup.");
                result = OperationFailed;
            }
        }
    }

    if (result != OperationSuccess) {
        profile->LockProfile(true);
        for (const auto& mirror : created) {
            RemoveProfileStore(profile, mirror.storeUID);
            // A row that came without a store object is not removed by the above.
            if (profile->FindStoreByUID(mirror.storeUID))
                profile->RemoveStore(mirror.storeUID);
            for (const auto& folder : mirror.newDataFolders)
                DVFileSystem::RemoveAll(folder);
        }
        profile->UnlockProfile();
        profile->SchedulePurge(false);
    }
    if (log)
        LogStamped(log, stars + u"\n");
    profile->CloseStores();
    return result;
}

void RemoveProfileStore(std::shared_ptr<VMRProfileBase> profile, std::string storeUID)
{
    if (!profile)
        return;
    auto store = profile->GetStoreByUID(storeUID);
    if (!store)
        return;
    // The UID names a folder inside the profile's own; a text that could climb out names none.
    const bool safeName = !storeUID.empty() && storeUID != "." && storeUID != ".." &&
                          storeUID.find_first_of("/\\:") == std::string::npos &&
                          storeUID.find('\0') == std::string::npos;
    DVFileSystem::DVPath folder(std::make_shared<DVFileSystem::DVPathTraitsFile>(), profile->GetDataDirectory());
    folder.Append(DraveneStringUtilities::UTF8ToWide(storeUID));
    profile->RemoveStore(storeUID);
    store->CloseStore(nullptr, nullptr);
    store->CloseDatabase();
    if (safeName && !profile->GetDataDirectory().empty() && PathExists(folder))
        DVFileSystem::RemoveAll(folder);
}

}  // namespace VMRAppCommon
