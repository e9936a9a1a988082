// Short names for the query tree as the search backend handles it.
#pragma once

#include <memory>

#include "search/query/QueryExpression.h"

namespace DraveneMIMEEngineCommon {

using QueryExpressionPtr = std::shared_ptr<QueryExpression>;

// An And or Or node without children yet.
inline QueryExpressionPtr MakeQueryOperatorNode(QueryOperator op)
{
    auto node = std::make_shared<QueryExpression>();
    node->op = op;
    return node;
}

}  // namespace DraveneMIMEEngineCommon
