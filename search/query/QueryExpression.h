// The ordered query tree of the search grammar: operand nodes with a keyword and a value, and
// And/Or nodes with their two operands. Every reader accepts an empty child pointer, which stands
// for an operand the query lacks ("subject:a AND").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

struct QueryExpression {
    QueryOperator op = QueryOperator::None;
    QueryKeyword keyword = QueryKeyword::None;
    std::u16string value;
    // And and Or nodes: exactly two, the right-hand operand first; an entry may be empty.
    std::vector<std::shared_ptr<QueryExpression>> children;
    // The value is to be matched as one phrase.
    bool exactPhrase = false;

    bool IsOperand() const { return op == QueryOperator::None; }
};

std::shared_ptr<QueryExpression> MakeQueryOperand(QueryKeyword keyword, std::u16string value,
                                                  bool exactPhrase = false);
// `right` and `left` may be empty; they are stored right-hand first.
std::shared_ptr<QueryExpression> MakeQueryOperator(QueryOperator op, std::shared_ptr<QueryExpression> left,
                                                   std::shared_ptr<QueryExpression> right);

}  // namespace DraveneMIMEEngineCommon
