// Typed search tokens, one per line (the first byte picks the item kind and the finder's options):
// parsed, ordered and turned into the e-mail statement, which must prepare and run on a real
// view-cache schema or be "no rows", with as many parameters as it binds; the same tree tested
// as an item predicate either answers or raises the evaluation error.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/mime/EMLEmailAsset.h"
#include "core/sqlite/SQLiteConnection.h"
#include "core/text/StringConversions.h"
#include "search/EmailSearchQuery.h"
#include "search/FinderRowQuery.h"
#include "search/ItemPredicates.h"
#include "search/query/FullTextMatchValue.h"
#include "search/query/QueryExpressionBuilder.h"
#include "stores/viewcache/ViewCacheSchema.h"
#include "streams/MimeLibrary.h"

using namespace DraveneMIMEEngineCommon;

namespace {

sqlite3* Schema()
{
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        DraveneCommon::SQLiteOpenDatabase(":memory:", 0, &handle);
        CreateViewCacheTables(handle);
        return handle;
    }();
    return db;
}

std::shared_ptr<IEmailAsset> Sample()
{
    static std::shared_ptr<IEmailAsset> mail = [] {
        InitMimeLibrary();
        const std::string text = "From: Anna <anna@example.com>\r\nTo: b@example.org\r\nSubject: Invoice\r\n"
                                 "Content-Type: text/html\r\n\r\n<p>pay (now)</p>\r\n";
        return std::make_shared<EMLEmailAsset>(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end()), 0);
    }();
    return mail;
}

void CheckFullTextValues(const QueryExpressionPtr& node, int depth)
{
    if (!node || depth > kMaxQueryTreeDepth)
        return;
    if ((node->keyword == QueryKeyword::Subject || node->keyword == QueryKeyword::Text) &&
        !IsWellFormedFullTextQuery(DraveneStringUtilities::WideToUTF8(FullTextMatchValue(node->value))))
        __builtin_trap();
    for (const auto& child : node->children)
        CheckFullTextValues(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const uint8_t options = data[0];
    std::vector<std::u16string> tokens;
    std::string current;
    for (size_t i = 1; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            tokens.push_back(DraveneStringUtilities::UTF8ToWide(current));
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    std::shared_ptr<QuerySuggestionBuilder> builder;
    switch (options % 3) {
    case 0: builder = std::make_shared<QuerySuggestionBuilderEmail>(); break;
    case 1: builder = std::make_shared<QuerySuggestionBuilderContact>(); break;
    default: builder = std::make_shared<QuerySuggestionBuilderCalendar>(); break;
    }
    const QueryExpressionPtr tree = ParseQueryTokens(tokens, builder);
    CheckFullTextValues(tree, 0);

    const bool idsOnly = (options & 0x4) != 0;
    FinderSortKeys keys;
    if (options & 0x8)
        keys.push_back({DatabaseColumns::Name, true});
    if (options & 0x10)
        keys.push_back({DatabaseColumns::HasAttachments, false});
    SearchParameters parameters;
    const auto base = BuildEmailSearchQuery(tree, idsOnly, parameters, keys);
    if (base) {
        const std::string sql = *base + BuildStoreConditions(static_cast<bool>(tree), {5, 7}, options >> 6, 4, keys,
                                                             (options & 0x20) ? -1 : 0, {1, 0});
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Schema(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n%s\n", sqlite3_errmsg(Schema()), sql.c_str());
            __builtin_trap();
        }
        if (sqlite3_bind_parameter_count(statement) != static_cast<int>(parameters.size()))
            __builtin_trap();
        for (size_t i = 0; i < parameters.size(); ++i) {
            const std::string value = DraveneStringUtilities::WideToUTF8(parameters[i]);
            sqlite3_bind_text(statement, static_cast<int>(i + 1), value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
        }
        int result = SQLITE_ROW;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        sqlite3_finalize(statement);
        if (result != SQLITE_DONE)
            __builtin_trap();
    }
    if (options % 3 == 0) {
        try {
            MakeEmailPredicate(tree)(Sample());
        } catch (const QueryNotEvaluable&) {
        }
    }
    return 0;
}
