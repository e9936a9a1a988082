/*
 * Keeps two preference lists, recent queries and saved ones, and turns them into pop-up rows. A
 * query takes three forms here: tokens, the encoded bytes that are stored, and the text key by
 * which queries are compared. RecordQuery and UpdateSavedState read a list, change it in memory
 * and write it back whole under one shared lock, while BuildHistoryRows reads both lists without
 * that lock. The history compares keys exactly; matching against saved searches ignores ASCII
 * case.
 */
#include "ui/finder/FinderSearchHistory.h"

#include <QString>

#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

#include "assets/PropertyData.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/AppPreferences.h"
#include "search/QueryTokenData.h"

namespace FinderSearchHistory {

const char* const kHistoryKey = "com.orvane.viewer.searchHistory";
const char* const kSavedKey = "com.orvane.viewer.savedSearch";
const char* const kHistoryCountKey = "com.orvane.viewer.searchHistoryCount";

namespace {

// Every change is a read-modify-write of one preference shared by all finder windows: two of
// them at once would lose one update.
std::mutex& ChangeLock()
{
    // A local static is constructed on first use, and the language makes that construction
    // thread-safe.
    static std::mutex lock;
    return lock;
}

std::string Escaped(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toHtmlEscaped().toUtf8().toStdString();
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Changes A to Z alone, whatever the locale. Bytes of multi-byte UTF-8 characters must
        // match exactly, so accented letters that differ in case count as different.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::vector<std::shared_ptr<Bytes>> ReadList(DraveneCommon::AppPreferences& preferences, const char* key)
{
    std::shared_ptr<Bytes> stored;
    // A failed read and an absent value both give an empty list, so the first recorded query
    // starts a new one.
    if (preferences.GetValue(key, stored) != 0 || !stored)
        return {};
    return DecodeQueryList(stored);
}

void WriteList(DraveneCommon::AppPreferences& preferences, const char* key,
               const std::vector<std::shared_ptr<Bytes>>& queries)
{
    preferences.SetValue(key, EncodeQueryList(queries));
}

// At most `limit` keys with their encodings, most recent first.
class RecentQueries {
public:
    // The limit must be at least 1: with 0, Put would take the back of an empty list.
    // ReadHistoryLimit guarantees this for RecordQuery.
    explicit RecentQueries(size_t limit) : limit_(limit) {}

    // A key already held keeps its place; otherwise it becomes the most recent, dropping the
    // least recent when full.
    void Put(const std::string& key, std::shared_ptr<Bytes> encoded)
    {
        if (positions_.count(key))
            return;
        if (entries_.size() >= limit_) {
            // The index entry goes first, because its key is read from the list node that the next
            // line destroys.
            positions_.erase(entries_.back().first);
            entries_.pop_back();
        }
        entries_.emplace_front(key, std::move(encoded));
        positions_[key] = entries_.begin();
    }
    bool MoveToFront(const std::string& key)
    {
        auto found = positions_.find(key);
        if (found == positions_.end())
            return false;
        // Splicing relinks the node without copying it, so the iterator kept in positions_ stays
        // valid and needs no update.
        entries_.splice(entries_.begin(), entries_, found->second);
        return true;
    }
    std::vector<std::shared_ptr<Bytes>> Encoded() const
    {
        std::vector<std::shared_ptr<Bytes>> list;
        for (const auto& entry : entries_)
            list.push_back(entry.second);
        return list;
    }

private:
    using Entries = std::list<std::pair<std::string, std::shared_ptr<Bytes>>>;
    size_t limit_;
    Entries entries_;
    // Holding iterators works because a std::list keeps them valid while other entries are added,
    // moved or removed. Entry and index must change together.
    std::unordered_map<std::string, Entries::iterator> positions_;
};

}  // namespace

// Tokens (from, ann) and (subject, hello) give "from:ann", a tab, then "subject:hello". No tokens
// give an empty key, which callers treat as no query.
std::string QueryKey(const QueryTokens& tokens)
{
    std::string key;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0)
            key += '\t';
        key += tokens[i].first + ":" + tokens[i].second;
    }
    return key;
}

std::string QueryRowText(const QueryTokens& tokens, bool spaceAfterTag)
{
    std::string text;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0)
            text += ' ';
        // Both parts are escaped before the bold tags are added around the keyword and its colon,
        // so markup inside a mail's text is displayed as text and cannot style the row.
        text += "<b>" + Escaped(tokens[i].first) + (spaceAfterTag ? ":</b> " : ":</b>") + Escaped(tokens[i].second);
    }
    return text;
}

// Encodes the tokens in order, one record per token; DecodeQuery reads them back into the same
// pairs.
std::shared_ptr<Bytes> EncodeQuery(const QueryTokens& tokens)
{
    std::vector<std::shared_ptr<Bytes>> items;
    for (const auto& [keyword, value] : tokens) {
        DraveneMIMEEngineCommon::QueryTokenData token;
        token.SetKeyword(keyword);
        token.SetValue(value);
        items.push_back(token.Data());
    }
    DVPropertyDataArray query;
    query.SetItems(items);
    return query.Data();
}

QueryTokens DecodeQuery(const std::shared_ptr<Bytes>& encoded)
{
    QueryTokens tokens;
    DVPropertyDataArray query(encoded);
    for (auto& item : query.GetItems()) {
        DraveneMIMEEngineCommon::QueryTokenData token(item);
        tokens.emplace_back(token.GetKeyword(), token.GetValue());
    }
    return tokens;
}

std::shared_ptr<Bytes> EncodeQueryList(const std::vector<std::shared_ptr<Bytes>>& queries)
{
    DVPropertyDataArray list;
    list.SetItems(queries);
    return list.Data();
}

std::vector<std::shared_ptr<Bytes>> DecodeQueryList(const std::shared_ptr<Bytes>& encoded)
{
    if (!encoded)
        return {};
    // The reader works on the bytes in place: a copy keeps the caller's buffer as it was.
    DVPropertyDataArray list(std::make_shared<Bytes>(*encoded));
    return list.GetItems();
}

int ReadHistoryLimit(DraveneCommon::AppPreferences& preferences)
{
    int32_t limit = kDefaultHistoryCount;
    try {
        // Two failures end in the default: a non-zero result, and the exception thrown when the
        // stored text does not convert to a number.
        if (preferences.GetInt(kHistoryCountKey, limit) != 0)
            return kDefaultHistoryCount;
    } catch (const boost::bad_lexical_cast&) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The search history limit is not a number; keeping %d entries\n",
               kDefaultHistoryCount);
        return kDefaultHistoryCount;
    }
    // RecordQuery converts the limit to size_t, where a negative number would become a huge one
    // and switch the trimming off.
    if (limit < 1) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: The search history limit %d is below 1; keeping %d entries\n",
               static_cast<int>(limit), kDefaultHistoryCount);
        return kDefaultHistoryCount;
    }
    return limit;
}

void RecordQuery(DraveneCommon::AppPreferences& preferences, const QueryTokens& tokens)
{
    if (tokens.empty())
        return;
    const std::string currentKey = QueryKey(tokens);
    // Taken before the first read and held until the write, so that no other change can fall
    // between them.
    std::lock_guard<std::mutex> hold(ChangeLock());
    RecentQueries recent(static_cast<size_t>(ReadHistoryLimit(preferences)));
    const auto stored = ReadList(preferences, kHistoryKey);
    // Oldest first, so that the list ends in the stored order with the newest entries.
    for (auto query = stored.rbegin(); query != stored.rend(); ++query)
        recent.Put(QueryKey(DecodeQuery(*query)), *query);
    // A repeated query moves to the front with the bytes already stored; a new one is encoded and
    // may push out the oldest entry.
    if (!recent.MoveToFront(currentKey))
        recent.Put(currentKey, EncodeQuery(tokens));
    WriteList(preferences, kHistoryKey, recent.Encoded());
}

std::vector<SelectionItemInfo> BuildHistoryRows(DraveneCommon::AppPreferences& preferences)
{
    std::vector<SelectionItemInfo> rows;
    for (const auto& query : ReadList(preferences, kHistoryKey)) {
        const QueryTokens tokens = DecodeQuery(query);
        // A stored query that decodes to no tokens has no key and no text, so it gets no row.
        if (!tokens.empty())
            rows.push_back({QueryKey(tokens), "", "", QueryRowText(tokens, true), false});
    }
    for (const auto& query : ReadList(preferences, kSavedKey)) {
        const QueryTokens tokens = DecodeQuery(query);
        if (tokens.empty())
            continue;
        const std::string key = QueryKey(tokens);
        // The search also covers rows added by this loop, so two saved queries that differ in
        // ASCII case alone share one row. A saved "from:Ann" highlights the history row "from:ann"
        // instead of adding a second.
        auto match = std::find_if(rows.begin(), rows.end(),
                                  [&](const SelectionItemInfo& row) { return EqualIgnoringAsciiCase(row.uniqueId, key); });
        if (match != rows.end())
            match->isHighlighted = true;
        else
            rows.push_back({key, "", "", QueryRowText(tokens, false), true});
    }
    return rows;
}

// Saving copies the encoded query from the history, so a key that is not there adds nothing.
// Unsaving filters the saved list and leaves the history alone.
void UpdateSavedState(DraveneCommon::AppPreferences& preferences, const std::string& key, bool save)
{
    std::lock_guard<std::mutex> hold(ChangeLock());
    std::vector<std::shared_ptr<Bytes>> kept;
    for (auto& query : ReadList(preferences, kSavedKey)) {
        if (save) {
            kept.push_back(query);
            continue;
        }
        const std::string savedKey = QueryKey(DecodeQuery(query));
        // Unsaving also drops stored entries whose key is empty, since they decode to no query.
        if (!savedKey.empty() && !EqualIgnoringAsciiCase(savedKey, key))
            kept.push_back(query);
    }
    if (save) {
        for (auto& query : ReadList(preferences, kHistoryKey)) {
            if (EqualIgnoringAsciiCase(QueryKey(DecodeQuery(query)), key))
                kept.push_back(query);
        }
    }
    WriteList(preferences, kSavedKey, kept);
}

}  // namespace FinderSearchHistory
