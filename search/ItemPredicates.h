// A query tested item by item, for stores without a view cache: the backup and import filters of
// the profiles and the conversion workflow. The rules differ from the SQL form in places (after
// is strict, the date is the received date, text reads only the HTML-family body, the attachment
// keywords test the joined names alike).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "assets/Asset.h"
#include "search/query/QueryTree.h"

namespace DraveneMIMEEngineCommon {

// The fields of one item computed during one test, by keyword; each at most once.
using QueryFieldCache = std::map<QueryKeyword, std::u16string>;
using QueryFieldCachePtr = std::shared_ptr<QueryFieldCache>;

template <class Item>
using InnerItemPredicate = std::function<bool(const std::shared_ptr<Item>&, const QueryFieldCachePtr&)>;
template <class Item>
using ItemPredicate = std::function<bool(const std::shared_ptr<Item>&)>;

using EmailPredicate = ItemPredicate<IEmailAsset>;
using ContactPredicate = ItemPredicate<IContactAsset>;
using CalendarPredicate = ItemPredicate<ICalendarEventAsset>;

// The raised error when a test reaches a part of the query that cannot be evaluated (a missing
// operand, a keyword the kind does not know): the caller must treat the filter as failed.
class QueryNotEvaluable : public std::runtime_error {
public:
    QueryNotEvaluable() : std::runtime_error("The search expression cannot be evaluated") {}
};

// Never empty; each call tests one item with a fresh field cache.
EmailPredicate MakeEmailPredicate(const QueryExpressionPtr& expression);
ContactPredicate MakeContactPredicate(const QueryExpressionPtr& expression);
CalendarPredicate MakeCalendarPredicate(const QueryExpressionPtr& expression);

// Possibly empty.
InnerItemPredicate<IEmailAsset> BuildEmailPredicate(const QueryExpressionPtr& node);
InnerItemPredicate<IContactAsset> BuildContactPredicate(const QueryExpressionPtr& node);
InnerItemPredicate<ICalendarEventAsset> BuildCalendarPredicate(const QueryExpressionPtr& node);

// v occurs in text, every character compared upper-cased; false for an empty text.
bool QueryTextContains(const std::u16string& text, const std::u16string& value);

}  // namespace DraveneMIMEEngineCommon
