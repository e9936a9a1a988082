#include "search/CardSearchQueries.h"

#include "search/EmailSearchQuery.h"
#include "stores/viewcache/cardsearch/CardSearchSQL.h"

namespace DraveneMIMEEngineCommon {

std::optional<std::string> BuildViewCacheSearchQuery(int32_t folderKind, const QueryExpressionPtr& expression,
                                                     bool idsOnly, SearchParameters& parameters,
                                                     const FinderSortKeys& sortKeys)
{
    if (folderKind != 1 && folderKind != 2)
        return BuildEmailSearchQuery(expression, idsOnly, parameters, sortKeys);
    bool hasCondition = false;
    std::string statement = folderKind == 1
                                ? BuildCalendarSearchQuery(expression, idsOnly, parameters, hasCondition)
                                : BuildContactSearchQuery(expression, idsOnly, parameters, hasCondition);
    // Without a condition the statement selects every row, which only an empty query asks for.
    if (expression && !hasCondition)
        return std::nullopt;
    return statement;
}

}  // namespace DraveneMIMEEngineCommon
