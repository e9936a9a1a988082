// The numbers of the search language: keywords, operators, keyword groups, item kinds and the
// kinds of parsed terms. They are shared by the parser, both evaluators and the suggestions.
#pragma once

#include <cstdint>

// QueryKeyword and QueryOperator live with the query tree.
#include "search/query/QueryExpression.h"

namespace DraveneMIMEEngineCommon {

enum class QueryKeywordGroup : int32_t {
    None = 0,
    Everywhere = 1,
    Person = 2,
    TextContent = 3,
    Attachment = 4,
    Size = 5,
    Dates = 6,
    Contact = 7,
};

enum class QueryAssetKind : int32_t {
    None = 0,
    Email = 1,
    Contact = 2,
    Calendar = 3,
};

enum class QuerySuggestionItemKind : int32_t {
    Operator = 0,
    Group = 1,
    Text = 2,
    Date = 3,
};

// Keywords whose values are dates (seconds since 1970 once parsed).
inline bool IsDateKeyword(QueryKeyword keyword)
{
    return keyword == QueryKeyword::Date || keyword == QueryKeyword::Before || keyword == QueryKeyword::After;
}

// Binding strength: AND before OR; "(" stops the popping. ")" is never stacked.
inline int QueryOperatorPrecedence(QueryOperator op)
{
    switch (op) {
    case QueryOperator::And:
        return 11;
    case QueryOperator::Or:
        return 10;
    default:
        return 0;
    }
}

}  // namespace DraveneMIMEEngineCommon
