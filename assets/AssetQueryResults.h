// The four query results that iterators hand out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assets/AssetIterator.h"

namespace DraveneMIMEEngineCommon {

class AssetQueryResultBase : public IAssetQueryResult {
public:
    AssetQueryResultBase(std::shared_ptr<IAsset> asset, uint64_t progressUnits, std::string assetId, int status,
                         int kind);

    std::shared_ptr<IAsset> GetAsset() override { return asset_; }
    std::string GetAssetId() override { return assetId_; }
    uint64_t GetProgressUnits() override { return progressUnits_; }
    int GetResultKind() override { return kind_; }
    int GetStatusCode() override { return status_; }

private:
    int kind_;
    int status_;
    std::shared_ptr<IAsset> asset_;
    uint64_t progressUnits_;
    std::string assetId_;
};

// The new item, or no item when the fetch failed.
class NewAssetQueryResult : public AssetQueryResultBase {
public:
    NewAssetQueryResult(std::shared_ptr<IAsset> asset, uint64_t progressUnits, std::string assetId, int status)
        : AssetQueryResultBase(std::move(asset), progressUnits, std::move(assetId), status, AssetQueryResultNew) {}
};

class ModifiedAssetQueryResult : public AssetQueryResultBase {
public:
    ModifiedAssetQueryResult(std::shared_ptr<IAsset> asset, uint64_t progressUnits, std::string assetId, int status)
        : AssetQueryResultBase(std::move(asset), progressUnits, std::move(assetId), status,
                               AssetQueryResultModified) {}
};

// Deleted at the source: the id only.
class DeletedAssetQueryResult : public AssetQueryResultBase {
public:
    DeletedAssetQueryResult(uint64_t progressUnits, std::string assetId, int status)
        : AssetQueryResultBase(nullptr, progressUnits, std::move(assetId), status, AssetQueryResultDeleted) {}
};

class SkippedAssetQueryResult : public AssetQueryResultBase {
public:
    SkippedAssetQueryResult(uint64_t progressUnits, std::string assetId, int status)
        : AssetQueryResultBase(nullptr, progressUnits, std::move(assetId), status, AssetQueryResultSkipped) {}
};

}  // namespace DraveneMIMEEngineCommon
