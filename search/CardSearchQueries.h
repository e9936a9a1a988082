// The statement of a view-cache search of any item kind. Contact and calendar statements are the
// view cache's own, built from the same query tree; e-mail statements are built here.
#pragma once

#include <optional>
#include <string>

#include "search/FinderSortKey.h"
#include "search/query/QueryTree.h"

namespace DraveneMIMEEngineCommon {

// The statement of folderKind (1 calendar, 2 contacts, any other e-mail) without ";", ending with
// "WHERE detail.ROWID IN (...)" when the expression gave SQL; parameters are extended. Nothing
// (no rows) when a present expression gives no condition: a query still being typed, or one of
// keywords the kind does not know.
std::optional<std::string> BuildViewCacheSearchQuery(int32_t folderKind, const QueryExpressionPtr& expression,
                                                     bool idsOnly, SearchParameters& parameters,
                                                     const FinderSortKeys& sortKeys);

}  // namespace DraveneMIMEEngineCommon
