#include "search/QuerySuggestionProvider.h"

#include <sqlite3.h>

#include <mutex>

#include "core/text/StringConversions.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"

namespace DraveneMIMEEngineCommon {

namespace SuggestionSQL {

const char* const kAddressNames =
    "SELECT DISTINCT NAME FROM 'AddressEntities' WHERE NAME LIKE ?1 AND NOT NAME LIKE ?2 LIMIT ";
const char* const kSubjects =
    "SELECT DISTINCT SUBJECT FROM 'Conversation' WHERE SUBJECT LIKE ?1 AND NOT SUBJECT LIKE ?2 LIMIT ";
const char* const kFileNames =
    "SELECT DISTINCT FILENAME FROM 'AttachmentNames' WHERE FILENAME LIKE ?1 AND NOT FILENAME LIKE ?2 LIMIT ";
const char* const kExtensions =
    "SELECT DISTINCT EXTENSION FROM 'AttachmentNames' WHERE EXTENSION LIKE ?1 AND NOT EXTENSION LIKE ?2 LIMIT ";
const char* const kContactNames =
    "SELECT DISTINCT CONTACTNAME FROM 'ContactDetailsV1' WHERE CONTACTNAME LIKE ?1 AND NOT CONTACTNAME LIKE ?2 "
    "LIMIT ";
const char* const kSummaries =
    "SELECT DISTINCT SUMMARY FROM 'CalendarSummary' WHERE SUMMARY LIKE ?1 AND NOT SUMMARY LIKE ?2 LIMIT ";

// What a lookup runs for one keyword: a statement, a fixed list, or nothing.
struct Lookup {
    const char* statement = nullptr;
    std::vector<std::u16string> fixed;
};

Lookup EmailLookup(QueryKeyword keyword)
{
    switch (keyword) {
    case QueryKeyword::From:
    case QueryKeyword::To:
    case QueryKeyword::Cc:
    case QueryKeyword::Bcc:
    case QueryKeyword::List:
        return {kAddressNames, {}};
    case QueryKeyword::Subject:
        return {kSubjects, {}};
    case QueryKeyword::AttachmentName:
        return {kFileNames, {}};
    case QueryKeyword::AttachmentType:
        return {kExtensions, {}};
    case QueryKeyword::HasAttachment:
        return {nullptr, {u"yes", u"no"}};
    case QueryKeyword::Larger:
    case QueryKeyword::Smaller:
        return {nullptr, {u"100kb", u"1mb", u"10mb", u"25mb"}};
    default:
        return {};
    }
}

Lookup ContactLookup(QueryKeyword keyword)
{
    return keyword == QueryKeyword::Name ? Lookup {kContactNames, {}} : Lookup {};
}

Lookup CalendarLookup(QueryKeyword keyword)
{
    switch (keyword) {
    case QueryKeyword::From:
    case QueryKeyword::Attendee:
        return {kAddressNames, {}};
    case QueryKeyword::Subject:
        return {kSummaries, {}};
    default:
        return {};
    }
}

std::vector<std::u16string> RunLookup(const std::weak_ptr<DVViewCacheAssetStore>& weakStore, const Lookup& lookup,
                                      const std::u16string& value, int32_t limit)
{
    auto store = weakStore.lock();
    if (!store)
        return {};
    std::lock_guard<std::recursive_timed_mutex> hold(store->GetViewCacheLock());
    if (!store->GetOpenState())
        return {};
    if (!lookup.statement)
        return lookup.fixed;
    const std::string sql = lookup.statement + std::to_string(limit) + ";";
    return RunSuggestionValueQuery(store->GetCacheDatabase(), sql, DraveneStringUtilities::WideToUTF8(value));
}

}  // namespace SuggestionSQL

std::vector<std::u16string> RunSuggestionValueQuery(sqlite3* database, const std::string& sql,
                                                    const std::string& value)
{
    std::vector<std::u16string> values;
    if (database == nullptr)
        return values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return values;
    }
    const std::string pattern = "%" + value + "%";
    sqlite3_bind_text(statement, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (text == nullptr)
            continue;
        std::u16string wide = DraveneStringUtilities::UTF8ToWide(
            std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, 0))));
        if (!wide.empty())
            values.push_back(std::move(wide));
    }
    sqlite3_finalize(statement);
    return values;
}

std::vector<std::u16string> LookupEmailSuggestions(const std::weak_ptr<DVViewCacheAssetStore>& store,
                                                   QueryKeyword keyword, const std::u16string& value, int32_t limit)
{
    return SuggestionSQL::RunLookup(store, SuggestionSQL::EmailLookup(keyword), value, limit);
}

std::vector<std::u16string> LookupContactSuggestions(const std::weak_ptr<DVViewCacheAssetStore>& store,
                                                     QueryKeyword keyword, const std::u16string& value, int32_t limit)
{
    return SuggestionSQL::RunLookup(store, SuggestionSQL::ContactLookup(keyword), value, limit);
}

std::vector<std::u16string> LookupCalendarSuggestions(const std::weak_ptr<DVViewCacheAssetStore>& store,
                                                      QueryKeyword keyword, const std::u16string& value, int32_t limit)
{
    return SuggestionSQL::RunLookup(store, SuggestionSQL::CalendarLookup(keyword), value, limit);
}

std::vector<std::u16string> QuerySuggestionProvider::GetSuggestions(QueryKeyword keyword, std::u16string value,
                                                                    int32_t limit)
{
    std::vector<std::u16string> list;
    if (!value.empty())
        list.push_back(value);
    for (const auto& store : stores_) {
        std::vector<std::u16string> found;
        switch (kind_) {
        case QueryAssetKind::Email:
            found = LookupEmailSuggestions(store, keyword, value, limit);
            break;
        case QueryAssetKind::Contact:
            found = LookupContactSuggestions(store, keyword, value, limit);
            break;
        case QueryAssetKind::Calendar:
            found = LookupCalendarSuggestions(store, keyword, value, limit);
            break;
        default:
            break;
        }
        list.insert(list.end(), found.begin(), found.end());
        if (list.size() > static_cast<size_t>(limit < 0 ? 0 : limit))
            break;
    }
    return list;
}

}  // namespace DraveneMIMEEngineCommon
