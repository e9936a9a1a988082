// Query trees as text, the way the worked orders write them: operator[first child, second child],
// operands as keyword:value, "empty" for a missing child.
#pragma once

#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "search/query/QueryExpressionBuilder.h"

namespace QueryTest {

using namespace DraveneMIMEEngineCommon;

inline std::string TreeText(const QueryExpressionPtr& node)
{
    if (!node)
        return "empty";
    if (node->op == QueryOperator::None)
        return DraveneStringUtilities::WideToUTF8(QueryKeywordText(node->keyword) + u":" + node->value);
    std::string text = node->op == QueryOperator::And ? "And[" : node->op == QueryOperator::Or ? "Or[" : "?[";
    for (size_t i = 0; i < node->children.size(); ++i)
        text += (i ? ", " : "") + TreeText(node->children[i]);
    return text + "]";
}

inline std::string TreeOf(const std::vector<std::u16string>& tokens,
                          const std::shared_ptr<QuerySuggestionBuilder>& builder)
{
    return TreeText(ParseQueryTokens(tokens, builder));
}

}  // namespace QueryTest
