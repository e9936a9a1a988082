#include "stores/localmail/AppleMailAssetFolderSQLITE.h"

#include <sqlite3.h>

#include "assets/mime/EMLEmailAsset.h"
#include "core/sqlite/SQLiteStatement.h"
#include "core/text/AddressFormatting.h"
#include "core/text/CRC32.h"
#include "core/text/EncodedWords.h"
#include "core/text/StringConversions.h"
#include "core/time/MailDates.h"
#include "platform/HostPath.h"
#include "stores/localmail/AppleMailAssetFolderSQLITEIterator.h"
#include "stores/localmail/AppleMailDBStoreSQLITE.h"
#include "stores/localmail/AppleMailStoreHelper.h"
#include "stores/localmail/EMLXEmailAsset.h"
#include "stores/localmail/LocalMailFiles.h"

namespace DraveneMIMEEngineCommon {

using DraveneCommon::SQLitePrepare;
using DraveneCommon::SQLiteStatement;

namespace {

std::string CRCDecimal(const std::string& key)
{
    return std::to_string(DraveneStringUtilities::CRC32Update(0, key.data(), key.size()));
}

std::u16string DecimalText(int64_t value)
{
    return DraveneStringUtilities::UTF8ToWide(std::to_string(value));
}

std::string ColumnOrEmpty(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column))
                : std::string();
}

}  // namespace

AppleMailAssetFolderSQLITE::AppleMailAssetFolderSQLITE(const std::u16string& name, const std::u16string& path,
                                                       std::shared_ptr<AppleMailDBStoreSQLITE> store,
                                                       std::weak_ptr<AssetFolderBase> parent, bool flag,
                                                       int64_t mailboxRowId)
    : AssetFolderBase(name, path, store, std::move(parent), flag), mailboxRowId_(mailboxRowId), appleStore_(store)
{
    envelopeIndex_ = store ? store->GetEnvelopeIndexDB() : nullptr;
    SetFolderId(ComputeFolderId());
}

std::string AppleMailAssetFolderSQLITE::ComputeFolderId()
{
    if (mailboxRowId_ > 0)
        return std::to_string(mailboxRowId_);
    const std::string key = mailboxRowId_ == -2 ? DVPlatform::WideToSystemNarrow(LocalMailFiles::FileName(path))
                                                : DraveneStringUtilities::WideToUTF8(GetName());
    auto parent = GetParentFolder();
    return (parent ? parent->GetFolderId() + "." : std::string("placeholder.")) + CRCDecimal(key);
}

std::string AppleMailAssetFolderSQLITE::GetSyncToken()
{
    if (mailboxRowId_ > 0)
        return std::to_string(mailboxRowId_);
    const std::u16string key = folderType == 9 ? GetName() : LocalMailFiles::Stem(LocalMailFiles::FileName(path));
    return "placeholder." + CRCDecimal(DraveneStringUtilities::WideToUTF8(key));
}

int64_t AppleMailAssetFolderSQLITE::GetSourceMailbox()
{
    if (sourceMailbox_ != -1)
        return sourceMailbox_;
    sourceMailbox_ = 0;
    SQLiteStatement statement =
        SQLitePrepare(envelopeIndex_, "select source from mailboxes where ROWID=?1", -1, mailboxRowId_);
    if (statement && sqlite3_step(statement.get()) == SQLITE_ROW &&
        sqlite3_column_type(statement.get(), 0) != SQLITE_NULL)
        sourceMailbox_ = sqlite3_column_int64(statement.get(), 0);
    return sourceMailbox_;
}

int AppleMailAssetFolderSQLITE::RefreshProperties()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    const char* sql = GetSourceMailbox() > 0 ? "SELECT COUNT(*) FROM labels WHERE mailbox_id=?1"
                                             : "SELECT COUNT(*) FROM messages WHERE mailbox=?1";
    int64_t count = 0;
    SQLiteStatement statement = SQLitePrepare(envelopeIndex_, sql, -1, mailboxRowId_);
    if (statement && DraveneCommon::SQLiteStepInt64(statement, count) == SQLITE_ROW)
        assetCount = static_cast<uint64_t>(count);
    return 0;
}

int AppleMailAssetFolderSQLITE::LoadSubFolders()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!childrenLoaded)
        AssetFolderBase::LoadSubFolders();
    return 0;
}

std::shared_ptr<IAssetIterator> AppleMailAssetFolderSQLITE::GetAssetIterator(int kind, ProgressPtr progress,
                                                                             CancelPtr cancel, LoggerPtr logger)
{
    if (kind != 0 && kind != 1)
        return nullptr;
    auto self = std::dynamic_pointer_cast<AppleMailAssetFolderSQLITE>(shared_from_this());
    return std::make_shared<AppleMailAssetFolderSQLITEIterator>(kind, std::move(progress), std::move(cancel),
                                                                std::move(logger), std::move(self));
}

bool AppleMailAssetFolderSQLITE::FindMessageFile(int64_t messageRowId, std::u16string& filePath)
{
    auto store = GetAppleStore();
    const std::u16string digits = DecimalText(messageRowId);
    std::u16string directory = path;
    const int64_t source = GetSourceMailbox();
    if (source > 0 && store)
        if (auto sourceFolder = store->FindFolderByMailboxRowId(source))
            directory = sourceFolder->GetPath();
    if (store && store->GetMailDataVersion() > 1) {
        std::u16string uuid = store->GetEnvelopeIndexUUID();
        if (uuid.empty() || !LocalMailFiles::Exists(LocalMailFiles::Join(directory, uuid))) {
            for (const auto& entry : LocalMailFiles::ListDirectory(directory))
                if (AppleMailStoreHelper::IsUUIDText(entry.name)) {
                    uuid = entry.name;
                    break;
                }
        }
        // Without a UUID of the right shape nothing is joined: the message lies where no file is.
        if (!uuid.empty())
            directory = LocalMailFiles::Join(directory, uuid);
        directory = LocalMailFiles::Join(directory, u"Data");
        for (size_t i = digits.size() > 3 ? digits.size() - 3 : 0; i > 0; --i)
            directory = LocalMailFiles::Join(directory, digits.substr(i - 1, 1));
    }
    const std::u16string messages = LocalMailFiles::Join(directory, u"Messages");
    filePath = LocalMailFiles::Join(messages, digits + u".emlx");
    if (LocalMailFiles::IsRegularFile(filePath))
        return true;
    filePath = LocalMailFiles::Join(messages, digits + u".partial.emlx");
    return LocalMailFiles::IsRegularFile(filePath);
}

std::shared_ptr<IAsset> AppleMailAssetFolderSQLITE::BuildMessageItem(int64_t messageRowId, std::u16string& filePath,
                                                                    std::string& identity)
{
    const bool exists = FindMessageFile(messageRowId, filePath);
    auto store = GetAppleStore();
    if (identity.empty() && store)
        identity = store->GetMessageUID(messageRowId);
    std::shared_ptr<IAsset> item;
    bool emptyFile = false;
    if (exists) {
        auto file = std::make_shared<EMLXEmailAsset>(filePath);
        item = file;
        emptyFile = file->GetSize() == 0;
        if (!emptyFile && !identity.empty())
            return item;
    }
    SQLiteStatement statement = SQLitePrepare(
        envelopeIndex_,
        "SELECT adr.comment, adr.address, sub.SUBJECT, msg.date_sent, msg.date_received  FROM messages AS msg LEFT "
        "JOIN addresses AS adr ON adr.ROWID = msg.sender LEFT JOIN subjects AS sub ON sub.ROWID = msg.subject WHERE "
        "msg.ROWID=?1",
        -1, messageRowId);
    if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
        return item;
    sqlite3_stmt* row = statement.get();
    const std::string comment = ColumnOrEmpty(row, 0);
    const std::string address = ColumnOrEmpty(row, 1);
    std::string subject = ColumnOrEmpty(row, 2);
    const int64_t sent = sqlite3_column_int64(row, 3);
    const int64_t received = sqlite3_column_int64(row, 4);
    if (identity.empty()) {
        uint32_t crc = 0;
        for (int i = 0; i < 3; ++i)
            if (sqlite3_column_type(row, i) != SQLITE_NULL)
                crc = DraveneStringUtilities::CRC32Update(crc, sqlite3_column_blob(row, i),
                                                         static_cast<size_t>(sqlite3_column_bytes(row, i)));
        identity = "UID:" + std::to_string(crc) + "|" + std::to_string(sent) + "|" + std::to_string(received);
    }
    if (!item || emptyFile) {
        std::string from;
        DraveneStringUtilities::FormatMIMEAddress(DraveneStringUtilities::UTF8ToWide(comment),
                                                  DraveneStringUtilities::UTF8ToWide(address), u"SMTP", u"", u"",
                                                  from);
        DraveneStringUtilities::EncodeRFC2047IfNeeded(subject);
        const std::string text = "From: " + from + "\r\nDate: " + Utilities::FormatRFC2822Date(sent, nullptr) +
                                 "\r\nSubject: " + subject;
        item = std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()),
                                               IAsset::PartialFlag);
    }
    return item;
}

int AppleMailAssetFolderSQLITE::RetrieveAsset(const std::string& assetId, ProgressPtr, CancelPtr, LoggerPtr,
                                              std::shared_ptr<IAsset>* asset)
{
    if (mailboxRowId_ < 1)
        return 2;
    auto store = GetAppleStore();
    if (!store)
        return 2;
    const int64_t source = GetSourceMailbox();
    const int64_t rowId = store->GetFileId(assetId, source > 0 ? source : mailboxRowId_);
    if (rowId != 0 && asset) {
        std::u16string filePath;
        std::string identity = assetId;
        *asset = BuildMessageItem(rowId, filePath, identity);
    }
    return 0;
}

int AppleMailAssetFolderSQLITE::UpdateNewAssetStatus(const std::string&, CancelPtr cancel, LoggerPtr logger,
                                                     int status)
{
    if (mailboxRowId_ == -1)
        return 2;
    auto store = GetAppleStore();
    if (!store || store->GetDatabase() == nullptr)
        return 2;
    if (status != 0) {
        DraveneCommon::SQLiteStepToDone(SQLitePrepare(
            store->GetDatabase(), "DELETE FROM `AppleMailDBStoreSQLITE.FolderAssetHistory` WHERE FOLDERUID=?1", -1,
            mailboxRowId_));
        return 0;
    }
    AppleMailAssetFolderSQLITEIterator iterator(1, nullptr, std::move(cancel), std::move(logger),
                                                std::dynamic_pointer_cast<AppleMailAssetFolderSQLITE>(shared_from_this()));
    const int initialized = iterator.Initialize();
    if (initialized != 0)
        return initialized;
    for (; iterator.HasCurrent(); iterator.Increment())
        iterator.SetOutcome(iterator.GetCurrentStatus() == 4 ? 4 : 1);
    return 0;
}

}  // namespace DraveneMIMEEngineCommon
