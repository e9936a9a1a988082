// Suggested values for a keyword from the view caches of the current search: sender names,
// subjects, attachment names and extensions, contact names, event summaries, and the fixed
// choices of the keywords that take one.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "search/query/QuerySuggestionBuilder.h"

struct sqlite3;

namespace DraveneMIMEEngineCommon {

class DVViewCacheAssetStore;

class QuerySuggestionProvider : public IQuerySuggestionProvider {
public:
    using StoreSet = std::set<std::weak_ptr<DVViewCacheAssetStore>, std::owner_less<std::weak_ptr<DVViewCacheAssetStore>>>;

    QuerySuggestionProvider(QueryAssetKind kind, StoreSet stores) : stores_(std::move(stores)), kind_(kind) {}

    // The value itself first (when not empty), then each store's values in the set's order; stops
    // after the first store that pushes the list past the limit. Not sorted, not de-duplicated.
    std::vector<std::u16string> GetSuggestions(QueryKeyword keyword, std::u16string value, int32_t limit) override;

private:
    StoreSet stores_;
    QueryAssetKind kind_;
};

std::vector<std::u16string> LookupEmailSuggestions(const std::weak_ptr<DVViewCacheAssetStore>& store,
                                                   QueryKeyword keyword, const std::u16string& value, int32_t limit);
std::vector<std::u16string> LookupContactSuggestions(const std::weak_ptr<DVViewCacheAssetStore>& store,
                                                     QueryKeyword keyword, const std::u16string& value, int32_t limit);
std::vector<std::u16string> LookupCalendarSuggestions(const std::weak_ptr<DVViewCacheAssetStore>& store,
                                                      QueryKeyword keyword, const std::u16string& value, int32_t limit);

// Binds "%value%" to ?1 and the value to ?2; the non-empty column-0 texts of the rows. A statement
// that does not prepare gives nothing.
std::vector<std::u16string> RunSuggestionValueQuery(sqlite3* database, const std::string& statement,
                                                    const std::string& value);

}  // namespace DraveneMIMEEngineCommon
