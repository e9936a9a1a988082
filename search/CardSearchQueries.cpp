#include "search/CardSearchQueries.h"

#include <mutex>

#include "search/EmailSearchQuery.h"

namespace DraveneMIMEEngineCommon {

namespace {

std::mutex& CardBuildersLock()
{
    static std::mutex lock;
    return lock;
}

CardSearchQueryBuilders& CardBuilders()
{
    static CardSearchQueryBuilders builders;
    return builders;
}

}  // namespace

void SetCardSearchQueryBuilders(CardSearchQueryBuilders builders)
{
    std::lock_guard<std::mutex> hold(CardBuildersLock());
    CardBuilders() = std::move(builders);
}

CardSearchQueryBuilders GetCardSearchQueryBuilders()
{
    std::lock_guard<std::mutex> hold(CardBuildersLock());
    return CardBuilders();
}

std::optional<std::string> BuildViewCacheSearchQuery(int32_t folderKind, const QueryExpressionPtr& expression,
                                                     bool idsOnly, SearchParameters& parameters,
                                                     const FinderSortKeys& sortKeys)
{
    if (folderKind == 1 || folderKind == 2) {
        const CardSearchQueryBuilders builders = GetCardSearchQueryBuilders();
        const CardSearchQueryBuilder& build =
            folderKind == 1 ? builders.BuildCalendarSearchQuery : builders.BuildContactSearchQuery;
        if (!build)
            return std::nullopt;
        return build(expression, idsOnly, parameters);
    }
    return BuildEmailSearchQuery(expression, idsOnly, parameters, sortKeys);
}

}  // namespace DraveneMIMEEngineCommon
