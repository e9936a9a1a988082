/*
 * Checks the words that the query builders know: which keyword or operator a token names, the text
 * shown for each, and the keywords offered by default or as related ones. The tables run through a
 * small factory that picks the email, contact, calendar or plain builder by number, so the
 * differences between the kinds stand side by side. Tokens are passed here as typed, without the
 * trimming that full token parsing does. One test switches the process locale and has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "search/query/QuerySuggestionBuilder.h"

using namespace DraveneMIMEEngineCommon;
using K = QueryKeyword;
using Op = QueryOperator;

namespace {

// The numbers follow QueryAssetKind, which TextsAndKinds checks by casting them, so the two must
// stay in step. Numbers outside 1 to 3 give the plain base builder.
std::shared_ptr<QuerySuggestionBuilder> Builder(int kind)
{
    switch (kind) {
    case 1:
        return std::make_shared<QuerySuggestionBuilderEmail>();
    case 2:
        return std::make_shared<QuerySuggestionBuilderContact>();
    case 3:
        return std::make_shared<QuerySuggestionBuilderCalendar>();
    default:
        return std::make_shared<QuerySuggestionBuilder>();
    }
}

}  // namespace

TEST(QueryVocabulary, TokenKeywordByKind)
{
    struct Case {
        int kind;
        std::u16string token;
        K expected;
    };
    // The keyword must start the token and touch the colon, so " from:anna" and "from :anna" name
    // none, while an empty value still counts. Whole words are compared: "attachment" and
    // "attachment_name" stay apart. A keyword of another kind is unknown, such as "attendee" for
    // email, and the base builder does not know "from".
    const Case cases[] = {
        {1, u"FROM:Anna", K::From},
        {1, u"From:anna", K::From},
        {1, u"from :anna", K::None},
        {1, u" from:anna", K::None},
        {1, u"from", K::None},
        {1, u"attachment_name:x", K::AttachmentName},
        {1, u"attachment:x", K::Attachment},
        {1, u"attachment_type:", K::AttachmentType},
        {1, u"attendee:x", K::None},
        {1, u"name:x", K::None},
        {1, u"operator:AND", K::Operator},
        {1, u"LIST:x", K::List},
        {2, u"from:anna", K::None},
        {2, u"name:x", K::Name},
        {2, u"text:x", K::None},
        {3, u"attendee:x", K::Attendee},
        {3, u"to:x", K::None},
        {0, u"from:x", K::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Builder(c.kind)->GetTokenKeyword(c.token), c.expected)
            << c.kind << " " << DraveneStringUtilities::WideToUTF8(c.token);
}

TEST(QueryVocabulary, TokenOperator)
{
    // An operator is recognised by its beginning: "ORDER" reads as OR and "android" as AND, but
    // "an" is too short. After a prefix such as "operator:" blanks are skipped and the rest is
    // read; behind a foreign prefix like "x:" nothing is.
    const std::pair<std::u16string, Op> cases[] = {
        {u"AND", Op::And}, {u"and", Op::And}, {u"operator:and", Op::And}, {u"operator:  Or", Op::Or},
        {u"(", Op::OpenParenthesis}, {u")", Op::CloseParenthesis}, {u"ORDER", Op::Or}, {u"android", Op::And},
        {u"an", Op::None}, {u"", Op::None}, {u"operator", Op::None}, {u"operator:xyz", Op::None},
        {u"operators:(", Op::OpenParenthesis}, {u"x:AND", Op::None}, {u"operator:", Op::None},
    };
    // Operators do not depend on the kind, so all four builders must agree.
    for (int kind = 0; kind <= 3; ++kind) {
        for (const auto& [token, code] : cases)
            EXPECT_EQ(Builder(kind)->GetTokenOperator(token), code) << DraveneStringUtilities::WideToUTF8(token);
    }
}

// Keywords are ASCII words: a locale whose upper case of "i" is not "I" must not change them.
TEST(QueryVocabulary, CaseFoldingIgnoresTheLocale)
{
    // Copied into a string, because a later setlocale call may overwrite the text that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The Turkish locale may not be installed; the checks then run under C.UTF-8 with the same
    // expectations.
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");
    QuerySuggestionBuilderEmail email;
    EXPECT_EQ(email.GetTokenKeyword(u"LIST:x"), K::List);
    EXPECT_EQ(email.GetTokenKeyword(u"list:x"), K::List);
    EXPECT_EQ(email.GetTokenKeyword(u"ATTACHMENT_TYPE:pdf"), K::AttachmentType);
    // Only ASCII letters fold: a dotted capital I is not an "i".
    EXPECT_EQ(email.GetTokenKeyword(u"L\u0130ST:x"), K::None);
    // The locale belongs to the whole process, so leaving it changed would affect tests that run
    // afterwards.
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(QueryVocabulary, TextsAndKinds)
{
    QuerySuggestionBuilderEmail email;
    // A builder gives text just for keywords of its own kind: attendee is empty for email but
    // named for calendars.
    EXPECT_EQ(email.GetKeywordText(K::Attendee), u"");
    EXPECT_EQ(email.GetKeywordText(K::AttachmentName), u"attachment_name");
    EXPECT_EQ(QuerySuggestionBuilderCalendar().GetKeywordText(K::Attendee), u"attendee");
    for (int kind = 0; kind <= 3; ++kind) {
        // Code 3 has no word, and the answer is an empty text rather than a failure.
        EXPECT_EQ(Builder(kind)->GetOperatorText(static_cast<Op>(3)), u"");
        EXPECT_EQ(Builder(kind)->GetOperatorText(Op::Or), u"OR");
        EXPECT_EQ(Builder(kind)->GetAssetKind(), static_cast<QueryAssetKind>(kind));
    }
    EXPECT_EQ(email.GetDefaultKeywords(),
              (std::vector<K> {K::From, K::Subject, K::AttachmentName, K::AttachmentType, K::Everywhere}));
    EXPECT_EQ(QuerySuggestionBuilderContact().GetDefaultKeywords(), (std::vector<K> {K::Name, K::Everywhere}));
    EXPECT_EQ(QuerySuggestionBuilderCalendar().GetDefaultKeywords(),
              (std::vector<K> {K::From, K::Subject, K::Everywhere}));
}

TEST(QueryVocabulary, RelatedKeywords)
{
    struct Case {
        int kind;
        K keyword;
        std::vector<K> expected;
    };
    const std::vector<K> person {K::From, K::To, K::Cc, K::Bcc, K::List, K::Everywhere};
    const std::vector<K> attachment {K::Attachment, K::AttachmentName, K::AttachmentType, K::HasAttachment,
                                     K::Everywhere};
    // Vector comparison makes the order part of the contract. Everywhere leads its own list and
    // closes the others, except for the date group, which leaves it out; the email list for
    // Everywhere in turn holds no date keywords. An operator offers Everywhere alone.
    const Case cases[] = {
        {1, K::From, person},
        {1, K::Bcc, person},
        {1, K::List, person},
        {1, K::Subject, {K::Subject, K::Text, K::Everywhere}},
        {1, K::Text, {K::Subject, K::Text, K::Everywhere}},
        {1, K::Date, {K::Date, K::Before, K::After}},
        {1, K::After, {K::Date, K::Before, K::After}},
        {1, K::HasAttachment, attachment},
        {1, K::Larger, {K::Larger, K::Smaller, K::Everywhere}},
        {1, K::Everywhere,
         {K::Everywhere, K::From, K::To, K::Cc, K::Bcc, K::List, K::Subject, K::Text, K::Attachment,
          K::AttachmentName, K::AttachmentType, K::HasAttachment, K::Larger, K::Smaller}},
        {2, K::Name, {K::Name, K::Everywhere}},
        {2, K::Everywhere, {K::Everywhere, K::Name}},
        {3, K::Attendee, {K::From, K::Attendee, K::Everywhere}},
        {3, K::Text, {K::Subject, K::Text, K::Everywhere}},
        {3, K::Everywhere, {K::Everywhere, K::From, K::Attendee, K::Subject, K::Text}},
        {1, K::Operator, {K::Everywhere}},
        {2, K::Operator, {K::Everywhere}},
        {3, K::Operator, {K::Everywhere}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Builder(c.kind)->GetRelatedKeywords(c.keyword), c.expected)
            << c.kind << " " << static_cast<int>(c.keyword);
}
