/*
 * Allocates the two sorts of tree node: operands, whose op stays None, and operators with two
 * children.
 */
#include "search/query/QueryExpression.h"

namespace DraveneMIMEEngineCommon {

std::shared_ptr<QueryExpression> MakeQueryOperand(QueryKeyword keyword, std::u16string value, bool exactPhrase)
{
    auto node = std::make_shared<QueryExpression>();
    node->keyword = keyword;
    node->value = std::move(value);
    node->exactPhrase = exactPhrase;
    return node;
}

std::shared_ptr<QueryExpression> MakeQueryOperator(QueryOperator op, std::shared_ptr<QueryExpression> left,
                                                   std::shared_ptr<QueryExpression> right)
{
    auto node = std::make_shared<QueryExpression>();
    node->op = op;
    // This is the order in which BuildExpressionTreeAt appends children while reading its queue
    // from the back, so readers meet one layout.
    node->children = {std::move(right), std::move(left)};
    return node;
}

}  // namespace DraveneMIMEEngineCommon
