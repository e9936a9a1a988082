#include "profiles/engine/ProfileItemFilter.h"

#include "assets/Asset.h"
#include "core/text/StringConversions.h"
#include "search/ItemPredicates.h"
#include "search/query/QueryExpressionBuilder.h"
#include "search/query/QuerySuggestionBuilder.h"

namespace VMRAppCommon {

using namespace DraveneMIMEEngineCommon;

namespace {

QueryExpressionPtr BuildKindQuery(const std::vector<std::pair<std::string, std::string>>& filters,
                                  const std::shared_ptr<QuerySuggestionBuilder>& builder)
{
    QueryItemList items;
    for (const auto& [key, value] : filters)
        if (auto item = builder->ParseToken(DraveneStringUtilities::UTF8ToWide(key + ":" + value)))
            items.push_back(item);
    return BuildQueryExpression(items, builder, true);
}

// A query that cannot judge an item lets it through: a filter fault must not leave mail out of
// the backup.
template <class Item, class Predicate>
bool Accepts(const Predicate& predicate, const std::shared_ptr<IAsset>& asset)
{
    auto item = std::dynamic_pointer_cast<Item>(asset);
    if (!item)
        return true;
    try {
        return predicate(item);
    } catch (const QueryNotEvaluable&) {
        return true;
    }
}

}  // namespace

ProfileItemFilter BuildProfileItemFilter(const std::vector<std::pair<std::string, std::string>>& filters)
{
    if (filters.empty())
        return {};
    auto mail = MakeEmailPredicate(BuildKindQuery(filters, std::make_shared<QuerySuggestionBuilderEmail>()));
    auto contact = MakeContactPredicate(BuildKindQuery(filters, std::make_shared<QuerySuggestionBuilderContact>()));
    auto calendar = MakeCalendarPredicate(BuildKindQuery(filters, std::make_shared<QuerySuggestionBuilderCalendar>()));
    return [mail, contact, calendar](const std::shared_ptr<IAsset>& asset) {
        if (!asset)
            return true;
        switch (asset->GetAssetType()) {
        case AssetTypeEmail:
            return Accepts<IEmailAsset>(mail, asset);
        case AssetTypeContact:
            return Accepts<IContactAsset>(contact, asset);
        case AssetTypeCalendarEvent:
            return Accepts<ICalendarEventAsset>(calendar, asset);
        default:
            return true;
        }
    };
}

}  // namespace VMRAppCommon
