// A pass over one Envelope Index mailbox. `Initialize` merges the mailbox's current message list
// into the store's history table; the pass then visits the history rows that need work and records
// what became of each. The rows are read before any of them is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetIterator.h"
#include "assets/FailedItemIterator.h"
#include "core/sqlite/SQLiteWriteGroup.h"

namespace DraveneMIMEEngineCommon {

class AppleMailAssetFolderSQLITE;

class AppleMailAssetFolderSQLITEIterator : public IAssetIterator, public IFailedItemIterator {
public:
    AppleMailAssetFolderSQLITEIterator(int kind, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                       std::shared_ptr<AppleMailAssetFolderSQLITE> folder);
    // Writes the outcomes not yet stored.
    ~AppleMailAssetFolderSQLITEIterator() override;

    // 0 ready, 1 cancelled (the history is as before), 2 a listing failed.
    int Initialize() override;
    bool IsEqual(const IAssetIterator& other) const override;
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    // Records the outcome of the row it leaves (incremental passes only).
    void Increment() override;
    // Moves on and records nothing for the current row: its copy failed, so the next pass offers
    // it again.
    void IncrementAfterFailure() override;
    bool HasCurrent() override { return hasCurrent_; }
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

    // 1 backed up, 3 handled without full content, 4 gone at the source; 0 records nothing.
    void SetOutcome(int outcome) { outcome_ = outcome; }
    int GetCurrentStatus() const;

    static const char* const kPartialWarning;

private:
    struct Row {
        int64_t messageRowId = 0;
        std::string identity;
        int status = 0;
    };

    int MergeHistory();
    bool LoadRows();
    void RecordOutcome();
    void FlushOutcomes();
    struct Outcome;
    sqlite3* HistoryDatabase() const;
    void WriteOutcomes(sqlite3* history, const std::vector<Outcome>& group) const;

    int kind_;
    ProgressPtr progress_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<AppleMailAssetFolderSQLITE> folder_;
    bool hasCurrent_ = false;
    bool rowsLoaded_ = false;
    std::vector<Row> rows_;
    size_t position_ = 0;
    int outcome_ = 0;
    // Outcomes are stored in groups, one commit each: a commit per message costs a disk sync per
    // message. Outcomes lost with the process only make their messages be offered again.
    struct Outcome {
        int64_t messageRowId = 0;
        int outcome = 0;
    };
    DraveneCommon::SQLiteWriteGroup<Outcome> outcomes_;
    bool initialized_ = false;
};

}  // namespace DraveneMIMEEngineCommon
