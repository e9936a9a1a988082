// A small read-only view of a Mork file for the Thunderbird store and folders: open a file by
// its path, find one table, walk its rows and read cells as strings or hexadecimal numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class nsIMdbEnv;
class nsIMdbRow;
class nsIMdbStore;
class nsIMdbTable;

namespace TBMork {

// One open file: its store and the environment every call on it passes.
class MorkDBContext {
public:
    explicit MorkDBContext(const std::u16string& inPath);
    ~MorkDBContext();
    MorkDBContext(const MorkDBContext&) = delete;
    MorkDBContext& operator=(const MorkDBContext&) = delete;

    nsIMdbStore* store = nullptr;
    nsIMdbEnv* environment = nullptr;
};

class MorkTableContext {
public:
    MorkTableContext(std::shared_ptr<MorkDBContext> inDatabase, nsIMdbTable* inTable);
    ~MorkTableContext();
    MorkTableContext(const MorkTableContext&) = delete;
    MorkTableContext& operator=(const MorkTableContext&) = delete;

    std::shared_ptr<MorkDBContext> database;
    nsIMdbTable* table = nullptr;  // one reference, released with the context
};

class MorkRowContext {
public:
    MorkRowContext(std::shared_ptr<MorkDBContext> inDatabase, nsIMdbRow* inRow);
    ~MorkRowContext();
    MorkRowContext(const MorkRowContext&) = delete;
    MorkRowContext& operator=(const MorkRowContext&) = delete;

    std::shared_ptr<MorkDBContext> database;
    nsIMdbRow* row = nullptr;  // one reference, released with the context
};

class MorkDB {
public:
    // Opens and loads the whole file; throws std::runtime_error("Failed to initialize MorkDB").
    explicit MorkDB(const std::u16string& inPath);

    uint32_t TokenForName(const std::string& inName) const;
    std::shared_ptr<MorkTableContext> FindTable(uint32_t inScope, uint32_t inTableId) const;
    const std::shared_ptr<MorkDBContext>& Context() const { return mContext; }

private:
    std::shared_ptr<MorkDBContext> mContext;
};

}  // namespace TBMork
