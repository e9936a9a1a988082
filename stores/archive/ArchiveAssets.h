// Archived e-mails, contacts and calendar events as assets: the item's content and properties in
// memory, with the typed item class of its content over the same bytes.
#pragma once

#include <memory>

#include "assets/Asset.h"
#include "assets/cards/ICSCalendarEventAsset.h"
#include "assets/cards/VCFContactAsset.h"
#include "assets/mime/EMLEmailAsset.h"
#include "stores/archive/ArchiveSerializeableItem.h"

namespace DraveneMIMEEngineCommon {

// The item property that holds the asset's 16-bit flag word.
constexpr int32_t kAssetFlagsProperty = 3;

// Whether the item's properties can be trusted: each was read whole and matched its CRC, and its
// source record (in an archive whose values carry one) parses. False is logged with the reason.
bool ItemPropertiesSound(ArchivedStorage::ArchiveItem& item);

class ArchiveAssetBase : public ArchivedStorage::ArchiveSerializeableItem, public virtual IAsset {
public:
    // Throws, as for damaged content, when the item's properties are not sound.
    explicit ArchiveAssetBase(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item);

    // The flag word stored with the item; 0 without one.
    uint16_t GetFlags() override;
};

class ArchiveEmailAsset : public ArchiveAssetBase, public EMLEmailAsset {
public:
    explicit ArchiveEmailAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item);

    // The arrival date the source record of the item's properties holds (an item backed up before
    // the records kept one has none). Read when asked: the store may give the item the properties
    // of the entry that refers to it after it was made.
    int64_t GetArrivalDate() override;
};

class ArchiveContactAsset : public ArchiveAssetBase, public VCFContactAsset {
public:
    explicit ArchiveContactAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item);
};

class ArchiveCalenderAsset : public ArchiveAssetBase, public ICSCalendarEventAsset {
public:
    explicit ArchiveCalenderAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item);
};

std::shared_ptr<ArchiveEmailAsset> MakeArchiveEmailAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item);
std::shared_ptr<ArchiveContactAsset> MakeArchiveContactAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item);
std::shared_ptr<ArchiveCalenderAsset> MakeArchiveCalenderAsset(const std::shared_ptr<ArchivedStorage::ArchiveItem>& item);

}  // namespace DraveneMIMEEngineCommon
