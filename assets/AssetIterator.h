// Iteration over a folder's items, and the query result that each position yields.
//
// Protocol: Initialize (non-zero ends the use of the iterator; a second call does nothing and
// returns 0), optionally GetTotalCount, then while IsValid: GetMetaInfo and/or Dereference, then
// Increment. Fetch problems travel in the result's status, never as exceptions from Dereference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/Asset.h"

namespace DraveneMIMEEngineCommon {

// Result kinds.
enum AssetQueryResultKind : int {
    AssetQueryResultNew = 0,
    AssetQueryResultModified = 1,
    AssetQueryResultDeleted = 2,
    AssetQueryResultSkipped = 3,
};

class IAssetQueryResult {
public:
    virtual ~IAssetQueryResult() = default;
    // Empty when there is no item (deleted, skipped, or the fetch failed).
    virtual std::shared_ptr<IAsset> GetAsset() = 0;
    virtual std::string GetAssetId() = 0;
    virtual uint64_t GetProgressUnits() = 0;
    virtual int GetResultKind() = 0;
    // The result code of fetching the item; 0 on success.
    virtual int GetStatusCode() = 0;
};

class IAssetIterator {
public:
    // What a walk needs when it wants ids rather than items.
    struct AssetMetaInfo {
        std::string itemId;
        std::string secondaryId;
        std::string folderId;
        int assetType = 0;
        int index = -1;
    };

    virtual ~IAssetIterator() = default;
    // 0 when the iteration is ready and positioned on the first accepted item.
    virtual int Initialize() = 0;
    // Only iterators of the same class at the same position may be equal.
    virtual bool IsEqual(const IAssetIterator& other) const = 0;
    // A new result for the current position; empty when there is none.
    virtual std::shared_ptr<IAssetQueryResult> Dereference() = 0;
    virtual void Increment() = 0;
    // True while the iterator stands on an item.
    virtual bool HasCurrent() = 0;
    // The number of items the walk will visit from the current position; 0 when written.
    virtual int GetTotalCount(uint64_t* count) = 0;
    // The units of progress the walk will report (items, or bytes for a file read whole); 0 when
    // written. By default the item count.
    virtual int GetUnitCount(uint64_t* count) { return GetTotalCount(count); }
    // At the end: empty strings, asset type 0 and index -1.
    virtual AssetMetaInfo GetMetaInfo() = 0;
    virtual bool IsValid() { return HasCurrent(); }
};

}  // namespace DraveneMIMEEngineCommon
