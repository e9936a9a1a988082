// What the index of a view-cache folder tells of one item by its backup id, without reading the
// item: a run that cannot read the backed-up copy still names the item by its subject, date and
// sender.
#include <sqlite3.h>

#include "core/sqlite/SQLiteStatement.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "stores/viewcache/records/ViewCacheRecords.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::SQLitePrepare;
using DraveneStringUtilities::UTF8ToWide;

namespace {

std::u16string DateText(int64_t seconds)
{
    return seconds >= 1 ? UTF8ToWide(Utilities::FormatRFC2822Date(seconds, nullptr)) : std::u16string();
}

std::u16string Column(const DraveneCommon::SQLiteStatement& statement, int column)
{
    std::string text;
    DraveneCommon::SQLiteColumnText(statement, column, text);
    return UTF8ToWide(text);
}

}  // namespace

bool DVViewCacheAssetFolder::SummarizeItem(const std::string& backupTrackId, ItemSummary& summary)
{
    if (!database || backupTrackId.empty())
        return false;
    auto message = SQLitePrepare(database,
                                 "SELECT d.SUBJECT, d.DATESENT, d.DATERECEIVED, ae.NAME, ae.EMAIL FROM "
                                 "`MessageDetailsV1` AS d LEFT JOIN `MessageRecipients` AS r ON r.MESSAGEID = d.ROWID "
                                 "AND r.RECIPIENTTYPE = ?3 LEFT JOIN `AddressEntities` AS ae ON ae.ROWID = "
                                 "r.RECIPIENTID WHERE d.FOLDERID = ?1 AND d.BACKUPASSETTRACKID = ?2 LIMIT 1;",
                                 -1, rowId, backupTrackId, static_cast<int64_t>(RecipientFrom));
    if (message && sqlite3_step(message.get()) == SQLITE_ROW) {
        summary.subject = Column(message, 0);
        int64_t sent = 0;
        int64_t received = 0;
        DraveneCommon::SQLiteColumnInt64(message, 1, sent);
        DraveneCommon::SQLiteColumnInt64(message, 2, received);
        summary.date = DateText(sent >= 1 ? sent : received);
        const std::u16string name = Column(message, 3);
        const std::u16string address = Column(message, 4);
        summary.sender = name.empty() ? address : address.empty() ? name : name + u" <" + address + u">";
        return true;
    }
    auto contact = SQLitePrepare(database,
                                 "SELECT CONTACTNAME FROM `ContactDetailsV1` WHERE FOLDERID = ?1 AND "
                                 "BACKUPASSETTRACKID = ?2 LIMIT 1;",
                                 -1, rowId, backupTrackId);
    if (contact && sqlite3_step(contact.get()) == SQLITE_ROW) {
        summary.subject = u"Contact " + Column(contact, 0);
        return true;
    }
    auto event = SQLitePrepare(database,
                               "SELECT STARTDATE FROM `CalendarDetailsV1` WHERE FOLDERID = ?1 AND "
                               "BACKUPASSETTRACKID = ?2 LIMIT 1;",
                               -1, rowId, backupTrackId);
    if (event && sqlite3_step(event.get()) == SQLITE_ROW) {
        int64_t start = 0;
        DraveneCommon::SQLiteColumnInt64(event, 0, start);
        summary.subject = u"Calendar event";
        summary.date = DateText(start);
        return true;
    }
    return false;
}

}  // namespace DraveneMIMEEngineCommon
