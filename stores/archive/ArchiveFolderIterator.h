// Walks the items of an archive folder as they were when the iterator was made.
#pragma once

#include <memory>
#include <vector>

#include "assets/AssetIterator.h"
#include "stores/archive/ArchiveStore.h"

namespace DraveneMIMEEngineCommon {

class ArchiveFolderIterator : public IAssetIterator {
public:
    ArchiveFolderIterator(std::shared_ptr<ArchiveStore> store, std::vector<ArchiveItemAddress> addresses);

    int Initialize() override { return 0; }
    bool IsEqual(const IAssetIterator& other) const override;
    std::shared_ptr<IAssetQueryResult> Dereference() override;
    void Increment() override;
    bool HasCurrent() override { return position_ < addresses_.size(); }
    int GetTotalCount(uint64_t* count) override;
    AssetMetaInfo GetMetaInfo() override;

private:
    std::shared_ptr<ArchiveStore> store_;
    std::vector<ArchiveItemAddress> addresses_;
    size_t position_ = 0;
};

}  // namespace DraveneMIMEEngineCommon
