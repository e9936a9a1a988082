// The item iterator of a PST folder until the PST messaging layer reads its messages: it fails
// (Initialize answers 2) so that a backup reports the folder as not read rather than empty.
#pragma once

#include "assets/AssetIterator.h"

namespace DraveneMIMEEngineCommon {

class PSTPendingItemIterator : public IAssetIterator {
public:
    int Initialize() override { return 2; }
    bool IsEqual(const IAssetIterator& other) const override
    {
        return dynamic_cast<const PSTPendingItemIterator*>(&other) != nullptr;
    }
    std::shared_ptr<IAssetQueryResult> Dereference() override { return {}; }
    void Increment() override {}
    bool HasCurrent() override { return false; }
    int GetTotalCount(uint64_t* count) override
    {
        if (count)
            *count = 0;
        return 2;
    }
    AssetMetaInfo GetMetaInfo() override { return {}; }
};

}  // namespace DraveneMIMEEngineCommon
