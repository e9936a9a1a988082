#include "stores/archive/ArchiveFolderIterator.h"

#include "assets/AssetQueryResults.h"

namespace DraveneMIMEEngineCommon {

ArchiveFolderIterator::ArchiveFolderIterator(std::shared_ptr<ArchiveStore> store,
                                             std::vector<ArchiveItemAddress> addresses)
    : store_(std::move(store)), addresses_(std::move(addresses))
{
}

bool ArchiveFolderIterator::IsEqual(const IAssetIterator& other) const
{
    auto* same = dynamic_cast<const ArchiveFolderIterator*>(&other);
    return same && same->position_ == position_;
}

std::shared_ptr<IAssetQueryResult> ArchiveFolderIterator::Dereference()
{
    if (!HasCurrent())
        return nullptr;
    const ArchiveItemAddress& current = addresses_[position_];
    std::shared_ptr<IAsset> asset;
    const int status = store_->RetrieveAsset(current, asset);
    return std::make_shared<NewAssetQueryResult>(asset, 1, ArchivedStorage::AddressText(current), status);
}

void ArchiveFolderIterator::Increment()
{
    if (HasCurrent())
        ++position_;
}

int ArchiveFolderIterator::GetTotalCount(uint64_t* count)
{
    if (count)
        *count = addresses_.size() - position_;
    return 0;
}

IAssetIterator::AssetMetaInfo ArchiveFolderIterator::GetMetaInfo()
{
    AssetMetaInfo info;
    if (!HasCurrent())
        return info;
    info.itemId = ArchivedStorage::AddressText(addresses_[position_]);
    info.assetType = 1;
    return info;
}

}  // namespace DraveneMIMEEngineCommon
