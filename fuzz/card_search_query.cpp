// Any query tree with arbitrary texts gives contact and calendar statements that prepare and run
// on a real cache (or no condition at all), never an SQL or MATCH error.
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/sqlite/SQLiteConnection.h"
#include "core/text/StringConversions.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "stores/viewcache/cardsearch/CardSearchSQL.h"

using namespace DraveneMIMEEngineCommon;

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    uint8_t Next() { return at < size ? data[at++] : 0; }
    std::string Bytes(size_t count)
    {
        count = std::min(count, size - std::min(size, at));
        std::string text(reinterpret_cast<const char*>(data + at), count);
        at += count;
        return text;
    }
};

std::shared_ptr<QueryExpression> ReadNode(Input& input, int depth)
{
    const uint8_t kind = input.Next();
    if (kind == 0xFF)
        return nullptr;
    if (depth < 6 && kind % 4 < 2) {
        auto left = ReadNode(input, depth + 1);
        auto right = ReadNode(input, depth + 1);
        auto node = MakeQueryOperator(kind % 4 == 0 ? QueryOperator::And : QueryOperator::Or, left, right);
        if (kind & 0x80)
            node->children.pop_back();  // a node of a wrong shape
        return node;
    }
    const auto keyword = static_cast<QueryKeyword>(input.Next() % 21);
    const bool phrase = (kind & 0x10) != 0;
    const std::string text = input.Bytes(input.Next() % 24);
    return MakeQueryOperand(keyword, DraveneStringUtilities::UTF8ToUTF16(text), phrase);
}

sqlite3* Cache()
{
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        DraveneCommon::SQLiteOpenDatabase(":memory:", 0, &opened);
        CreateViewCacheTables(opened);
        sqlite3_exec(opened,
                     "INSERT INTO ContactDetailsV1(ROWID, CONTACTNAME, FOLDERID) VALUES(1, 'Ann \"A\" 100%_', 1);"
                     "INSERT INTO ContactContent(docid, TEXT) VALUES(1, 'ann lee fair (trade) x*y');"
                     "INSERT INTO CalendarDetailsV1(ROWID, FOLDERID) VALUES(2, 1);"
                     "INSERT INTO AddressEntities VALUES(1, 'Bo', 'bo@x', NULL);"
                     "INSERT INTO CalendarAttendees VALUES(1, 1, 0, 2);"
                     "INSERT INTO CalendarSummary(docid, SUMMARY) VALUES(2, 'budget \"review\"');"
                     "INSERT INTO CalendarContent(docid, TEXT) VALUES(2, 'room 4 NEAR beach');",
                     nullptr, nullptr, nullptr);
        return opened;
    }();
    return db;
}

[[noreturn]] void Fail(const char* what, const std::string& sql)
{
    std::fprintf(stderr, "%s failed: %s\n%s\n", what, sqlite3_errmsg(Cache()), sql.c_str());
    std::abort();
}

void Run(const std::string& statement, bool hasCondition, const SearchBindList& binds)
{
    const std::string sql = statement + (hasCondition ? " AND " : " WHERE ") + "detail.FOLDERID > 0;";
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(Cache(), sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK)
        Fail("prepare", sql);
    for (size_t i = 0; i < binds.size(); ++i) {
        const std::string value = DraveneStringUtilities::WideToUTF8(binds[i]);
        sqlite3_bind_text(prepared, static_cast<int>(i + 1), value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    int code;
    while ((code = sqlite3_step(prepared)) == SQLITE_ROW) {
    }
    if (code != SQLITE_DONE)
        Fail("step", sql);
    sqlite3_finalize(prepared);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input {data, size};
    const auto root = ReadNode(input, 0);
    for (bool idsOnly : {true, false}) {
        SearchBindList binds;
        bool hasCondition = false;
        const std::string contacts = BuildContactSearchQuery(root, idsOnly, binds, hasCondition);
        Run(contacts, hasCondition, binds);
        binds.clear();
        const std::string events = BuildCalendarSearchQuery(root, idsOnly, binds, hasCondition);
        Run(events, hasCondition, binds);
    }
    return 0;
}
