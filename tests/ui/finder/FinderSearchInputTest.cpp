// The finder's search field over a real backup (an MBOX profile made through the engine, its view
// cache opened): the tokenizer of each search mode, keystrokes coalesced into suggestion passes,
// the suggestion rows and their grouping, the date picker, related keywords, stopping a search
// and the query recorded by a search run.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "search/FormatQueryDate.h"
#include "search/query/QuerySuggestionBuilder.h"
#include "stores/viewcache/DVViewCacheAssetStore.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/FinderSearchHistory.h"
#include "tests/ui/finder/FolderTreeFixture.h"
#include "ui/finder/FinderSuggestionRows.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/DVTokenFieldModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/ListItems.h"
#include "ui/framework/SelectionViewModel.h"

namespace FinderSearchInputTest {

namespace fs = std::filesystem;
using namespace DraveneMIMEEngineCommon;
using VelmoorUiTest::UiTest;
using Pair = std::pair<std::string, std::string>;
// (title or header, desc, header?)
using Row = std::tuple<std::string, std::string, bool>;
using Rows = std::vector<Row>;

// Flattens items into plain tuples that EXPECT_EQ can compare whole. A header is recognised by
// isHighlighted and carries its text in desc with an empty title, so the header of the from group
// reads {"", "from", true}.
Rows RowsOf(const std::vector<SelectionItemInfo>& items)
{
    Rows rows;
    for (const auto& item : items)
        rows.emplace_back(item.title, item.desc, item.isHighlighted);
    return rows;
}

// Reads the published list through the Qt properties of its rows, so the same expected tuples
// serve both overloads. An object that is not a SelectionViewModel, or a null one, gives no rows,
// which makes the caller's comparison fail instead of dereferencing null.
Rows RowsOf(QObject* list)
{
    Rows rows;
    auto* model = qobject_cast<SelectionViewModel*>(list);
    if (!model)
        return rows;
    for (qint64 i = 0; i < model->GetItems()->GetCount(); ++i) {
        QObject* item = model->GetItems()->getObjectAtIndex(i);
        rows.emplace_back(item->property("title").toString().toStdString(),
                          item->property("desc").toString().toStdString(), item->property("isHighlighted").toBool());
    }
    return rows;
}

// Relative input such as "-1" depends on the clock, so the expected text is computed when the test
// runs and not written into the table.
std::string DateText(const std::u16string& value)
{
    return FormatQueryDate(ParseQueryDate(value, std::time(nullptr)));
}

class SearchInput : public UiTest {
protected:
    // The order matters: the mailbox must exist before the sync, the sync must fill the backup
    // before its view cache is opened, and the finder takes its stores from the opened profile.
    // Each step is asserted, so a test body runs only when the whole chain succeeded.
    void SetUp() override
    {
        UiTest::SetUp();
        const fs::path mail = temp_ / "mail";
        fs::create_directories(mail);
        std::ofstream out(mail / "Inbox.mbox", std::ios::binary);
        // Chosen for the suggestion tests: "anna" twice must be suggested once, "Anders" shows
        // that matching ignores case while sorting does not, "annabel" extends "anna", and "bob"
        // must stay out of the results for "an".
        const char* senders[] = {"anna", "annabel", "Anders", "bob", "anna"};
        int day = 1;
        for (const char* sender : senders) {
            // In an mbox file a line starting with "From " opens a message, and the empty line at
            // the end closes the previous one. The counter makes subject, message id and date
            // differ, so the two mails from "anna" remain separate messages.
            out << "From x@example.org Mon Jan  5 09:00:00 2026\nFrom: " << sender << " <" << sender
                << "@example.org>\nTo: bob@example.org\nSubject: plan " << day << "\nMessage-ID: <m" << day
                << "@example.org>\nDate: " << day << " Jan 2026 09:00:00 +0000\n\nBody " << day << ".\n\n";
            ++day;
        }
        // Closing flushes the stream; the engine reads the file by its path further down and has
        // to find the complete text.
        out.close();
        ASSERT_EQ(engine_.Start(), 0);
        auto setup = VelmoorTest::MBOXProfileSetup(mail, temp_ / "stores");
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile_), 0);
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
        ASSERT_EQ(profile_->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenViewCache, false), 0);
        // Set only after OpenStores succeeded, so TearDown knows whether there is anything to
        // close.
        opened_ = true;
        ASSERT_EQ(DraveneCommon::GetAppPreferences()->OpenFile(
                      DVPlatform::FromHostPath((temp_ / "prefs.db").string())), 0);
        finder_ = MakeViewModel<DatabaseFinderViewModel>(false);
        std::atomic<bool> done {false};
        // The stores are added from a second thread while this one waits in Until. The flag is
        // atomic because the worker writes it while this thread polls it.
        std::thread worker([&] {
            finder_->AddProfileStores(profile_, false);
            done = true;
        });
        ASSERT_TRUE(Until([&] { return done.load(); }));
        worker.join();
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the finder holds the profile's stores, so it goes before they
        // are closed, and the profile goes before the engine stops. Draining after each release
        // lets work that is still queued on this thread finish first.
        finder_.reset();
        Drain();
        DraveneCommon::GetAppPreferences()->Close();
        // GoogleTest runs TearDown even after a failed assertion in SetUp, when profile_ may still
        // be null; the flag keeps CloseStores from being called then.
        if (opened_)
            profile_->CloseStores();
        profile_.reset();
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }
    // The rows of the next live list, after typing the text.
    Rows Suggest(const QString& text)
    {
        // The spy has to be connected before the input is handed over, since the pass runs on a
        // worker and could otherwise publish before anyone counts.
        QSignalSpy lists(finder_.get(), &DatabaseFinderViewModel::searchSuggestionsChanged);
        finder_->handleLiveInput(text);
        EXPECT_TRUE(Until([&] { return lists.count() > 0; }));
        // EXPECT does not end the function, so a timeout has to leave here: last() on an empty spy
        // is not allowed.
        if (lists.isEmpty())
            return {};
        // The second signal argument tells the kinds of list apart: false for live suggestions,
        // true for the search history.
        EXPECT_FALSE(lists.last().at(1).toBool());
        Drain();
        return RowsOf(lists.last().at(0).value<QObject*>());
    }

    // Members are built in this order and destroyed in reverse, so the configuration home is in
    // place before the engine starts and outlives the other members.
    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    // Its initializer reads temp_, which therefore has to stay declared above it.
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
    bool opened_ = false;
    std::shared_ptr<DatabaseFinderViewModel> finder_;
};

}  // namespace FinderSearchInputTest

using namespace FinderSearchInputTest;

// The table fixes the tokenizer's rules. The keyword is matched without regard to case and stored
// in lower case, the value is trimmed, and a keyword the mode lacks leaves the whole piece under
// "everywhere". Only the first colon separates, so "subject:re: plan: b" keeps "re: plan: b" as
// its value.
TEST_F(SearchInput, TheTokenizerUsesTheVocabularyOfTheSearchMode)
{
    struct Case {
        int mode;
        std::string piece;
        Pair token;
    };
    const std::string today = DateText(u"0");
    const std::string yesterday = DateText(u"-1");
    // A date already in the field's own output format. Typing it back must give the identical
    // text, otherwise a token would change each time it is edited.
    const std::string written = FormatQueryDate(ParseQueryDate(u"-40", std::time(nullptr)));
    const Case cases[] = {
        {0, "from:anna", {"from", "anna"}},
        {3, "From: anna ", {"from", "anna"}},
        {1, "from:anna", {"everywhere", "from:anna"}},
        {1, "name:anna", {"name", "anna"}},
        {2, "attendee:bob", {"attendee", "bob"}},
        {2, "to:bob", {"everywhere", "to:bob"}},
        {0, "operator:AND", {"operator", "AND"}},
        {0, "operator:or", {"operator", "OR"}},
        {0, "AND", {"everywhere", "AND"}},
        {0, "colour:red", {"everywhere", "colour:red"}},
        {0, "subject:re: plan: b", {"subject", "re: plan: b"}},
        {0, "date:-1", {"date", yesterday}},
        {0, "after:0", {"after", today}},
        {0, "before:" + written, {"before", written}},
        // A date the field cannot read keeps its text (the search says so); an ISO date is read.
        {0, "before:not a date", {"before", "not a date"}},
        {0, "after:2019-06-01", {"after", FormatQueryDate(ParseQueryDate(u"2019-06-01", std::time(nullptr)))}},
        {0, "date:", {"date", today}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.piece);
        // The mode is state of the finder and carries over from the previous case, so it is set
        // for each one.
        finder_->setSearchMode(c.mode);
        EXPECT_EQ(finder_->QueryTokenizer(c.piece), c.token);
    }
    // The ISO row of the table computes its expected value with the same functions the tokenizer
    // is compared against. This check shows that the ISO text was really read and did not fall
    // back to today, which is what an empty "date:" gives.
    EXPECT_NE(FormatQueryDate(ParseQueryDate(u"2019-06-01", std::time(nullptr))), today);
    // The date texts read back as the same day.
    QuerySuggestionBuilderEmail vocabulary;
    for (const std::string& text : {today, yesterday, written}) {
        // The cast yields null for anything but a date item, so a text that the vocabulary takes
        // as plain words fails at the assertion below.
        auto item = std::dynamic_pointer_cast<QuerySuggestionItemDate>(
            vocabulary.ParseToken(u"date:" + QString::fromStdString(text).toStdU16String()));
        ASSERT_TRUE(item);
        EXPECT_EQ(FormatQueryDate(item->GetDate()), text);
    }
    // The field splits at tabs and line feeds and drops empty pieces before the tokenizer.
    finder_->setSearchMode(0);
    // Split at the separators this is "from:anna", an empty piece, two spaces, "subject:plan" and
    // one space. The three blank pieces vanish and the two criteria keep their order.
    finder_->GetQueryTokens()->addToken(QStringLiteral("from:anna\t\t  \nsubject:plan\t "));
    EXPECT_EQ(finder_->GetQueryTokens()->GetTokens(), (std::vector<Pair> {{"from", "anna"}, {"subject", "plan"}}));
}

TEST_F(SearchInput, SeveralCriteriaTypedOnOneLineBecomeOneTokenEach)
{
    auto day = [](const char16_t* text) { return FormatQueryDate(ParseQueryDate(text, std::time(nullptr))); };
    struct Case {
        int mode;
        std::string line;
        std::vector<Pair> tokens;
    };
    // In "subject:project plan  From:anna" the word "plan" has no keyword and joins the subject,
    // while "From:" starts a second token. The double space between them ends up in neither value.
    const Case cases[] = {
        {0, "after:2019-06-01 before:2019-06-30", {{"after", day(u"2019-06-01")}, {"before", day(u"2019-06-30")}}},
        // Words without a keyword stay with the criterion they follow; a keyword starts a new one.
        {0, "subject:project plan  From:anna", {{"subject", "project plan"}, {"from", "anna"}}},
        {0, "quarterly report from:anna", {{"everywhere", "quarterly report"}, {"from", "anna"}}},
        {0, "subject:re: plan: b", {{"subject", "re: plan: b"}}},
        // A keyword the mode lacks is plain text and splits nothing.
        {1, "name:anna from:bob", {{"name", "anna from:bob"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        finder_->setSearchMode(c.mode);
        // Tokens accumulate in the field, so those of the previous case have to go before the next
        // line is added.
        finder_->GetQueryTokens()->clearTokens();
        finder_->GetQueryTokens()->addToken(QString::fromStdString(c.line));
        EXPECT_EQ(finder_->GetQueryTokens()->GetTokens(), c.tokens);
    }
}

TEST_F(SearchInput, KeystrokesDuringAPassAreCoalescedIntoOneMorePassForTheNewestText)
{
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    std::vector<std::string> passes;
    // The hook runs inside the pass on the worker thread. It records the text and blocks the first
    // pass, which gives this thread a fixed window in which to type more.
    finder_->SetSuggestionPassHook([&](const QString& text) {
        std::unique_lock<std::mutex> hold(lock);
        passes.push_back(text.toStdString());
        // Only the first pass waits. The wait gives up the mutex while it sleeps, so the test can
        // still read the list of passes.
        if (passes.size() == 1)
            changed.wait(hold, [&] { return release; });
    });
    QSignalSpy lists(finder_.get(), &DatabaseFinderViewModel::searchSuggestionsChanged);
    finder_->handleLiveInput(QStringLiteral("from:a"));
    ASSERT_TRUE(Until([&] {
        std::lock_guard<std::mutex> hold(lock);
        return !passes.empty();
    }));
    // Typed while the pass for "from:a" is held. "from:an" is replaced by "from:annab" before a
    // pass can pick it up, so it must not appear among the recorded passes.
    finder_->handleLiveInput(QStringLiteral("from:an"));
    // An emptied input asks for nothing and starts no second worker.
    finder_->handleLiveInput(QString());
    finder_->handleLiveInput(QStringLiteral("from:annab"));
    {
        // The flag changes under the mutex that the waiting predicate uses; otherwise the worker
        // could test it, miss the notification and sleep on.
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(Until([&] { return lists.count() == 2; }));
    // The worker ends once idle: a new keystroke starts the next one.
    ASSERT_TRUE(Until([&] {
        std::lock_guard<std::mutex> hold(lock);
        return passes.size() == 2;
    }));
    // No further pass follows, from this worker or a second one.
    for (int i = 0; i < 30; ++i) {
        // Thirty rounds of 10 ms give an unwanted pass about 0.3 seconds to show itself, and
        // draining in each round lets its list reach the spy.
        Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(passes, (std::vector<std::string> {"from:a", "from:annab"}));
    }
    EXPECT_EQ(lists.count(), 2);
    Drain();
    // The rows belong to the newest text: "annab" itself as typed, then "annabel", the one sender
    // that contains it.
    EXPECT_EQ(RowsOf(lists.last().at(0).value<QObject*>()),
              (Rows {{"", "from", true}, {"from", "annab", false}, {"from", "annabel", false}}));
    // The hook captures local variables by reference, so it is removed before another pass runs
    // and before they go out of scope.
    finder_->SetSuggestionPassHook(nullptr);
    EXPECT_FALSE(Suggest(QStringLiteral("from:ann")).empty());
}

TEST_F(SearchInput, SuggestionsComeFromTheOpenViewCachesGroupedAndOnce)
{
    // A store that is not a view cache is no source of values.
    VelmoorFinderTest::Fixture other;
    finder_->AddStore(other.store, "Other");
    Drain();
    // Confirms that the second store was really added; without it the next check would pass for
    // the wrong reason.
    ASSERT_EQ(finder_->TakeSelection().stores.size(), 2u);
    // The typed value first, then the senders that hold it, each pair once, in byte order.
    EXPECT_EQ(Suggest(QStringLiteral("from:an")),
              (Rows {{"", "from", true}, {"from", "Anders", false}, {"from", "an", false}, {"from", "anna", false},
                     {"from", "annabel", false}}));
    // An empty value offers the whole fixed set. In byte order the brackets come before the
    // letters.
    EXPECT_EQ(Suggest(QStringLiteral("operator:")),
              (Rows {{"", "Operators", true}, {"operator", "(", false}, {"operator", ")", false},
                     {"operator", "AND", false}, {"operator", "OR", false}}));
    // Contacts mode asks the contact tables: this backup has none.
    finder_->setSearchMode(1);
    EXPECT_EQ(Suggest(QStringLiteral("name:an")), (Rows {{"", "name", true}, {"name", "an", false}}));
    finder_->setSearchMode(0);
    // A closed store gives nothing but the typed value.
    for (const StoreChoice& choice : finder_->TakeSelection().stores) {
        // The foreign store fails the cast and is left alone. The closed view caches stay listed
        // in the finder, so the next pass still meets them and has to cope.
        if (auto store = std::dynamic_pointer_cast<DVViewCacheAssetStore>(choice.store))
            store->CloseStore(nullptr, nullptr);
    }
    EXPECT_EQ(Suggest(QStringLiteral("from:an")), (Rows {{"", "from", true}, {"from", "an", false}}));
}

TEST_F(SearchInput, SuggestionRowsGroupByTitleAndSortByKeywordThenValue)
{
    QuerySuggestionBuilderEmail vocabulary;
    // The group holds "b" twice and an item with another keyword, to show that duplicates collapse
    // and that a row goes under its group's title whatever its own keyword is.
    auto subject = std::make_shared<QuerySuggestionItemGroup>(u"subject");
    subject->AddItem(std::make_shared<QuerySuggestionItemText>(QueryKeyword::Subject, u"b"));
    subject->AddItem(std::make_shared<QuerySuggestionItemText>(QueryKeyword::Subject, u"a"));
    subject->AddItem(std::make_shared<QuerySuggestionItemText>(QueryKeyword::Subject, u"b"));
    subject->AddItem(std::make_shared<QuerySuggestionItemText>(QueryKeyword::From, u"z"));
    auto outer = std::make_shared<QuerySuggestionItemGroup>(u"Dates");
    auto inner = std::make_shared<QuerySuggestionItemGroup>(u"near");
    const int64_t day = ParseQueryDate(u"0", std::time(nullptr));
    inner->AddItem(std::make_shared<QuerySuggestionItemDate>(QueryKeyword::Before, day));
    inner->AddItem(std::make_shared<QuerySuggestionItemOperator>(QueryOperator::Or));
    outer->AddItem(inner);
    const std::vector<QuerySuggestionItemPtr> items {
        std::make_shared<QuerySuggestionItemOperator>(QueryOperator::And),
        subject,
        std::make_shared<QuerySuggestionItemText>(QueryKeyword::From, u"x<y"),
        outer,
        std::make_shared<QuerySuggestionItemOperator>(QueryOperator::And),
    };
    // Groups are ordered by title in byte order, so "Dates/near" and "Operators" precede "from"
    // and "subject". A nested group joins the titles with a slash. Loose items are grouped by
    // keyword, operators under "Operators". Inside a group the keyword sorts before the value,
    // which puts from "z" ahead of subject "a", and the second "b" and the second AND disappear.
    EXPECT_EQ(RowsOf(FinderSuggestions::BuildSuggestionRows(vocabulary, items)),
              (Rows {{"", "Dates/near", true},
                     {"before", FormatQueryDate(day), false},
                     {"operator", "OR", false},
                     {"", "Operators", true},
                     {"operator", "AND", false},
                     {"", "from", true},
                     {"from", "x<y", false},
                     {"", "subject", true},
                     {"from", "z", false},
                     {"subject", "a", false},
                     {"subject", "b", false}}));
}

TEST_F(SearchInput, ADatePieceOpensTheDatePickerInsteadOfAList)
{
    // The picker is asked for from the suggestion worker; a queued connection brings it to this
    // thread as it reaches the page (a signal spy would be written from the worker while read here).
    QObject receiver;
    // Filled by the lambda on the thread of the receiver, which is this one, so it needs no lock.
    std::vector<std::pair<QString, QDateTime>> pickers;
    QObject::connect(
        finder_.get(), &DatabaseFinderViewModel::showDatePicker, &receiver,
        [&](const QString& keyword, const QDateTime& date) { pickers.emplace_back(keyword, date); },
        Qt::QueuedConnection);
    QSignalSpy lists(finder_.get(), &DatabaseFinderViewModel::searchSuggestionsChanged);
    finder_->handleLiveInput(QStringLiteral("before:-2"));
    ASSERT_TRUE(Until([&] { return pickers.size() == 1; }));
    EXPECT_EQ(pickers[0].first, QStringLiteral("before"));
    EXPECT_EQ(pickers[0].second.toSecsSinceEpoch(), ParseQueryDate(u"-2", std::time(nullptr)));
    // The next keystroke's list proves the date pass built none.
    EXPECT_FALSE(Suggest(QStringLiteral("from:b")).empty());
    // This spy was connected before both inputs. A list built for "before:-2" would bring the
    // count to 2.
    EXPECT_EQ(lists.count(), 1);
}

TEST_F(SearchInput, RelatedKeywordsOfATokensKeyword)
{
    auto descs = [&](const QString& token) {
        std::vector<std::string> texts;
        auto* list = qobject_cast<ItemObjectList*>(finder_->getRelatedKeywords(token));
        // The list is a child of the finder, which therefore deletes it under Qt's parent rule;
        // the caller must not.
        EXPECT_EQ(list->parent(), finder_.get());
        for (qint64 i = 0; i < list->GetCount(); ++i)
            texts.push_back(qobject_cast<IconInfoItem*>(list->getObjectAtIndex(i))->GetDesc().toStdString());
        return texts;
    };
    using Texts = std::vector<std::string>;
    // The related keywords include the one asked about, and the date keywords form a set of their
    // own.
    EXPECT_EQ(descs(QStringLiteral("from")), (Texts {"from", "to", "cc", "bcc", "list", "everywhere"}));
    EXPECT_EQ(descs(QStringLiteral("before")), (Texts {"date", "before", "after"}));
    finder_->setSearchMode(1);
    EXPECT_EQ(descs(QStringLiteral("name")), (Texts {"name", "everywhere"}));
}

TEST_F(SearchInput, StopSearchEndsARunningSearchAndOtherwiseOnlyClearsSearching)
{
    // None running.
    finder_->setSearching(true);
    // With no search to end, the call still has to reset the searching state that was set by hand.
    finder_->stopSearch();
    ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
    // One running: it is stopped and publishes nothing.
    finder_->IterateFoldersRecursive([](StoreFolderInfo* entry) { entry->SetSelected(true); });
    // Connected after the first half, so it counts only what the second search publishes.
    QSignalSpy published(finder_->GetAssetList(), SIGNAL(listChanged()));
    finder_->refreshAssetList();
    // Called straight after the start, with no events handled in between. The later Drain delivers
    // anything still queued, so a late publication would be counted.
    finder_->stopSearch();
    ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
    Drain();
    EXPECT_EQ(published.count(), 0);
}

TEST_F(SearchInput, ASearchRunRecordsItsQueryAndTheHistoryListIsShown)
{
    QSignalSpy lists(finder_.get(), &DatabaseFinderViewModel::searchSuggestionsChanged);
    finder_->GetQueryTokens()->addToken(QStringLiteral("from:anna"));
    finder_->refreshAssetList();
    ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
    finder_->GetQueryTokens()->clearTokens();
    // A run without tokens must leave no entry: the history below has the single row of the first
    // run.
    finder_->refreshAssetList();
    ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
    // The text differs from the recorded query only in case. Still one row is listed afterwards,
    // so the call found the existing entry and did not add a second one.
    finder_->updateSearchSavestate(QStringLiteral("FROM:ANNA"), true);
    finder_->showSearchHistory();
    // Checked without waiting: the history list is signalled during the call itself, unlike the
    // suggestions that come from a worker.
    ASSERT_EQ(lists.count(), 1);
    EXPECT_TRUE(lists[0][1].toBool());
    Drain();
    EXPECT_EQ(RowsOf(lists[0][0].value<QObject*>()), (Rows {{"", "<b>from:</b> anna", true}}));
    EXPECT_EQ(lists[0][0].value<QObject*>()->parent(), finder_.get());
}

TEST_F(SearchInput, SuggestionPassesDuringSnapshotChangesEndCleanly)
{
    QSignalSpy lists(finder_.get(), &DatabaseFinderViewModel::searchSuggestionsChanged);
    // Alternates between two snapshot modes, so the rows are replaced again and again while passes
    // for "from:a0" to "from:a5" may still be running.
    for (int i = 0; i < 6; ++i) {
        finder_->handleLiveInput(QStringLiteral("from:a") + QString::number(i));
        // The rows are rebuilt on a worker and swapped in on this thread while the pass reads.
        finder_->handleSnapshotChanged(i % 2 == 0 ? 2 : 0, QDateTime());
        Drain();
    }
    ASSERT_TRUE(Until([&] { return finder_->GetBusyText().isEmpty() && !finder_->IsSearching(); }));
    // How many lists arrive depends on how the passes coalesce, so the test asks for at least one
    // and then checks only the header row, which does not depend on timing.
    ASSERT_TRUE(Until([&] { return lists.count() > 0; }));
    Drain();
    EXPECT_EQ(RowsOf(lists.last().at(0).value<QObject*>()).front(), (Row {"", "from", true}));
}
