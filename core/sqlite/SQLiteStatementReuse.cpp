#include "core/sqlite/SQLiteStatementReuse.h"

#include <cstring>

#include <sqlite3.h>

namespace DraveneCommon {

namespace {

thread_local SQLiteStatementReuse* innermostReuse = nullptr;

}  // namespace

struct SQLiteStatementReuse::Kept {
    SQLiteStatement owner;
    bool inUse = false;
};

SQLiteStatementReuse::SQLiteStatementReuse(sqlite3* db) : db_(db), outer_(innermostReuse)
{
    innermostReuse = this;
}

SQLiteStatementReuse::~SQLiteStatementReuse()
{
    // Scopes kept in a container may end in any order: this one leaves the chain where it is.
    if (innermostReuse == this) {
        innermostReuse = outer_;
        return;
    }
    for (SQLiteStatementReuse* scope = innermostReuse; scope != nullptr; scope = scope->outer_) {
        if (scope->outer_ == this) {
            scope->outer_ = outer_;
            return;
        }
    }
}

SQLiteStatementReuse* SQLiteStatementReuse::For(sqlite3* db)
{
    if (db == nullptr)
        return nullptr;
    for (SQLiteStatementReuse* scope = innermostReuse; scope != nullptr; scope = scope->outer_)
        if (scope->db_ == db)
            return scope;
    return nullptr;
}

SQLiteStatement SQLiteStatementReuse::Prepare(const char* sql, int32_t length, int* result)
{
    if (sql == nullptr) {
        if (result)
            *result = SQLITE_MISUSE;
        return nullptr;
    }
    std::string text = length < 0 ? std::string(sql) : std::string(sql, strnlen(sql, static_cast<size_t>(length)));
    auto& slot = kept_[text];
    if (slot && slot->inUse) {
        // Held by an outer use of the same text: this use gets a statement of its own.
        sqlite3_stmt* raw = nullptr;
        const int code = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &raw, nullptr);
        if (result)
            *result = code;
        if (code != SQLITE_OK || !raw) {
            sqlite3_finalize(raw);
            return nullptr;
        }
        return SQLiteStatement(raw, sqlite3_finalize);
    }
    if (!slot) {
        sqlite3_stmt* raw = nullptr;
        const int code = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &raw, nullptr);
        if (result)
            *result = code;
        if (code != SQLITE_OK || !raw) {
            sqlite3_finalize(raw);
            kept_.erase(text);
            return nullptr;
        }
        slot = std::make_shared<Kept>();
        slot->owner = SQLiteStatement(raw, sqlite3_finalize);
    } else {
        sqlite3_reset(slot->owner.get());
        sqlite3_clear_bindings(slot->owner.get());
        if (result)
            *result = SQLITE_OK;
    }
    slot->inUse = true;
    // The hand-out's own count: its last holder resets the statement and frees it for the next use;
    // the kept entry it holds finalises it when the scope has already ended.
    return SQLiteStatement(slot->owner.get(), [kept = slot](sqlite3_stmt* statement) {
        sqlite3_reset(statement);
        kept->inUse = false;
    });
}

}  // namespace DraveneCommon
