// The query-filtered walk of one view-cache folder, over a real view cache: it visits exactly the
// rows the finder's row query selects for the same terms (in row-id order, deleted items left
// out), reports their ids and flags, and answers past its end and before it is initialised as
// the asset tasks expect.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/PreviewStoreFilterIterator.h"
#include "search/query/QueryExpressionBuilder.h"
#include "search/query/QuerySuggestionBuilder.h"
#include "stores/viewcache/DVViewCacheAssetFolder.h"
#include "tests/search/SearchCorpus.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace SearchTest;

namespace {

// The row ids the finder's own row query gives for the terms in one folder, ascending.
class RowIdSink : public IDataHandler {
public:
    // Ids stay in the order the query hands them over, so FinderRows has to ask for row-id order
    // itself.
    std::vector<int64_t> ids;
    void SetStore(std::weak_ptr<DVViewCacheAssetStore>) override {}
    void AddRow(DataFinderAssetInfoPtr) override {}
    void HandleRowId(int64_t rowId, int64_t, std::weak_ptr<DVViewCacheAssetStore>) override { ids.push_back(rowId); }
    void EndQuery() override {}
    void BeginQuery() override {}
    void FlushRows() override {}
};

class PreviewStoreFilterIteratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Folder 9 has type 7 where folders 5 and 7 have type 4, which gives the walk a folder
        // whose terms have no meaning to it.
        cache.Seed(kCorpus + "INSERT INTO FoldersV1 VALUES (9, 'Odd', 'f9', 1, 7, 0, 0, 0, 0);");
        store = cache.Make();
        // A fatal failure here skips the test body, but TearDown still runs and uses store, so
        // store has to be assigned before this line.
        ASSERT_EQ(ViewCacheTest::Open(*store, false), 0);
    }
    void TearDown() override { store->CloseStore(nullptr, nullptr); }

    std::shared_ptr<IAssetFolder> Folder(int64_t rowId)
    {
        return DVViewCacheAssetFolder::FindFolderByRowID(store->GetRootFolder(0), rowId);
    }

    // Each pair becomes one token: {"from", "anna"} is parsed as "from:anna". The parser gets the
    // email vocabulary, so the result is only comparable with a walk over a mail folder (type 4).
    std::vector<int64_t> FinderRows(int64_t folderRowId, const PreviewStoreFilterIterator::Terms& terms)
    {
        std::vector<std::u16string> tokens;
        for (const auto& [label, value] : terms)
            tokens.push_back(DraveneStringUtilities::UTF8ToWide(label + ":" + value));
        auto expression = ParseQueryTokens(tokens, std::make_shared<QuerySuggestionBuilderEmail>());
        auto sink = std::make_shared<RowIdSink>();
        SearchStopToken stop;
        // The sort by RowId and the trailing -1 and {0, 0} repeat what Walk passes, so both id
        // lists can be compared element by element.
        QueryViewCacheRows(stop, {{store, {static_cast<uint64_t>(folderRowId)}}}, {}, expression, sink, 4, true,
                           {{DatabaseColumns::RowId, true}}, -1, {0, 0});
        return sink->ids;
    }

    // The walk comes back uninitialised. The caller has to run Initialize before stepping through
    // it; one test uses the gap to see what is answered before that.
    static std::unique_ptr<PreviewStoreFilterIterator> Walk(std::shared_ptr<IAssetFolder> folder,
                                                            const PreviewStoreFilterIterator::Terms& terms)
    {
        return std::make_unique<PreviewStoreFilterIterator>(std::move(folder), terms,
                                                            FinderSortKeys {{DatabaseColumns::RowId, true}}, -1,
                                                            RowIdRange {0, 0}, nullptr, nullptr, nullptr);
    }

    // Declared before store so that it is destroyed after it, as members go in reverse order.
    ViewCacheTest::CacheFolder cache;
    std::shared_ptr<DVViewCacheAssetStore> store;
};

}  // namespace

TEST_F(PreviewStoreFilterIteratorTest, VisitsExactlyTheRowsTheFinderQuerySelects)
{
    struct Case {
        int64_t folder;
        PreviewStoreFilterIterator::Terms terms;
        std::vector<int64_t> rows;
    };
    // The first row traced: recipient 1 is the sender (type 0) of rows 1, 5 and 6 in folder 5. Row
    // 6 expired at 90, so {1, 5} remain. Row 2 names the same address with type 2, as a receiver,
    // which "from" does not match. Row 3 has its sender under type 1, and "from" does find that
    // one.
    const std::vector<Case> cases {
        {5, {{"from", "anna"}}, {1, 5}},                       // a partial item is still an item
        {5, {{"subject", "invoice"}}, {1, 5}},                 // the expired version stays out
        {7, {{"subject", "invoice"}}, {}},                     // the deleted one stays out
        {7, {{"from", "carol"}}, {3}},
        {5, {{"from", "anna"}, {"subject", "lunch"}}, {}},     // terms are all required
        {5, {{"subject", "nothing like it"}}, {}},
        {5, {}, {}},                                           // no terms: no query, no items
        {9, {{"from", "anna"}}, {}},                           // a type without a vocabulary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.folder) + " " + (c.terms.empty() ? "" : c.terms.front().second));
        auto folder = Folder(c.folder);
        ASSERT_TRUE(folder);
        auto walk = Walk(folder, c.terms);
        // Selecting nothing is no error: the cases without terms and with folder 9 must return 0
        // here too.
        EXPECT_EQ(walk->Initialize(), 0);
        std::vector<int64_t> seen;
        for (; walk->HasCurrent(); walk->Increment())
            seen.push_back(walk->GetCurrentRowId());
        EXPECT_EQ(seen, c.rows);
        // FinderRows knows the email vocabulary alone, hence the check for type 4. That no terms
        // give no items is a rule of the walk, held by the table and not by this comparison.
        if (folder->GetFolderType() == 4 && !c.terms.empty()) {
            EXPECT_EQ(seen, FinderRows(c.folder, c.terms));
        }
        // Starts at a value no case expects, so a count that was never written cannot pass for 0.
        uint64_t count = 99;
        EXPECT_EQ(walk->GetTotalCount(&count), 0);
        EXPECT_EQ(count, c.rows.size());
        // A second Initialize runs nothing again and keeps the position.
        EXPECT_EQ(walk->Initialize(), 0);
        // The loop left the walk past its end. In the cases with rows, a restart would make this
        // true again.
        EXPECT_FALSE(walk->HasCurrent());
    }
}

TEST_F(PreviewStoreFilterIteratorTest, MetaInfoAndItemsOfTheCurrentRowAndPastTheEnd)
{
    auto inbox = Folder(5);
    auto walk = Walk(inbox, {{"from", "anna"}});
    uint64_t untouched = 42;
    // Before Initialize the count is refused with 2 and the output stays as it was.
    EXPECT_EQ(walk->GetTotalCount(&untouched), 2);
    EXPECT_EQ(untouched, 42U);
    ASSERT_EQ(walk->Initialize(), 0);

    struct Expected {
        std::string backupId, sourceId;
        int flags;
    };
    // Rows 1 and 5 of the corpus: their BACKUPASSETTRACKID, SOURCEASSETTRACKID and FLAGS come back
    // as itemId, secondaryId and index.
    const std::vector<Expected> expected {{"00000000-0000-0001-0200-000000000000", "s1", 1}, {"b5", "s5", 4}};
    for (const auto& e : expected) {
        ASSERT_TRUE(walk->HasCurrent());
        const auto info = walk->GetMetaInfo();
        EXPECT_EQ(info.itemId, e.backupId);
        EXPECT_EQ(info.secondaryId, e.sourceId);
        EXPECT_EQ(info.folderId, "f5");
        EXPECT_EQ(info.assetType, 2);
        EXPECT_EQ(info.index, e.flags);
        // The test store has no backing stores: the result names the item, without one.
        auto result = walk->Dereference();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetAssetId(), e.backupId);
        EXPECT_FALSE(result->GetAsset());
        EXPECT_NE(result->GetStatusCode(), 0);
        walk->Increment();
    }
    EXPECT_FALSE(walk->HasCurrent());
    EXPECT_FALSE(walk->IsValid());
    EXPECT_EQ(walk->GetCurrentRowId(), 0);
    EXPECT_FALSE(walk->Dereference());
    const auto end = walk->GetMetaInfo();
    EXPECT_EQ(end.itemId, "");
    EXPECT_EQ(end.secondaryId, "");
    EXPECT_EQ(end.folderId, "");
    EXPECT_EQ(end.assetType, 0);
    // index carries the row's flags, and 0 is a real value there (row 2 of the corpus), so "no
    // item" is told apart by -1.
    EXPECT_EQ(end.index, -1);
    // Past the end a walk does not even equal itself, so a loop has to stop on HasCurrent and not
    // on a comparison.
    EXPECT_FALSE(walk->IsEqual(*walk));
}

TEST_F(PreviewStoreFilterIteratorTest, ARowGoneAfterTheQueryReadsAsNothing)
{
    auto walk = Walk(Folder(5), {{"from", "anna"}});
    ASSERT_EQ(walk->Initialize(), 0);
    // Initialize has already fixed the list of row ids, while the details are looked up when asked
    // for. The position of row 1 therefore survives the deletion, but reads as empty, and the next
    // step still reaches row 5.
    ViewCacheTest::Exec(store->GetCacheDatabase(), "DELETE FROM MessageDetailsV1 WHERE ROWID = 1;");
    ASSERT_TRUE(walk->HasCurrent());
    EXPECT_FALSE(walk->Dereference());
    EXPECT_EQ(walk->GetMetaInfo().itemId, "");
    walk->Increment();
    EXPECT_EQ(walk->GetMetaInfo().itemId, "b5");
}

TEST(AssetKindOfFolderType, Table)
{
    // Types 1 to 6 each have their own kind; 0 and 9 lie outside that range and fall back to 1.
    const std::vector<std::pair<int, int>> table {{1, 4}, {2, 3}, {3, 7}, {4, 2}, {5, 6}, {6, 5}, {0, 1}, {9, 1}};
    for (const auto& [type, kind] : table)
        EXPECT_EQ(AssetKindOfFolderType(type), kind) << type;
}
