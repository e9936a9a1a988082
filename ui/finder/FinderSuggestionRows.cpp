/*
 * Turns the query vocabulary into what the search field needs: a builder for the search mode,
 * typed text split into criteria, criteria read as keyword and value, and suggestion items
 * flattened into rows. Splitting and tokenizing both ask the builder which keywords it knows, so a
 * line should go through the same builder for both steps. The rows come from a recursive walk that
 * gathers pairs into sorted containers first, which settles grouping, order and duplicates before
 * a row is written.
 */
#include "ui/finder/FinderSuggestionRows.h"

#include <QCoreApplication>

#include <map>
#include <set>

#include "core/text/StringConversions.h"
#include "search/FormatQueryDate.h"

using namespace DraveneMIMEEngineCommon;

namespace FinderSuggestions {

namespace {

using Pair = std::pair<std::string, std::string>;
using Groups = std::map<std::u16string, std::set<Pair>>;

std::string Utf8(const std::u16string& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

// Walks one item and files its pair in groups. The path is the chain of enclosing group titles
// joined by "/": an item in group "B" inside group "A" lands under "A/B", and an empty path means
// the item stands outside a group. A null item adds nothing.
void Fill(QuerySuggestionBuilder& vocabulary, const QuerySuggestionItemPtr& item, const std::u16string& path,
          Groups& groups)
{
    if (!item)
        return;
    switch (item->GetKind()) {
    case QuerySuggestionItemKind::Operator:
        if (auto op = std::dynamic_pointer_cast<QuerySuggestionItemOperator>(item)) {
            const std::u16string group = path.empty()
                ? QCoreApplication::translate("DatabaseFinderViewModel", "Operators").toStdU16String()
                : path;
            // Uses the same "operator" keyword that TokenizeQuery returns, so a suggested operator
            // and a typed one have the same form.
            groups[group].insert({"operator", Utf8(vocabulary.GetOperatorText(op->GetOperator()))});
        }
        return;
    case QuerySuggestionItemKind::Group:
        if (auto group = std::dynamic_pointer_cast<QuerySuggestionItemGroup>(item)) {
            const std::u16string inner = path.empty() ? group->GetTitle() : path + u"/" + group->GetTitle();
            for (const auto& child : group->GetItems())
                Fill(vocabulary, child, inner, groups);
        }
        return;
    case QuerySuggestionItemKind::Text:
    case QuerySuggestionItemKind::Date: {
        auto keyword = std::dynamic_pointer_cast<QuerySuggestionItemKeyword>(item);
        if (!keyword)
            return;
        const std::u16string keywordText = vocabulary.GetKeywordText(keyword->GetKeyword());
        std::string value;
        if (auto text = std::dynamic_pointer_cast<QuerySuggestionItemText>(item))
            value = Utf8(text->GetValue());
        else if (auto date = std::dynamic_pointer_cast<QuerySuggestionItemDate>(item))
            value = FormatQueryDate(date->GetDate());
        else
            return;
        // A keyword item outside a group is filed under its own keyword text, so loose values of
        // one keyword share a header. The set drops a pair that is already there.
        groups[path.empty() ? keywordText : path].insert({Utf8(keywordText), value});
        return;
    }
    }
}

}  // namespace

std::shared_ptr<QuerySuggestionBuilder> VocabularyOfMode(int searchMode)
{
    if (searchMode == 1)
        return std::make_shared<QuerySuggestionBuilderContact>();
    if (searchMode == 2)
        return std::make_shared<QuerySuggestionBuilderCalendar>();
    return std::make_shared<QuerySuggestionBuilderEmail>();
}

QueryAssetKind ProviderKindOfMode(int searchMode)
{
    // The remainder of a negative number is negative or zero in C++, so 3 is added and the
    // remainder taken again to land in 0 to 2. Mode 3 gives 0 and kind 1; mode -1 gives -1, then
    // 2, and kind 3.
    const int mode = ((searchMode % 3) + 3) % 3;
    return static_cast<QueryAssetKind>(mode + 1);
}

std::pair<std::string, std::string> TokenizeQuery(QuerySuggestionBuilder& vocabulary, const std::string& query)
{
    const QuerySuggestionItemPtr item = vocabulary.ParseToken(DraveneStringUtilities::UTF8ToWide(query));
    // A null item is treated as a group, which has no case here and so reaches the "everywhere"
    // result at the end, as does an item whose cast fails. The query is then returned unchanged.
    switch (item ? item->GetKind() : QuerySuggestionItemKind::Group) {
    case QuerySuggestionItemKind::Text:
        if (auto text = std::dynamic_pointer_cast<QuerySuggestionItemText>(item))
            return {Utf8(vocabulary.GetKeywordText(text->GetKeyword())), Utf8(text->GetValue())};
        break;
    case QuerySuggestionItemKind::Date:
        // A date that cannot be read stays as it was written, for the search to say so.
        if (auto date = std::dynamic_pointer_cast<QuerySuggestionItemDate>(item))
            return {Utf8(vocabulary.GetKeywordText(date->GetKeyword())),
                    date->IsReadable() ? FormatQueryDate(date->GetDate()) : Utf8(date->GetUnreadableText())};
        break;
    case QuerySuggestionItemKind::Operator:
        if (auto op = std::dynamic_pointer_cast<QuerySuggestionItemOperator>(item))
            return {"operator", Utf8(vocabulary.GetOperatorText(op->GetOperator()))};
        break;
    default:
        break;
    }
    return {"everywhere", query};
}

std::vector<std::string> SplitQueryTerms(QuerySuggestionBuilder& vocabulary, const std::string& line)
{
    const std::u16string text = DraveneStringUtilities::UTF8ToWide(line);
    auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    std::vector<std::string> terms;
    size_t start = 0;
    // Starts at 1 because the first criterion begins at 0 whether or not it has a keyword. Only
    // the first character after white space is tested, so a keyword inside a word doesn't split
    // it. In "after:2019-06-01 before:2019-06-30" the space is at 16 and the cut falls at 17.
    for (size_t at = 1; at < text.size(); ++at) {
        if (!isSpace(text[at - 1]) || isSpace(text[at]))
            continue;
        if (vocabulary.GetTokenKeyword(text.substr(at)) == QueryKeyword::None)
            continue;
        // The piece keeps the white space before the cut, so the terms joined together give the
        // whole line back.
        terms.push_back(Utf8(text.substr(start, at - start)));
        start = at;
    }
    // The rest of the line is added even when no cut was made, so the result has at least one
    // term; an empty line gives one empty term.
    terms.push_back(Utf8(text.substr(start)));
    return terms;
}

std::vector<SelectionItemInfo> BuildSuggestionRows(QuerySuggestionBuilder& vocabulary,
                                                   const std::vector<QuerySuggestionItemPtr>& items)
{
    // Both containers are sorted, so the order of the rows depends on titles and pairs, not on the
    // order of the incoming items. Items of equal path merge under one header even when they come
    // from separate groups.
    Groups groups;
    for (const auto& item : items)
        Fill(vocabulary, item, std::u16string(), groups);
    std::vector<SelectionItemInfo> rows;
    for (const auto& [title, pairs] : groups) {
        rows.push_back({"", "", "", Utf8(title), true});
        for (const auto& [keyword, value] : pairs)
            rows.push_back({"", "", keyword, value, false});
    }
    return rows;
}

}  // namespace FinderSuggestions
