// A search run's result over real view caches: the run ends the collector notes, the order of the
// sort columns, the merged order of several stores against a materialised sort, details read
// only when needed, and the re-found selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "search/FinderRowFetch.h"
#include "search/FinderRowQuery.h"
#include "tests/search/SearchCorpus.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"
#include "ui/finder/DatabaseAssetDataHandler.h"
#include "ui/finder/FinderResults.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class FinderResultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        first.Seed(SearchTest::kCorpus);
        // The second store: the same messages a day later, all in the archive.
        second.Seed(SearchTest::kCorpus + "UPDATE MessageDetailsV1 SET FOLDERID = 7, DATESENT = DATESENT + 43200;");
        storeA = first.Make();
        storeB = second.Make();
        ASSERT_EQ(ViewCacheTest::Open(*storeA, false), 0);
        ASSERT_EQ(ViewCacheTest::Open(*storeB, false), 0);
    }
    void TearDown() override
    {
        storeA->CloseStore(nullptr, nullptr);
        storeB->CloseStore(nullptr, nullptr);
    }

    // One search run over the stores, e-mail only, each store sorted by the database.
    std::shared_ptr<DBRowDataInternal> Search(const std::vector<std::shared_ptr<DVViewCacheAssetStore>>& stores,
                                              DatabaseColumns column, bool ascending,
                                              FinderRunEnds* endsOut = nullptr)
    {
        std::vector<DatabaseFinderRow> rows;
        FinderRunEnds ends;
        auto collector = std::make_shared<DatabaseAssetDataHandler>(&rows, &ends);
        for (const auto& store : stores) {
            collector->SetKind(4);
            SearchStopToken stop;
            EXPECT_TRUE(QueryViewCacheRows(stop, {{store, {}}}, {}, nullptr, collector, 4, true,
                                           {{column, ascending}}, 0, {0, 0}));
        }
        if (endsOut)
            *endsOut = ends;
        return BuildFinderResult(std::move(rows), ends, GenerateComparator(column, ascending));
    }

    static std::vector<SortedArrayKey> Keys(DBRowDataInternal& result)
    {
        std::vector<SortedArrayKey> keys;
        for (uint64_t k = 0; k < result.Size(); ++k)
            keys.push_back(result.sorted->ElementPosition(k));
        return keys;
    }

    ViewCacheTest::CacheFolder first, second;
    std::shared_ptr<DVViewCacheAssetStore> storeA, storeB;
};

std::shared_ptr<EmailInfo> Mail(std::string name, std::string subject, int64_t size, int64_t date, uint32_t flags,
                                int64_t rowId)
{
    auto mail = std::make_shared<EmailInfo>();
    mail->name = std::move(name);
    mail->subject = std::move(subject);
    mail->size = size;
    mail->date = date;
    mail->flags = flags;
    mail->rowId = rowId;
    return mail;
}

}  // namespace

TEST(FinderComparator, EveryColumnInBothDirections)
{
    auto anna = Mail("anna", "Zebra", 10, 200, 1, 2);
    auto bob = Mail("Bob", "apple", 20, 100, 0, 1);
    auto annaAgain = Mail("ANNA", "zebra", 10, 200, 1, 2);
    auto ann = Mail("Ann", "Zebra crossing", 10, 200, 1, 2);
    struct Case {
        DatabaseColumns column;
        DataFinderAssetInfoPtr a, b;
        DVCompareResult ascending;
    };
    const std::vector<Case> cases {
        {DatabaseColumns::Name, anna, bob, DVCompareBefore},         // without regard to case
        {DatabaseColumns::Name, anna, annaAgain, DVCompareUndecided},
        {DatabaseColumns::Name, ann, anna, DVCompareBefore},         // a prefix comes first
        {DatabaseColumns::Subject, anna, bob, DVCompareAfter},
        {DatabaseColumns::Subject, anna, ann, DVCompareBefore},
        {DatabaseColumns::Size, anna, bob, DVCompareBefore},
        {DatabaseColumns::Date, anna, bob, DVCompareAfter},
        {DatabaseColumns::HasAttachments, bob, anna, DVCompareBefore},  // none before some
        {DatabaseColumns::HasAttachments, anna, ann, DVCompareUndecided},
        {DatabaseColumns::RowId, anna, bob, DVCompareAfter},
        {static_cast<DatabaseColumns>(17), anna, bob, DVCompareAfter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.column));
        EXPECT_EQ(GenerateComparator(c.column, true)(c.a, c.b), c.ascending);
        EXPECT_EQ(GenerateComparator(c.column, false)(c.a, c.b), static_cast<DVCompareResult>(-c.ascending));
    }
    // E-mail before contacts before events, whatever the direction; two contacts are not reordered.
    auto contact = std::make_shared<ContactInfo>();
    auto otherContact = std::make_shared<ContactInfo>();
    auto event = std::make_shared<CalendarEventInfo>();
    for (bool ascending : {true, false}) {
        const auto compare = GenerateComparator(DatabaseColumns::Name, ascending);
        EXPECT_EQ(compare(anna, contact), DVCompareBefore);
        EXPECT_EQ(compare(contact, anna), DVCompareAfter);
        EXPECT_EQ(compare(contact, event), DVCompareBefore);
        EXPECT_EQ(compare(contact, otherContact), DVCompareUndecided);
    }
}

TEST_F(FinderResultsTest, TheCollectorNotesWhereEachStoresRowsEnd)
{
    FinderRunEnds ends;
    auto result = Search({storeA, storeB}, DatabaseColumns::RowId, true, &ends);
    ASSERT_EQ(result->runs.size(), 2U);
    ASSERT_EQ(ends.size(), 2U);
    const uint64_t firstEnd = ends.begin()->first;
    EXPECT_GT(firstEnd, 0U);
    EXPECT_EQ(ends.begin()->second.store.lock(), storeA);
    EXPECT_EQ(ends.rbegin()->first, result->rows.size());
    EXPECT_EQ(ends.rbegin()->second.store.lock(), storeB);
    EXPECT_EQ(ends.rbegin()->second.kind, 4);
    EXPECT_EQ(result->rows.size(), 2 * firstEnd);

    // The same kind again, or a store that yields nothing, adds no entry.
    std::vector<DatabaseFinderRow> rows;
    FinderRunEnds more;
    DatabaseAssetDataHandler collector(&rows, &more);
    collector.SetKind(4);
    collector.SetStore(storeA);
    collector.AddRowId(1, 5, storeA);
    collector.SetKind(4);
    collector.SetStore(storeA);
    EXPECT_TRUE(more.empty());
    collector.SetStore(storeB);
    collector.EndQuery();
    collector.SetKind(2);
    collector.EndQuery();
    ASSERT_EQ(more.size(), 1U);
    EXPECT_EQ(more.begin()->first, 1U);
    EXPECT_EQ(more.begin()->second.store.lock(), storeA);
    // A row reported for another store is logged and still kept.
    collector.AddRowId(2, 5, storeA);
    EXPECT_EQ(rows.size(), 2U);
}

TEST_F(FinderResultsTest, TwoStoresMergeLikeAMaterialisedSort)
{
    for (auto column : {DatabaseColumns::Date, DatabaseColumns::Name, DatabaseColumns::Subject, DatabaseColumns::Size,
                        DatabaseColumns::HasAttachments, DatabaseColumns::RowId}) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(column)) + (ascending ? " up" : " down"));
            auto result = Search({storeA, storeB}, column, ascending);
            // Every row with its details, in run order; a stable sort keeps the first store's rows
            // first among equals, as the merge must.
            std::vector<std::pair<SortedArrayKey, DataFinderAssetInfoPtr>> all;
            for (uint64_t run = 0; run < result->runs.size(); ++run)
                for (uint64_t i = 0; i < result->sorted->arrays()[run].count; ++i)
                    all.push_back({{run, i}, result->InfoAt({run, i})});
            const auto compare = GenerateComparator(column, ascending);
            std::stable_sort(all.begin(), all.end(),
                             [&](const auto& a, const auto& b) { return compare(a.second, b.second) == DVCompareBefore; });
            std::vector<SortedArrayKey> expected;
            for (const auto& entry : all)
                expected.push_back(entry.first);
            EXPECT_EQ(Keys(*result), expected);
        }
    }
    // Newest first: the second store's copies are half a day later than the first's.
    auto byDate = Search({storeA, storeB}, DatabaseColumns::Date, false);
    const auto top = byDate->InfoAt(byDate->sorted->ElementPosition(0));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->store.lock(), storeB);
    EXPECT_EQ(std::static_pointer_cast<EmailInfo>(top)->subject, "Quarterly report");
}

TEST_F(FinderResultsTest, OneStoreReadsNoDetailsAndAGoneRowSortsLast)
{
    auto result = Search({storeA}, DatabaseColumns::Date, false);
    ASSERT_GT(result->Size(), 2U);
    for (uint64_t k = 0; k < result->Size(); ++k)
        EXPECT_EQ(result->sorted->ElementPosition(k), SortedArrayKey(0, k));
    for (const auto& row : result->rows)
        EXPECT_FALSE(row.info);

    // With two stores, a row deleted after the query has no details and sorts after all others:
    // the first store's last subject ties with the second's, and without details it loses the tie.
    auto merged = Search({storeA, storeB}, DatabaseColumns::Subject, true);
    const uint64_t lastOfFirst = merged->sorted->arrays()[0].count - 1;
    const uint64_t goneRow = merged->sorted->arrays()[0].data[lastOfFirst].rowId;
    ViewCacheTest::Exec(storeA->GetCacheDatabase(),
                        "DELETE FROM MessageDetailsV1 WHERE ROWID = " + std::to_string(goneRow) + ";");
    const auto last = merged->sorted->ElementPosition(merged->Size() - 1);
    EXPECT_EQ(last, SortedArrayKey(0, lastOfFirst));
    EXPECT_FALSE(merged->InfoAt(last));
}

TEST_F(FinderResultsTest, TheSavedSelectionIsFoundAtItsNewPositions)
{
    auto result = Search({storeA, storeB}, DatabaseColumns::Subject, true);
    std::weak_ptr<DVViewCacheAssetStore> gone;
    {
        auto temporary = std::make_shared<DVViewCacheAssetStore>(u"", u"", u"", u"");
        gone = temporary;
    }
    const FinderSavedSelection saved {{storeA, 2}, {storeB, 3}, {storeB, 1}, {gone, 1}, {storeA, 999}};
    const std::vector<int> positions = result->PositionsOf(saved);
    // Independently: walk the merged order and note where the saved rows stand.
    std::vector<int> expected;
    for (uint64_t run = 0; run < result->runs.size(); ++run)
        for (uint64_t i = 0; i < result->sorted->arrays()[run].count; ++i)
            if (saved.count({result->runs[run].store, result->sorted->arrays()[run].data[i].rowId}))
                for (uint64_t k = 0; k < result->Size(); ++k)
                    if (result->sorted->ElementPosition(k) == SortedArrayKey(run, i))
                        expected.push_back(static_cast<int>(k));
    EXPECT_EQ(positions.size(), 3U);
    EXPECT_EQ(positions, expected);
}
