#include "stores/archive/ArchiveAssets.h"

#include "stores/archive/ArchiveFolderAsset.h"

namespace DraveneMIMEEngineCommon {

ArchiveAssetBase::ArchiveAssetBase(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
    : ArchivedStorage::ArchiveSerializeableItem(item)
{
}

uint16_t ArchiveAssetBase::GetFlags()
{
    auto found = properties.find(kAssetFlagsProperty);
    if (found == properties.end() || !found->second || found->second->size() < 2)
        return 0;
    const auto& bytes = *found->second;
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

ArchiveEmailAsset::ArchiveEmailAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
    : ArchiveAssetBase(item), EMLEmailAsset(content, 0)
{
}

int64_t ArchiveEmailAsset::GetArrivalDate()
{
    auto found = properties.find(SourceInfo);
    if (found == properties.end() || !found->second)
        return 0;
    return SourceRecordArrivalTime(*found->second);
}

ArchiveContactAsset::ArchiveContactAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
    : ArchiveAssetBase(item), VCFContactAsset(content)
{
}

ArchiveCalenderAsset::ArchiveCalenderAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
    : ArchiveAssetBase(item), ICSCalendarEventAsset(content)
{
}

std::shared_ptr<ArchiveEmailAsset> MakeArchiveEmailAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
{
    return std::make_shared<ArchiveEmailAsset>(item);
}

std::shared_ptr<ArchiveContactAsset> MakeArchiveContactAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
{
    return std::make_shared<ArchiveContactAsset>(item);
}

std::shared_ptr<ArchiveCalenderAsset> MakeArchiveCalenderAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
{
    return std::make_shared<ArchiveCalenderAsset>(item);
}

}  // namespace DraveneMIMEEngineCommon
