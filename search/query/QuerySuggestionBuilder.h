// The vocabulary of one item kind (which keywords it knows, how they are grouped, which are
// offered by default), with the token lookups, the parser of one token and the suggestion lists.
// A builder is filled by its constructor and never changed afterwards, so several threads may
// read one at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "search/query/QuerySuggestionItems.h"
#include "search/query/QueryVocabulary.h"

namespace DraveneMIMEEngineCommon {

// Values that occur in the backed-up data, for one keyword.
class IQuerySuggestionProvider {
public:
    virtual ~IQuerySuggestionProvider() = default;
    virtual std::vector<std::u16string> GetSuggestions(QueryKeyword keyword, std::u16string value, int32_t limit) = 0;
};

class QuerySuggestionBuilder {
public:
    QuerySuggestionBuilder();
    virtual ~QuerySuggestionBuilder() = default;

    virtual QueryAssetKind GetAssetKind() { return QueryAssetKind::None; }
    // Empty when the vocabulary does not define the keyword.
    virtual std::u16string GetKeywordText(QueryKeyword keyword);
    // Empty for a code that the table lacks.
    virtual std::u16string GetOperatorText(QueryOperator code);
    virtual std::vector<QueryKeyword> GetRelatedKeywords(QueryKeyword keyword);
    virtual std::vector<QuerySuggestionGroupPtr> BuildSuggestions(const std::u16string& token,
                                                                  std::shared_ptr<IQuerySuggestionProvider> provider);
    // An operator, text or date term; never empty, never throws for bad input.
    virtual QuerySuggestionItemPtr ParseToken(const std::u16string& token);
    virtual QuerySuggestionGroupPtr BuildKeywordGroup(QueryKeyword keyword, const std::vector<std::u16string>& values);
    // The first keyword whose text and ":" begin the token (not trimmed first); None when none does.
    virtual QueryKeyword GetTokenKeyword(const std::u16string& token);
    // The operator at the start of the token, or of its value after "operator:"; None when none.
    virtual QueryOperator GetTokenOperator(const std::u16string& token);

    const std::vector<QueryKeyword>& GetDefaultKeywords() const { return defaultKeywords_; }

protected:
    void AddKeyword(QueryKeyword keyword, QueryKeywordGroup group);

    std::vector<QueryKeyword> defaultKeywords_;

private:
    QueryKeywordGroup GroupOf(QueryKeyword keyword) const;

    std::vector<std::pair<QueryOperator, std::u16string>> operators_;
    std::vector<std::pair<QueryKeyword, std::u16string>> keywords_;
    std::vector<std::pair<QueryKeyword, QueryKeywordGroup>> groups_;
};

class QuerySuggestionBuilderEmail : public QuerySuggestionBuilder {
public:
    QuerySuggestionBuilderEmail();
    QueryAssetKind GetAssetKind() override { return QueryAssetKind::Email; }
};

class QuerySuggestionBuilderContact : public QuerySuggestionBuilder {
public:
    QuerySuggestionBuilderContact();
    QueryAssetKind GetAssetKind() override { return QueryAssetKind::Contact; }
};

class QuerySuggestionBuilderCalendar : public QuerySuggestionBuilder {
public:
    QuerySuggestionBuilderCalendar();
    QueryAssetKind GetAssetKind() override { return QueryAssetKind::Calendar; }
};

// The text every vocabulary uses for a keyword ("attachment_name"); empty for an unknown number.
std::u16string QueryKeywordText(QueryKeyword keyword);

// The date of a date term's value at the moment `now`: a whole number n (|n| at most a million
// days) is local midnight of today plus n days of 86400 seconds; otherwise the user's locale
// reads the value (also as an ISO date); what neither reads is today's local midnight, and
// `readable`, when given, is set false.
int64_t ParseQueryDate(const std::u16string& value, int64_t now, bool* readable = nullptr);

}  // namespace DraveneMIMEEngineCommon
