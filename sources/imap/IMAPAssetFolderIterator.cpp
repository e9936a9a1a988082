#include "sources/imap/IMAPAssetFolderIterator.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "assets/AssetQueryResults.h"
#include "assets/ItemReport.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "core/threads/ICancelable.h"
#include "sources/imap/IMAPAssetStore.h"
#include "sources/imap/IMAPCommandBodies.h"
#include "sources/imap/IMAPUIDLists.h"

namespace DraveneMIMEEngineCommon {

using namespace DraveneCommon;

namespace {

constexpr const char* kIteratorSavepoint = "com.orvane.iterator.initialize";

// Steps a statement that returns no rows and resets it for the next binding.
bool StepIteratorWrite(const SQLiteStatement& statement)
{
    const int code = sqlite3_step(statement.get());
    sqlite3_reset(statement.get());
    return code == SQLITE_DONE;
}

// Reads column 0 of every row; false when a step fails.
bool ReadIteratorUIDs(const SQLiteStatement& statement, std::vector<uint32_t>& uids)
{
    if (!statement)
        return false;
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW)
        uids.push_back(static_cast<uint32_t>(sqlite3_column_int64(statement.get(), 0)));
    return code == SQLITE_DONE;
}

}  // namespace

IMAPAssetFolderIterator::IMAPAssetFolderIterator(std::shared_ptr<IProgressPresenter> progress,
                                                 std::shared_ptr<ICancelable> cancel,
                                                 std::shared_ptr<ILogger> logger,
                                                 std::shared_ptr<IMAPAssetFolder> folder, int mode)
    : progress_(std::move(progress)), cancel_(std::move(cancel)), logger_(std::move(logger)),
      folder_(std::move(folder)), mode_(mode)
{
}

IMAPAssetFolderIterator::~IMAPAssetFolderIterator()
{
    FlushOutcomes();
    WaitForFetchEnd();
}

void IMAPAssetFolderIterator::WaitForFetchEnd()
{
    if (fetch_.valid())
        fetch_.wait();
}

std::string IMAPAssetFolderIterator::AssetId(uint32_t uid) const
{
    return std::to_string(uidValidity_) + "." + std::to_string(uid);
}

int IMAPAssetFolderIterator::Initialize()
{
    if (initialized_)
        return 0;
    const int result = InitializeLocked();
    if (result != 0) {
        rows_.clear();
        fetchList_.clear();
        hasCurrent_ = false;
    }
    return result;
}

int IMAPAssetFolderIterator::InitializeLocked()
{
    auto store = std::dynamic_pointer_cast<IMAPAssetStore>(folder_->GetStore());
    if (!store)
        return 2;
    sqlite3* db = store->GetDatabase();
    folderId_ = folder_->GetFolderId();
    uidValidity_ = folder_->GetUIDValidity();
    const int64_t uidNext = folder_->GetUIDNext();
    const int64_t count = static_cast<int64_t>(folder_->GetAssetCount());

    bool changed = true;
    bool grown = true;
    {
        SQLiteStatement status = SQLitePrepare(
            db, "SELECT NEXTMESSAGEUID, LASTCOUNT FROM  `IMAPAssetStore.FolderStatus` WHERE FOLDERUID=?1", -1,
            folderId_);
        if (!status)
            return 2;
        const int code = sqlite3_step(status.get());
        if (code == SQLITE_ROW) {
            const int64_t storedNext = sqlite3_column_int64(status.get(), 0);
            const int64_t storedCount = sqlite3_column_int64(status.get(), 1);
            changed = (uidNext - storedNext) != (count - storedCount);
            grown = uidNext > storedNext && count > 0;
        } else if (code != SQLITE_DONE) {
            return 2;
        }
    }

    uint32_t searchStart = 1;
    if (grown && !changed) {
        SQLiteStatement largest = SQLitePrepare(
            db, "SELECT MAX(MESSAGEID) FROM `IMAPAssetStore.FolderAssetHistory` WHERE FOLDERUID=?1;", -1, folderId_);
        if (!largest || sqlite3_step(largest.get()) != SQLITE_ROW)
            return 2;
        searchStart = static_cast<uint32_t>(sqlite3_column_int64(largest.get(), 0)) + 1;
    }

    std::vector<uint32_t> serverList;
    if (count > 0 && (grown || changed)) {
        (void)store->RunCommand(NoopCommandBody(), "", cancel_, logger_);
        std::optional<uint32_t> exists;
        const int searched = folder_->UIDsFrom(logger_, cancel_, searchStart, serverList, &exists);
        if (searched != 0)
            return searched;
        // Deletions are derived from this list: it must hold every message the server stated.
        // A short answer would mark present messages deleted in the backup.
        if (changed) {
            std::vector<uint32_t> distinct = serverList;
            std::sort(distinct.begin(), distinct.end());
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            if (!exists || *exists != distinct.size()) {
                LogIMAPLine(logger_, "[Error] The UID list of mailbox '" + folderId_ + "' holds " +
                                         std::to_string(distinct.size()) + " messages, the server stated " +
                                         (exists ? std::to_string(*exists) : std::string("none")) + ".");
                return 2;
            }
        }
    }

    SQLiteSavepoint savepoint(db, kIteratorSavepoint, false);
    if (!savepoint.IsOpen())
        return 2;
    const auto cancelled = [this] { return cancel_ && cancel_->IsCancelled(); };

    if (changed) {
        SQLiteStatement dropPending = SQLitePrepare(
            db, "DELETE FROM`IMAPAssetStore.FolderAssetHistory` WHERE FOLDERUID=?1 AND STATUS=0", -1, folderId_);
        if (!dropPending || SQLiteStepToDone(dropPending) != 0)
            return 2;
        std::vector<uint32_t> stored;
        if (!ReadIteratorUIDs(SQLitePrepare(db,
                                            "SELECT MESSAGEID FROM `IMAPAssetStore.FolderAssetHistory` WHERE "
                                            "FOLDERUID=?1 ORDER BY MESSAGEID",
                                            -1, folderId_),
                              stored))
            return 2;
        DVIMAP::IMAPUIDMerge merge = DVIMAP::MergeUIDLists(std::move(serverList), std::move(stored));
        fetchList_ = std::move(merge.onlyOnServer);
        if (!merge.onlyStored.empty()) {
            SQLiteStatement mark = SQLitePrepare(
                db, "UPDATE `IMAPAssetStore.FolderAssetHistory` SET STATUS=4 WHERE FOLDERUID=?1 AND MESSAGEID=?2;",
                -1);
            if (!mark)
                return 2;
            for (const uint32_t uid : merge.onlyStored) {
                if (SQLiteBindValues(mark, 1, folderId_, uid) != 0 || !StepIteratorWrite(mark))
                    return 2;
                if (cancelled())
                    return 1;
            }
        }
    } else {
        // "UID n:*" also matches the mailbox's last message when its UID is below n: that one
        // is known already, and inserting it again would make a handed-over message pending.
        std::erase_if(serverList, [searchStart](uint32_t uid) { return uid < searchStart; });
        std::sort(serverList.begin(), serverList.end());
        serverList.erase(std::unique(serverList.begin(), serverList.end()), serverList.end());
        fetchList_ = std::move(serverList);
    }

    if (!fetchList_.empty()) {
        SQLiteStatement insert =
            SQLitePrepare(db, "INSERT OR REPLACE INTO `IMAPAssetStore.FolderAssetHistory` VALUES(?1, ?2, 0);", -1);
        if (!insert)
            return 2;
        for (const uint32_t uid : fetchList_) {
            if (SQLiteBindValues(insert, 1, folderId_, uid) != 0 || !StepIteratorWrite(insert))
                return 2;
            if (cancelled())
                return 1;
        }
    }

    if (mode_ == 0 || !changed) {
        fetchList_.clear();
        const char* sql = mode_ == 1 ? "SELECT MESSAGEID FROM `IMAPAssetStore.FolderAssetHistory` WHERE STATUS == 0 "
                                       "AND FOLDERUID=?1 ORDER BY MESSAGEID;"
                                     : "SELECT MESSAGEID FROM `IMAPAssetStore.FolderAssetHistory` WHERE STATUS != 4 "
                                       "AND FOLDERUID=?1 ORDER BY MESSAGEID;";
        if (!ReadIteratorUIDs(SQLitePrepare(db, sql, -1, folderId_), fetchList_))
            return 2;
    }
    // Messages refused earlier in this run are left out of the batches: each would be read past
    // again. Their rows still come, as errors.
    std::erase_if(fetchList_, [this](uint32_t uid) { return folder_->IsRefusedUID(uid); });

    // The rows are read at once: Increment rewrites the rows a live cursor would still visit.
    rows_.clear();
    if (mode_ == 0 || mode_ == 1) {
        const char* sql = mode_ == 1 ? "SELECT MESSAGEID, STATUS FROM \t\t\t\t\t`IMAPAssetStore.FolderAssetHistory` "
                                       "WHERE STATUS != 1 AND FOLDERUID=?1 ORDER BY MESSAGEID;"
                                     : "SELECT MESSAGEID, STATUS FROM \t\t\t\t\t`IMAPAssetStore.FolderAssetHistory` "
                                       "WHERE STATUS != 4 AND FOLDERUID=?1 ORDER BY MESSAGEID;";
        SQLiteStatement cursor = SQLitePrepare(db, sql, -1, folderId_);
        if (!cursor)
            return 2;
        int code;
        while ((code = sqlite3_step(cursor.get())) == SQLITE_ROW)
            rows_.push_back({static_cast<uint32_t>(sqlite3_column_int64(cursor.get(), 0)),
                             static_cast<int>(sqlite3_column_int64(cursor.get(), 1))});
        if (code != SQLITE_DONE)
            return 2;
    }

    SQLiteStatement status =
        SQLitePrepare(db, "INSERT OR REPLACE INTO `IMAPAssetStore.FolderStatus` VALUES(?1, ?2, ?3)", -1, folderId_,
                      uidNext, count);
    if (!status || SQLiteStepToDone(status) != 0)
        return 2;
    // A cancellation seen here still leaves the tables as they were: the next run starts over.
    if (cancelled())
        return 1;
    if (savepoint.Release() != 0)
        return 2;
    position_ = 0;
    hasCurrent_ = !rows_.empty();
    initialized_ = true;
    return 0;
}

std::shared_ptr<IAssetQueryResult> IMAPAssetFolderIterator::Dereference()
{
    if (!initialized_ || !hasCurrent_)
        return std::make_shared<NewAssetQueryResult>(nullptr, 0, std::string(), 2);
    const auto [uid, status] = rows_[position_];
    outcome_ = status;
    const std::string id = AssetId(uid);
    if (status == 4)
        return std::make_shared<DeletedAssetQueryResult>(1, id, 0);
    int fetchStatus = 0;
    auto asset = Obtain(uid, fetchStatus);
    if (asset && fetchStatus == 0) {
        outcome_ = 1;
        return std::make_shared<NewAssetQueryResult>(std::move(asset), 1, id, 0);
    }
    outcome_ = 0;
    return std::make_shared<NewAssetQueryResult>(nullptr, 0, id, fetchStatus);
}

bool IMAPAssetFolderIterator::FetchEnded()
{
    if (!fetch_.valid())
        return true;
    if (!fetch_.is_ready())
        return false;
    std::lock_guard<std::mutex> hold(held_->lock);
    if (!held_->fetchEnded) {
        try {
            held_->lastCode = fetch_.get();
        } catch (...) {
            held_->lastCode = CURLE_RECV_ERROR;
        }
        held_->fetchEnded = true;
    }
    return true;
}

bool IMAPAssetFolderIterator::TakeHeld(uint32_t uid, std::shared_ptr<IAsset>& asset)
{
    const auto found = held_->assets.find(uid);
    if (found == held_->assets.end())
        return false;
    asset = std::move(found->second);
    held_->assets.erase(found);
    const uint64_t size = asset ? asset->GetSize() : 0;
    held_->bytes -= std::min(held_->bytes, size);
    return true;
}

void IMAPAssetFolderIterator::StartBatch(size_t first)
{
    if (first >= fetchList_.size())
        return;
    const size_t last =
        fetchList_[first] <= aloneUntil_ ? first : std::min(fetchList_.size() - 1, first + kBatchPositions - 1);
    nextBatch_ = last + 1;
    // A message refused earlier in this run (also by the batch before) is not asked for again, nor
    // one an earlier batch gave already.
    std::vector<uint32_t> asked;
    std::string set;
    uint64_t generation;
    auto ending = std::make_shared<IMAPFetchEnding>();
    {
        std::lock_guard<std::mutex> hold(held_->lock);
        for (size_t at = first; at <= last; ++at) {
            if (!folder_->IsRefusedUID(fetchList_[at]) && held_->assets.count(fetchList_[at]) == 0)
                asked.push_back(fetchList_[at]);
        }
        if (asked.empty())
            return;
        set = DVIMAP::BuildUIDSequenceSet(asked, 0, asked.size() - 1);
        held_->requested = std::move(asked);
        generation = ++held_->generation;
        held_->fetchEnded = false;
        held_->ending = ending;
    }
    std::weak_ptr<Held> weakHeld = held_;
    auto future = folder_->FetchMessages(
        set, cancel_, logger_, [weakHeld, generation](std::shared_ptr<IAsset> asset, uint32_t uid) {
            auto held = weakHeld.lock();
            if (!held)
                return false;
            std::lock_guard<std::mutex> hold(held->lock);
            // A message the batch did not ask for (or an earlier batch's) is not kept.
            if (generation != held->generation ||
                !std::binary_search(held->requested.begin(), held->requested.end(), uid))
                return true;
            const uint64_t size = asset ? asset->GetSize() : 0;
            auto& slot = held->assets[uid];
            if (slot)
                held->bytes -= std::min(held->bytes, slot->GetSize());
            slot = std::move(asset);
            held->bytes += size;
            held->changed.notify_all();
            DV_LOG(300, "%s IMAPAssetFolderIterator::Dereference - Recieved asset with UID [%d]\n",
                   static_cast<int>(uid));
            return true;
        },
        ending);
    if (!future.valid()) {
        fetch_ = boost::shared_future<int64_t>();
        std::lock_guard<std::mutex> hold(held_->lock);
        held_->fetchEnded = true;
        held_->lastCode = CURLE_REMOTE_FILE_NOT_FOUND;
        return;
    }
    fetch_ = future.share();
}

bool IMAPAssetFolderIterator::ServerFailedBatch(int64_t code, const IMAPFetchEnding& ending)
{
    // A connection that failed before the server sent a line of the exchange tells nothing of
    // the message: the way to the server failed.
    return code == CURLE_QUOTE_ERROR || (code == CURLE_RECV_ERROR && (ending.bye || ending.answered));
}

std::shared_ptr<IAsset> IMAPAssetFolderIterator::Obtain(uint32_t uid, int& status)
{
    std::shared_ptr<IAsset> asset;
    int lastError = 0;
    // The server failed an earlier ask for this message (a batch or the message alone).
    bool serverFailedBefore = false;
    status = 0;
    // A message refused earlier in this run is an error of its own, and is never fetched again.
    if (folder_->IsRefusedUID(uid)) {
        NoteItemReadFailure(folder_->RefusalOf(uid));
        status = 2;
        return nullptr;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool requested;
        {
            std::lock_guard<std::mutex> hold(held_->lock);
            if (TakeHeld(uid, asset))
                break;
            requested = std::binary_search(held_->requested.begin(), held_->requested.end(), uid);
        }
        if (!requested) {
            // The running batch (a prefetch) does not hold it: let it end, then ask for it.
            WaitForFetchEnd();
            FetchEnded();
            {
                std::lock_guard<std::mutex> hold(held_->lock);
                if (TakeHeld(uid, asset))
                    break;
            }
            const auto at = std::lower_bound(fetchList_.begin(), fetchList_.end(), uid);
            StartBatch(static_cast<size_t>(at - fetchList_.begin()));
        }
        {
            std::unique_lock<std::mutex> hold(held_->lock);
            while (held_->assets.count(uid) == 0 && !held_->fetchEnded) {
                if (fetch_.valid() && fetch_.is_ready())
                    break;
                held_->changed.wait_for(hold, std::chrono::milliseconds(50));
            }
            if (TakeHeld(uid, asset))
                break;
        }
        FetchEnded();
        int64_t code;
        bool askedAlone;
        IMAPFetchEnding ending;
        {
            std::lock_guard<std::mutex> hold(held_->lock);
            if (TakeHeld(uid, asset))
                break;
            code = held_->lastCode;
            askedAlone = held_->requested.size() == 1 && held_->requested.front() == uid;
            if (held_->ending)
                ending = *held_->ending;
            // The next attempt asks again.
            held_->requested.clear();
        }
        // Refused while the answer streamed (a server may hang up after announcing too much):
        // asking again would read it all again.
        if (folder_->IsRefusedUID(uid))
            break;
        if (ServerFailedBatch(code, ending)) {
            if (askedAlone && serverFailedBefore) {
                // Asked alone, on a connection of its own after a failed ask, the server failed this
                // very message again: it cannot give it, however often it is asked. The walk passes
                // over it; its row stays pending, so the next run asks for it again.
                const std::string why =
                    ServerWithheldMessage(uid, ending, code == CURLE_RECV_ERROR) + " (also when asked for it alone)";
                folder_->RefuseUID(uid, why);
                NoteItemReadFailure(why);
                aloneUntil_ = 0;
                status = 2;
                return nullptr;
            }
            // The server may have read ahead of what it sent: the message it failed on may be any
            // of the batch. The batch's messages are asked one by one, this one first; a server
            // that went away meanwhile is not reached for it.
            serverFailedBefore = true;
            status = 2;
            aloneUntil_ = std::max(
                aloneUntil_, nextBatch_ > 0 && nextBatch_ <= fetchList_.size() ? fetchList_[nextBatch_ - 1] : uid);
            lastError = static_cast<int>(code);
            continue;
        }
        if (code != CURLE_RECV_ERROR) {
            status = IMAPAssetStore::MapIMAPCurlResult(static_cast<CURLcode>(code), nullptr);
            if (status == 0)
                DV_LOG(300,
                       "%s IMAPAssetFolderIterator::Dereference - FETCH ended successfully without fetching the "
                       "asset, skipping [%d]\n",
                       static_cast<int>(uid));
            return nullptr;
        }
        if (lastError == CURLE_RECV_ERROR) {
            DV_LOG(300,
                   "%s IMAPAssetFolderIterator::Dereference - Multiple RECV error on FETCH for the asset, "
                   "skipping [%d]\n",
                   static_cast<int>(uid));
            // The connection failed twice: the message was not fetched, which is no success. The
            // row stays pending and the next run asks for it again.
            status = 4;
            return nullptr;
        }
        lastError = CURLE_RECV_ERROR;
        status = 4;
    }
    if (!asset) {
        if (folder_->IsRefusedUID(uid)) {
            NoteItemReadFailure(folder_->RefusalOf(uid));
            status = 2;
        }
        return nullptr;
    }
    status = 0;
    // Downloading overlaps with the consumer's work while the held messages stay small.
    bool room;
    {
        std::lock_guard<std::mutex> hold(held_->lock);
        room = held_->bytes < heldBytesLimit_;
    }
    if (room && FetchEnded() && nextBatch_ < fetchList_.size())
        StartBatch(nextBatch_);
    return asset;
}

void IMAPAssetFolderIterator::Increment()
{
    hasCurrent_ = false;
    if (!initialized_ || position_ >= rows_.size())
        return;
    if (mode_ == 1 && (outcome_ == 1 || outcome_ == 4)) {
        pendingOutcomes_.emplace_back(rows_[position_].first, outcome_);
        if (pendingOutcomes_.size() >= kOutcomeGroup)
            FlushOutcomes();
    }
    ++position_;
    hasCurrent_ = position_ < rows_.size();
    if (!hasCurrent_)
        FlushOutcomes();
}

void IMAPAssetFolderIterator::IncrementAfterFailure()
{
    // As after a failed fetch: no outcome is stored for this row.
    outcome_ = 0;
    Increment();
}

void IMAPAssetFolderIterator::FlushOutcomes()
{
    if (pendingOutcomes_.empty())
        return;
    auto store = std::dynamic_pointer_cast<IMAPAssetStore>(folder_->GetStore());
    sqlite3* db = store ? store->GetDatabase() : nullptr;
    std::vector<std::pair<uint32_t, int>> outcomes;
    outcomes.swap(pendingOutcomes_);
    if (!db)
        return;
    SQLiteLockedSavepoint savepoint(db, true);
    SQLiteStatement backedUp = SQLitePrepareStatement(
        db, "UPDATE `IMAPAssetStore.FolderAssetHistory` SET STATUS = 1 WHERE MESSAGEID=?1 AND FOLDERUID=?2", -1);
    SQLiteStatement gone = SQLitePrepareStatement(
        db, "DELETE FROM `IMAPAssetStore.FolderAssetHistory` WHERE MESSAGEID=?1 AND FOLDERUID=?2", -1);
    std::vector<uint32_t> failed;
    for (const auto& [uid, outcome] : outcomes) {
        const SQLiteStatement& statement = outcome == 1 ? backedUp : gone;
        if (!statement || SQLiteBindValues(statement, 1, uid, folderId_) != 0 || !StepIteratorWrite(statement))
            failed.push_back(uid);
    }
    // A group whose commit failed was rolled back: none of it is recorded.
    if (savepoint.End(true) != 0) {
        failed.clear();
        for (const auto& outcome : outcomes)
            failed.push_back(outcome.first);
    }
    // Not recorded: the row stays and the message is offered again next run.
    for (const uint32_t uid : failed)
        LogIMAPLine(logger_, "[Error] Failed to record the backup of item " + AssetId(uid) + ".");
}

int IMAPAssetFolderIterator::GetTotalCount(uint64_t* count)
{
    if (!initialized_)
        return 2;
    FlushOutcomes();
    if (mode_ == 0) {
        if (count)
            *count = folder_->GetAssetCount();
        return 0;
    }
    auto store = std::dynamic_pointer_cast<IMAPAssetStore>(folder_->GetStore());
    if (!store)
        return 2;
    SQLiteStatement statement = SQLitePrepare(
        store->GetDatabase(), "SELECT COUNT(*) FROM `IMAPAssetStore.FolderAssetHistory` WHERE FOLDERUID=?1 AND STATUS!=1",
        -1, folderId_);
    int64_t value = 0;
    if (!statement || SQLiteStepInt64(statement, value) != SQLITE_ROW)
        return 2;
    if (count)
        *count = static_cast<uint64_t>(value);
    return 0;
}

IAssetIterator::AssetMetaInfo IMAPAssetFolderIterator::GetMetaInfo()
{
    AssetMetaInfo info;
    if (hasCurrent_) {
        info.folderId = folderId_;
        info.assetType = 2;
    }
    return info;
}

}  // namespace DraveneMIMEEngineCommon
