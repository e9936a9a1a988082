// An e-mail search as one SQL statement over a view cache: every term a sub-select of message row
// ids, AND and OR as INTERSECT and UNION, the outer select keeping the messages in the result.
// User values are only ever bound; the statement holds no typed text, only decimal numbers.
#pragma once

#include <optional>
#include <string>

#include "search/FinderSortKey.h"
#include "search/query/QueryTree.h"

namespace DraveneMIMEEngineCommon {

// A statement without trailing ";" that the caller continues with " AND " or " WHERE " and its own
// conditions; nothing when the expression is present but cannot be evaluated (a missing operand,
// a keyword without a meaning for e-mail), which selects no rows: such a query must not be run,
// since with a join in the base it would return every row. An absent expression selects all rows.
std::optional<std::string> BuildEmailSearchQuery(const QueryExpressionPtr& expression, bool idsOnly,
                                                 SearchParameters& parameters, const FinderSortKeys& sortKeys);

// Empty when the node yields nothing.
std::string BuildEmailExpressionSQL(const QueryExpressionPtr& node, SearchParameters& parameters);

// One operand; empty for a keyword without a fragment.
std::string BuildEmailTermSQL(const QueryExpression& node, SearchParameters& parameters);

}  // namespace DraveneMIMEEngineCommon
