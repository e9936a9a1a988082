/*
 * Checks how typed search tokens become suggestion items, and how lists of them become query
 * trees. Single tokens go through ParseToken and are compared as short descriptions, while lists
 * go through ParseQueryTokens and are compared as tree text or walked node by node. Where
 * normalisation or an exact date matters, ready items are handed to BuildQueryExpression directly.
 * Expected dates are reckoned from the current day, so no fixed calendar date appears in the
 * tables.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "core/time/ZoneArithmetic.h"
#include "search/query/QueryExpressionBuilder.h"
#include "tests/search/query/QueryTreeText.h"

using namespace DraveneMIMEEngineCommon;
using QueryTest::TreeOf;
using K = QueryKeyword;

namespace {

// Writes the kind, the enum's number and the value, such as "text9=Invoice" for a subject. The
// static casts are unchecked, so GetKind has to name the item's real class. Renumbering
// QueryKeyword or QueryOperator changes the expected texts.
std::string Describe(const QuerySuggestionItemPtr& item)
{
    switch (item->GetKind()) {
    case QuerySuggestionItemKind::Operator:
        return "op" + std::to_string(static_cast<int>(std::static_pointer_cast<QuerySuggestionItemOperator>(item)->GetOperator()));
    case QuerySuggestionItemKind::Text: {
        auto text = std::static_pointer_cast<QuerySuggestionItemText>(item);
        return "text" + std::to_string(static_cast<int>(text->GetKeyword())) + "=" +
               DraveneStringUtilities::WideToUTF8(text->GetValue());
    }
    case QuerySuggestionItemKind::Date: {
        auto date = std::static_pointer_cast<QuerySuggestionItemDate>(item);
        return "date" + std::to_string(static_cast<int>(date->GetKeyword())) + "=" + std::to_string(date->GetDate());
    }
    default:
        return "?";
    }
}

int64_t Today()
{
    return Utilities::StartOfDay(std::time(nullptr), nullptr);
}

}  // namespace

TEST(QueryParsing, TextAndOperatorTokens)
{
    // Blanks around the token and its value are trimmed, and the first colon alone splits, so
    // "subject:a:b" keeps "a:b". An unknown prefix leaves the whole token as everywhere text
    // (keyword 2). Operators need their "operator:" prefix here: a bare AND or parenthesis is a
    // word to search for.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"Subject:Invoice", "text9=Invoice"},
        {u"  subject:  Invoice \t", "text9=Invoice"},
        {u"x:y", "text2=x:y"},
        {u"subject:", "text9="},
        {u"subject:a:b", "text9=a:b"},
        {u"operator:or", "op2"},
        {u"OPERATOR:Or", "op2"},
        {u"operator:(", "op4"},
        {u"operator:nand", "text2=operator:nand"},
        {u"AND", "text2=AND"},
        {u"OR", "text2=OR"},
        {u"(", "text2=("},
        {u")", "text2=)"},
        {u"  plain words  ", "text2=plain words"},
        {u"\"quoted\" (x", "text2=\"quoted\" (x"},
        {u"", "text2="},
    };
    QuerySuggestionBuilderEmail email;
    for (const auto& [token, expected] : cases)
        EXPECT_EQ(Describe(email.ParseToken(token)), expected) << DraveneStringUtilities::WideToUTF8(token);
}

TEST(QueryParsing, DateTokens)
{
    QuerySuggestionBuilderEmail email;
    // Read once, so that all rows count from the same day.
    const int64_t today = Today();
    struct Case {
        std::u16string token;
        int64_t expected;
    };
    // The number is an offset in days: "+7" adds 7 * 86400 = 604800 seconds. A million days is
    // still accepted and comes to 86,400,000,000 seconds, past 32 bits, hence the LL. Empty or
    // unreadable values give today.
    const Case cases[] = {
        {u"date:0", today},
        {u"date:-1", today - 86400},
        {u"before:+7", today + 7 * 86400},
        {u"after:1000000", today + 1000000LL * 86400},
        {u"date:", today},
        {u"date:soon", today},
        {u"date:-", today},
        // Beyond the signed range, and beyond a million days: the locale reading, then today.
        {u"date:99999999999999999999", today},
        {u"date:9223372036854775807", today},
        {u"date:-9223372036854775808", today},
        {u"after:1000001", today},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(email.ParseToken(c.token)),
                  "date" + std::to_string(static_cast<int>(email.GetTokenKeyword(c.token))) + "=" +
                      std::to_string(c.expected))
            << DraveneStringUtilities::WideToUTF8(c.token);
}

TEST(QueryParsing, WorkedOrders)
{
    auto email = std::make_shared<QuerySuggestionBuilderEmail>();
    struct Case {
        std::vector<std::u16string> tokens;
        std::string tree;
    };
    // The later operand becomes the first child. Operands side by side are joined by And, which
    // binds tighter than Or: "to:a OR to:b to:c" gives Or[And[to:c, to:b], to:a]. An operator
    // short of operands keeps empty slots, an unclosed parenthesis loses the operands around it,
    // and a stray closing one is ignored.
    const Case cases[] = {
        {{u"from:anna", u"subject:x"}, "And[subject:x, from:anna]"},
        {{u"to:a", u"operator:OR", u"to:b", u"to:c"}, "Or[And[to:c, to:b], to:a]"},
        {{u"operator:(", u"to:a", u"operator:OR", u"to:b", u"operator:)", u"to:c"}, "And[to:c, Or[to:b, to:a]]"},
        {{u"to:a", u"operator:(", u"to:b", u"operator:OR", u"to:c", u"operator:)"}, "And[Or[to:c, to:b], to:a]"},
        {{u"to:a", u"operator:AND", u"operator:OR", u"to:b"}, "Or[to:b, And[to:a, empty]]"},
        {{u"x", u"from:y"}, "And[from:y, Or[attachment_name:x, Or[list:x, Or[text:x, subject:x]]]]"},
        {{u"to:a", u"operator:AND", u"to:b", u"operator:OR", u"to:c"}, "Or[to:c, And[to:b, to:a]]"},
        {{u"to:a", u"operator:OR", u"to:b", u"operator:AND", u"to:c"}, "Or[And[to:c, to:b], to:a]"},
        {{u"operator:OR"}, "Or[empty, empty]"},
        {{u"operator:)"}, "empty"},
        {{u"operator:(", u"to:a"}, "empty"},
        {{u"operator:(", u"to:a", u"operator:OR", u"to:b"}, "empty"},
        {{u"to:a", u"operator:("}, "And[empty, empty]"},
        {{u"to:a", u"operator:AND", u"operator:(", u"to:b"}, "And[empty, empty]"},
        {{u"to:a", u"operator:)"}, "to:a"},
        {{u"operator:(", u"to:a", u"operator:)", u"operator:(", u"to:b", u"operator:)"}, "And[to:b, to:a]"},
        {{u"subject:a", u"operator:AND"}, "And[subject:a, empty]"},
        {{}, "empty"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& t : c.tokens)
            joined += DraveneStringUtilities::WideToUTF8(t) + " ";
        EXPECT_EQ(TreeOf(c.tokens, email), c.tree) << joined;
    }
}

TEST(QueryParsing, NormalisationByKind)
{
    // A bare word expands into an Or over the fields of its kind: two for contacts, three for
    // calendars, four for email. An explicit "everywhere:" expands in the same way.
    EXPECT_EQ(TreeOf({u"word"}, std::make_shared<QuerySuggestionBuilderContact>()), "Or[text:word, name:word]");
    EXPECT_EQ(TreeOf({u"w"}, std::make_shared<QuerySuggestionBuilderCalendar>()),
              "Or[attendee:w, Or[text:w, subject:w]]");
    EXPECT_EQ(TreeOf({u"everywhere: w "}, std::make_shared<QuerySuggestionBuilderEmail>()),
              "Or[attachment_name:w, Or[list:w, Or[text:w, subject:w]]]");
    // Without normalisation the everywhere operand stays; the plain base builder never expands.
    QuerySuggestionBuilderEmail email;
    EXPECT_EQ(QueryTest::TreeText(BuildQueryExpression({email.ParseToken(u"w")},
                                                       std::make_shared<QuerySuggestionBuilderEmail>(), false)),
              "everywhere:w");
    EXPECT_EQ(TreeOf({u"w"}, std::make_shared<QuerySuggestionBuilder>()), "everywhere:w");
}

TEST(QueryParsing, DateOperandsCarryDecimalSeconds)
{
    auto email = std::make_shared<QuerySuggestionBuilderEmail>();
    const int64_t today = Today();
    EXPECT_EQ(TreeOf({u"date:0"}, email), "date:" + std::to_string(today));
    // A day before the epoch shows that negative seconds keep their sign in the operand's text.
    std::vector<QuerySuggestionItemPtr> items {std::make_shared<QuerySuggestionItemDate>(K::Before, -86400)};
    EXPECT_EQ(QueryTest::TreeText(BuildQueryExpression(items, email, true)), "before:-86400");
}

// A long typed chain never deepens the tree past the cap: what lies below reads as missing.
TEST(QueryParsing, DeepChainsAreCut)
{
    auto email = std::make_shared<QuerySuggestionBuilderEmail>();
    std::vector<std::u16string> tokens;
    // Neighbouring operands join with And, and the earlier ones hang from the second child, so
    // 5000 tokens would make a chain thousands deep without the cap.
    for (int i = 0; i < 5000; ++i)
        tokens.push_back(u"to:a");
    auto tree = ParseQueryTokens(tokens, email);
    ASSERT_TRUE(tree);
    int depth = 0;
    bool reachedEmpty = false;
    // Follows the second children downwards. The count covers the operator nodes passed, since the
    // break at an operand skips the increment.
    for (auto node = tree; node; ++depth) {
        // Operands have no children and operators have exactly two slots, even where the cut left
        // a slot empty.
        ASSERT_EQ(node->children.size(), node->op == QueryOperator::None ? 0u : 2u);
        if (node->op == QueryOperator::None)
            break;
        if (!node->children[1])
            reachedEmpty = true;
        node = node->children[1];
    }
    EXPECT_LE(depth, kMaxQueryTreeDepth + 1);
    EXPECT_TRUE(reachedEmpty);
}
