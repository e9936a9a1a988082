/*
 * Turns a flat list of parsed terms and operators into a query tree in two passes.
 * BuildQueryExpression first expands everywhere-terms for the asset kind, then sends operands
 * straight to a queue while PushQueryOperator holds operators on a stack until precedence or a
 * parenthesis releases them, which leaves the queue in postfix order. BuildExpressionTree then
 * consumes that queue from its end, where the root operator lies.
 */
#include "search/query/QueryExpressionBuilder.h"

#include <initializer_list>

#include "search/query/QueryText.h"

namespace DraveneMIMEEngineCommon {

namespace {

// With two keywords, Name and Text, the value foo becomes ( Name:foo OR Text:foo ). The
// parentheses keep the added ORs together when the term stands next to an AND. Other items, empty
// pointers included, are passed on as they are.
QueryItemList ExpandEverywhere(const QueryItemList& items, std::initializer_list<QueryKeyword> keywords)
{
    QueryItemList result;
    result.reserve(items.size());
    for (const auto& item : items) {
        auto text = item && item->GetKind() == QuerySuggestionItemKind::Text
                        ? std::static_pointer_cast<QuerySuggestionItemText>(item)
                        : nullptr;
        if (!text || text->GetKeyword() != QueryKeyword::Everywhere) {
            result.push_back(item);
            continue;
        }
        result.push_back(std::make_shared<QuerySuggestionItemOperator>(QueryOperator::OpenParenthesis));
        bool first = true;
        for (QueryKeyword keyword : keywords) {
            if (!first)
                result.push_back(std::make_shared<QuerySuggestionItemOperator>(QueryOperator::Or));
            first = false;
            result.push_back(std::make_shared<QuerySuggestionItemText>(keyword, text->GetValue()));
        }
        result.push_back(std::make_shared<QuerySuggestionItemOperator>(QueryOperator::CloseParenthesis));
    }
    return result;
}

void AppendOperatorNode(QueryOperator code, QueryOutputQueue& queue)
{
    queue.push_back(MakeQueryOperatorNode(code));
}

// For the postfix queue a, b, And, the And is taken first, then b as its first child and a as its
// second. An empty queue or a depth beyond the limit gives null, which the parent stores as an
// empty child. The queue's entries themselves must not be null.
QueryExpressionPtr BuildExpressionTreeAt(QueryOutputQueue& queue, int depth)
{
    if (queue.empty() || depth > kMaxQueryTreeDepth)
        return nullptr;
    QueryExpressionPtr node = queue.back();
    if (node->op == QueryOperator::None) {
        queue.pop_back();
        return node;
    }
    if (node->op != QueryOperator::And && node->op != QueryOperator::Or)
        return nullptr;
    queue.pop_back();
    auto first = BuildExpressionTreeAt(queue, depth + 1);
    node->children.push_back(std::move(first));
    auto second = BuildExpressionTreeAt(queue, depth + 1);
    node->children.push_back(std::move(second));
    return node;
}

}  // namespace

QueryItemList NormalizeEmailQuery(const QueryItemList& items)
{
    return ExpandEverywhere(items, {QueryKeyword::Subject, QueryKeyword::Text, QueryKeyword::List,
                                    QueryKeyword::AttachmentName});
}

QueryItemList NormalizeContactQuery(const QueryItemList& items)
{
    return ExpandEverywhere(items, {QueryKeyword::Name, QueryKeyword::Text});
}

QueryItemList NormalizeCalendarQuery(const QueryItemList& items)
{
    return ExpandEverywhere(items, {QueryKeyword::Subject, QueryKeyword::Text, QueryKeyword::Attendee});
}

void PushQueryOperator(QueryOperator code, std::vector<QueryOperator>& stack, QueryOutputQueue& queue)
{
    if (code == QueryOperator::OpenParenthesis) {
        stack.push_back(code);
        return;
    }
    if (code == QueryOperator::CloseParenthesis) {
        while (!stack.empty()) {
            // Operators inside the parentheses go out from the innermost on; the opening
            // parenthesis is dropped and does not reach the queue. Without a matching one, the
            // whole stack is emptied.
            const QueryOperator top = stack.back();
            stack.pop_back();
            if (top == QueryOperator::OpenParenthesis)
                return;
            AppendOperatorNode(top, queue);
        }
        return;
    }
    const int precedence = QueryOperatorPrecedence(code);
    // Because equal precedence also releases the stacked operator, chains group to the left: a OR
    // b OR c is queued as a, b, Or, c, Or.
    while (!stack.empty() && QueryOperatorPrecedence(stack.back()) >= precedence) {
        AppendOperatorNode(stack.back(), queue);
        stack.pop_back();
    }
    stack.push_back(code);
}

QueryExpressionPtr BuildExpressionTree(QueryOutputQueue& queue)
{
    return BuildExpressionTreeAt(queue, 0);
}

QueryExpressionPtr BuildQueryExpression(QueryItemList items, std::shared_ptr<QuerySuggestionBuilder> builder,
                                        bool normalise)
{
    // Expansion must come before the ordering below, since the parentheses and ORs it adds are
    // ordinary items for that loop. Without a builder the kind is unknown and everywhere-terms
    // stay as they are.
    if (normalise && builder) {
        switch (builder->GetAssetKind()) {
        case QueryAssetKind::Email:
            items = NormalizeEmailQuery(items);
            break;
        case QueryAssetKind::Contact:
            items = NormalizeContactQuery(items);
            break;
        case QueryAssetKind::Calendar:
            items = NormalizeCalendarQuery(items);
            break;
        default:
            break;
        }
    }
    std::vector<QueryOperator> stack;
    QueryOutputQueue queue;
    // None means that the last item handled was a term or that there was none yet; a non-empty
    // queue tells the two apart.
    QueryOperator previous = QueryOperator::None;
    for (const auto& item : items) {
        if (!item)
            continue;
        const QuerySuggestionItemKind kind = item->GetKind();
        if (kind == QuerySuggestionItemKind::Operator) {
            const QueryOperator code = std::static_pointer_cast<QuerySuggestionItemOperator>(item)->GetOperator();
            // An opening parenthesis right after a term or a closing one gets the implicit AND.
            // Expanded terms rely on this: two adjacent everywhere-words arrive as ( ... ) ( ...
            // ).
            if (code == QueryOperator::OpenParenthesis &&
                (previous == QueryOperator::CloseParenthesis || (previous == QueryOperator::None && !queue.empty())))
                PushQueryOperator(QueryOperator::And, stack, queue);
            PushQueryOperator(code, stack, queue);
            previous = code;
            continue;
        }
        // Items of other kinds are skipped without touching previous, so the terms around them
        // still count as adjacent.
        if (kind != QuerySuggestionItemKind::Text && kind != QuerySuggestionItemKind::Date)
            continue;
        if (!queue.empty() && (previous == QueryOperator::None || previous == QueryOperator::CloseParenthesis))
            PushQueryOperator(QueryOperator::And, stack, queue);
        previous = QueryOperator::None;
        if (kind == QuerySuggestionItemKind::Text) {
            auto text = std::static_pointer_cast<QuerySuggestionItemText>(item);
            queue.push_back(MakeQueryOperand(text->GetKeyword(), TrimQueryText(text->GetValue())));
        } else {
            auto date = std::static_pointer_cast<QuerySuggestionItemDate>(item);
            queue.push_back(MakeQueryOperand(date->GetKeyword(), DecimalText(date->GetDate())));
        }
    }
    // What is left goes out from the top of the stack, so the operator pushed first ends up last
    // in the queue and becomes the root.
    while (!stack.empty()) {
        AppendOperatorNode(stack.back(), queue);
        stack.pop_back();
    }
    return BuildExpressionTree(queue);
}

QueryExpressionPtr ParseQueryTokens(const std::vector<std::u16string>& tokens,
                                    const std::shared_ptr<QuerySuggestionBuilder>& builder)
{
    QueryItemList items;
    items.reserve(tokens.size());
    // The builder is used without a test, so it must not be empty once there is a token. An empty
    // item from ParseToken does no harm: the expansion passes it on and the ordering loop skips
    // it.
    for (const auto& token : tokens)
        items.push_back(builder->ParseToken(token));
    return BuildQueryExpression(std::move(items), builder, true);
}

}  // namespace DraveneMIMEEngineCommon
