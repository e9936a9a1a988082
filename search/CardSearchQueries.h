// The contact and calendar search statements belong to the view cache, which builds them from the
// same query tree. The finder reaches them through these two hooks, which the view cache's
// builders fill; until a hook is filled, a search of that kind selects no rows.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "search/FinderSortKey.h"
#include "search/query/QueryTree.h"

namespace DraveneMIMEEngineCommon {

// (expression, may be empty; idsOnly; parameters, extended) -> the statement without ";", ending
// with "WHERE detail.ROWID IN (...)" when the expression gave SQL; nothing when a present
// expression cannot be evaluated (no rows).
using CardSearchQueryBuilder =
    std::function<std::optional<std::string>(const QueryExpressionPtr&, bool, SearchParameters&)>;

struct CardSearchQueryBuilders {
    CardSearchQueryBuilder BuildContactSearchQuery;
    CardSearchQueryBuilder BuildCalendarSearchQuery;
};

// Replaces both hooks (an empty one: that kind selects no rows).
void SetCardSearchQueryBuilders(CardSearchQueryBuilders builders);
CardSearchQueryBuilders GetCardSearchQueryBuilders();

// The statement of folderKind (1 calendar, 2 contacts, any other e-mail); nothing for no rows.
std::optional<std::string> BuildViewCacheSearchQuery(int32_t folderKind, const QueryExpressionPtr& expression,
                                                     bool idsOnly, SearchParameters& parameters,
                                                     const FinderSortKeys& sortKeys);

}  // namespace DraveneMIMEEngineCommon
