// The finder's search history and saved searches, kept in the application preferences so that
// they survive restarts and are shared by every finder window. Each list is stored as an encoded
// query list: a property array of queries, each a property array of tokens (keyword, value).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/framework/SelectionViewModel.h"

namespace DraveneCommon {
class AppPreferences;
}

namespace FinderSearchHistory {

extern const char* const kHistoryKey;
extern const char* const kSavedKey;
extern const char* const kHistoryCountKey;
constexpr int kDefaultHistoryCount = 5;

using Bytes = std::vector<uint8_t>;
// (keyword text, value), UTF-8, in field order.
using QueryTokens = std::vector<std::pair<std::string, std::string>>;

// keyword + ":" + value per token, joined by tabs: the entry's identity and the text that refills
// the search field.
std::string QueryKey(const QueryTokens& tokens);
// The rich text of a pop-up row; keywords and values are escaped, since they come from backed-up
// mail. spaceAfterTag: history rows have a space after each keyword's closing tag, saved-only
// rows none.
std::string QueryRowText(const QueryTokens& tokens, bool spaceAfterTag);

std::shared_ptr<Bytes> EncodeQuery(const QueryTokens& tokens);
QueryTokens DecodeQuery(const std::shared_ptr<Bytes>& encoded);
std::shared_ptr<Bytes> EncodeQueryList(const std::vector<std::shared_ptr<Bytes>>& queries);
// The encoded queries in stored order; a damaged record ends the list there.
std::vector<std::shared_ptr<Bytes>> DecodeQueryList(const std::shared_ptr<Bytes>& encoded);

// The stored history limit; 5 when it is missing, unreadable or below 1.
int ReadHistoryLimit(DraveneCommon::AppPreferences& preferences);

// Puts the query at the front of the stored history, keeping the limit's number of the most
// recent entries. Nothing for an empty query. Any thread.
void RecordQuery(DraveneCommon::AppPreferences& preferences, const QueryTokens& tokens);
// The history rows, most recent first, then the saved searches that left the history; a saved
// query is highlighted.
std::vector<SelectionItemInfo> BuildHistoryRows(DraveneCommon::AppPreferences& preferences);
// Saves every history query with that key (ASCII case aside) or unsaves every saved query with it.
void UpdateSavedState(DraveneCommon::AppPreferences& preferences, const std::string& key, bool save);

}  // namespace FinderSearchHistory
