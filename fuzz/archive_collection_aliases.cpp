// A collection whose alias items (as stored by any writer, or damaged) come from the input: the
// id form and the address form, payloads of any length, aliases that name themselves, each other,
// items not there yet or items moved to a member location, with rows whose location text comes
// from the input. Every collection item is then retrieved as an asset, as a restore does. Checked:
// each retrieval ends (alias chains are bounded).
//
// Input: one operation per byte pair (kind, argument): a content item, an alias by id, an alias
// by address, an alias of raw payload bytes, or an item on the member location with its row.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/log/GlobalLog.h"
#include "stores/archive/ArchiveAddressText.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "streams/MimeLibrary.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"

using namespace ArchiveCollectionTest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitMimeLibrary();
    DraveneCommon::LogLevel = 1000;
    CollectionFolder folder;
    auto store = folder.Make({folder.Member(kMemberA)});
    if (Open(*store) != 0)
        return 0;
    auto member = store->GetLocationStores().empty() ? nullptr : store->GetLocationStores().front().second;
    const std::string message = "From: a@example.com\r\nSubject: s\r\n\r\nbody\r\n";
    uint64_t memberId = 1000;
    size_t operations = 0;
    for (size_t at = 0; at + 1 < size && operations < 24; at += 2, ++operations) {
        const uint8_t argument = data[at + 1];
        switch (data[at] % 6) {
        case 0: PushTo(*store, message); break;
        case 1: PushTo(*store, Bytes8(argument % 32), AliasItem); break;
        case 2: PushTo(*store, Bytes16(CollectionAddress(argument % 32)), AliasItem); break;
        case 3: {
            // Raw payload bytes of the input, of any length.
            const size_t length = std::min<size_t>(argument % 24, size - at - 2);
            PushTo(*store, std::string(reinterpret_cast<const char*>(data) + at + 2, length), AliasItem);
            at += length;
            break;
        }
        case 4:
        case 5: {
            if (!member)
                break;
            const bool alias = data[at] % 6 == 5;
            const uint64_t id = ++memberId;
            const ArchiveItemAddress address =
                alias ? PushTo(*member, Bytes16(ArchiveItemAddress {Email, ContentItem, argument % 8u, argument % 3u}),
                               AliasItem, {}, Email, id)
                      : PushTo(*member, message, ContentItem, {}, Email, id);
            static const char* const kLocations[] = {kMemberA, "00", "01", "zz", kMemberB, ""};
            RunSQL(*store, "INSERT OR IGNORE INTO `ArchiveCollectionStore.ItemRecords` VALUES (" +
                               std::to_string(argument % 2 ? id : argument % 32) + ", 101, 0, '" +
                               kLocations[argument % 6] + "', '" + AddressText(address) + "')");
            break;
        }
        }
    }
    for (uint64_t id = 0; id <= 34; ++id) {
        std::shared_ptr<IAsset> asset;
        store->RetrieveAsset(CollectionAddress(id), asset);
        store->TranslateAlias(store->GetItemByID(id));
    }
    for (uint64_t id = 1001; id <= memberId; ++id) {
        std::shared_ptr<IAsset> asset;
        store->RetrieveAsset(CollectionAddress(id), asset);
    }
    store->CloseStore(nullptr, nullptr);
    return 0;
}
