// Alias items of a collection turned back into the content items they stand for, and collection
// items handed out as assets.
#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveAssets.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveSerializeableItem.h"

namespace DraveneMIMEEngineCommon {

using namespace ArchivedStorage;
using DraveneCommon::LogError;

namespace {

constexpr uint64_t kAliasIdLength = 8;
constexpr uint64_t kAliasAddressLength = 16;

// Reads at most `count` bytes of the item's content under its stream lock; the content's size
// comes first, so a damaged size never sizes anything here.
uint64_t ReadAliasPayload(ArchiveItem& item, uint8_t* buffer, uint64_t count, uint64_t& size)
{
    struct Hold {
        explicit Hold(ArchiveItem& held) : item(held) { item.Lock(); }
        ~Hold() { item.Unlock(); }
        ArchiveItem& item;
    } hold(item);
    size = item.GetSize_UnLocked();
    const uint64_t wanted = std::min(count, size);
    uint64_t done = 0;
    while (done < wanted) {
        const uint64_t got = item.Read_UnLocked(buffer + done, wanted - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

}  // namespace

std::shared_ptr<ArchiveItem> ArchiveCollectionStore::TranslateAlias(const std::shared_ptr<ArchiveItem>& alias)
{
    uint64_t targetId = 0;
    return TranslateAliasToID(alias, targetId);
}

std::shared_ptr<ArchiveItem> ArchiveCollectionStore::TranslateAliasToID(const std::shared_ptr<ArchiveItem>& alias,
                                                                        uint64_t& targetId)
{
    if (!alias)
        return nullptr;
    const IndexEntry entry = alias->GetEntry();
    const auto aliasId = static_cast<unsigned long long>(entry.CollectionID);
    if (entry.Address.Kind != AliasItem) {
        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::TranslateAlias - item [%llu] not an alias.\n", aliasId);
        return nullptr;
    }
    try {
        uint8_t payload[kAliasAddressLength] = {};
        uint64_t size = 0;
        const uint64_t read = alias->HasData() ? ReadAliasPayload(*alias, payload, sizeof(payload), size) : 0;
        // Only the two forms the writers make: an ItemID, or an address (16 bytes or more).
        const bool idForm = size == kAliasIdLength && read == kAliasIdLength;
        const bool addressForm = size >= kAliasAddressLength && read == kAliasAddressLength;
        if (!idForm && !addressForm) {
            DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::TranslateAlias - item [%llu] cannot be read.\n",
                   aliasId);
            return nullptr;
        }
        if (idForm) {
            targetId = 0;
            for (uint64_t i = 0; i < kAliasIdLength; ++i)
                targetId |= static_cast<uint64_t>(payload[i]) << (8 * i);
            return GetItemByID(targetId);
        }
        ArchiveItemAddress target;
        std::memcpy(&target, payload, sizeof(target));
        ItemRecord found;
        {
            std::lock_guard<std::recursive_mutex> hold(itemLock);
            ItemRecord own;
            SelectItemRecord(entry.CollectionID, own);
            if (own.LocationID.size() <= 2) {
                // Still in the cache or "tmp": the address is a collection address.
                targetId = target.ArchiveID;
                return GetItemByID(targetId);
            }
            // Moved into a member: the target's real address in that same location.
            auto statement = Statement("SELECT * FROM `ArchiveCollectionStore.ItemRecords` WHERE `LocationID` = ? AND "
                                       "`ItemUUID` = ?",
                                       own.LocationID, AddressText(target));
            if (!ReadItemRecords(statement, found)) {
                DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::TranslateAlias - failed on older alias [%llu]\n",
                       aliasId);
                return nullptr;
            }
        }
        // itemLock is let go before a member is touched.
        targetId = found.ItemID;
        return GetItemInternal(found);
    } catch (const std::exception& error) {
        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::TranslateAlias - exception occurred on [%llu] : %s\n",
               aliasId, error.what());
    } catch (...) {
        DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore::TranslateAlias - exception occurred on [%llu] : %s\n",
               aliasId, "unknown");
    }
    return nullptr;
}

std::shared_ptr<ArchiveItem> ArchiveCollectionStore::ResolveAliasChain(std::shared_ptr<ArchiveItem> item,
                                                                       std::shared_ptr<ArchiveItem>* last,
                                                                       uint64_t* targetId)
{
    // A damaged or self-naming alias must not loop: the thread may hold pushLock.
    int hops = 0;
    while (item && item->GetEntry().Address.Kind == AliasItem) {
        if (hops++ == kMaxAliasHops) {
            DV_LOG(LogError, "%s ERROR: ArchiveCollectionStore - alias chain of item [%llu] is longer than %d steps.\n",
                   static_cast<unsigned long long>(item->GetEntry().CollectionID), kMaxAliasHops);
            if (last)
                *last = item;
            return nullptr;
        }
        if (last)
            *last = item;
        uint64_t id = 0;
        item = TranslateAliasToID(item, id);
        if (targetId)
            *targetId = id;
    }
    if (item && last)
        *last = item;
    return item;
}

int ArchiveCollectionStore::GetAssetForItem(std::shared_ptr<IAsset>& asset, const std::shared_ptr<ArchiveItem>& item)
{
    asset.reset();
    if (!item)
        return 2;
    ArchiveItemAddress parent;
    std::memcpy(&parent, item->GetEntry().ItemUUID, sizeof(parent));
    // The asset carries the referring item's properties: they are checked as the content's are.
    // An item that fails is asked about by the next backup run (what of it can still be read).
    if (!ItemPropertiesSound(*item)) {
        NoteUnreadableItem(item->GetEntry().CollectionID);
        return 2;
    }
    const PropertyMap properties = item->GetProperties();
    std::shared_ptr<ArchiveItem> last = item;
    uint64_t targetId = item->GetEntry().CollectionID;
    auto content = ResolveAliasChain(item, &last, &targetId);
    if (content) {
        auto built = GetAssetFromItem(content);
        if (auto stored = std::dynamic_pointer_cast<ArchiveSerializeableItem>(built)) {
            const IndexEntry& entry = content->GetEntry();
            const uint64_t id = entry.CollectionID != 0 ? entry.CollectionID : targetId;
            stored->address = ArchiveItemAddress {entry.Address.ItemType, AliasItem, 0, id};
            stored->properties = properties;
            std::memcpy(stored->itemUUID.data(), &parent, sizeof(parent));
            asset = built;
            return 0;
        }
    }
    // The item whose content it is (an alias's target).
    NoteUnreadableItem(targetId);
    UUIDBytes location {};
    if (last && last->GetArchive())
        std::memcpy(location.data(), last->GetArchive()->GetHeader().StoreUUID, location.size());
    auto member = storesByLocation.find(location);
    if (member != storesByLocation.end() && !member->second->IsLocationAvailable(true))
        return 4;
    return 2;
}

int ArchiveCollectionStore::RetrieveAsset(const ArchiveItemAddress& address, std::shared_ptr<IAsset>& asset)
{
    asset.reset();
    if (!GetOpenState())
        return 2;
    auto item = GetItemByID(address.ArchiveID);
    if (item) {
        const int made = GetAssetForItem(asset, item);
        // Also for an item of an archive that keeps no ItemIDs.
        if (made == 2)
            NoteUnreadableItem(address.ArchiveID);
        return made;
    }
    // An item that lies on an unreachable member is not a missing item.
    ItemRecord record;
    if (SelectItemRecord(address.ArchiveID, record) && record.LocationID.size() > 2) {
        auto member = FindMemberStore(record.LocationID);
        if (member && !member->IsLocationAvailable(true))
            return 4;
    }
    return 2;
}

}  // namespace DraveneMIMEEngineCommon
