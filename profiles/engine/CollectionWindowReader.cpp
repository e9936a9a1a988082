#include "profiles/engine/CollectionWindowReader.h"

#include <sqlite3.h>

#include <exception>

#include "core/sqlite/SQLiteStatement.h"
#include "core/sqlite/SQLiteStatementReuse.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveItem.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;
using ArchivedStorage::ArchiveItem;

CollectionWindowReader::CollectionWindowReader(std::vector<std::shared_ptr<ArchiveCollectionStore>> collections,
                                               bool holdFiles)
    : collections_(std::move(collections)), rows_(collections_.size()), holdFiles_(holdFiles)
{
    for (const auto& collection : collections_)
        statements_.push_back(std::make_unique<DraveneCommon::SQLiteStatementReuse>(collection->GetDatabase()));
}

CollectionWindowReader::~CollectionWindowReader()
{
    // The held file is let go before the statements, which end before the stores close.
    held_.Switch(nullptr);
    statements_.clear();
}

std::shared_ptr<ArchiveItem> CollectionWindowReader::ItemOf(size_t index, uint64_t id)
{
    if (index >= collections_.size() || id == 0)
        return nullptr;
    if (id < windowFirst_ || id >= windowEnd_)
        ReadWindow(id);
    const auto& collection = collections_[index];
    const ItemRecord& row = rows_[index][id - windowFirst_];
    std::shared_ptr<ArchiveItem> item;
    try {
        if (row.ItemID == id) {
            item = collection->GetItemInternal(row, false);
            // The address a row named may hold another item once a purge has moved this one.
            if (!item || item->GetEntry().CollectionID != id)
                item = collection->GetItemByID(id);
        } else if (collection->IsPushGroupOpen()) {
            // Rows of an open push group are not in the table yet.
            item = collection->GetItemByID(id);
        }
    } catch (const std::exception&) {
        // An archive that cannot be read holds no item to hand out.
        item.reset();
    }
    if (item && holdFiles_)
        held_.Switch(item->GetArchive());
    return item;
}

int CollectionWindowReader::Find(uint64_t id, std::shared_ptr<ArchiveItem>& item, size_t* foundIn)
{
    int answer = 2;
    if (id == 0)
        return answer;
    for (size_t i = 0; i < collections_.size(); ++i) {
        item = ItemOf(i, id);
        if (item) {
            if (foundIn)
                *foundIn = i;
            return 0;
        }
        if (rows_[i][id - windowFirst_].ItemID == id && !collections_[i]->IsLocationAvailable(true))
            answer = 4;
    }
    return answer;
}

void CollectionWindowReader::ReadWindow(uint64_t first)
{
    windowFirst_ = first;
    windowEnd_ = first + kWindow;
    for (size_t i = 0; i < collections_.size(); ++i) {
        auto& rows = rows_[i];
        rows.assign(kWindow, ItemRecord {});
        auto statement = DraveneCommon::SQLitePrepare(
            collections_[i]->GetDatabase(),
            "SELECT * FROM `ArchiveCollectionStore.ItemRecords` WHERE `ItemID` >= ? AND `ItemID` < ?;", -1,
            static_cast<int64_t>(windowFirst_), static_cast<int64_t>(windowEnd_));
        if (!statement)
            continue;
        while (sqlite3_step(statement.get()) == SQLITE_ROW) {
            ItemRecord row;
            row.ReadRow(statement);
            if (row.ItemID >= windowFirst_ && row.ItemID < windowEnd_)
                rows[row.ItemID - windowFirst_] = std::move(row);
        }
    }
}

}  // namespace VMRAppCommon
