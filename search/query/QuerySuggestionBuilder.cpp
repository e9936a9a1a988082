#include "search/query/QuerySuggestionBuilder.h"

#include <ctime>

#include "core/time/UserLocaleDates.h"
#include "core/time/ZoneArithmetic.h"
#include "search/query/QueryText.h"

namespace DraveneMIMEEngineCommon {

namespace {

// Beyond this many days an offset is no date anyone means, and n * 86400 would leave the range.
constexpr int64_t kMaxDayOffset = 1000000;

const std::u16string kOperatorKeywordText = u"operator";

}  // namespace

std::u16string QueryKeywordText(QueryKeyword keyword)
{
    switch (keyword) {
    case QueryKeyword::Operator: return u"operator";
    case QueryKeyword::Everywhere: return u"everywhere";
    case QueryKeyword::From: return u"from";
    case QueryKeyword::To: return u"to";
    case QueryKeyword::Cc: return u"cc";
    case QueryKeyword::Bcc: return u"bcc";
    case QueryKeyword::List: return u"list";
    case QueryKeyword::Attendee: return u"attendee";
    case QueryKeyword::Subject: return u"subject";
    case QueryKeyword::Text: return u"text";
    case QueryKeyword::Date: return u"date";
    case QueryKeyword::Before: return u"before";
    case QueryKeyword::After: return u"after";
    case QueryKeyword::Attachment: return u"attachment";
    case QueryKeyword::AttachmentName: return u"attachment_name";
    case QueryKeyword::AttachmentType: return u"attachment_type";
    case QueryKeyword::HasAttachment: return u"has_attachment";
    case QueryKeyword::Larger: return u"larger";
    case QueryKeyword::Smaller: return u"smaller";
    case QueryKeyword::Name: return u"name";
    default: return {};
    }
}

int64_t ParseQueryDate(const std::u16string& value, int64_t now, bool* readable)
{
    const int64_t today = Utilities::StartOfDay(now, nullptr);
    if (readable)
        *readable = true;
    if (auto days = ParseWholeNumber(value); days && *days >= -kMaxDayOffset && *days <= kMaxDayOffset)
        return today + *days * 86400;
    const int64_t date = Utilities::ParseUserLocaleDate(value);
    if (date == 0 && readable)
        *readable = false;
    return date != 0 ? date : today;
}

QuerySuggestionBuilder::QuerySuggestionBuilder()
    : operators_ {{QueryOperator::And, u"AND"},
                  {QueryOperator::Or, u"OR"},
                  {QueryOperator::OpenParenthesis, u"("},
                  {QueryOperator::CloseParenthesis, u")"}}
{
}

void QuerySuggestionBuilder::AddKeyword(QueryKeyword keyword, QueryKeywordGroup group)
{
    keywords_.emplace_back(keyword, QueryKeywordText(keyword));
    if (group != QueryKeywordGroup::None)
        groups_.emplace_back(keyword, group);
}

QueryKeywordGroup QuerySuggestionBuilder::GroupOf(QueryKeyword keyword) const
{
    for (const auto& [k, group] : groups_) {
        if (k == keyword)
            return group;
    }
    return QueryKeywordGroup::None;
}

std::u16string QuerySuggestionBuilder::GetKeywordText(QueryKeyword keyword)
{
    for (const auto& [k, text] : keywords_) {
        if (k == keyword)
            return text;
    }
    return {};
}

std::u16string QuerySuggestionBuilder::GetOperatorText(QueryOperator code)
{
    for (const auto& [c, text] : operators_) {
        if (c == code)
            return text;
    }
    return {};
}

std::vector<QueryKeyword> QuerySuggestionBuilder::GetRelatedKeywords(QueryKeyword keyword)
{
    const QueryKeywordGroup group = GroupOf(keyword);
    if (group == QueryKeywordGroup::None)
        return {QueryKeyword::Everywhere};
    const bool everywhere = keyword == QueryKeyword::Everywhere;
    std::vector<QueryKeyword> related;
    for (const auto& [k, g] : groups_) {
        if (everywhere ? g != QueryKeywordGroup::Dates : g == group)
            related.push_back(k);
    }
    if (!everywhere && group != QueryKeywordGroup::Dates)
        related.push_back(QueryKeyword::Everywhere);
    return related;
}

QueryKeyword QuerySuggestionBuilder::GetTokenKeyword(const std::u16string& token)
{
    for (const auto& [keyword, text] : keywords_) {
        if (token.size() > text.size() && token[text.size()] == u':' && StartsWithIgnoringAsciiCase(token, text))
            return keyword;
    }
    return QueryKeyword::None;
}

QueryOperator QuerySuggestionBuilder::GetTokenOperator(const std::u16string& token)
{
    std::u16string value = token;
    if (StartsWithIgnoringAsciiCase(token, kOperatorKeywordText)) {
        const size_t colon = token.find(u':');
        if (colon != std::u16string::npos)
            value = TrimQueryText(token.substr(colon + 1));
    }
    if (value.empty())
        return QueryOperator::None;
    for (const auto& [code, text] : operators_) {
        if (StartsWithIgnoringAsciiCase(value, text))
            return code;
    }
    return QueryOperator::None;
}

QuerySuggestionItemPtr QuerySuggestionBuilder::ParseToken(const std::u16string& rawToken)
{
    const std::u16string token = TrimQueryText(rawToken);
    QueryKeyword keyword = GetTokenKeyword(token);
    if (keyword == QueryKeyword::Operator) {
        const QueryOperator code = GetTokenOperator(token);
        if (code != QueryOperator::None)
            return std::make_shared<QuerySuggestionItemOperator>(code);
        keyword = QueryKeyword::None;
    }
    if (keyword == QueryKeyword::None)
        return std::make_shared<QuerySuggestionItemText>(QueryKeyword::Everywhere, token);
    const std::u16string value = TrimQueryText(token.substr(GetKeywordText(keyword).size() + 1));
    if (IsDateKeyword(keyword)) {
        bool readable = true;
        const int64_t date = ParseQueryDate(value, std::time(nullptr), &readable);
        return std::make_shared<QuerySuggestionItemDate>(keyword, date, readable ? std::u16string() : value);
    }
    return std::make_shared<QuerySuggestionItemText>(keyword, value);
}

QuerySuggestionGroupPtr QuerySuggestionBuilder::BuildKeywordGroup(QueryKeyword keyword,
                                                                  const std::vector<std::u16string>& values)
{
    auto group = std::make_shared<QuerySuggestionItemGroup>(GetKeywordText(keyword));
    for (const auto& value : values)
        group->AddItem(std::make_shared<QuerySuggestionItemText>(keyword, value));
    return group;
}

std::vector<QuerySuggestionGroupPtr> QuerySuggestionBuilder::BuildSuggestions(
    const std::u16string& token, std::shared_ptr<IQuerySuggestionProvider> provider)
{
    std::vector<QuerySuggestionGroupPtr> result;
    const QueryKeyword keyword = GetTokenKeyword(token);
    const QueryOperator code = GetTokenOperator(token);
    if (code != QueryOperator::None || keyword == QueryKeyword::Operator) {
        auto group = std::make_shared<QuerySuggestionItemGroup>(u"Operators");
        if (code != QueryOperator::None)
            group->AddItem(std::make_shared<QuerySuggestionItemOperator>(code));
        for (const auto& [c, text] : operators_) {
            if (c != code)
                group->AddItem(std::make_shared<QuerySuggestionItemOperator>(c));
        }
        result.push_back(group);
        if (keyword == QueryKeyword::Operator)
            return result;
    }
    std::vector<QueryKeyword> keywords;
    std::u16string value;
    int32_t limit = 0;
    if (keyword != QueryKeyword::None) {
        keywords.push_back(keyword);
        value = TrimQueryText(token.substr(GetKeywordText(keyword).size() + 1));
        limit = 10;
    } else {
        keywords = defaultKeywords_;
        value = token;
        limit = 4;
    }
    if (!provider)
        return result;
    for (QueryKeyword k : keywords) {
        auto values = provider->GetSuggestions(k, value, limit);
        if (!values.empty())
            result.push_back(BuildKeywordGroup(k, values));
    }
    return result;
}

QuerySuggestionBuilderEmail::QuerySuggestionBuilderEmail()
{
    AddKeyword(QueryKeyword::Operator, QueryKeywordGroup::None);
    AddKeyword(QueryKeyword::Everywhere, QueryKeywordGroup::Everywhere);
    for (auto k : {QueryKeyword::From, QueryKeyword::To, QueryKeyword::Cc, QueryKeyword::Bcc, QueryKeyword::List})
        AddKeyword(k, QueryKeywordGroup::Person);
    AddKeyword(QueryKeyword::Subject, QueryKeywordGroup::TextContent);
    AddKeyword(QueryKeyword::Text, QueryKeywordGroup::TextContent);
    for (auto k : {QueryKeyword::Date, QueryKeyword::Before, QueryKeyword::After})
        AddKeyword(k, QueryKeywordGroup::Dates);
    for (auto k : {QueryKeyword::Attachment, QueryKeyword::AttachmentName, QueryKeyword::AttachmentType,
                   QueryKeyword::HasAttachment})
        AddKeyword(k, QueryKeywordGroup::Attachment);
    AddKeyword(QueryKeyword::Larger, QueryKeywordGroup::Size);
    AddKeyword(QueryKeyword::Smaller, QueryKeywordGroup::Size);
    defaultKeywords_ = {QueryKeyword::From, QueryKeyword::Subject, QueryKeyword::AttachmentName,
                        QueryKeyword::AttachmentType, QueryKeyword::Everywhere};
}

QuerySuggestionBuilderContact::QuerySuggestionBuilderContact()
{
    AddKeyword(QueryKeyword::Operator, QueryKeywordGroup::None);
    AddKeyword(QueryKeyword::Everywhere, QueryKeywordGroup::Everywhere);
    AddKeyword(QueryKeyword::Name, QueryKeywordGroup::Contact);
    defaultKeywords_ = {QueryKeyword::Name, QueryKeyword::Everywhere};
}

QuerySuggestionBuilderCalendar::QuerySuggestionBuilderCalendar()
{
    AddKeyword(QueryKeyword::Operator, QueryKeywordGroup::None);
    AddKeyword(QueryKeyword::Everywhere, QueryKeywordGroup::Everywhere);
    AddKeyword(QueryKeyword::From, QueryKeywordGroup::Person);
    AddKeyword(QueryKeyword::Attendee, QueryKeywordGroup::Person);
    AddKeyword(QueryKeyword::Subject, QueryKeywordGroup::TextContent);
    AddKeyword(QueryKeyword::Text, QueryKeywordGroup::TextContent);
    defaultKeywords_ = {QueryKeyword::From, QueryKeyword::Subject, QueryKeyword::Everywhere};
}

}  // namespace DraveneMIMEEngineCommon
