// Ordering parsed terms into one query tree: implicit AND between adjacent terms, AND before OR,
// parentheses, and the expansion of a value sought everywhere into the keywords of the item kind.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "search/query/QueryTree.h"
#include "search/query/QuerySuggestionBuilder.h"
#include "search/query/QuerySuggestionItems.h"

namespace DraveneMIMEEngineCommon {

using QueryItemList = std::vector<QuerySuggestionItemPtr>;
using QueryOutputQueue = std::deque<QueryExpressionPtr>;

// Trees deeper than this are cut: what lies below reads as a missing operand. A query typed by
// hand never comes near it; it bounds the recursion of the builders and evaluators.
inline constexpr int kMaxQueryTreeDepth = 200;

// Empty when the query yields no tree. Every caller passes normalise = true.
QueryExpressionPtr BuildQueryExpression(QueryItemList items, std::shared_ptr<QuerySuggestionBuilder> builder,
                                        bool normalise);

QueryItemList NormalizeEmailQuery(const QueryItemList& items);
QueryItemList NormalizeContactQuery(const QueryItemList& items);
QueryItemList NormalizeCalendarQuery(const QueryItemList& items);

void PushQueryOperator(QueryOperator code, std::vector<QueryOperator>& stack, QueryOutputQueue& queue);

// Takes nodes from the end of the queue; the first child of an And/Or is its right-hand operand.
QueryExpressionPtr BuildExpressionTree(QueryOutputQueue& queue);

// Parses each token with the builder and orders the terms (normalisation on): what every search
// does with its token list.
QueryExpressionPtr ParseQueryTokens(const std::vector<std::u16string>& tokens,
                                    const std::shared_ptr<QuerySuggestionBuilder>& builder);

}  // namespace DraveneMIMEEngineCommon
