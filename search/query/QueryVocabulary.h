// The numbers of the search language: keywords, operators, keyword groups, item kinds and the
// kinds of parsed terms. They are shared by the parser, both evaluators and the suggestions.
#pragma once

#include <cstdint>

namespace DraveneMIMEEngineCommon {

enum class QueryKeyword : int32_t {
    None = 0,
    Operator = 1,
    Everywhere = 2,
    From = 3,
    To = 4,
    Cc = 5,
    Bcc = 6,
    List = 7,
    Attendee = 8,
    Subject = 9,
    Text = 10,
    Date = 11,
    Before = 12,
    After = 13,
    Attachment = 14,
    AttachmentName = 15,
    AttachmentType = 16,
    HasAttachment = 17,
    Larger = 18,
    Smaller = 19,
    Name = 20,
};

// Code 3 is unassigned; the parentheses keep 4 and 5.
enum class QueryOperator : int32_t {
    None = 0,
    And = 1,
    Or = 2,
    OpenParenthesis = 4,
    CloseParenthesis = 5,
};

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
