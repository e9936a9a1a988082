#include <cstddef>
#include <string>

#include "assets/cards/ICSToCalendarEventViewConverter.h"
#include "assets/cards/VCFToContactViewConverter.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/types/OperationResultCode.h"
#include "stores/viewcache/indexing/DetailRowInsert.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"
#include "streams/LockedData.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::SQLitePrepare;
using DraveneCommon::SQLiteStatement;
using DraveneCommon::SQLiteStepToDone;
using DraveneStringUtilities::WideToUTF8;

namespace CardRecordBuilding {

// Parses the item under its lock; the size is read under the same lock. False when the reader
// rejected the text.
template <class Converter>
bool ParseCard(Converter& converter, const std::shared_ptr<DVDataStreamIn>& data, int64_t& size)
{
    size = 0;
    if (!data)
        return false;
    LockedData<DVDataStreamIn> locked = MakeLockedData(data);
    size = static_cast<int64_t>(locked->GetSize_UnLocked());
    return converter.Parse(locked) == DraveneCommon::OperationSuccess;
}

template <class Record>
void FillCallerFields(Record& record, int64_t folderRowId, uint32_t assetHash, uint16_t flags,
                      const std::string& sourceId, const std::string& backupId, int64_t time)
{
    record.FolderID = folderRowId;
    record.AssetHash = assetHash;
    record.Flags = flags;
    record.SourceID = sourceId;
    record.BackupID = backupId;
    record.Time = time;
}

// The details row of a card: the row id asked for (the next one when 0), the UID, the two columns
// of the card's own kind and those every card has. The new row's id; 0 when none was written.
template <size_t N, class Record, class Second, class Third>
int64_t InsertDetailsRow(sqlite3* db, const char (&insert)[N], const Record& record, int64_t rowId,
                         const Second& second, const Third& third)
{
    if (db == nullptr)
        return 0;
    SQLiteStatement details = DraveneCommon::SQLitePrepareStatement(db, insert, N - 1);
    if (!details)
        return 0;
    if (rowId > 0)
        DraveneCommon::SQLiteBindInt64(details, 1, rowId);
    if (DraveneCommon::SQLiteBindValues(details, 2, record.UID, second, third, record.Size, record.FolderID,
                                        record.Time, record.Flags, static_cast<int64_t>(record.AssetHash),
                                        record.SourceID, record.BackupID) != 0)
        return 0;
    return StepAndReadRowId(db, details);
}

}  // namespace CardRecordBuilding

std::string ContactHashUID(uint32_t assetHash)
{
    return "com.orvane.contacthash." + std::to_string(assetHash);
}

std::string CalendarEventHashUID(uint32_t assetHash)
{
    return "com.orvane.calendarevent.hash." + std::to_string(assetHash);
}

ViewCacheContactRecord BuildContactRecord(std::shared_ptr<DVDataStreamIn> data, int64_t folderRowId,
                                          uint32_t assetHash, uint16_t flags, const std::string& sourceId,
                                          const std::string& backupId, int64_t time)
{
    ViewCacheContactRecord record;
    CardRecordBuilding::FillCallerFields(record, folderRowId, assetHash, flags, sourceId, backupId, time);
    VCFToContactViewConverter converter;
    // A rejected card still gets a row its folder lists and a repair can trace.
    if (CardRecordBuilding::ParseCard(converter, data, record.Size)) {
        record.UID = converter.Uid;
        record.FullName = WideToUTF8(converter.DisplayName);
        record.DisplayDetails = WideToUTF8(converter.SummaryText);
        record.Snippet = WideToUTF8(converter.SearchText);
    }
    if (record.UID.empty())
        record.UID = ContactHashUID(assetHash);
    return record;
}

int64_t InsertContactRecord(sqlite3* db, const ViewCacheContactRecord& record, int64_t rowId)
{
    const char insert[] = "INSERT INTO 'ContactDetailsV1' VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, NULL);";
    const int64_t newRowId =
        CardRecordBuilding::InsertDetailsRow(db, insert, record, rowId, record.FullName, record.DisplayDetails);
    if (newRowId <= 0)
        return 0;
    const char content[] = "INSERT INTO ContactContent(ROWID, TEXT) VALUES(?1, ?2);";
    SQLiteStepToDone(SQLitePrepare(db, content, sizeof(content) - 1, newRowId, record.Snippet));
    return newRowId;
}

ViewCacheCalendarRecord BuildCalendarRecord(std::shared_ptr<DVDataStreamIn> data, int64_t folderRowId,
                                            uint32_t assetHash, uint16_t flags, const std::string& sourceId,
                                            const std::string& backupId, int64_t time)
{
    ViewCacheCalendarRecord record;
    CardRecordBuilding::FillCallerFields(record, folderRowId, assetHash, flags, sourceId, backupId, time);
    ICSToCalendarEventViewConverter converter;
    if (CardRecordBuilding::ParseCard(converter, data, record.Size)) {
        record.UID = converter.Uid;
        record.Start = converter.StartTime;
        record.IsRecur = converter.IsRecurring ? 1 : 0;
        record.Subject = WideToUTF8(converter.Summary);
        record.Snippet = WideToUTF8(converter.SearchText);
        record.OrganizerName = WideToUTF8(converter.OrganizerName);
        record.OrganizerEmail = WideToUTF8(converter.OrganizerAddress);
        for (const auto& [name, address] : converter.Attendees)
            record.Attendees.push_back({WideToUTF8(name), WideToUTF8(address)});
    }
    if (record.UID.empty())
        record.UID = CalendarEventHashUID(assetHash);
    return record;
}

int64_t InsertCalendarRecord(sqlite3* db, const ViewCacheCalendarRecord& record, int64_t rowId)
{
    const char insert[] = "INSERT INTO 'CalendarDetailsV1' VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, NULL);";
    const int64_t newRowId = CardRecordBuilding::InsertDetailsRow(db, insert, record, rowId, record.Start, record.IsRecur);
    if (newRowId <= 0)
        return 0;
    InsertCalendarAttendee(db, record.OrganizerName, record.OrganizerEmail, 0, newRowId);
    for (const AttendeeEntry& attendee : record.Attendees)
        InsertCalendarAttendee(db, attendee.Name, attendee.Email, 1, newRowId);
    const char summary[] = "INSERT INTO CalendarSummary(ROWID, SUMMARY) VALUES(?1, ?2);";
    SQLiteStepToDone(SQLitePrepare(db, summary, sizeof(summary) - 1, newRowId, record.Subject));
    const char content[] = "INSERT INTO CalendarContent(ROWID, TEXT) VALUES(?1, ?2);";
    SQLiteStepToDone(SQLitePrepare(db, content, sizeof(content) - 1, newRowId, record.Snippet));
    return newRowId;
}

void InsertCalendarAttendee(sqlite3* db, std::string name, const std::string& address, int32_t type,
                            int64_t eventRowId)
{
    const int64_t entity = FindOrAddAddressEntity(db, std::move(name), address);
    if (entity <= 0)
        return;
    const char insert[] = "INSERT INTO CalendarAttendees VALUES(NULL, ?1, ?2, ?3);";
    SQLiteStepToDone(SQLitePrepare(db, insert, sizeof(insert) - 1, entity, type, eventRowId));
}

}  // namespace DraveneMIMEEngineCommon
