// One node of the ordered query tree that the parser builds and the evaluators read: an operand
// (keyword and value) or an And/Or node with exactly two children, the right-hand operand first.
// A child may be an empty pointer where the query lacked an operand; every evaluator accepts that.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "search/query/QueryVocabulary.h"

namespace DraveneMIMEEngineCommon {

struct QueryExpression {
    // None for an operand, otherwise And or Or.
    QueryOperator op = QueryOperator::None;
    // None in an operator node.
    QueryKeyword keyword = QueryKeyword::None;
    // A text operand's value trimmed; a date operand's seconds since 1970 in decimal.
    std::u16string value;
    std::vector<std::shared_ptr<QueryExpression>> children;
    // The value is one phrase to be found whole (read by the contact and calendar statements).
    bool exactPhrase = false;
};

using QueryExpressionPtr = std::shared_ptr<QueryExpression>;

inline QueryExpressionPtr MakeQueryOperand(QueryKeyword keyword, std::u16string value)
{
    auto node = std::make_shared<QueryExpression>();
    node->keyword = keyword;
    node->value = std::move(value);
    return node;
}

inline QueryExpressionPtr MakeQueryOperatorNode(QueryOperator op)
{
    auto node = std::make_shared<QueryExpression>();
    node->op = op;
    return node;
}

}  // namespace DraveneMIMEEngineCommon
