// The small row records that the data finder lists without opening the items, read from the
// view cache of a backup store, and the sink through which a query delivers them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct sqlite3_stmt;

namespace DraveneMIMEEngineCommon {

class DVViewCacheAssetStore;

class DataFinderAssetInfo {
public:
    virtual ~DataFinderAssetInfo() = default;
    // The folder where previews keep this item's attachments, under the store's own folder;
    // nothing is created. Empty when the store is gone, lacks the folder, or the backup id is
    // not a UUID.
    virtual std::filesystem::path GetAttachmentCacheFolder();
    // 2 e-mail, 3 contact, 4 calendar event.
    virtual int32_t GetAssetType() = 0;
    virtual std::u16string GetDisplayText() = 0;

    std::string backupAssetTrackId;
    std::string sourceAssetTrackId;
    uint32_t flags = 0;
    int64_t rowId = 0;
    int64_t size = 0;
    int64_t folderRowId = 0;
    std::weak_ptr<DVViewCacheAssetStore> store;
};

class EmailInfo : public DataFinderAssetInfo {
public:
    int32_t GetAssetType() override { return 2; }
    std::u16string GetDisplayText() override;

    std::string name;
    std::string subject;
    int64_t date = 0;
};

class ContactInfo : public DataFinderAssetInfo {
public:
    int32_t GetAssetType() override { return 3; }
    std::u16string GetDisplayText() override;

    std::u16string name;
    std::u16string displayDetails;
};

class CalendarEventInfo : public DataFinderAssetInfo {
public:
    int32_t GetAssetType() override { return 4; }
    std::u16string GetDisplayText() override;

    std::u16string name;
    std::u16string subject;
    int64_t date = 0;
    int32_t recurrenceType = 0;
};

using DataFinderAssetInfoPtr = std::shared_ptr<DataFinderAssetInfo>;

class IDataHandler {
public:
    virtual ~IDataHandler() = default;
    // Before each store's statement runs.
    virtual void SetStore(std::weak_ptr<DVViewCacheAssetStore> store) = 0;
    virtual void AddRow(DataFinderAssetInfoPtr row) = 0;
    virtual void AddRowId(int64_t rowId, int64_t folderRowId, std::weak_ptr<DVViewCacheAssetStore> store)
    {
        HandleRowId(rowId, folderRowId, std::move(store));
    }
    virtual void HandleRowId(int64_t rowId, int64_t folderRowId, std::weak_ptr<DVViewCacheAssetStore> store) = 0;
    virtual void EndQuery() = 0;
    virtual void BeginQuery() = 0;
    virtual void FlushRows() = 0;
    // A store's statement was refused by the database (the query is not understood there): the
    // rows of that store are missing, which is not the same as no match.
    virtual void QueryFailed(std::weak_ptr<DVViewCacheAssetStore> /*store*/, const std::u16string& /*message*/) {}
};

// Keeps the last row it is given; the fetch of one row.
class SingleRowDataHandler : public IDataHandler {
public:
    void SetStore(std::weak_ptr<DVViewCacheAssetStore> newStore) override { store_ = std::move(newStore); }
    void AddRow(DataFinderAssetInfoPtr newRow) override;
    void HandleRowId(int64_t, int64_t, std::weak_ptr<DVViewCacheAssetStore>) override {}
    void EndQuery() override {}
    void BeginQuery() override {}
    void FlushRows() override {}
    virtual DataFinderAssetInfoPtr GetDataObject() { return row_; }

private:
    std::weak_ptr<DVViewCacheAssetStore> store_;
    DataFinderAssetInfoPtr row_;
};

// Read the row the statement stands on into a new record, hand it to the sink's AddRow and
// return its row id. Columns are matched by exact name; others are skipped.
int64_t ReadEmailRow(sqlite3_stmt* statement, IDataHandler& sink);
int64_t ReadContactRow(sqlite3_stmt* statement, IDataHandler& sink);
int64_t ReadCalendarEventRow(sqlite3_stmt* statement, IDataHandler& sink);

// The attachment-cache folder name of a backup id: bytes 8-15 and 4-7 of the UUID as
// little-endian numbers, "Y-X"; empty for a text that is not a UUID in standard form.
std::string AttachmentCacheFolderName(const std::string& backupAssetTrackId);

}  // namespace DraveneMIMEEngineCommon
