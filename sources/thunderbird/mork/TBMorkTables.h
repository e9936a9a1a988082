// The two tables the Thunderbird store reads: the folder table of "panacea.dat" and the
// message-header table of a ".msf" summary, with typed accessors on their rows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sources/thunderbird/mork/TBMorkDB.h"

namespace TBMork {

// Accessors every row has: cells as bytes or hexadecimal numbers, and the row's id.
class MorkRowBase {
public:
    explicit MorkRowBase(std::shared_ptr<MorkRowContext> inRow) : mRow(std::move(inRow)) {}

    std::string GetStringCell(uint32_t inColumn, bool* outFound = nullptr) const;
    uint32_t GetHexCell32(uint32_t inColumn, bool* outFound = nullptr) const;
    uint64_t GetHexCell64(uint32_t inColumn, bool* outFound = nullptr) const;
    uint32_t GetRowId() const;

private:
    std::shared_ptr<MorkRowContext> mRow;
};

struct FolderTableContext {
    std::array<uint32_t, 12> columns{};
};

struct MessageHdrTableInternalStruct {
    std::array<uint32_t, 15> columns{};
};

// The rows of one table, gathered once in table order.
std::vector<std::shared_ptr<MorkRowContext>> ReadTableRows(const std::shared_ptr<MorkTableContext>& inTable);
uint32_t TableRowCount(const std::shared_ptr<MorkTableContext>& inTable);

class FolderTable {
public:
    class Row : public MorkRowBase {
    public:
        Row(std::shared_ptr<MorkRowContext> inRow, std::shared_ptr<FolderTableContext> inColumns)
            : MorkRowBase(std::move(inRow)), mColumns(std::move(inColumns))
        {
        }
        std::string GetKey() const { return GetStringCell(mColumns->columns[0]); }
        std::string GetFolderName() const { return GetStringCell(mColumns->columns[1]); }
        std::string GetOnlineName() const { return GetStringCell(mColumns->columns[2]); }
        uint32_t GetHierDelim() const { return GetHexCell32(mColumns->columns[3]); }
        uint32_t GetFlags() const { return GetHexCell32(mColumns->columns[4]); }

    private:
        std::shared_ptr<FolderTableContext> mColumns;
    };

    explicit FolderTable(const MorkDB& inDatabase);
    bool HasTable() const { return mTable != nullptr; }
    uint32_t RowCount() const { return TableRowCount(mTable); }
    const std::vector<std::shared_ptr<Row>>& GetRows();

private:
    std::shared_ptr<MorkTableContext> mTable;
    std::vector<std::shared_ptr<Row>> mRows;
    std::shared_ptr<FolderTableContext> mColumns;
};

class MessageHdrTable {
public:
    class Row : public MorkRowBase {
    public:
        Row(std::shared_ptr<MorkRowContext> inRow, std::shared_ptr<MessageHdrTableInternalStruct> inColumns)
            : MorkRowBase(std::move(inRow)), mColumns(std::move(inColumns))
        {
        }
        std::string GetSubject() const { return GetStringCell(mColumns->columns[0]); }
        std::string GetSender() const { return GetStringCell(mColumns->columns[1]); }
        std::string GetMessageId() const { return GetStringCell(mColumns->columns[2]); }
        uint32_t GetDate() const { return GetHexCell32(mColumns->columns[4]); }
        uint32_t GetSize() const { return GetHexCell32(mColumns->columns[5]); }
        uint32_t GetFlags() const { return GetHexCell32(mColumns->columns[6]); }
        // The "msgOffset" cell, or else the row's id: a failed id read gives 4294967295.
        uint64_t GetMsgOffset() const;
        uint32_t GetOfflineMsgSize() const { return GetHexCell32(mColumns->columns[13]); }
        std::string GetStoreToken() const { return GetStringCell(mColumns->columns[14]); }
        uint32_t GetMessageKey() const { return GetRowId(); }

    private:
        std::shared_ptr<MessageHdrTableInternalStruct> mColumns;
    };

    explicit MessageHdrTable(const MorkDB& inDatabase);
    bool HasTable() const { return mTable != nullptr; }
    uint32_t RowCount() const { return TableRowCount(mTable); }
    const std::vector<std::shared_ptr<Row>>& GetRows();

private:
    std::shared_ptr<MorkTableContext> mTable;
    std::vector<std::shared_ptr<Row>> mRows;
    std::shared_ptr<MessageHdrTableInternalStruct> mColumns;
};

}  // namespace TBMork
