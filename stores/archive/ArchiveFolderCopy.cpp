// Copying items into an archive folder, aliases, retrieval and the folder's iterator.
#include <ctime>
#include <sstream>

#include "assets/mime/EMLEmailAsset.h"
#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "stores/archive/ArchiveFolderIterator.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogError;

namespace {

std::shared_ptr<std::vector<uint8_t>> AddressBytes(const ArchiveItemAddress& address)
{
    auto bytes = std::make_shared<std::vector<uint8_t>>(sizeof(address));
    std::memcpy(bytes->data(), &address, sizeof(address));
    return bytes;
}

void AddPreviousRevision(PropertyMap& map, const std::string& previousRevision)
{
    if (previousRevision.empty())
        return;
    ArchiveItemAddress previous;
    if (ParseAddressText(previousRevision, previous))
        map[PreviousRevision] = AddressBytes(previous);
    else
        DV_LOG(LogError, "%s ERROR: BadCast: previousRevisionTrackId is not a UUID\n");
}

void AddFlags(PropertyMap& map, uint16_t flags)
{
    if (flags == 0)
        return;
    auto bytes = std::make_shared<std::vector<uint8_t>>(2);
    std::memcpy(bytes->data(), &flags, 2);
    map[AssetFlags] = bytes;
}

std::shared_ptr<DVDataStreamIn> BytesStream(const std::string& text)
{
    return std::make_shared<DVByteVectorData>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()));
}

}  // namespace

int ArchiveFolderAsset::CopySingleAssetStream(AssetCopyResult& result, std::shared_ptr<DVDataStreamIn> stream,
                                              std::shared_ptr<std::vector<uint8_t>> sourceRecord,
                                              std::shared_ptr<IAsset> asset, const std::string& previousRevision,
                                              std::shared_ptr<void>, LoggerPtr logger, CancelPtr cancel)
{
    result = AssetCopyResult();
    auto store = GetArchiveStore();
    if (!store) {
        DV_LOG(LogError, "%s ERROR: ArchiveFolderAsset::CopySingleAssetStream - SourceStore is null\n");
        return result.status;
    }
    if (!asset)
        return result.status;
    PropertyMap map;
    if (sourceRecord)
        map[SourceInfo] = sourceRecord;
    AddPreviousRevision(map, previousRevision);
    AddFlags(map, asset->GetFlags());
    uint16_t itemType;
    switch (asset->GetAssetType()) {
    case 2: {
        auto email = std::dynamic_pointer_cast<IEmailAsset>(asset);
        if (!email) {
            DV_LOG(LogError, "%s ERROR: CopySingleAssetStream email asset turned out to not be an email.\n");
            return result.status;
        }
        if (!stream) {
            auto bytes = std::make_shared<DVByteVectorData>();
            if (email->ConvertToEML(bytes, cancel, logger) == 0)
                stream = std::make_shared<DVByteVectorData>(bytes->Data());
        }
        if (!stream) {
            DV_LOG(LogError, "%s ERROR: CopySingleAssetStream NULL email source stream.\n");
            return result.status;
        }
        itemType = Email;
        break;
    }
    case 3: {
        auto contact = std::dynamic_pointer_cast<IContactAsset>(asset);
        if (!contact) {
            DV_LOG(LogError, "%s ERROR: CopySingleAssetStream contact asset turned out to not be a contact.\n");
            return result.status;
        }
        if (!stream) {
            std::ostringstream text;
            if (contact->ConvertToVCF(text, 0, cancel, logger) == 0)
                stream = BytesStream(text.str());
        }
        if (!stream) {
            DV_LOG(LogError, "%s ERROR: CopySingleAssetStream NULL contact source stream.\n");
            return result.status;
        }
        itemType = Contact;
        break;
    }
    case 4: {
        auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(asset);
        if (!event) {
            DV_LOG(LogError, "%s ERROR: CopySingleAssetStream calendar asset turned out to not be a calendar.\n");
            return result.status;
        }
        if (!stream) {
            std::ostringstream text;
            if (event->ConvertToICS(text, 0, true, cancel, logger) == 0)
                stream = BytesStream(text.str());
        }
        if (!stream) {
            DV_LOG(LogError, "%s ERROR: CopySingleAssetStream NULL calendar source stream.\n");
            return result.status;
        }
        itemType = CalendarEvent;
        break;
    }
    default:
        return result.status;
    }
    ArchiveItemAddress pushed;
    store->PushItem(pushed, stream, map, itemType, ContentItem, address, 0);
    if (pushed.IsNull())
        return result.status;
    itemAddresses.push_back(pushed);
    result = AssetCopyResult(0, AddressText(pushed));
    return result.status;
}

int ArchiveFolderAsset::MakeAliasAsset(AssetCopyResult& result, const std::string& itemId,
                                       const std::string& previousRevision, uint16_t flags,
                                       std::shared_ptr<std::vector<uint8_t>> sourceRecord)
{
    result = AssetCopyResult();
    auto store = GetArchiveStore();
    if (!store) {
        DV_LOG(LogError, "%s ERROR: ArchiveFolderAsset::MakeAliasAsset - SourceStore is null\n");
        return result.status;
    }
    PropertyMap map;
    if (sourceRecord)
        map[SourceInfo] = sourceRecord;
    AddPreviousRevision(map, previousRevision);
    AddFlags(map, flags);
    ArchiveItemAddress original;
    if (!ParseAddressText(itemId, original)) {
        DV_LOG(LogError, "%s ERROR: BadCast: originalAssetID is not a UUID\n");
        return result.status;
    }
    ArchiveItemAddress alias;
    store->AddAlias(alias, original, address, map, 0);
    if (alias.IsNull()) {
        DV_LOG(LogError, "%s ERROR: _sourceStore->AddAlias Failed. result = %s\n", AddressText(alias).c_str());
        return result.status;
    }
    result = AssetCopyResult(0, AddressText(alias));
    return result.status;
}

AssetCopyResult ArchiveFolderAsset::UpdateAsset(std::shared_ptr<IAsset> asset, ProgressPtr, CancelPtr cancel,
                                                LoggerPtr logger, const std::string& sourceId)
{
    AssetCopyResult result;
    CopySingleAssetStream(result, nullptr, MakeSourceRecord(sourceId, static_cast<int64_t>(std::time(nullptr)), ArrivalDateOf(asset)),
                          asset,
                          "", nullptr, logger, cancel);
    return result;
}

int ArchiveFolderAsset::RetrieveAsset(const std::string& assetId, ProgressPtr, CancelPtr, LoggerPtr,
                                      std::shared_ptr<IAsset>* asset)
{
    auto store = GetArchiveStore();
    if (!store) {
        DV_LOG(LogError, "%s ERROR: ArchiveFolderAsset::RetrieveAsset - SourceStore is null\n");
        return 4;
    }
    ArchiveItemAddress item;
    if (!ParseAddressText(assetId, item)) {
        DV_LOG(LogError, "%s ERROR: BadCast: Exception raised on assetTrackID\n");
        return 2;
    }
    std::shared_ptr<IAsset> found;
    const int status = store->RetrieveAsset(item, found);
    if (asset)
        *asset = found;
    return status;
}

std::shared_ptr<IAssetIterator> ArchiveFolderAsset::GetAssetIterator(int kind, ProgressPtr, CancelPtr, LoggerPtr)
{
    auto store = GetArchiveStore();
    if (!store)
        throw std::runtime_error("ArchiveFolderAsset::GetAssetIterator - SourceStore is null");
    if (kind != AllAssets)
        throw std::runtime_error("ArchiveFolderAsset::GetAssetIterator - Not implemented for asset updates");
    return std::make_shared<ArchiveFolderIterator>(store, itemAddresses);
}

}  // namespace DraveneMIMEEngineCommon
