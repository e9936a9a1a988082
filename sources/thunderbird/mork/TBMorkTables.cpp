#include "sources/thunderbird/mork/TBMorkTables.h"

#include <algorithm>

#include "sources/thunderbird/mork/MorkCursorInterfaces.h"

namespace TBMork {

namespace {

constexpr const char* kFolderColumns[] = {"key",           "folderName",        "onlineName",      "hierDelim",
                                          "flags",         "totalMsgs",         "totalUnreadMsgs", "pendingUnreadMsgs",
                                          "pendingMsgs",   "expungedBytes",     "folderSize",      "charset"};
constexpr const char* kMessageColumns[] = {"subject",    "sender",     "message-id", "recipients",  "date",
                                           "size",       "flags",      "numLines",   "ccList",      "bccList",
                                           "msgThreadId", "msgCharSet", "msgOffset", "offlineMsgSize",
                                           "storeToken"};

// Digits of a hexadecimal cell, most significant first, up to the first other byte.
uint64_t ReadHexDigits(const std::string& inValue, size_t inMaxDigits)
{
    uint64_t value = 0;
    const size_t count = std::min(inValue.size(), inMaxDigits);
    for (size_t i = 0; i < count; ++i) {
        const char c = inValue[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value * 16 + digit;
    }
    return value;
}

template <class Columns, size_t N>
std::shared_ptr<Columns> TokensFor(const MorkDB& inDatabase, const char* const (&inNames)[N])
{
    auto columns = std::make_shared<Columns>();
    for (size_t i = 0; i < N; ++i)
        columns->columns[i] = inDatabase.TokenForName(inNames[i]);
    return columns;
}

}  // namespace

std::string MorkRowBase::GetStringCell(uint32_t inColumn, bool* outFound) const
{
    mdbYarn yarn;
    const mdb_err err = mRow->row->ColumnValueAlias(mRow->database->environment, inColumn, &yarn);
    std::string value;
    if (!err && yarn.mYarn_Buf && yarn.mYarn_Fill)
        value.assign(static_cast<const char*>(yarn.mYarn_Buf), yarn.mYarn_Fill);
    if (outFound)
        *outFound = !err && !value.empty();
    return value;
}

uint32_t MorkRowBase::GetHexCell32(uint32_t inColumn, bool* outFound) const
{
    bool found = false;
    const std::string value = GetStringCell(inColumn, &found);
    if (outFound)
        *outFound = found;
    return found ? static_cast<uint32_t>(ReadHexDigits(value, 8)) : 0;
}

uint64_t MorkRowBase::GetHexCell64(uint32_t inColumn, bool* outFound) const
{
    bool found = false;
    const std::string value = GetStringCell(inColumn, &found);
    if (outFound)
        *outFound = found;
    return found ? ReadHexDigits(value, 16) : 0;
}

uint32_t MorkRowBase::GetRowId() const
{
    mdbOid oid;
    if (mRow->row->ObjectId(mRow->database->environment, &oid))
        return 0xFFFFFFFF;
    return oid.mOid_Id;
}

uint64_t MessageHdrTable::Row::GetMsgOffset() const
{
    bool found = false;
    const uint64_t offset = GetHexCell64(mColumns->columns[12], &found);
    return found ? offset : static_cast<uint64_t>(GetRowId());
}

uint32_t TableRowCount(const std::shared_ptr<MorkTableContext>& inTable)
{
    mdb_count count = 0;
    if (inTable)
        inTable->table->TableRowCount(inTable->database->environment, &count);
    return count;
}

std::vector<std::shared_ptr<MorkRowContext>> ReadTableRows(const std::shared_ptr<MorkTableContext>& inTable)
{
    std::vector<std::shared_ptr<MorkRowContext>> rows;
    nsIMdbEnv* env = inTable->database->environment;
    nsIMdbTableRowCursor* cursor = nullptr;
    if (inTable->table->OpenRowCursor(env, -1, &cursor) || !cursor)
        return rows;
    for (;;) {
        nsIMdbRow* row = nullptr;
        mdb_pos pos = -1;
        const mdb_err err = cursor->NextRowHandle(env, &row, &pos);
        if (err || pos < 0 || !row) {
            if (row)
                row->Release();
            break;
        }
        rows.push_back(std::make_shared<MorkRowContext>(inTable->database, row));
    }
    cursor->Release();
    return rows;
}

FolderTable::FolderTable(const MorkDB& inDatabase)
    : mTable(inDatabase.FindTable(inDatabase.TokenForName("ns:msg:db:row:scope:folders:all"), 1)),
      mColumns(TokensFor<FolderTableContext>(inDatabase, kFolderColumns))
{
}

const std::vector<std::shared_ptr<FolderTable::Row>>& FolderTable::GetRows()
{
    if (!mRows.empty() || RowCount() == 0)
        return mRows;
    for (auto& row : ReadTableRows(mTable))
        mRows.push_back(std::make_shared<Row>(std::move(row), mColumns));
    return mRows;
}

MessageHdrTable::MessageHdrTable(const MorkDB& inDatabase)
    : mTable(inDatabase.FindTable(inDatabase.TokenForName("ns:msg:db:row:scope:msgs:all"), 1)),
      mColumns(TokensFor<MessageHdrTableInternalStruct>(inDatabase, kMessageColumns))
{
}

const std::vector<std::shared_ptr<MessageHdrTable::Row>>& MessageHdrTable::GetRows()
{
    if (!mRows.empty() || RowCount() == 0)
        return mRows;
    for (auto& row : ReadTableRows(mTable))
        mRows.push_back(std::make_shared<Row>(std::move(row), mColumns));
    return mRows;
}

}  // namespace TBMork
