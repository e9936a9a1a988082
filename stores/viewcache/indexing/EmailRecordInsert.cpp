#include <gmime/gmime.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "core/log/GlobalLog.h"
#include "core/sqlite/SQLiteLockedSavepoint.h"
#include "core/sqlite/SQLiteStatement.h"
#include "search/query/FullTextWords.h"
#include "stores/viewcache/indexing/DetailRowInsert.h"
#include "stores/viewcache/indexing/ViewCacheIndexing.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::SQLitePrepare;
using DraveneCommon::SQLiteStatement;
using DraveneCommon::SQLiteStepToDone;

int64_t StepAndReadRowId(sqlite3* db, const SQLiteStatement& statement)
{
    if (!statement)
        return 0;
    // No other insert on the shared connection may come between the step and the reading.
    DraveneCommon::SQLiteLockedSavepoint hold(db, false);
    if (SQLiteStepToDone(statement) != 0)
        return 0;
    return sqlite3_last_insert_rowid(db);
}

namespace EmailRecordInserting {

constexpr const char kInsertDetails[] =
    "INSERT INTO 'MessageDetailsV1' VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, NULL);";

std::string FileExtension(const std::string& fileName)
{
    const size_t separator = fileName.find_last_of("/\\");
    const std::string last = separator == std::string::npos ? fileName : fileName.substr(separator + 1);
    std::string extension = std::filesystem::path(last).extension().string();
    if (extension.size() > 1 && extension[0] == '.')
        extension.erase(0, 1);
    return extension;
}

int64_t FindOrAddAttachmentName(sqlite3* db, const std::string& fileName, const std::string& mimeType,
                                const std::string& extension)
{
    const char find[] = "SELECT ROWID FROM AttachmentNames WHERE FILENAME=?1 AND MIMETYPE=?2";
    int64_t rowId = 0;
    SQLiteStatement select = SQLitePrepare(db, find, sizeof(find) - 1, fileName, mimeType);
    if (select && DraveneCommon::SQLiteStepInt64(select, rowId) == SQLITE_ROW)
        return rowId;
    const char add[] = "INSERT INTO AttachmentNames VALUES(NULL, ?1, ?2, ?3);";
    return StepAndReadRowId(db, SQLitePrepare(db, add, sizeof(add) - 1, fileName, mimeType, extension));
}

}  // namespace EmailRecordInserting

int64_t InsertEmailRecord(sqlite3* db, const ViewCacheEmailRecord& record, int64_t rowId)
{
    using namespace EmailRecordInserting;
    if (db == nullptr)
        return 0;
    SQLiteStatement details = DraveneCommon::SQLitePrepareStatement(db, kInsertDetails, sizeof(kInsertDetails) - 1);
    if (!details)
        return 0;
    if (rowId > 0)
        DraveneCommon::SQLiteBindInt64(details, 1, rowId);
    const int64_t flags = record.Flags | (record.Attachments.empty() ? 0 : 0x1);
    if (DraveneCommon::SQLiteBindValues(details, 2, record.MessageID, record.References,
                                        record.DateSent != 0 ? record.DateSent : record.DateReceived,
                                        record.DateReceived != 0 ? record.DateReceived : record.DateSent,
                                        static_cast<int64_t>(record.Size), record.FolderID, record.Time, flags,
                                        static_cast<int64_t>(record.AssetHash), record.SourceID, record.BackupID,
                                        record.Subject) != 0)
        return 0;
    const int64_t newRowId = StepAndReadRowId(db, details);
    if (newRowId <= 0)
        return 0;

    // The full-text tables get the words of the subject and text (FullTextWords.h); the detail
    // row keeps the subject as it is.
    const char conversation[] = "INSERT INTO Conversation(ROWID, SUBJECT) VALUES(?1, ?2);";
    SQLiteStepToDone(
        SQLitePrepare(db, conversation, sizeof(conversation) - 1, newRowId, FullTextIndexWords(record.Subject)));
    for (const RecipientEntry& recipient : record.Recipients) {
        if (!recipient.AddressList.empty())
            InsertRecipientList(db, recipient.AddressList, recipient.Type, newRowId);
    }
    for (const AttachmentEntry& attachment : record.Attachments)
        InsertMessageAttachment(db, attachment.Name, attachment.Mime, attachment.Kind, newRowId);
    if (!record.Text.empty()) {
        const char content[] = "INSERT INTO MessageContent(ROWID, TEXT) VALUES(?1, ?2);";
        SQLiteStepToDone(SQLitePrepare(db, content, sizeof(content) - 1, newRowId, FullTextIndexWords(record.Text)));
    }
    return newRowId;
}

void InsertRecipientList(sqlite3* db, const std::string& addressList, int32_t type, int64_t messageRowId)
{
    InternetAddressList* list = internet_address_list_parse(nullptr, addressList.c_str());
    if (list == nullptr) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Couldn't parse recipient [%s]\n", addressList.c_str());
        return;
    }
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        const char* name = internet_address_get_name(address);
        std::string email;
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            email = addr != nullptr ? addr : "";
        } else {
            char* group = internet_address_to_string(address, nullptr, FALSE);
            email = group != nullptr ? group : "";
            g_free(group);
        }
        InsertMessageRecipient(db, name != nullptr ? name : "", email, type, messageRowId);
    }
    g_object_unref(list);
}

void InsertMessageRecipient(sqlite3* db, const std::string& name, const std::string& address, int32_t type,
                            int64_t messageRowId)
{
    const int64_t entity = FindOrAddAddressEntity(db, name, address);
    // A recipient row must name an address row; without one it would point at nobody.
    if (entity <= 0)
        return;
    const char insert[] = "INSERT INTO MessageRecipients VALUES(NULL, ?1, ?2, ?3);";
    SQLiteStepToDone(SQLitePrepare(db, insert, sizeof(insert) - 1, entity, type, messageRowId));
}

int64_t FindOrAddAddressEntity(sqlite3* db, std::string name, const std::string& address)
{
    if (name.empty() && !address.empty())
        name = address;
    const char find[] = "SELECT ROWID FROM AddressEntities WHERE NAME=?1 AND EMAIL=?2;";
    int64_t rowId = 0;
    SQLiteStatement select = SQLitePrepare(db, find, sizeof(find) - 1, name, address);
    if (select && DraveneCommon::SQLiteStepInt64(select, rowId) == SQLITE_ROW)
        return rowId;
    const char add[] = "INSERT INTO AddressEntities VALUES(NULL, ?1, ?2, NULL);";
    return StepAndReadRowId(db, SQLitePrepare(db, add, sizeof(add) - 1, name, address));
}

void InsertMessageAttachment(sqlite3* db, std::string fileName, std::string mimeType, int32_t kind,
                             int64_t messageRowId)
{
    using namespace EmailRecordInserting;
    const std::string extension = FileExtension(fileName);
    if (fileName.empty())
        fileName = "-";
    if (mimeType.empty())
        mimeType = "application/octet-stream";
    const int64_t nameId = FindOrAddAttachmentName(db, fileName, mimeType, extension);
    if (nameId <= 0)
        return;
    const char insert[] = "INSERT INTO MessageAttachments VALUES(NULL, ?1, ?2, ?3)";
    SQLiteStepToDone(SQLitePrepare(db, insert, sizeof(insert) - 1, nameId, messageRowId, kind));
}

}  // namespace DraveneMIMEEngineCommon
