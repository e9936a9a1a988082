// Parsed terms and suggestion-list entries. A holder of a base pointer asks GetKind and then
// converts the pointer to the class of that kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "search/query/QueryVocabulary.h"

namespace DraveneMIMEEngineCommon {

class QuerySuggestionItem {
public:
    explicit QuerySuggestionItem(QuerySuggestionItemKind kind) : kind_(kind) {}
    virtual ~QuerySuggestionItem() = default;
    virtual QuerySuggestionItemKind GetKind() { return kind_; }

private:
    QuerySuggestionItemKind kind_;
};

using QuerySuggestionItemPtr = std::shared_ptr<QuerySuggestionItem>;

class QuerySuggestionItemOperator : public QuerySuggestionItem {
public:
    explicit QuerySuggestionItemOperator(QueryOperator code)
        : QuerySuggestionItem(QuerySuggestionItemKind::Operator), code_(code)
    {
    }
    QuerySuggestionItemKind GetKind() override { return QuerySuggestionItemKind::Operator; }
    QueryOperator GetOperator() const { return code_; }

private:
    QueryOperator code_;
};

class QuerySuggestionItemGroup : public QuerySuggestionItem {
public:
    explicit QuerySuggestionItemGroup(std::u16string title)
        : QuerySuggestionItem(QuerySuggestionItemKind::Group), title_(std::move(title))
    {
    }
    QuerySuggestionItemKind GetKind() override { return QuerySuggestionItemKind::Group; }
    virtual std::u16string GetTitle() { return title_; }
    void AddItem(QuerySuggestionItemPtr item) { items_.push_back(std::move(item)); }
    const std::vector<QuerySuggestionItemPtr>& GetItems() const { return items_; }

private:
    std::u16string title_;
    std::vector<QuerySuggestionItemPtr> items_;
};

using QuerySuggestionGroupPtr = std::shared_ptr<QuerySuggestionItemGroup>;

class QuerySuggestionItemKeyword : public QuerySuggestionItem {
public:
    QuerySuggestionItemKeyword(QuerySuggestionItemKind kind, QueryKeyword keyword)
        : QuerySuggestionItem(kind), keyword_(keyword)
    {
    }
    virtual QueryKeyword GetKeyword() { return keyword_; }
    virtual void SetKeyword(QueryKeyword keyword) { keyword_ = keyword; }

private:
    QueryKeyword keyword_;
};

class QuerySuggestionItemText : public QuerySuggestionItemKeyword {
public:
    QuerySuggestionItemText(QueryKeyword keyword, std::u16string value)
        : QuerySuggestionItemKeyword(QuerySuggestionItemKind::Text, keyword), value_(std::move(value))
    {
    }
    QuerySuggestionItemKind GetKind() override { return QuerySuggestionItemKind::Text; }
    const std::u16string& GetValue() const { return value_; }

private:
    std::u16string value_;
};

class QuerySuggestionItemDate : public QuerySuggestionItemKeyword {
public:
    // date: seconds since 1970-01-01 00:00 UTC. An unreadable value keeps its text, and stands
    // for no date.
    QuerySuggestionItemDate(QueryKeyword keyword, int64_t date, std::u16string unreadable = {})
        : QuerySuggestionItemKeyword(QuerySuggestionItemKind::Date, keyword), date_(date),
          unreadable_(std::move(unreadable))
    {
    }
    QuerySuggestionItemKind GetKind() override { return QuerySuggestionItemKind::Date; }
    int64_t GetDate() const { return date_; }
    bool IsReadable() const { return unreadable_.empty(); }
    // The value as it was written when it could not be read.
    const std::u16string& GetUnreadableText() const { return unreadable_; }

private:
    int64_t date_;
    std::u16string unreadable_;
};

}  // namespace DraveneMIMEEngineCommon
