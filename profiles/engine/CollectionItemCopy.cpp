#include "profiles/engine/CollectionItemCopy.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

#include "assets/Asset.h"
#include "assets/mime/GMimeHandles.h"
#include "stores/archive/Archive.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveItem.h"
#include "stores/viewcache/copy/ViewCacheItemCopy.h"
#include "streams/ContainerData.h"
#include "streams/LockedData.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;

namespace {

int AssetTypeOfItemType(uint16_t itemType)
{
    switch (itemType) {
    case ArchivedStorage::Email:
        return AssetTypeEmail;
    case ArchivedStorage::Contact:
        return AssetTypeContact;
    case ArchivedStorage::CalendarEvent:
        return AssetTypeCalendarEvent;
    default:
        return 0;
    }
}

bool StartsWithName(const std::string& line, const char* name)
{
    size_t i = 0;
    for (; name[i] != '\0'; ++i)
        if (i >= line.size() || std::tolower(static_cast<unsigned char>(line[i])) != name[i])
            return false;
    return true;
}

std::string Trimmed(std::string text)
{
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

// The unfolded lines of a header block (up to its first empty line) or of a vCard/iCalendar
// text, handed to `take` until it answers true.
template <class Take>
void ForEachUnfoldedLine(const std::vector<uint8_t>& bytes, bool stopAtEmptyLine, Take take)
{
    std::string current;
    bool have = false;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            current += line.substr(stopAtEmptyLine ? 0 : 1);
            continue;
        }
        if (have && take(current))
            return;
        if (line.empty() && stopAtEmptyLine)
            return;
        current = line;
        have = true;
    }
    if (have)
        take(current);
}

}  // namespace

bool ReadCollectionItem(const std::shared_ptr<ArchiveCollectionStore>& store, uint64_t itemId, bool resolveAliases,
                        CollectionItemCopy& copy)
{
    if (!store)
        return false;
    try {
        return ReadCollectionItem(store, store->GetItemByID(itemId), resolveAliases, copy);
    } catch (const std::exception&) {
        return false;
    }
}

bool ReadCollectionItem(const std::shared_ptr<ArchiveCollectionStore>& store,
                        std::shared_ptr<ArchivedStorage::ArchiveItem> item, bool resolveAliases, CollectionItemCopy& copy,
                        bool withProperties)
{
    if (!store || !item)
        return false;
    try {
        if (resolveAliases && item->GetEntry().Address.Kind == ArchivedStorage::AliasItem) {
            item = store->TranslateAlias(item);
            if (!item)
                return false;
        }
        // The item's header, properties and content are separate reads of one file: it is opened
        // once for them.
        ArchivedStorage::ArchiveFileHold held;
        held.Switch(item->GetArchive());
        if (!item->GetDataStream())
            return false;
        CollectionItemCopy read;
        DescribeCollectionItem(store, *item, read, withProperties);
        // Reading decodes the content and checks its CRC: a damaged item throws.
        read.data = DVByteVectorData(std::shared_ptr<DVDataStreamIn>(item)).Data();
        copy = std::move(read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void DescribeCollectionItem(const std::shared_ptr<ArchiveCollectionStore>& store, ArchivedStorage::ArchiveItem& item,
                            CollectionItemCopy& copy, bool withProperties)
{
    copy.store = store;
    copy.itemId = item.GetEntry().CollectionID;
    copy.itemType = item.GetEntry().Address.ItemType;
    copy.kind = item.GetEntry().Address.Kind;
    std::memcpy(&copy.folder, item.GetEntry().ItemUUID, sizeof(copy.folder));
    copy.storedHash = item.GetEntry().ContentCrc;
    copy.properties = withProperties ? item.GetProperties() : PropertyMap();
    copy.data.reset();
}

bool ContentIsIntact(ArchivedStorage::ArchiveItem& item)
{
    try {
        // A stream of its own: the item's own stream stays unread for whoever copies the item.
        auto content = item.GetArchive()->GetEntryDataStream(item.GetEntry());
        if (!content)
            return false;
        auto lock = LockDataStream(content);
        uint8_t piece[16384];
        // Reading to the end decodes the content and checks its CRC: a damaged item throws.
        while (lock->Read_UnLocked(piece, sizeof(piece)) != 0) {
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

uint32_t ComputeItemHash(uint16_t itemType, const std::vector<uint8_t>& bytes)
{
    const int assetType = AssetTypeOfItemType(itemType);
    std::shared_ptr<GMimeMessage> message;
    bool parsed = true;
    return DraveneMIMEEngineCommon::ComputeItemHash(assetType, bytes, message, parsed);
}

uint32_t ComputeItemHash(const CollectionItemCopy& item)
{
    if (AssetTypeOfItemType(item.itemType) == 0 || !item.data)
        return item.storedHash;
    return ComputeItemHash(item.itemType, *item.data);
}

std::string ReadItemIdentity(uint16_t itemType, const std::vector<uint8_t>& bytes)
{
    std::string identity;
    if (itemType == ArchivedStorage::Email) {
        ForEachUnfoldedLine(bytes, true, [&identity](const std::string& line) {
            if (!StartsWithName(line, "message-id:"))
                return false;
            identity = Trimmed(line.substr(11));
            if (identity.size() >= 2 && identity.front() == '<' && identity.back() == '>')
                identity = Trimmed(identity.substr(1, identity.size() - 2));
            return true;
        });
    } else if (itemType == ArchivedStorage::Contact || itemType == ArchivedStorage::CalendarEvent) {
        ForEachUnfoldedLine(bytes, false, [&identity](const std::string& line) {
            if (!StartsWithName(line, "uid:") && !StartsWithName(line, "uid;"))
                return false;
            const size_t colon = line.find(':');
            identity = Trimmed(line.substr(colon + 1));
            return true;
        });
    }
    return identity;
}

bool ItemsMatch(const CollectionItemCopy& a, const CollectionItemCopy& b)
{
    if (a.itemType != b.itemType)
        return false;
    if (!a.IsRealItem() || !b.IsRealItem())
        return true;
    if (!a.data || !b.data)
        return false;
    const std::string first = ReadItemIdentity(a.itemType, *a.data);
    const std::string second = ReadItemIdentity(b.itemType, *b.data);
    if (!first.empty() && !second.empty() && first != second)
        return false;
    // Both copies are in memory: equal stored CRCs are confirmed on the bytes themselves.
    if (a.storedHash == b.storedHash && *a.data == *b.data)
        return true;
    return ComputeItemHash(a) == ComputeItemHash(b);
}

}  // namespace VMRAppCommon
