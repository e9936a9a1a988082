#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/CardSearchQueries.h"
#include "search/FinderRowFetch.h"
#include "search/FinderRowQuery.h"
#include "tests/search/SearchCorpus.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"

using namespace DraveneMIMEEngineCommon;
using namespace SearchTest;

namespace {

// Everything the query tells the sink, as one transcript: B, S, ids, rows, F (failed), E, L.
class RecordingSink : public IDataHandler {
public:
    std::string calls;
    std::vector<DataFinderAssetInfoPtr> rows;
    std::function<void()> onRow;
    // What another thread may watch while the query runs.
    std::atomic<bool> begun {false};
    std::atomic<bool> storeSet {false};

    void SetStore(std::weak_ptr<DVViewCacheAssetStore> store) override
    {
        calls += "S";
        current = store.lock();
        storeSet.store(true);
    }
    void AddRow(DataFinderAssetInfoPtr row) override
    {
        calls += "r" + std::to_string(row->rowId) + " ";
        rows.push_back(row);
        if (onRow)
            onRow();
    }
    void HandleRowId(int64_t rowId, int64_t folderRowId, std::weak_ptr<DVViewCacheAssetStore> store) override
    {
        calls += std::to_string(rowId) + "/" + std::to_string(folderRowId) + (store.lock() == current ? " " : "? ");
        if (onRow)
            onRow();
    }
    void EndQuery() override { calls += "E"; }
    void BeginQuery() override
    {
        calls += "B";
        begun.store(true);
    }
    void FlushRows() override { calls += "L"; }
    void QueryFailed(std::weak_ptr<DVViewCacheAssetStore>, const std::u16string& message) override
    {
        calls += "F(" + DraveneStringUtilities::WideToUTF8(message) + ")";
    }

private:
    std::shared_ptr<DVViewCacheAssetStore> current;
};

// Polls a state another thread sets; false when it is not set within a bound far above any wait.
bool BecomesTrue(const std::atomic<bool>& flag)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Bound for a run that must end; reaching it means the stop was not seen (a hang), not slowness.
constexpr std::chrono::seconds kRunEnds {60};

class FinderRowQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        first.Seed(kCorpus);
        second.Seed(kCorpus + "UPDATE MessageDetailsV1 SET FOLDERID = 7;");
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

    std::string Run(const QueryExpressionPtr& expression, StoreFolderMap folders, bool idsOnly = true,
                    StoreModeMap modes = {}, FinderSortKeys keys = {}, int32_t kind = 4)
    {
        SearchStopToken stop;
        auto sink = std::make_shared<RecordingSink>();
        const bool finished =
            QueryViewCacheRows(stop, std::move(folders), std::move(modes), expression, sink, kind, idsOnly, keys, 0, {0, 0});
        last = sink;
        return (finished ? "" : "stopped:") + sink->calls;
    }

    ViewCacheTest::CacheFolder first, second;
    std::shared_ptr<DVViewCacheAssetStore> storeA, storeB;
    std::shared_ptr<RecordingSink> last;
};

}  // namespace

TEST_F(FinderRowQuery, RowIdsStoreByStore)
{
    const FinderSortKeys byRowId {{DatabaseColumns::RowId, true}};
    EXPECT_EQ(Run(EmailQuery({u"from:anna"}), {{storeA, {}}}, true, {}, byRowId), "BS1/5 5/5 EL");
    EXPECT_EQ(Run(nullptr, {{storeA, {7}}}, true, {}, byRowId), "BS3/7 EL");
    EXPECT_EQ(Run(nullptr, {{storeA, {5, 7}}}, true, {{storeA, 2}}, byRowId), "BS4/7 EL");
    // Both stores, sorted by size downwards.
    const std::string both = Run(EmailQuery({u"invoice"}), {{storeA, {}}, {storeB, {}}}, true, {},
                                 {{DatabaseColumns::Size, false}});
    EXPECT_TRUE(both == "BS1/5 5/5 S1/7 5/7 EL" || both == "BS1/7 5/7 S1/5 5/5 EL") << both;
    // A released store is skipped without a word; a closed one too.
    std::weak_ptr<DVViewCacheAssetStore> gone;
    {
        auto temporary = std::make_shared<DVViewCacheAssetStore>(u"", u"", u"", u"");
        gone = temporary;
    }
    storeB->CloseStore(nullptr, nullptr);
    EXPECT_EQ(Run(nullptr, {{gone, {}}, {storeB, {}}}), "BEL");
}

TEST_F(FinderRowQuery, FullRowsAndTheirTexts)
{
    EXPECT_EQ(Run(EmailQuery({u"from:anna"}), {{storeA, {5}}}, false, {}, {{DatabaseColumns::Date, false}}),
              "BSr5 r1 EL");
    ASSERT_EQ(last->rows.size(), 2u);
    auto mail = std::dynamic_pointer_cast<EmailInfo>(last->rows[1]);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->name, "Anna Berg");
    EXPECT_EQ(mail->subject, "Invoice March");
    EXPECT_EQ(mail->date, 1704070800);
    EXPECT_EQ(mail->size, 1024);
    EXPECT_EQ(mail->flags, 1u);
    EXPECT_EQ(mail->folderRowId, 5);
    EXPECT_EQ(mail->sourceAssetTrackId, "s1");
    EXPECT_EQ(mail->GetAssetType(), 2);
    EXPECT_EQ(mail->GetDisplayText().rfind(u"Email\nFrom: Anna Berg\nDate: ", 0), 0u);
    EXPECT_NE(mail->GetDisplayText().find(u"\nSubject: Invoice March"), std::u16string::npos);
}

// An incomplete query (still being typed) runs nothing, yet the sink hears of every store.
TEST_F(FinderRowQuery, IncompleteQueriesRunNothing)
{
    EXPECT_EQ(Run(EmailQuery({u"from:anna", u"operator:AND"}), {{storeA, {}}}, true, {},
                  {{DatabaseColumns::Name, true}}),
              "BSEL");
    EXPECT_EQ(Run(EmailQuery({u"operator:OR"}), {{storeA, {}}}, false), "BSEL");
    // A contact row that every statement without a condition would select.
    ViewCacheTest::Exec(storeA->GetCacheDatabase(),
                        "INSERT INTO ContactDetailsV1(ROWID, FOLDERID, CONTACTNAME, FLAGS, DATECREATED) "
                        "VALUES (1, 5, 'Anna', 0, 10);");
    ASSERT_EQ(Run(nullptr, {{storeA, {}}}, true, {}, {}, 2), "BS1/5 EL");
    const auto contactQuery = [](std::vector<std::u16string> tokens) {
        return ParseQueryTokens(tokens, std::make_shared<QuerySuggestionBuilderContact>());
    };
    EXPECT_EQ(Run(contactQuery({u"name:anna", u"operator:AND"}), {{storeA, {}}}, true, {}, {}, 2), "BSEL");
    EXPECT_EQ(Run(contactQuery({u"operator:OR"}), {{storeA, {}}}, true, {}, {}, 2), "BSEL");
    // E-mail keywords mean nothing to a contact: no rows rather than every row.
    EXPECT_EQ(Run(EmailQuery({u"from:anna"}), {{storeA, {}}}, true, {}, {}, 2), "BSEL");
    EXPECT_EQ(Run(EmailQuery({u"from:anna"}), {{storeA, {}}}, true, {}, {}, 1), "BSEL");
}

// The contact and calendar kinds run whatever statement their builder gives, with the store's
// conditions and the kind's sort columns after it.
TEST_F(FinderRowQuery, CardKindsGoThroughTheirBuilders)
{
    ViewCacheTest::Exec(storeA->GetCacheDatabase(),
                        "INSERT INTO ContactDetailsV1(ROWID, FOLDERID, CONTACTNAME, DISPLAYDETAILS, SIZE, FLAGS, "
                        "DATECREATED) VALUES (1, 5, 'Zed', 'z', 10, 0, 10), (2, 5, NULL, 'n', 30, 0, 10), "
                        "(3, 5, 'amy', 'a', 20, 2, 10);");
    EXPECT_EQ(Run(nullptr, {{storeA, {}}}, true, {}, {{DatabaseColumns::Date, true}, {DatabaseColumns::Size, false}}, 2),
              "BS2/5 1/5 EL");
    EXPECT_EQ(Run(nullptr, {{storeA, {}}}, false, {}, {{DatabaseColumns::Name, true}}, 2), "BSr2 r1 EL");
    auto contact = std::dynamic_pointer_cast<ContactInfo>(last->rows[0]);
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->GetDisplayText(), u"Contact\nName: ");
    EXPECT_EQ(contact->displayDetails, u"n");
    EXPECT_EQ(contact->GetAssetType(), 3);
    // The single-row fetch of a contact, and of a row id that is only a message.
    auto fetched = CreateSingleRowDataHandler(storeA, 2, 1);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(std::static_pointer_cast<ContactInfo>(fetched)->name, u"Zed");
    EXPECT_EQ(fetched->store.lock(), storeA);
    EXPECT_FALSE(CreateSingleRowDataHandler(storeA, 2, 7));
    EXPECT_FALSE(CreateSingleRowDataHandler(storeA, 1, 1));
}

// Contact and calendar searches run the view cache's statements over real full-text rows.
TEST_F(FinderRowQuery, ContactAndCalendarSearchesFindTheirRows)
{
    ViewCacheTest::Exec(storeA->GetCacheDatabase(),
                        "INSERT INTO ContactDetailsV1(ROWID, FOLDERID, CONTACTNAME, FLAGS, DATECREATED) VALUES "
                        "(1, 5, 'Anna Berg', 0, 10), (2, 5, 'Bo Lind', 0, 10), (3, 5, 'Hanna 100%', 0, 10);"
                        "INSERT INTO ContactContent(rowid, TEXT) VALUES (1, 'anna berg acme'), (2, 'bo lind acme "
                        "plumbing'), (3, 'hanna');"
                        "INSERT INTO CalendarDetailsV1(ROWID, FOLDERID, STARTDATE, FLAGS, DATECREATED) VALUES "
                        "(1, 5, 100, 0, 10), (2, 5, 200, 0, 10);"
                        "INSERT INTO CalendarSummary(rowid, SUMMARY) VALUES (1, 'Weekly standup'), (2, 'Budget "
                        "review');");
    const FinderSortKeys byRowId {{DatabaseColumns::RowId, true}};
    const auto contacts = [](std::vector<std::u16string> tokens) {
        return ParseQueryTokens(tokens, std::make_shared<QuerySuggestionBuilderContact>());
    };
    const auto events = [](std::vector<std::u16string> tokens) {
        return ParseQueryTokens(tokens, std::make_shared<QuerySuggestionBuilderCalendar>());
    };
    EXPECT_EQ(Run(contacts({u"name:anna"}), {{storeA, {}}}, true, {}, byRowId, 2), "BS1/5 3/5 EL");
    // The LIKE wildcards of the value are the characters themselves.
    EXPECT_EQ(Run(contacts({u"name:100%"}), {{storeA, {}}}, true, {}, byRowId, 2), "BS3/5 EL");
    EXPECT_EQ(Run(contacts({u"name:0_"}), {{storeA, {}}}, true, {}, byRowId, 2), "BSEL");
    EXPECT_EQ(Run(contacts({u"acme"}), {{storeA, {}}}, true, {}, byRowId, 2), "BS1/5 2/5 EL");
    // Operator words in the value are words, not MATCH syntax.
    EXPECT_EQ(Run(contacts({u"acme OR hanna"}), {{storeA, {}}}, true, {}, byRowId, 2), "BSEL");
    EXPECT_EQ(Run(events({u"subject:standup"}), {{storeA, {}}}, false, {}, byRowId, 1), "BSr1 EL");
    auto event = std::dynamic_pointer_cast<CalendarEventInfo>(last->rows.at(0));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->subject, u"Weekly standup");
    EXPECT_EQ(Run(events({u"review"}), {{storeA, {}}}, true, {}, byRowId, 1), "BS2/5 EL");
}

TEST_F(FinderRowQuery, SingleRowFetch)
{
    const std::string emailSql =
        *BuildEmailSearchQuery(nullptr, false, *std::make_unique<SearchParameters>(), {}) + " WHERE detail.ROWID = ?1;";
    EXPECT_TRUE(emailSql.ends_with("ae.ROWID = fr.RECIPIENTID  WHERE detail.ROWID = ?1;")) << emailSql;
    auto row = FetchViewCacheRow(storeA->GetCacheDatabase(), 4, 1);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->store.expired());
    EXPECT_EQ(row->backupAssetTrackId, "00000000-0000-0001-0200-000000000000");
    EXPECT_TRUE(row->GetAttachmentCacheFolder().empty());
    row->store = storeA;
    EXPECT_EQ(row->GetAttachmentCacheFolder(),
              std::filesystem::path(storeA->GetAttachmentCachePath()) / "2-16777216");
    EXPECT_FALSE(FetchViewCacheRow(storeA->GetCacheDatabase(), 4, 99));
    EXPECT_FALSE(FetchViewCacheRow(nullptr, 4, 1));
    EXPECT_FALSE(CreateSingleRowDataHandler(nullptr, 4, 1));
    // A backup id that is no UUID, or a folder the store lacks, gives an empty path, not an error.
    auto other = CreateSingleRowDataHandler(storeA, 4, 2);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->backupAssetTrackId, "b2");
    EXPECT_TRUE(other->GetAttachmentCacheFolder().empty());
    row->folderRowId = 99;
    EXPECT_TRUE(row->GetAttachmentCacheFolder().empty());
    storeA->CloseStore(nullptr, nullptr);
    EXPECT_FALSE(CreateSingleRowDataHandler(storeA, 4, 1));
}

TEST(AttachmentCacheFolderName, UuidBytes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"00000000-0000-0001-0200-000000000000", "2-16777216"},
        {"FFFFFFFF-ffff-ffff-ffff-ffffffffffff", "18446744073709551615-4294967295"},
        {"00000000-0000-0001-0200-00000000000", ""},
        {"00000000-0000-0001-0200x000000000000", ""},
        {"0000000g-0000-0001-0200-000000000000", ""},
        {"{0000000-0000-0001-0200-000000000000}", ""},
        {"", ""},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(AttachmentCacheFolderName(id), name) << id;
}

// A statement the database refuses is reported as not understood, not passed off as no match.
TEST_F(FinderRowQuery, RefusedStatementsAreReported)
{
    ViewCacheTest::Exec(storeA->GetCacheDatabase(), "DROP TABLE MessageContent;");
    const std::string calls = Run(EmailQuery({u"text:x"}), {{storeA, {}}, {storeB, {}}});
    EXPECT_TRUE(calls == "BSF(query not understood)SEL" || calls == "BSSF(query not understood)EL") << calls;
}

TEST_F(FinderRowQuery, StopWhileAnotherThreadHoldsTheStore)
{
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard<std::recursive_timed_mutex> hold(storeA->GetViewCacheLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    SearchStopToken stop;
    auto sink = std::make_shared<RecordingSink>();
    auto run = std::async(std::launch::async, [&] {
        return QueryViewCacheRows(stop, {{storeA, {}}}, {}, nullptr, sink, 4, true, {}, 0, {0, 0});
    });
    // The run has begun and waits for the lock, which is not let go: only the stop can end it.
    const bool begun = BecomesTrue(sink->begun);
    stop.stopped.store(true);
    const bool ended = run.wait_for(kRunEnds) == std::future_status::ready;
    release.set_value();
    holder.join();
    ASSERT_TRUE(begun);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(run.get());
    EXPECT_EQ(sink->calls, "BEL");
    // A stop is never cleared: the same token stops a later run at once.
    EXPECT_FALSE(QueryViewCacheRows(stop, {{storeA, {}}}, {}, nullptr, sink, 4, true, {}, 0, {0, 0}));
}

// The progress handler ends a long step: a LIKE over many long names is cut short by a stop.
TEST_F(FinderRowQuery, StopInsideALongScan)
{
    ViewCacheTest::Exec(storeA->GetCacheDatabase(),
                        "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 61000) "
                        "INSERT INTO AddressEntities(ROWID, NAME, EMAIL) SELECT i, 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', "
                        "'' FROM n;"
                        "WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 61000) "
                        "INSERT INTO MessageRecipients(MESSAGEID, RECIPIENTID, RECIPIENTTYPE) SELECT 1, i, 0 FROM n;");
    SearchStopToken stop;
    auto sink = std::make_shared<RecordingSink>();
    auto run = std::async(std::launch::async, [&] {
        return QueryViewCacheRows(stop, {{storeA, {}}}, {}, EmailQuery({u"from:a%a%a%a%b"}), sink, 4, true, {}, 0,
                                  {0, 0});
    });
    // The store is taken and its statement about to run or running; the scan, unstopped, takes
    // far longer than a stop needs. Stop() returns once the run has ended.
    ASSERT_TRUE(BecomesTrue(sink->storeSet));
    auto stopping = std::async(std::launch::async, [&stop] { stop.Stop(); });
    ASSERT_EQ(stopping.wait_for(kRunEnds), std::future_status::ready);
    ASSERT_EQ(run.wait_for(kRunEnds), std::future_status::ready);
    EXPECT_FALSE(run.get());
    EXPECT_EQ(sink->calls, "BSEL");
}

// Rows stop at once when the stop comes between two steps.
TEST_F(FinderRowQuery, StopBetweenRows)
{
    SearchStopToken stop;
    auto sink = std::make_shared<RecordingSink>();
    sink->onRow = [&stop] { stop.stopped.store(true); };
    EXPECT_FALSE(QueryViewCacheRows(stop, {{storeA, {}}}, {}, nullptr, sink, 4, true, {{DatabaseColumns::RowId, true}}, 0,
                                    {0, 0}));
    EXPECT_EQ(sink->calls, "BS1/5 EL");
}
