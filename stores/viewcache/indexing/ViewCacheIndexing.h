// From a backed-up item to its rows in the view cache: the record builders and the inserts of
// e-mail, contact and calendar-event records with their addresses, recipients, attachments,
// attendees and full-text rows, and the plain row of an item of any other type.
//
// The inserts open no transaction: the caller holds the view-cache lock and one savepoint around
// an item's inserts. Each insert whose new row id is needed steps and reads the last inserted row
// id while holding the connection's mutex. A row id above 0 becomes the new details row's ROWID
// (a rebuild from the meta zips keeps the ids of its texts); 0 or less lets SQLite choose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "assets/mime/GMimeForward.h"
#include "stores/viewcache/records/ViewCacheRecords.h"
#include "streams/DataStream.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

// Hash-based ids of contacts and events whose text carries no UID.
std::string ContactHashUID(uint32_t assetHash);
std::string CalendarEventHashUID(uint32_t assetHash);

// The most of a body's text that goes into the record. A body larger than any real mail's text (a
// log or a dump sent as the message) is indexed by its start, with a log line: the whole of it
// would be held several times over on the way into the full-text index.
constexpr size_t kIndexedBodyBytes = size_t(16) << 20;

// `message` may be null (the item did not parse): the record then holds the argument fields only.
ViewCacheEmailRecord BuildEmailRecord(GMimeMessage* message, uint64_t size, int64_t folderRowId, uint32_t assetHash,
                                      uint16_t flags, const std::string& sourceId, const std::string& backupId,
                                      int64_t time);
// The new MessageDetailsV1 ROWID, or 0 when none was written (the row id exists, or SQLite failed);
// nothing else is written then.
int64_t InsertEmailRecord(sqlite3* db, const ViewCacheEmailRecord& record, int64_t rowId);
void InsertRecipientList(sqlite3* db, const std::string& addressList, int32_t type, int64_t messageRowId);
void InsertMessageRecipient(sqlite3* db, const std::string& name, const std::string& address, int32_t type,
                            int64_t messageRowId);
// The AddressEntities row of the exact (name, address) pair, added when missing; a nameless
// address is named by itself. 0 when the row can neither be found nor added.
int64_t FindOrAddAddressEntity(sqlite3* db, std::string name, const std::string& address);
void InsertMessageAttachment(sqlite3* db, std::string fileName, std::string mimeType, int32_t kind,
                             int64_t messageRowId);

// A text the vCard or iCalendar reader rejects keeps the caller's fields and the hash-based UID;
// only the fields read from the text stay empty.
ViewCacheContactRecord BuildContactRecord(std::shared_ptr<DVDataStreamIn> data, int64_t folderRowId,
                                          uint32_t assetHash, uint16_t flags, const std::string& sourceId,
                                          const std::string& backupId, int64_t time);
int64_t InsertContactRecord(sqlite3* db, const ViewCacheContactRecord& record, int64_t rowId);
ViewCacheCalendarRecord BuildCalendarRecord(std::shared_ptr<DVDataStreamIn> data, int64_t folderRowId,
                                            uint32_t assetHash, uint16_t flags, const std::string& sourceId,
                                            const std::string& backupId, int64_t time);
int64_t InsertCalendarRecord(sqlite3* db, const ViewCacheCalendarRecord& record, int64_t rowId);
// type: 0 organizer, 1 attendee.
void InsertCalendarAttendee(sqlite3* db, std::string name, const std::string& address, int32_t type,
                            int64_t eventRowId);

// An item of any other type (task, note, journal ...): only the columns every detail row shares,
// filled as the e-mail, contact and event rows fill them, with the item's display name.
struct ViewCacheGeneralAssetRow {
    int32_t AssetType = 0;
    std::string DisplayName;
    int64_t FolderID = 0;
    int64_t Time = 0;
    uint16_t Flags = 0;
    uint32_t AssetHash = 0;
    std::string SourceID;
    std::string BackupID;
};
// The new GeneralAssetDetailsV1 ROWID; 0 when nothing was written (no backup id, the row id
// exists, or SQLite failed).
int64_t InsertGeneralAssetRow(sqlite3* db, const ViewCacheGeneralAssetRow& row, int64_t rowId);

}  // namespace DraveneMIMEEngineCommon
