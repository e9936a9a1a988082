// The finder's search history and saved searches over a real preference file: recording, the
// limit, the pop-up rows, pinning and unpinning, damaged stored values, two writers at once, and
// the stored bytes read back with a reader of the property-list layout written here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "ui/finder/FinderSearchHistory.h"

namespace FinderSearchHistoryTest {

using namespace FinderSearchHistory;
using Keys = std::vector<std::string>;

// Records of the stored layout: 64-bit little-endian tag, 64-bit little-endian length, bytes.
struct Record {
    uint64_t tag;
    std::vector<uint8_t> bytes;
};
std::vector<Record> ReadRecords(const std::vector<uint8_t>& bytes)
{
    std::vector<Record> records;
    size_t at = 0;
    auto le64 = [&](size_t offset) {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | bytes[offset + static_cast<size_t>(i)];
        return value;
    };
    while (at + 16 <= bytes.size()) {
        const uint64_t tag = le64(at);
        const uint64_t length = le64(at + 8);
        EXPECT_LE(length, bytes.size() - at - 16);
        if (length > bytes.size() - at - 16)
            break;
        records.push_back({tag, std::vector<uint8_t>(bytes.begin() + static_cast<long>(at + 16),
                                                     bytes.begin() + static_cast<long>(at + 16 + length))});
        at += 16 + length;
    }
    EXPECT_EQ(at, bytes.size());
    return records;
}
std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class SearchHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(preferences_.OpenFile(DVPlatform::FromHostPath((temp_ / "prefs.db").string())), 0);
    }
    void TearDown() override { preferences_.Close(); }

    void Record(const std::string& key) { RecordQuery(preferences_, Tokens(key)); }
    // "from:anna\tsubject:plan" as the field's tokens.
    static QueryTokens Tokens(const std::string& key)
    {
        QueryTokens tokens;
        size_t start = 0;
        while (start <= key.size()) {
            size_t end = key.find('\t', start);
            if (end == std::string::npos)
                end = key.size();
            const std::string piece = key.substr(start, end - start);
            const size_t colon = piece.find(':');
            tokens.emplace_back(piece.substr(0, colon), piece.substr(colon + 1));
            start = end + 1;
        }
        return tokens;
    }
    Keys Stored(const char* key)
    {
        std::shared_ptr<Bytes> blob;
        if (preferences_.GetValue(key, blob) != 0)
            return {};
        Keys keys;
        for (const auto& query : DecodeQueryList(blob))
            keys.push_back(QueryKey(DecodeQuery(query)));
        return keys;
    }
    Keys History() { return Stored(kHistoryKey); }
    Keys Saved() { return Stored(kSavedKey); }
    std::vector<std::pair<std::string, bool>> PopupRows()
    {
        std::vector<std::pair<std::string, bool>> rows;
        for (const auto& row : BuildHistoryRows(preferences_))
            rows.emplace_back(row.desc, row.isHighlighted);
        return rows;
    }

    VelmoorTest::TempDir temp_;
    DraveneCommon::AppPreferences preferences_;
};

}  // namespace FinderSearchHistoryTest

using FinderSearchHistoryTest::SearchHistory;
using FinderSearchHistoryTest::Keys;

TEST_F(SearchHistory, TheSameQueryMovesToTheFrontAndKeysAreComparedExactly)
{
    Record("from:anna");
    Record("subject:plan\tfrom:bob");
    Record("from:anna");
    EXPECT_EQ(History(), (Keys {"from:anna", "subject:plan\tfrom:bob"}));
    Record("from:Anna");
    EXPECT_EQ(History(), (Keys {"from:Anna", "from:anna", "subject:plan\tfrom:bob"}));
    // An empty query records nothing.
    FinderSearchHistory::RecordQuery(preferences_, {});
    EXPECT_EQ(History().size(), 3u);
}

TEST_F(SearchHistory, TheLimitDropsTheOldestAndALoweredLimitAppliesAtTheNextRecording)
{
    for (int i = 1; i <= 6; ++i)
        Record("subject:q" + std::to_string(i));
    EXPECT_EQ(History(), (Keys {"subject:q6", "subject:q5", "subject:q4", "subject:q3", "subject:q2"}));
    ASSERT_EQ(preferences_.SetInt(FinderSearchHistory::kHistoryCountKey, 3), 0);
    EXPECT_EQ(History().size(), 5u);
    Record("subject:q7");
    EXPECT_EQ(History(), (Keys {"subject:q7", "subject:q6", "subject:q5"}));
    // A query still held keeps its stored encoding and moves up.
    Record("subject:q5");
    EXPECT_EQ(History(), (Keys {"subject:q5", "subject:q7", "subject:q6"}));
}

TEST_F(SearchHistory, AnUnreadableOrTooSmallLimitIsFiveAndIsLogged)
{
    struct Case {
        const char* stored;
        bool logged;
    };
    for (const Case& c : {Case {"", true}, Case {"abc", true}, Case {"3x", true}, Case {"0", true},
                          Case {"-4", true}, Case {"99999999999", true}, Case {"7", false}}) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(preferences_.SetString(FinderSearchHistory::kHistoryCountKey, c.stored), 0);
        VelmoorTest::LogCapture log(DraveneCommon::LogError);
        EXPECT_EQ(FinderSearchHistory::ReadHistoryLimit(preferences_), c.logged ? 5 : 7);
        EXPECT_EQ(log.Text().find("search history limit") != std::string::npos, c.logged);
        // The recording that reads it on the search's worker goes on.
        for (int i = 1; i <= 8; ++i)
            Record("subject:r" + std::to_string(i));
        EXPECT_EQ(History().size(), c.logged ? 5u : 7u);
    }
    preferences_.Remove(FinderSearchHistory::kHistoryCountKey);
    EXPECT_EQ(FinderSearchHistory::ReadHistoryLimit(preferences_), 5);
}

TEST_F(SearchHistory, PopupRowsPinSavedQueriesOnceAndListSavedOnlyQueriesLast)
{
    Record("from:anna");
    Record("subject:plan\tfrom:bob");
    Record("to:carol");
    preferences_.SetInt(FinderSearchHistory::kHistoryCountKey, 5);
    // Pinning ignores ASCII case and appends in saving order.
    FinderSearchHistory::UpdateSavedState(preferences_, "FROM:ANNA", true);
    FinderSearchHistory::UpdateSavedState(preferences_, "to:carol", true);
    EXPECT_EQ(Saved(), (Keys {"from:anna", "to:carol"}));
    // A key that no history entry has saves nothing.
    FinderSearchHistory::UpdateSavedState(preferences_, "from:nobody", true);
    EXPECT_EQ(Saved(), (Keys {"from:anna", "to:carol"}));
    using Rows = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(PopupRows(), (Rows {{"<b>to:</b> carol", true},
                             {"<b>subject:</b> plan <b>from:</b> bob", false},
                             {"<b>from:</b> anna", true}}));
    // Pushed out of the history, both saved queries follow the history rows in saving order,
    // pinned, without a space after the closing tag.
    preferences_.SetInt(FinderSearchHistory::kHistoryCountKey, 1);
    Record("list:dev");
    EXPECT_EQ(PopupRows(), (Rows {{"<b>list:</b> dev", false}, {"<b>from:</b>anna", true}, {"<b>to:</b>carol", true}}));
    const auto rows = FinderSearchHistory::BuildHistoryRows(preferences_);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].uniqueId, "from:anna");
    EXPECT_TRUE(rows[1].title.empty());
}

TEST_F(SearchHistory, UnpinningRemovesEveryCaseVariantAndEmptyKeys)
{
    Record("from:anna");
    Record("from:Anna");
    FinderSearchHistory::UpdateSavedState(preferences_, "from:anna", true);
    EXPECT_EQ(Saved(), (Keys {"from:Anna", "from:anna"}));
    // A stored query without tokens, and one whose token is empty both ways.
    auto saved = std::make_shared<FinderSearchHistory::Bytes>();
    preferences_.GetValue(FinderSearchHistory::kSavedKey, saved);
    auto list = FinderSearchHistory::DecodeQueryList(saved);
    list.push_back(FinderSearchHistory::EncodeQuery({}));
    list.push_back(FinderSearchHistory::EncodeQuery({{"to", "dan"}}));
    preferences_.SetValue(FinderSearchHistory::kSavedKey, FinderSearchHistory::EncodeQueryList(list));
    FinderSearchHistory::UpdateSavedState(preferences_, "FROM:anna", false);
    EXPECT_EQ(Saved(), (Keys {"to:dan"}));
}

TEST_F(SearchHistory, ADamagedStoredRecordKeepsTheEntriesBeforeIt)
{
    Record("subject:one");
    Record("subject:two");
    Record("subject:three");
    std::shared_ptr<FinderSearchHistory::Bytes> blob;
    ASSERT_EQ(preferences_.GetValue(FinderSearchHistory::kHistoryKey, blob), 0);
    // The last record's length now runs past the end.
    blob->resize(blob->size() - 3);
    preferences_.SetValue(FinderSearchHistory::kHistoryKey, blob);
    EXPECT_EQ(History(), (Keys {"subject:three", "subject:two"}));
    Record("subject:four");
    EXPECT_EQ(History(), (Keys {"subject:four", "subject:three", "subject:two"}));
    // Garbage as the whole value is an empty list, and is replaced by the next recording.
    preferences_.SetData(FinderSearchHistory::kHistoryKey, "\x01\x02\x03", 3);
    EXPECT_TRUE(History().empty());
    EXPECT_TRUE(PopupRows().empty());
    Record("subject:five");
    EXPECT_EQ(History(), Keys {"subject:five"});
}

TEST_F(SearchHistory, TwoWritersAtOnceLoseNoRecording)
{
    // Every preference write reaches the disk: a few hundred recordings show a lost one.
    constexpr int kEach = 150;
    preferences_.SetInt(FinderSearchHistory::kHistoryCountKey, 2 * kEach);
    auto writer = [this](const std::string& who) {
        for (int i = 0; i < kEach; ++i) {
            Record("from:" + who + std::to_string(i));
            if (i % 30 == 0)
                FinderSearchHistory::UpdateSavedState(preferences_, "from:" + who + std::to_string(i), true);
        }
    };
    std::thread first(writer, "anna");
    std::thread second(writer, "bob");
    first.join();
    second.join();
    const Keys history = History();
    EXPECT_EQ(history.size(), 2u * kEach);
    auto position = [&](const std::string& key) {
        return std::find(history.begin(), history.end(), key) - history.begin();
    };
    // Each writer's queries newest first, none lost.
    for (const std::string who : {"anna", "bob"}) {
        for (int i = 1; i < kEach; ++i)
            EXPECT_LT(position("from:" + who + std::to_string(i)), position("from:" + who + std::to_string(i - 1)));
    }
    EXPECT_EQ(Saved().size(), 10u);
}

TEST_F(SearchHistory, TheStoredBytesAreTaggedListsOfKeywordAndValueRecords)
{
    Record("from:anna\tsubject:");
    Record("operator:AND");
    std::shared_ptr<FinderSearchHistory::Bytes> blob;
    ASSERT_EQ(preferences_.GetValue(FinderSearchHistory::kHistoryKey, blob), 0);
    using FinderSearchHistoryTest::ReadRecords;
    using FinderSearchHistoryTest::Text;
    const auto queries = ReadRecords(*blob);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].tag, 0u);
    EXPECT_EQ(queries[1].tag, 1u);
    const auto newest = ReadRecords(queries[0].bytes);
    ASSERT_EQ(newest.size(), 1u);
    const auto andToken = ReadRecords(newest[0].bytes);
    ASSERT_EQ(andToken.size(), 2u);
    EXPECT_EQ(andToken[0].tag, 1u);
    EXPECT_EQ(Text(andToken[0].bytes), "operator");
    EXPECT_EQ(andToken[1].tag, 2u);
    EXPECT_EQ(Text(andToken[1].bytes), "AND");
    const auto older = ReadRecords(queries[1].bytes);
    ASSERT_EQ(older.size(), 2u);
    EXPECT_EQ(older[1].tag, 1u);
    const auto fromToken = ReadRecords(older[0].bytes);
    ASSERT_EQ(fromToken.size(), 2u);
    EXPECT_EQ(Text(fromToken[0].bytes), "from");
    EXPECT_EQ(Text(fromToken[1].bytes), "anna");
    // An empty value is an absent property.
    const auto subjectToken = ReadRecords(older[1].bytes);
    ASSERT_EQ(subjectToken.size(), 1u);
    EXPECT_EQ(subjectToken[0].tag, 1u);
    EXPECT_EQ(Text(subjectToken[0].bytes), "subject");
}

TEST_F(SearchHistory, RowTextsEscapeWhatComesFromBackedUpMail)
{
    Record("from:<img src=http://127.0.0.1:9/x>");
    Record("from:a&b<c\tsub<i>ject:\"q\"");
    FinderSearchHistory::UpdateSavedState(preferences_, "from:<img src=http://127.0.0.1:9/x>", true);
    preferences_.SetInt(FinderSearchHistory::kHistoryCountKey, 1);
    Record("from:a&b<c\tsub<i>ject:\"q\"");
    using Rows = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(PopupRows(), (Rows {{"<b>from:</b> a&amp;b&lt;c <b>sub&lt;i&gt;ject:</b> &quot;q&quot;", false},
                             {"<b>from:</b>&lt;img src=http://127.0.0.1:9/x&gt;", true}}));
    // The key that refills the field stays as typed.
    EXPECT_EQ(History(), Keys {"from:a&b<c\tsub<i>ject:\"q\""});
}
