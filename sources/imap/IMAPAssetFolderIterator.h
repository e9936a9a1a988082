// The incremental iteration of one IMAP mailbox for a backup run: which messages are new, still
// pending or gone (from the folder's last status and the store's FolderStatus and
// FolderAssetHistory tables), handed out one by one in ascending UID order while background
// batches fetch exactly the listed UIDs.
#pragma once

#include <boost/thread/future.hpp>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "assets/AssetIterator.h"
#include "assets/FailedItemIterator.h"
#include "sources/imap/CurlIMAPFetchReader.h"
#include "sources/imap/IMAPAssetFolder.h"

namespace DraveneMIMEEngineCommon {

class IMAPAssetFolderIterator : public IAssetIterator,
                                public IFailedItemIterator,
                                public std::enable_shared_from_this<IMAPAssetFolderIterator> {
public:
    // Modes: 1 pending messages and unreported deletions, with outcomes recorded; 0 every
    // present message, nothing recorded; any other value gives no rows.
    IMAPAssetFolderIterator(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                            std::shared_ptr<DraveneCommon::ICancelable> cancel,
                            std::shared_ptr<DraveneCommon::ILogger> logger, std::shared_ptr<IMAPAssetFolder> folder,
                            int mode);
    ~IMAPAssetFolderIterator() override;

    // 0 ready, 1 cancelled (tables as they were), 2 a failed history write (tables as they
    // were), or the UID search's store result.
    int Initialize() override;
    bool IsEqual(const IAssetIterator&) const override { return false; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    // Moves on and records nothing for the current message: its copy failed, so its row stays
    // pending and the next run offers it again.
    void IncrementAfterFailure() override;
    bool HasCurrent() override { return hasCurrent_; }
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

    // The held messages are bounded by their size; a batch starts only below it.
    static constexpr uint64_t kHeldBytesLimit = 128ull << 20;
    static constexpr size_t kBatchPositions = 501;
    // Tests lower the bound to see batches wait for the consumer.
    void SetHeldBytesLimit(uint64_t limit) { heldBytesLimit_ = limit; }

private:
    int InitializeLocked();
    std::string AssetId(uint32_t uid) const;
    // Asks for exactly the listed UIDs from this fetch-list position on (at most a batch; one
    // while the walk is at or below aloneUntil_), less those held already.
    void StartBatch(size_t first);
    // The ended batch failed before it gave `uid`: whether the server failed it (a NO or BAD, or a
    // closed connection after it was reached), and not the way to it.
    static bool ServerFailedBatch(int64_t code, const IMAPFetchEnding& ending);
    // The asset of `uid` or empty, with the status of the failed fetch.
    std::shared_ptr<IAsset> Obtain(uint32_t uid, int& status);
    bool TakeHeld(uint32_t uid, std::shared_ptr<IAsset>& asset);
    // True when no batch runs; the ended batch's code is then in the held record.
    bool FetchEnded();
    void WaitForFetchEnd();
    // Stores the outcomes not yet written, in one commit.
    void FlushOutcomes();

    std::shared_ptr<DraveneCommon::IProgressPresenter> progress_;
    std::shared_ptr<DraveneCommon::ICancelable> cancel_;
    std::shared_ptr<DraveneCommon::ILogger> logger_;
    std::shared_ptr<IMAPAssetFolder> folder_;
    int outcome_ = 0;
    // Outcomes are stored in groups, one commit each: a commit per message costs a disk sync per
    // message, which made a backup run wait on the disk. Outcomes lost with the process only
    // make their messages be offered again.
    static constexpr size_t kOutcomeGroup = 256;
    std::vector<std::pair<uint32_t, int>> pendingOutcomes_;
    std::vector<uint32_t> fetchList_;

    // Shared with the transfer thread, which may outlive a batch's caller.
    struct Held {
        std::mutex lock;
        std::condition_variable changed;
        std::map<uint32_t, std::shared_ptr<IAsset>> assets;
        uint64_t bytes = 0;
        // The UIDs the running batch asked for; deliveries of others are dropped.
        std::vector<uint32_t> requested;
        uint64_t generation = 0;
        bool fetchEnded = true;
        int64_t lastCode = 0;
        // What the server said of the running batch's end; complete once the batch ended.
        std::shared_ptr<IMAPFetchEnding> ending;
    };
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
    boost::shared_future<int64_t> fetch_;

    // The rows of the walk (UID, STATUS) and the current one.
    std::vector<std::pair<uint32_t, int>> rows_;
    size_t position_ = 0;
    size_t nextBatch_ = 0;
    // Up to this UID messages are asked for one at a time: a batch failed before it gave one of
    // them, and the message the server fails on must be told from those it reads ahead.
    uint32_t aloneUntil_ = 0;
    std::string folderId_;
    uint32_t uidValidity_ = 0;
    int mode_;
    bool hasCurrent_ = false;
    bool initialized_ = false;
    uint64_t heldBytesLimit_ = kHeldBytesLimit;
};

}  // namespace DraveneMIMEEngineCommon
