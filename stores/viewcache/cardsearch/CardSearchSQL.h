// The contact and calendar-event search statements over the view cache, built from the search
// grammar's query tree. User text never enters the SQL: every value goes to the bind list, whose
// n-th entry the caller binds, as UTF-8 text, at placeholder ?n.
//
// Full-text values are quoted word by word (or as one phrase) with the search grammar's
// QuoteFullTextPhrases, prefix words kept bare, so the user's words are words and never operators
// or syntax of MATCH (unlike e-mail, where a well-formed value goes as typed); LIKE values have
// their wildcards escaped with "\".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/sqlite/SQLiteLikePattern.h"
#include "search/query/QueryExpression.h"

namespace DraveneMIMEEngineCommon {

using SearchBindList = std::vector<std::u16string>;

// The statement without its terminating ";". `hasCondition` tells whether a WHERE clause was
// written: the caller then adds its own conditions after " AND ", else after " WHERE ". A root
// that gives no condition (empty, or of a shape or keyword these items do not know) selects
// every row.
std::string BuildContactSearchQuery(const std::shared_ptr<QueryExpression>& root, bool idsOnly,
                                    SearchBindList& binds, bool& hasCondition);
std::string BuildCalendarSearchQuery(const std::shared_ptr<QueryExpression>& root, bool idsOnly,
                                     SearchBindList& binds, bool& hasCondition);

// The sub-query selecting the matching row ids; "" when the node gives no condition.
std::string BuildContactQuerySQL(const std::shared_ptr<QueryExpression>& node, SearchBindList& binds);
std::string BuildCalendarQuerySQL(const std::shared_ptr<QueryExpression>& node, SearchBindList& binds);

std::string BuildContactPredicateSQL(const QueryExpression& predicate, SearchBindList& binds);
std::string BuildCalendarPredicateSQL(const QueryExpression& predicate, SearchBindList& binds);

std::string BuildContactTextMatchSQL(const QueryExpression& predicate, SearchBindList& binds);
std::string BuildContactNameLikeSQL(const QueryExpression& predicate, SearchBindList& binds);
// table: "CalendarSummary" (column SUMMARY) or "CalendarContent" (column TEXT).
std::string BuildCalendarTextMatchSQL(const QueryExpression& predicate, const char* table, const char* column,
                                      SearchBindList& binds);
// organizerOnly: the from keyword; otherwise the organizer or any attendee.
std::string BuildAttendeeLikeSQL(const QueryExpression& predicate, bool organizerOnly, SearchBindList& binds);

using DraveneCommon::ContainsLikePattern;

}  // namespace DraveneMIMEEngineCommon
