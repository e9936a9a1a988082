// The consistency check of a profile's mirrors: every backup store (and, for shared data, every
// shared store) must hold the same items under the same item numbers. A store that lags is checked
// item by item against the others and then completed from them.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/log/Logger.h"
#include "core/sqlite/SQLiteStatementReuse.h"
#include "core/threads/ICancelable.h"
#include "core/threads/IProgressPresenter.h"
#include "core/timer/PeriodicInvoker.h"
#include "core/types/OperationResultCode.h"
#include "profiles/engine/BoundedRetry.h"
#include "profiles/engine/CollectionWindowReader.h"
#include "profiles/engine/MissingItemRepair.h"
#include "profiles/engine/ProfileDiskSpace.h"
#include "profiles/engine/ProfileViewCacheAccess.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/engine/ViewCacheHashIndex.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFormat.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using DraveneCommon::OperationCancelled;
using DraveneCommon::OperationFailed;
using DraveneCommon::OperationInterrupted;
using DraveneCommon::OperationSuccess;

namespace {

constexpr int32_t kMirrorPurgeSeconds = 20;

enum ReplicationStatusValue : int {
    ReplicationUndetermined = 0,
    ReplicationInSync = 1,
    ReplicationFailed = 3,
};

bool IsQuotedFromLine(const uint8_t* line, size_t length)
{
    size_t i = 0;
    while (i < length && line[i] == '>')
        ++i;
    return length - i >= 5 && std::memcmp(line + i, "From ", 5) == 0;
}

// The stored message as an mbox file's reader read it: its lines ended by LF, not CR LF, and, with
// `quoted`, every line of ">"s and "From " quoted with one more ">" as the file held it (the way
// back from the backup's conversion of an mbox entry).
std::vector<uint8_t> AsMboxEntry(const std::vector<uint8_t>& stored, bool quoted)
{
    std::vector<uint8_t> entry;
    entry.reserve(stored.size() + 16);
    size_t position = 0;
    while (position < stored.size()) {
        size_t end = position;
        while (end < stored.size() && stored[end] != '\n')
            ++end;
        size_t lineEnd = end;
        if (end < stored.size() && lineEnd > position && stored[lineEnd - 1] == '\r')
            --lineEnd;
        if (quoted && IsQuotedFromLine(stored.data() + position, lineEnd - position))
            entry.push_back('>');
        entry.insert(entry.end(), stored.begin() + static_cast<std::ptrdiff_t>(position),
                     stored.begin() + static_cast<std::ptrdiff_t>(lineEnd));
        if (end == stored.size())
            break;
        entry.push_back('\n');
        position = end + 1;
    }
    return entry;
}

// True when the view cache's row of the item carries the item's content hash. A message from an
// mbox file was indexed with the hash of its LF form, which the backup stores with CR LF line
// ends and its From lines unquoted: the hashes of that form count as well, with the From lines
// unquoted (as the reader gives the message) or quoted (as readers of earlier versions gave it).
bool VerifiedByViewCache(const std::shared_ptr<DVViewCacheAssetStore>& viewCache, ViewCacheHashIndex& hashes,
                         const CollectionItemCopy& item, uint64_t itemNumber)
{
    if (!viewCache)
        return false;
    std::optional<int64_t> stored;
    {
        std::lock_guard<std::recursive_timed_mutex> hold(viewCache->GetViewCacheLock());
        stored = hashes.Find(item.itemType, itemNumber);
    }
    if (!stored)
        return false;
    const auto expected = static_cast<uint32_t>(*stored);
    if (expected == ComputeItemHash(item))
        return true;
    return item.itemType == ArchivedStorage::Email && item.data &&
           std::find(item.data->begin(), item.data->end(), '\r') != item.data->end() &&
           (expected == ComputeItemHash(item.itemType, AsMboxEntry(*item.data, false)) ||
            expected == ComputeItemHash(item.itemType, AsMboxEntry(*item.data, true)));
}

}  // namespace

int VMRProfileBase::EnsureBackingStoreStatusMatched(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                                                    std::shared_ptr<DraveneCommon::ICancelable> cancel,
                                                    const std::set<std::string>& excludedStores, bool sharedOnly,
                                                    bool newMirror)
{
    const auto source = FirstStoreOfRole(StoreRoleSource);
    const auto viewCache = std::dynamic_pointer_cast<DVViewCacheAssetStore>(FirstStoreOfRole(StoreRoleViewCache));
    CollectionStoreList backups;
    for (const auto& store : GetStores(StoreRoleBackup))
        if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store))
            backups.push_back(collection);
    CollectionStoreList shared;
    for (const auto& store : GetStores(StoreRoleShared))
        if (auto collection = std::dynamic_pointer_cast<ArchiveCollectionStore>(store))
            shared.push_back(collection);
    if ((GetFlags() & ProfileSharedStoresSynced) != 0 || sharedOnly)
        backups.insert(backups.end(), shared.begin(), shared.end());
    if (sharedOnly && shared.empty())
        return ReplicationUndetermined;
    if (backups.size() < 2)
        return ReplicationInSync;

    auto stopped = [this, &cancel] { return IsStopRequested() || (cancel && cancel->IsCancelled()); };
    auto retry = [this, &stopped](const std::function<int()>& operation) {
        return RetryWhileUnavailable(operation, unavailableRetrySeconds, unavailableRetries, stopped);
    };
    // Each failed attempt closes what it opened, so that the open count stays balanced.
    const int opened = retry([&] {
        const int result = OpenStores(nullptr, cancel, newMirror ? ProfileOpenForBackup : ProfileOpenAllButSource, false);
        if (result != OperationSuccess)
            CloseStores();
        return result;
    });
    if (opened != OperationSuccess)
        return ReplicationUndetermined;
    // Every item runs the same look-ups on every store: each statement is parsed once per check.
    // The scopes end before the stores close.
    std::vector<std::unique_ptr<DraveneCommon::SQLiteStatementReuse>> statementScopes;
    for (const auto& store : backups)
        statementScopes.push_back(std::make_unique<DraveneCommon::SQLiteStatementReuse>(store->GetDatabase()));
    if (viewCache)
        statementScopes.push_back(std::make_unique<DraveneCommon::SQLiteStatementReuse>(viewCache->GetCacheDatabase()));

    auto log = GetLogger();
    auto say = [&log](const std::u16string& line) {
        if (log)
            log->Log(line, false, true);
    };
    say(u"Checking if all mirrors are in sync!");
    uint64_t maxId = 0;
    for (const auto& store : backups)
        maxId = std::max(maxId, store->GetMaxItemID(0));
    if (progress)
        progress->SetTotal(static_cast<int64_t>(maxId * (backups.size() - 1)));
    std::weak_ptr<VMRProfileBase> weak = weak_from_this();
    auto purgeTimer = std::make_shared<PeriodicInvoker>(
        [weak] {
            if (auto profile = weak.lock())
                profile->SchedulePurge(false);
        },
        kMirrorPurgeSeconds);
    purgeTimer->Start();

    // Per store checked: its own items and the other mirrors' are read in windows of rows, the
    // archive of the last item read held open. A purge cannot take a held archive: the readers
    // are dropped before each purge the check asks for; one of the periodic purges that meets a
    // held archive is done again at its next turn.
    std::unique_ptr<CollectionWindowReader> targetReader;
    std::unique_ptr<CollectionWindowReader> othersReader;
    auto purgeNow = [&] {
        targetReader.reset();
        othersReader.reset();
        SchedulePurge(true);
    };
    auto finish = [&](int replication) {
        targetReader.reset();
        othersReader.reset();
        statementScopes.clear();
        purgeTimer.reset();
        CloseStores();
        return replication;
    };
    auto excluded = [&](const std::shared_ptr<ArchiveCollectionStore>& store) {
        return excludedStores.count(GetStoreUID(store)) != 0;
    };

    int code = OperationSuccess;
    for (const auto& target : backups) {
        if (sharedOnly && std::find(shared.begin(), shared.end(), target) == shared.end())
            continue;
        if (excluded(target))
            continue;
        uint64_t held = target->GetMaxItemID(0);
        othersReader.reset();
        targetReader = std::make_unique<CollectionWindowReader>(CollectionStoreList {target});
        if (target->ConsumeNeedsVerification(false)) {
            ViewCacheHashIndex hashes(viewCache ? viewCache->GetCacheDatabase() : nullptr);
            uint64_t n = 1;
            for (; held >= 2 && n < held; ++n) {
                CollectionItemCopy item;
                // The walk compares content only: the items' properties are not read.
                if (!ReadCollectionItem(target, targetReader->ItemOf(0, n), true, item, false) ||
                    !VerifiedByViewCache(viewCache, hashes, item, n))
                    break;
                if (stopped())
                    break;
            }
            if (held >= 2 && n < held && !stopped()) {
                say(u"Unable to verify store via viewcache database!");
                held = n;
            }
            if (stopped()) {
                purgeNow();
                say(u"Backup stores sync operation canceled.");
                return finish(ReplicationUndetermined);
            }
        }
        if (held < maxId) {
            say(u"Found missing items in a backup store, attempting to fix.");
            CollectionStoreList others;
            for (const auto& other : backups)
                if (other != target && !excluded(other))
                    others.push_back(other);
            othersReader = std::make_unique<CollectionWindowReader>(others);
            say(u"Checking existing items in the store.");
            for (uint64_t n = 1; n <= held && code == OperationSuccess; ++n) {
                CollectionItemCopy mine;
                CollectionItemCopy theirs;
                code = retry([&] { return FindItemInWindow(*targetReader, cancel, n, true, mine); });
                if (code == OperationSuccess)
                    code = retry([&] { return FindItemInWindow(*othersReader, cancel, n, true, theirs); });
                if (code != OperationSuccess)
                    break;
                if (!ItemsMatch(mine, theirs)) {
                    say(u"[Error] Existing items mismatch, stores cannot be synced.");
                    code = OperationFailed;
                    break;
                }
                if (stopped()) {
                    code = OperationCancelled;
                    break;
                }
                if (progress)
                    progress->AddProgress(1);
            }
            if (code != OperationSuccess) {
                purgeNow();
                break;
            }
            say(u"Finished checking existing items, now adding missing items.");
            // The target is written from here on: its rows read so far are dropped.
            targetReader.reset();
            MissingItemRepairContext context {others, cancel, target, log, newMirror, source, viewCache, othersReader.get()};
            for (uint64_t n = held + 1; n <= maxId; ++n) {
                if (n % 5 == 0 && CheckDiskSpace(dataDirectory, log) != OperationSuccess) {
                    bool spaceBack = false;
                    if (profileType == ProfileKindImport) {
                        for (int32_t wait = 0; wait < diskSpaceWaits && !spaceBack && !stopped(); ++wait) {
                            say(u"Waiting to see if the disk space is available.");
                            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(diskSpaceWaitSeconds);
                            while (std::chrono::steady_clock::now() < until && !stopped())
                                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                            spaceBack = CheckDiskSpace(dataDirectory, log) == OperationSuccess;
                        }
                        if (spaceBack)
                            say(u"Sufficient disk space detected, continuing import.");
                    }
                    if (!spaceBack) {
                        code = OperationFailed;
                        break;
                    }
                }
                CollectionItemCopy found;
                code = retry([&] { return RepairMissingItem(context, n, found); });
                if (stopped())
                    code = OperationCancelled;
                if (code != OperationSuccess)
                    break;
                if (progress)
                    progress->AddProgress(1);
                if (n == maxId)
                    target->ConsumeNeedsVerification(true);
            }
            if (code != OperationSuccess) {
                purgeNow();
                break;
            }
        }
        if (stopped()) {
            purgeNow();
            say(u"Backup stores sync operation canceled.");
            return finish(ReplicationUndetermined);
        }
    }
    if (code == OperationSuccess) {
        purgeNow();
        say(u"Backup stores are in sync.");
        return finish(ReplicationInSync);
    }
    switch (code) {
    case OperationCancelled:
        say(u"Backup stores sync operation canceled.");
        return finish(ReplicationUndetermined);
    case OperationInterrupted:
        say(u"Backup stores have unknown sync-state. Please check network connectivity and try again.");
        return finish(ReplicationUndetermined);
    default:
        say(u"[Error] Failed to put backup stores in sync.");
        return finish(ReplicationFailed);
    }
}

}  // namespace VMRAppCommon
