// The search field's vocabulary by search mode, its tokenizer and the rows of the live suggestion
// pop-up: a header per group, then its (keyword, value) pairs once each, in order.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "search/query/QuerySuggestionBuilder.h"
#include "ui/framework/SelectionViewModel.h"

namespace FinderSuggestions {

// 1 contacts, 2 calendars, any other mode (all mails, the selected folders) mail. A new one per use.
std::shared_ptr<DraveneMIMEEngineCommon::QuerySuggestionBuilder> VocabularyOfMode(int searchMode);
// The provider kind of the mode: 1 mail, 2 contacts, 3 calendar.
DraveneMIMEEngineCommon::QueryAssetKind ProviderKindOfMode(int searchMode);

// One piece of typed text as (keyword text, value); text without a keyword of the vocabulary is
// ("everywhere", text). Dates are given in the text the parser reads back.
std::pair<std::string, std::string> TokenizeQuery(DraveneMIMEEngineCommon::QuerySuggestionBuilder& vocabulary,
                                                  const std::string& query);

// The criteria of one typed line: a new one begins wherever a keyword of the vocabulary and its
// ":" follow white space ("after:2019-06-01 before:2019-06-30" is two); words without a keyword
// stay with the criterion before them.
std::vector<std::string> SplitQueryTerms(DraveneMIMEEngineCommon::QuerySuggestionBuilder& vocabulary,
                                         const std::string& line);

// Groups by title (by character code), rows by keyword then value; operators outside a group go
// under "Operators". Header rows are highlighted and carry the title as desc.
std::vector<SelectionItemInfo> BuildSuggestionRows(
    DraveneMIMEEngineCommon::QuerySuggestionBuilder& vocabulary,
    const std::vector<DraveneMIMEEngineCommon::QuerySuggestionItemPtr>& items);

}  // namespace FinderSuggestions
