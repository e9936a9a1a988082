/*
 * Holds the SQL of the cache's tables and indexes and runs it on an open connection. Every CREATE
 * carries IF NOT EXISTS, so the set can be run again on a filled database, but a table that is
 * already there keeps its old columns; adding those is left to the upgrade. Rows refer to each
 * other by ROWID and no foreign key guards the links, so code that copies rows must carry the
 * ROWIDs along.
 */
#include <sqlite3.h>

#include "stores/viewcache/ViewCacheSchema.h"

namespace DraveneMIMEEngineCommon {

namespace ViewCacheTablesSQL {

const char* const AddressEntities =
    "CREATE TABLE IF NOT EXISTS `AddressEntities` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `NAME` TEXT, `EMAIL` TEXT, "
    "`COMMENT` TEXT);"
    "CREATE INDEX IF NOT EXISTS `AddressEntities_INDEX` ON `AddressEntities` (`NAME`, `EMAIL`);";
const char* const AttachmentNames =
    "CREATE TABLE IF NOT EXISTS `AttachmentNames` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `FILENAME` TEXT, "
    "`MIMETYPE` TEXT, `EXTENSION` TEXT);"
    "CREATE INDEX IF NOT EXISTS `AttachmentNames_INDEX` ON `AttachmentNames` (`FILENAME`);";
// FLAGS holds more than flags: the bits from 24 up count the generation of the row, which the
// upgrade reads with FLAGS >> 24. SQLite ignores the 32 in INTEGER(32) and stores up to 64 bits.
const char* const GeneralAssetDetails =
    "CREATE TABLE IF NOT EXISTS `GeneralAssetDetailsV1` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `ASSETTYPE` INTEGER, "
    "`DISPLAYDETAILS` TEXT, `FOLDERID` INTEGER, `DATECREATED` INTEGER, `FLAGS` INTEGER(32), `ASSETHASH` INTEGER, "
    "`SOURCEASSETTRACKID` TEXT, `BACKUPASSETTRACKID` TEXT, `DATEEXPIRED` INTEGER);";
const char* const CalendarDetails =
    "CREATE TABLE IF NOT EXISTS `CalendarDetailsV1` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `EVENTUID` INTEGER, "
    "`STARTDATE` INTEGER, `RECURRENCETYPE` INTEGER, `SIZE` INTEGER, `FOLDERID` INTEGER, `DATECREATED` INTEGER, "
    "`FLAGS` INTEGER(32), `ASSETHASH` INTEGER, `SOURCEASSETTRACKID` TEXT, `BACKUPASSETTRACKID` TEXT, "
    "`DATEEXPIRED` INTEGER);";
// ATTENDEEID is a ROWID of AddressEntities and EVENTID one of CalendarDetailsV1. The card search
// takes ATTENDEETYPE 0 as the organizer.
const char* const CalendarAttendees =
    "CREATE TABLE IF NOT EXISTS `CalendarAttendees` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `ATTENDEEID` integer, "
    "`ATTENDEETYPE` integer, `EVENTID` INTEGER);";
// This index keeps its own copy of the text, because the calendar search reads SUMMARY back from
// it.
const char* const CalendarSummary =
    "CREATE VIRTUAL TABLE IF NOT EXISTS CalendarSummary USING fts4(SUMMARY, tokenize=icu standard);";
// With an empty content option FTS4 stores the index alone: a MATCH yields ROWIDs, but the text
// cannot be read back.
const char* const CalendarContent =
    "CREATE VIRTUAL TABLE IF NOT EXISTS CalendarContent USING fts4(content=, TEXT, tokenize=icu standard);";
const char* const ContactDetails =
    "CREATE TABLE IF NOT EXISTS `ContactDetailsV1` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `CONTACTUID` TEXT, "
    "`CONTACTNAME` TEXT, `DISPLAYDETAILS` TEXT, `SIZE` INTEGER, `FOLDERID` INTEGER, `DATECREATED` INTEGER, "
    "`FLAGS` INTEGER(32), `ASSETHASH` INTEGER, `SOURCEASSETTRACKID` TEXT, `BACKUPASSETTRACKID` TEXT, "
    "`DATEEXPIRED` INTEGER);";
const char* const ContactContent =
    "CREATE VIRTUAL TABLE IF NOT EXISTS ContactContent USING fts4(content=, TEXT, tokenize=icu standard);";
const char* const Folders =
    "CREATE TABLE IF NOT EXISTS `FoldersV1` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `NAME` TEXT, `FOLDERUID` TEXT, "
    "`PARENTFOLDERROWID` INTEGER, `DEFAULTTYPE` INTEGER, `CONTENTCOUNT` INTEGER, `UNREADCOUNT` INTEGER, "
    "`PARTIALCOUNT` INTEGER, `DELETEDCOUNT` INTEGER);";
// A row with UPDATEACTION 1 records a deletion: ExpireDeletedFolders reads its DATECREATED as the
// moment the items of FOLDERROWID expired.
const char* const FolderHistory =
    "CREATE TABLE IF NOT EXISTS `FolderHistory` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `UPDATEACTION` INTEGER, "
    "`FOLDERROWID` INTEGER, `UPDATEARGUMENT` TEXT, `DATECREATED` INTEGER);";
const char* const MessageAttachments =
    "CREATE TABLE IF NOT EXISTS `MessageAttachments` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `ATTACHMENTID` INTEGER, "
    "`MESSAGEID` INTEGER, `ATTACHMENTPARTTYPE` INTEGER);";
const char* const MessageDetails =
    "CREATE TABLE IF NOT EXISTS `MessageDetailsV1` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `MESSAGEID` TEXT, "
    "`REFERENCES` TEXT, `DATESENT` INTEGER, `DATERECEIVED` INTEGER, `SIZE` INTEGER, `FOLDERID` INTEGER, "
    "`DATECREATED` INTEGER, `FLAGS` INTEGER(32), `ASSETHASH` INTEGER, `SOURCEASSETTRACKID` TEXT, "
    "`BACKUPASSETTRACKID` TEXT, `SUBJECT` TEXT COLLATE NOCASE, `DATEEXPIRED` INTEGER);"
    "CREATE INDEX IF NOT EXISTS `MessageDetailsV1Hash_INDEX` ON `MessageDetailsV1` (`ASSETHASH`);"
    "CREATE INDEX IF NOT EXISTS `MessageDetailsV1BID_INDEX` ON `MessageDetailsV1` (`BACKUPASSETTRACKID`);"
    "CREATE INDEX IF NOT EXISTS `MessageDetailsV1_FID_SRCTRACKID_INDEX` ON `MessageDetailsV1` (`FOLDERID`, "
    "`SOURCEASSETTRACKID`);"
    "CREATE INDEX IF NOT EXISTS `MessageDetailsV1_FID_DATE_INDEX` ON `MessageDetailsV1` (`FOLDERID`, `DATESENT`, "
    "`FLAGS`);";
// Kept apart from MessageDetails because the upgrade runs it alone, once it has added SUBJECT to
// an older table. The index takes over the column's NOCASE collation.
const char* const MessageSubjectIndex =
    "CREATE INDEX IF NOT EXISTS `MessageDetailsV1_FID_SUBJECT_INDEX` ON `MessageDetailsV1` (`FOLDERID`, `SUBJECT`, "
    "`FLAGS`);";
const char* const MessageRecipients =
    "CREATE TABLE IF NOT EXISTS `MessageRecipients` (`ROWID` INTEGER PRIMARY KEY UNIQUE, `RECIPIENTID` integer, "
    "`RECIPIENTTYPE` integer, `MESSAGEID` INTEGER);"
    "CREATE INDEX IF NOT EXISTS `MessageRecipientsMESSAGEID_INDEX` ON `MessageRecipients` (`MESSAGEID`);"
    "CREATE INDEX IF NOT EXISTS `MessageRecipientsRECIPIENTID_INDEX` ON `MessageRecipients` (`RECIPIENTID`);";
// The index reads its text from MessageDetailsV1 by ROWID. SQLite does not keep the two in step,
// so a new message needs an insert into both.
const char* const Conversation =
    "CREATE VIRTUAL TABLE IF NOT EXISTS `Conversation` USING fts4(content=\"MessageDetailsV1\", SUBJECT, "
    "tokenize=icu standard);";
const char* const MessageContent =
    "CREATE VIRTUAL TABLE IF NOT EXISTS `MessageContent` USING fts4(content=\"\", TEXT, tokenize=icu standard);";
const char* const AssetUpdatesPool =
    "CREATE TABLE IF NOT EXISTS `AssetUpdatesPool` (`UPDATEROWID` INTEGER, `FOLDERROWID` INTEGER, "
    "`ASSETTYPE` INTEGER, `UPDATEACTION` INTEGER);";
const char* const AssetUpdates =
    "CREATE TABLE IF NOT EXISTS `AssetUpdates` (`UPDATEROWID` INTEGER, `UPDATEACTION` INTEGER);";

}  // namespace ViewCacheTablesSQL

// SQLite passes the number of earlier calls for the same lock. Calls 0 to 19 sleep 1 ms each and
// later ones 10 ms, so 50 calls wait about 20 + 300 = 320 ms.
int ViewCacheRetryForever(void*, int attempts)
{
    // Without limit, but not as a spin: the holder of the lock needs the processor to finish.
    sqlite3_sleep(attempts < 20 ? 1 : 10);
    // A nonzero result means try again. SQLite can still return SQLITE_BUSY without asking the
    // handler, when waiting would end in a deadlock.
    return 1;
}

void CreateViewCacheTables(sqlite3* db)
{
    if (!db)
        return;
    using namespace ViewCacheTablesSQL;
    // MessageDetails must run before MessageSubjectIndex, which needs its table. On an older table
    // without SUBJECT that index cannot be made yet; the error is passed over and the upgrade
    // makes the index later.
    for (const char* sql : {AddressEntities, AttachmentNames, GeneralAssetDetails, CalendarDetails,
                            CalendarAttendees, CalendarSummary, CalendarContent, ContactDetails, ContactContent,
                            Folders, FolderHistory, MessageAttachments, MessageDetails, MessageSubjectIndex,
                            MessageRecipients, Conversation, MessageContent})
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    // The handler belongs to the connection, not to one statement: it covers the two tables below
    // and everything run on this connection afterwards, while the statements above ran before it
    // was set.
    sqlite3_busy_handler(db, ViewCacheRetryForever, nullptr);
    sqlite3_exec(db, AssetUpdatesPool, nullptr, nullptr, nullptr);
    sqlite3_exec(db, ViewCacheTablesSQL::AssetUpdates, nullptr, nullptr, nullptr);
}

}  // namespace DraveneMIMEEngineCommon
