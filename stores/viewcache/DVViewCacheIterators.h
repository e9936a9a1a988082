// The iterators of the view cache: over every current item of the store, over one folder's rows
// of one kind at the folder's moment, and over the rows selected in a folder. They read ids and
// flags from the detail tables and the items through the folder's RetrieveAsset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "assets/AssetFolder.h"
#include "assets/AssetIterator.h"
#include "core/sqlite/SQLiteStatement.h"

namespace DraveneMIMEEngineCommon {

class DVViewCacheAssetFolder;
class DVViewCacheAssetStore;

class DVViewCacheAssetIterator : public IAssetIterator {
public:
    // The detail-table ROWID of the current item; 0 without one.
    virtual int64_t GetCurrentRowId() = 0;
};

class DVViewCacheAllAssetIterator : public DVViewCacheAssetIterator {
public:
    DVViewCacheAllAssetIterator(int kind, ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                std::shared_ptr<DVViewCacheAssetFolder> folder);
    int Initialize() override;
    bool IsEqual(const IAssetIterator&) const override { return false; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return hasRow; }
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;
    int64_t GetCurrentRowId() override;

private:
    ProgressPtr progress;
    CancelPtr cancel;
    LoggerPtr logger;
    std::shared_ptr<DVViewCacheAssetFolder> folder;
    DraveneCommon::SQLiteStatement statement;
    bool hasRow = false;
    int kind;
    bool initialised = false;
};

class DVViewCacheSelectedAssetIterator : public DVViewCacheAssetIterator {
public:
    DVViewCacheSelectedAssetIterator(ProgressPtr progress, CancelPtr cancel, LoggerPtr logger,
                                     std::shared_ptr<DVViewCacheAssetFolder> folder);
    int Initialize() override;
    bool IsEqual(const IAssetIterator&) const override { return false; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return initialised && position != rows.end(); }
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;
    int64_t GetCurrentRowId() override { return HasCurrent() ? *position : 0; }

private:
    ProgressPtr progress;
    CancelPtr cancel;
    LoggerPtr logger;
    std::shared_ptr<DVViewCacheAssetFolder> folder;
    std::set<int64_t> rows;
    std::set<int64_t>::const_iterator position;
    bool initialised = false;
};

namespace DVViewCacheAssetStoreLocal {

class DVViewCacheStoreAssetIterator : public IAssetIterator {
public:
    explicit DVViewCacheStoreAssetIterator(std::shared_ptr<DVViewCacheAssetStore> store);
    int Initialize() override;
    bool IsEqual(const IAssetIterator&) const override { return false; }
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return hasRow; }
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

private:
    ProgressPtr progress;
    CancelPtr cancel;
    LoggerPtr logger;
    std::shared_ptr<DVViewCacheAssetStore> store;
    DraveneCommon::SQLiteStatement statement;
    bool hasRow = false;
    // 2 messages, 3 contacts, 4 calendar events: also the asset type reported.
    int phase = 2;
    bool initialised = false;
    std::map<int64_t, std::string> folderIds;
};

}  // namespace DVViewCacheAssetStoreLocal

}  // namespace DraveneMIMEEngineCommon
