// One container of the Outlook for Mac reader (or the store's root) as an asset folder, and the
// iterator that lists its items in full or as changes against the store's item state table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolderBase.h"
#include "assets/AssetIterator.h"
#include "assets/FailedItemIterator.h"
#include "core/sqlite/SQLiteSavepoint.h"
#include "sources/olk/OLKAsset.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

class OLKDatabaseStore;

// An optional sign, then decimal digits (a "-" wraps as an unsigned conversion does); false for
// anything else.
bool OLKParseUnsigned64(const std::string& text, uint64_t& value);

class OLKAssetFolder : public AssetFolderBase {
public:
    // An empty name takes the container's; the id is the container's id in decimal, or "OLKRoot".
    OLKAssetFolder(std::shared_ptr<olkintp::OLKContainer> container, const std::shared_ptr<IAssetStore>& store,
                   const std::shared_ptr<AssetFolderBase>& parent, const std::u16string& name, int folderType);

    std::shared_ptr<olkintp::OLKContainer> GetContainer() const { return container_; }
    int RefreshProperties() override;
    // Builds the children from the sub-containers once; a tree that the store built counts as loaded.
    int LoadSubFolders() override;
    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel,
                                                     LoggerPtr logger) override;
    // 0; 2 for an id that is not a decimal number. An id that matches nothing leaves *asset alone.
    int RetrieveAsset(const std::string& assetId, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                      std::shared_ptr<IAsset>* asset) override;
    // A non-zero status makes every item new again; 0 settles every item that has a row.
    int UpdateNewAssetStatus(const std::string& assetId, CancelPtr cancel, LoggerPtr logger, int status) override;
    // The keys of the items that Outlook has not completely downloaded.
    std::list<std::string> GetAssetIdList(CancelPtr cancel, LoggerPtr logger) override;
    std::u16string MapFileName(const std::u16string& path);
    bool ShouldHandleThisFile(const std::u16string& path);

    void MarkChildrenLoaded();
    std::shared_ptr<OLKDatabaseStore> GetOLKStore();

private:
    std::shared_ptr<olkintp::OLKContainer> container_;
};

class OLKAssetFolderIterator : public IAssetIterator, public IFailedItemIterator {
public:
    enum EntryState : int { New = 0, Modified = 1, Deleted = 2 };
    struct AssetEntry {
        EntryState state;
        uint64_t itemId;
        std::shared_ptr<olkintp::OLKAsset> record;
        // Set when no asset could be built: the step past it then leaves the row as it was.
        bool failed = false;
    };

    OLKAssetFolderIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                           std::shared_ptr<OLKAssetFolder> folder, int mode);
    // Commits the state written by the last steps.
    ~OLKAssetFolderIterator() override;

    int Initialize() override;
    bool IsEqual(const IAssetIterator& other) const override { return this == &other; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    // Moves on and leaves the current entry's row as it was: its copy failed, so the next run
    // lists it again.
    void IncrementAfterFailure() override;
    bool HasCurrent() override { return hasCurrent_; }
    // The entries not yet stepped past, the current one included.
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

private:
    void WriteCurrentState();
    void CommitStates();

    // The steps' rows are committed in groups: one disk commit per step made a large first
    // backup crawl. Rows not yet committed when the process dies read as "reported new" (0), so
    // those items are listed again rather than lost.
    static constexpr int kStatesPerCommit = 256;
    std::unique_ptr<DraveneCommon::SQLiteSavepoint> pendingStates_;
    int pendingCount_ = 0;
    sqlite3* pendingDatabase_ = nullptr;

    ProgressPtr progress_;
    CancelPtr cancel_;
    LoggerPtr logger_;
    std::shared_ptr<OLKAssetFolder> folder_;
    std::vector<AssetEntry> entries_;
    bool firstStep_ = true;
    bool hasCurrent_ = false;
    int mode_;
    bool initialized_ = false;
};

}  // namespace DraveneMIMEEngineCommon
