/*
 * Presents archived items as e-mail, contact and calendar assets. Each typed class joins
 * ArchiveAssetBase, which loads and checks the item, with a content class working on the loaded
 * bytes. Flags and arrival date are looked up in the item's properties on request.
 */
#include "stores/archive/ArchiveAssets.h"

#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveSourceRecord.h"

namespace DraveneMIMEEngineCommon {

// Checks the stored properties first and the source record second, since a record from damaged
// properties would tell nothing.
bool ItemPropertiesSound(ArchivedStorage::ArchiveItem& item)
{
    const auto& address = item.GetEntry().Address;
    if (!item.PropertiesIntact()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ArchiveItem[Type=%d, ID=%u] in Archive[ArchiveID=%llu] - its "
                                        "properties are damaged\n",
               static_cast<int>(address.ItemType), address.ItemID, static_cast<unsigned long long>(address.ArchiveID));
        return false;
    }
    // The first archives kept 16-byte values without a CRC of their own, never a source record.
    const auto& archive = item.GetArchive();
    if (!archive || archive->GetHeader().Version < 2)
        return true;
    const ArchivedStorage::PropertyMap properties = item.GetProperties();
    const auto source = properties.find(SourceInfo);
    // An item without a source record passes; one whose record is present but null or unparsable
    // fails.
    if (source != properties.end() && (!source->second || !SourceRecordParses(*source->second))) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: ArchiveItem[Type=%d, ID=%u] in Archive[ArchiveID=%llu] - its "
                                        "source record does not parse\n",
               static_cast<int>(address.ItemType), address.ItemID, static_cast<unsigned long long>(address.ArchiveID));
        return false;
    }
    return true;
}

ArchiveAssetBase::ArchiveAssetBase(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
    : ArchivedStorage::ArchiveSerializeableItem(item)
{
    // An item is all of its stored parts: one that fails its check fails the item.
    if (!ItemPropertiesSound(*item))
        throw std::runtime_error("The item's properties are damaged.");
}

uint16_t ArchiveAssetBase::GetFlags()
{
    // A missing, null or one-byte value counts as no flags.
    auto found = properties.find(kAssetFlagsProperty);
    if (found == properties.end() || !found->second || found->second->size() < 2)
        return 0;
    const auto& bytes = *found->second;
    // Low byte first: the bytes 5 and 1 give 5 + 256 = 261.
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// ArchiveAssetBase comes first in the class's base list, so content is loaded and the properties
// are checked before EMLEmailAsset receives it. Swapping the bases would hand over a member not
// yet constructed.
ArchiveEmailAsset::ArchiveEmailAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item)
    : ArchiveAssetBase(item), EMLEmailAsset(content, 0)
{
}

int64_t ArchiveEmailAsset::GetArrivalDate()
{
    // Returns 0 when there is no source record, so callers must read 0 as no known date.
    auto found = properties.find(SourceInfo);
    if (found == properties.end() || !found->second)
        return 0;
    return SourceRecordArrivalTime(*found->second);
}

// Relies on the same base order as the e-mail asset, as does the calendar class below.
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
    // The result is never null: an item with unsound properties makes the constructor throw, and
    // the exception passes through to the caller. The other two factories behave alike.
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
