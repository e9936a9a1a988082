// The finder's search field offscreen, loaded through the program's own engine with the real
// finder over an MBOX backup made through the engine, and typed into as a user types: the live
// pop-up, Up and Down over header rows, Return committing a suggestion, a click on a suggestion,
// the related-keywords menu, Escape, the history pop-up with its pins, the date picker. Sender
// names that hold markup are shown as text, and an image element in one loads nothing. With a
// folder as its one argument the program also writes its pictures there (render-compare.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "search/FormatQueryDate.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/finder/FinderSearchHistory.h"
#include "ui/framework/DVTokenFieldModel.h"
#include "ui/framework/ItemObjectList.h"

namespace {

namespace fs = std::filesystem;

// Set in main from the program's first argument, before the tests run. While it is empty, Picture
// takes no image.
QString g_pictures;
// Points at a local of main, which outlives the test run. The markup test reads its request list
// to prove that nothing was fetched.
VelmoorTest::LoopbackHttpServer* g_server = nullptr;
// One profile shared by all tests: main sets it up and opens its stores before RUN_ALL_TESTS, and
// drops it before the engine stops. A test that changed it would change what later tests find.
VMRAppCommon::ProfilePtr g_profile;

// processEvents returns early once nothing is pending, so the sleep is what gives timers,
// animations and other threads time. The default 30 rounds last at least 90 ms, Settle(2) at least
// 6 ms.
void Settle(int rounds = 30)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

// Polls for at least 5 seconds (1000 rounds of 5 ms or more) before giving up, and handles events
// in between, without which queued signals would not arrive. The condition runs many times, so it
// must bear repetition. The last call counts what the final round of events brought.
bool Until(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Walks two trees at once: the visual children of an item, then the QObject children that are not
// items, such as pop-ups and menus. Items among the QObject children are skipped, since they are
// reached through their visual parent and would otherwise be found twice.
void CollectItems(QObject* object, const QString& objectName, std::vector<QObject*>& found)
{
    if (object->objectName() == objectName)
        found.push_back(object);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems())
            CollectItems(child, objectName, found);
    }
    for (QObject* child : object->children()) {
        if (!qobject_cast<QQuickItem*>(child))
            CollectItems(child, objectName, found);
    }
}

QObject* Find(QObject* root, const QString& objectName)
{
    std::vector<QObject*> found;
    CollectItems(root, objectName, found);
    return found.empty() ? nullptr : found.front();
}

// Each test gets a new finder, view and window over the shared profile. Keys and clicks go to the
// window as real input events, while results are read from the view's properties and from the
// finder.
class SearchField : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The preferences database is one for the whole run, so queries left by an earlier test
        // would show up as extra rows in the history pop-up and as extra saved queries.
        DraveneCommon::AppPreferences* preferences = DraveneCommon::GetAppPreferences();
        preferences->Remove(FinderSearchHistory::kHistoryKey);
        preferences->Remove(FinderSearchHistory::kSavedKey);
        finder_ = MakeViewModel<DatabaseFinderViewModel>(false);
        std::atomic<bool> done {false};
        // The stores are added on a second thread so that this one can go on handling events in
        // Until. The flag is atomic because both threads use it.
        std::thread worker([&] {
            finder_->AddProfileStores(g_profile, false);
            done = true;
        });
        ASSERT_TRUE(Until([&] { return done.load(); }));
        worker.join();
        component_ = std::make_unique<QQmlComponent>(&VMRAppCommon::VMRApp::Instance()->GetEngine(),
                                                     QUrl(QStringLiteral("qrc:/FinderSearchField.qml")));
        // The model is set before the bindings are first evaluated, so the view does not start
        // with a null model. A failed load gives a null object, which the assertion below reports
        // with the component's error text.
        view_.reset(component_->createWithInitialProperties(
            {{"model", QVariant::fromValue(static_cast<QObject*>(finder_.get()))}}));
        auto* item = qobject_cast<QQuickItem*>(view_.get());
        ASSERT_NE(item, nullptr) << component_->errorString().toStdString();
        window_.resize(640, 420);
        // This sets the visual parent; view_ still owns the item.
        item->setParentItem(window_.contentItem());
        item->setPosition(QPointF(10, 10));
        item->setSize(QSizeF(620, 40));
        window_.show();
        Settle();
        // Key events sent to the window go to the item with active focus, so Type and Key depend
        // on this.
        Input()->forceActiveFocus();
        Settle();
    }
    void TearDown() override
    {
        // The item leaves the window's scene first, then the view goes before the component and
        // the finder, because its bindings still refer to the finder.
        if (auto* item = qobject_cast<QQuickItem*>(view_.get()))
            item->setParentItem(nullptr);
        view_.reset();
        component_.reset();
        finder_.reset();
        Settle();
    }

    QQuickItem* Root() const { return qobject_cast<QQuickItem*>(view_.get()); }
    QQuickItem* Input() const { return qobject_cast<QQuickItem*>(Find(Root(), QStringLiteral("tokenInput"))); }
    QObject* Popup(const char* name) const { return Find(Root(), QString::fromUtf8(name)); }
    // False also if there is no such pop-up. Qt sets "opened" once the enter transition has ended,
    // which is why the tests wait for it with Until.
    bool Opened(const char* name) const
    {
        QObject* popup = Popup(name);
        return popup && popup->property("opened").toBool();
    }
    // One key at a time with a short pause, so the live pop-up sees each intermediate text, as
    // with "f", "fr", "fro". Tests must therefore wait for the rows of the full text.
    void Type(const std::string& text)
    {
        for (char c : text) {
            QTest::keyClick(&window_, c);
            Settle(2);
        }
    }
    void Key(Qt::Key key)
    {
        QTest::keyClick(&window_, key);
        Settle();
    }
    // The pop-up's rows as "title|desc", a header as "#desc".
    std::vector<std::string> PopupRows() const
    {
        // Outside the history, isHighlighted marks a header: the row for "from" reads "#from".
        // With the history shown a highlighted row is no header, so it keeps the "title|desc"
        // form. The result is empty if the view has no list yet.
        std::vector<std::string> rows;
        auto* list = Root()->property("popupList").value<QObject*>();
        auto* items = list ? qobject_cast<ItemObjectList*>(list->property("items").value<QObject*>()) : nullptr;
        for (qint64 i = 0; items && i < items->GetCount(); ++i) {
            QObject* row = items->getObjectAtIndex(i);
            rows.push_back(row->property("isHighlighted").toBool() && !Root()->property("historyShown").toBool()
                               ? "#" + row->property("desc").toString().toStdString()
                               : row->property("title").toString().toStdString() + "|" +
                                     row->property("desc").toString().toStdString());
        }
        return rows;
    }
    std::vector<std::pair<std::string, std::string>> Tokens() const { return finder_->GetQueryTokens()->GetTokens(); }
    // Settles even when no pictures are wanted, so the tests run with the same pauses in both
    // modes.
    void Picture(const char* name)
    {
        Settle();
        if (g_pictures.isEmpty())
            return;
        const QImage picture = window_.grabWindow();
        EXPECT_TRUE(!picture.isNull() && picture.save(g_pictures + "/" + QString::fromUtf8(name)));
    }
    // Clicks the delegate of the pop-up row with that object name, at x.
    void ClickRow(int row, qreal x)
    {
        // The search starts at the window's content item, as an open pop-up's rows lie in the
        // window's overlay and not below the field. Until's result is not needed: after a timeout
        // the pointer is still null and the assertion reports the row. Headers count as rows, so
        // with one header on top the first suggestion is row 1.
        QQuickItem* delegate = nullptr;
        Until([&] {
            delegate = qobject_cast<QQuickItem*>(Find(window_.contentItem(), "suggestion_" + QString::number(row)));
            return delegate != nullptr;
        });
        ASSERT_NE(delegate, nullptr) << row;
        const QPointF at = delegate->mapToScene(QPointF(x, delegate->height() / 2));
        QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, at.toPoint());
        Settle();
    }

    std::shared_ptr<DatabaseFinderViewModel> finder_;
    std::unique_ptr<QQmlComponent> component_;
    std::unique_ptr<QObject> view_;
    QQuickWindow window_;
};

using Rows = std::vector<std::string>;
// The sender names that hold "anna": anna twice, annabel.
constexpr qint64 kAnnaMessages = 3;
using TokenList = std::vector<std::pair<std::string, std::string>>;

TEST_F(SearchField, TypingShowsSuggestionsAndDownReturnCommitsOneAndSearches)
{
    QSignalSpy searches(finder_.get(), &DatabaseFinderViewModel::searchingChanged);
    Type("from:ann");
    // Four rows: the header, the typed text itself, then the two matching names. "anna" sent two
    // messages but is listed once, and "Anders" does not match "ann".
    ASSERT_TRUE(Until([&] { return Opened("suggestionPopup") && PopupRows().size() == 4; }));
    EXPECT_EQ(PopupRows(), (Rows {"#from", "from|ann", "from|anna", "from|annabel"}));
    Picture("finder-search-live.png");
    // Down skips the header; the second Down reaches anna.
    Key(Qt::Key_Down);
    EXPECT_EQ(Root()->property("cursorRow").toInt(), 1);
    // Down goes to row 2, the first Up to row 1, and the second Up stays there because row 0 is
    // the header. The Down after the check reaches row 2 again, "anna", which Return commits.
    Key(Qt::Key_Down);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(Root()->property("cursorRow").toInt(), 1);
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_EQ(Tokens(), (TokenList {{"from", "anna"}}));
    EXPECT_FALSE(Opened("suggestionPopup"));
    // Two changes mean that the search began and ended. Testing IsSearching alone could pass
    // before the search had started.
    ASSERT_TRUE(Until([&] { return searches.count() >= 2 && !finder_->IsSearching(); }));
    EXPECT_EQ(finder_->GetAssetList()->GetCount(), kAnnaMessages);
    Picture("finder-search-tokens.png");
    // Typing again, a click on a suggestion replaces the typed text; Tab keeps it unaccepted.
    Type("subject:pl");
    // Checking the text of row 1 makes sure that the list belongs to the finished input and not to
    // an earlier keystroke such as "subject:p".
    ASSERT_TRUE(Until([&] { return Opened("suggestionPopup") && PopupRows().size() >= 2 && PopupRows()[1] == "subject|pl"; }));
    ClickRow(1, 100);
    EXPECT_EQ(Tokens(), (TokenList {{"from", "anna"}, {"subject", "pl"}}));
    // Backspace takes the last token back into the input.
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Tokens(), (TokenList {{"from", "anna"}}));
    EXPECT_EQ(Input()->property("text").toString(), QStringLiteral("subject:pl"));
    // Escape clears everything.
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Tokens().empty());
    EXPECT_TRUE(Input()->property("text").toString().isEmpty());
}

// Changes a token from "from: bob" to "to: bob" through the bubble's context menu, keeping its
// value, and expects a new search.
TEST_F(SearchField, TheRelatedKeywordsMenuChangesTheTokensKeyword)
{
    finder_->GetQueryTokens()->addToken(QStringLiteral("from:bob"));
    Settle();
    auto* bubble = qobject_cast<QQuickItem*>(Find(Root(), QStringLiteral("token_0")));
    ASSERT_NE(bubble, nullptr);
    QTest::mouseClick(&window_, Qt::RightButton, Qt::NoModifier, bubble->mapToScene(QPointF(8, 8)).toPoint());
    Settle();
    QObject* menu = Find(Root(), QStringLiteral("relatedKeywordMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Until([&] { return menu->property("opened").toBool(); }));
    QQuickItem* second = nullptr;
    // The menu is reached through the meta-object system, by method name, so no private Qt header
    // is needed. Index 1 is the second entry.
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, second), Q_ARG(int, 1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->property("text").toString(), QStringLiteral("to: bob"));
    QSignalSpy searches(finder_.get(), &DatabaseFinderViewModel::searchingChanged);
    // Emits the entry's signal directly, which tests what the choice does and not the menu's mouse
    // handling.
    QMetaObject::invokeMethod(second, "triggered");
    Settle();
    EXPECT_EQ(Tokens(), (TokenList {{"to", "bob"}}));
    EXPECT_GE(searches.count(), 1);
}

TEST_F(SearchField, TheClearButtonStopsARunningSearchElseClearsTheField)
{
    finder_->GetQueryTokens()->addToken(QStringLiteral("from:anna"));
    Settle();
    auto* clear = qobject_cast<QQuickItem*>(Find(Root(), QStringLiteral("searchClearButton")));
    ASSERT_NE(clear, nullptr);
    // Taken once and used for both clicks, so the button has to keep its place between them.
    const QPoint at = clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2)).toPoint();
    // While a search runs, the button stops it and the field keeps its tokens.
    finder_->setSearching(true);
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
    EXPECT_EQ(Tokens(), (TokenList {{"from", "anna"}}));
    // Otherwise it clears the field and lists again.
    QSignalSpy searches(finder_.get(), &DatabaseFinderViewModel::searchingChanged);
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
    EXPECT_TRUE(Tokens().empty());
    EXPECT_GE(searches.count(), 1);
    // Waits for the new listing to end, so that TearDown does not drop the finder in the middle of
    // a search.
    ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
}

TEST_F(SearchField, TheHistoryPopupPinsAndRefillsTheField)
{
    // Each query runs to its end before the next, which fixes the order of the history: the pop-up
    // lists the newest first. The last one holds characters that are special in markup.
    for (const char* query : {"from:anna", "subject:plan 2", "from:a&b<c"}) {
        finder_->GetQueryTokens()->clearTokens();
        finder_->GetQueryTokens()->addToken(QString::fromUtf8(query));
        finder_->refreshAssetList();
        ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
    }
    finder_->GetQueryTokens()->clearTokens();
    auto* history = qobject_cast<QQuickItem*>(Find(Root(), QStringLiteral("searchHistoryButton")));
    ASSERT_NE(history, nullptr);
    QTest::mouseClick(&window_, Qt::LeftButton, Qt::NoModifier,
                      history->mapToScene(QPointF(history->width() / 2, history->height() / 2)).toPoint());
    ASSERT_TRUE(Until([&] { return Opened("suggestionPopup"); }));
    // The titles are empty and the descriptions are rich text: the keyword is bold, and the value
    // is escaped, so "a&b<c" becomes "a&amp;b&lt;c". Refilling the field below must give back the
    // unescaped value.
    EXPECT_EQ(PopupRows(), (Rows {"|<b>from:</b> a&amp;b&lt;c", "|<b>subject:</b> plan 2", "|<b>from:</b> anna"}));
    // The pin of the second row saves that query.
    ClickRow(1, 12);
    Picture("finder-search-history.png");
    std::shared_ptr<std::vector<uint8_t>> saved;
    ASSERT_EQ(DraveneCommon::GetAppPreferences()->GetValue(FinderSearchHistory::kSavedKey, saved), 0);
    ASSERT_EQ(FinderSearchHistory::DecodeQueryList(saved).size(), 1u);
    // A click elsewhere on the first row puts its query into the field.
    ClickRow(0, 200);
    EXPECT_EQ(Tokens(), (TokenList {{"from", "a&b<c"}}));
    EXPECT_FALSE(Opened("suggestionPopup"));
}

TEST_F(SearchField, ADatePieceOpensThePickerAndADayWritesTheToken)
{
    // A day counted from today, so that the picture shows the same month on every run.
    const qint64 days = QDate::currentDate().daysTo(QDate(2026, 1, 15));
    Type("before:" + std::to_string(days));
    ASSERT_TRUE(Until([&] {
        QObject* picker = Root()->property("calendar").value<QObject*>();
        return Opened("datePickerPopup") && picker &&
               picker->property("selectedDate").toDateTime().date() == QDate(2026, 1, 15);
    }));
    EXPECT_FALSE(Opened("suggestionPopup"));
    Picture("finder-search-date.png");
    QObject* calendar = Root()->property("calendar").value<QObject*>();
    ASSERT_NE(calendar, nullptr);
    const QDateTime day(QDate(2026, 1, 2), QTime(0, 0));
    // Emits the calendar's signal for 2 January, a day other than the selected 15th, so the token
    // can only match if the clicked day was used.
    QMetaObject::invokeMethod(calendar, "clicked", Q_ARG(QDateTime, day));
    Settle();
    const QString shortDate = VMRAppCommon::VMRApp::Instance()->getShortFormatDate(day);
    ASSERT_EQ(Tokens().size(), 1u);
    EXPECT_FALSE(shortDate.isEmpty());
    // The short date of the day, read back by the tokenizer as that day.
    EXPECT_EQ(Tokens()[0], (std::pair<std::string, std::string> {"before", DraveneMIMEEngineCommon::FormatQueryDate(day.toSecsSinceEpoch())}));
    EXPECT_FALSE(Opened("datePickerPopup"));
}

TEST_F(SearchField, MarkupInSenderNamesIsShownAsTextAndLoadsNothing)
{
    Type("from:<im");
    // Three rows: the header, the typed text and the sender whose name is an image element. Two
    // Downs therefore reach that sender.
    ASSERT_TRUE(Until([&] { return Opened("suggestionPopup") && PopupRows().size() == 3 && PopupRows()[1] == "from|<im"; }));
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    ASSERT_EQ(Tokens().size(), 1u);
    // rfind from position 0 returning 0 is a test for the prefix. The rest of the name depends on
    // the server's address in this run.
    EXPECT_EQ(Tokens()[0].second.rfind("<img src='http://127.0.0.1:", 0), 0u) << Tokens()[0].second;
    // The history shows the same name a second time, in a rich-text row, where unescaped markup
    // would become an image.
    finder_->showSearchHistory();
    ASSERT_TRUE(Until([&] { return !finder_->IsSearching(); }));
    // At least 300 ms for a request to reach the server, since the check below proves nothing if
    // it comes too early.
    Settle(100);
    EXPECT_TRUE(g_server->Requests().empty());
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt reads these when the application object is made, so they must be set before
    // CreateApplication.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // Takes the picture folder off the arguments by moving argv on by one: from "prog out
    // --gtest_filter=X" the folder "out" is left in the place of the program name and the flag
    // stays visible to GoogleTest. The folder must come first, before any flag.
    if (argc >= 2 && argv[1][0] != '-') {
        g_pictures = QString::fromLocal8Bit(argv[1]);
        QDir().mkpath(g_pictures);
        --argc;
        ++argv;
    }
    // The process id keeps runs at the same time apart.
    const fs::path home = fs::temp_directory_path() / ("velmoor-finder-search-" + std::to_string(getpid()));
    fs::create_directories(home / "mail");
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("VELMOOR_DARK_MODE", "0", 1);
    ::testing::InitGoogleTest(&argc, argv);
    VelmoorTest::LoopbackHttpServer server;
    g_server = &server;
    {
        // The block closes the stream, which writes out the mailbox before the profile reads it.
        std::ofstream out(home / "mail" / "Inbox.mbox", std::ios::binary);
        const std::string image = "<img src='" + server.Url("/x") + "'>";
        // The position gives each message its number: the second, from annabel, is "plan 2" with
        // Message-ID m2. The last two names are quoted because they hold characters that a bare
        // display name may not.
        const std::vector<std::pair<std::string, std::string>> senders {
            {"anna", "anna"}, {"annabel", "annabel"}, {"Anders", "anders"}, {"bob", "bob"}, {"anna", "anna"},
            {"\"" + image + "\"", "img"}, {"\"a&b<c\"", "amp"}};
        int day = 1;
        for (const auto& [name, address] : senders) {
            out << "From x@example.org Mon Jan  5 09:00:00 2026\nFrom: " << name << " <" << address
                << "@example.org>\nTo: bob@example.org\nSubject: plan " << day << "\nMessage-ID: <m" << day
                << "@example.org>\nDate: " << day << " Jan 2026 09:00:00 +0000\n\nBody " << day << ".\n\n";
            ++day;
        }
    }
    auto application = VMRAppCommon::CreateApplication(argc, argv, "Velmoor - Solo");
    if (!application)
        return 1;
    DraveneCommon::GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((home / "prefs.db").string()));
    // Stays 1 if the backup cannot be made, so the program then fails although no test ran.
    int result = 1;
    {
        VelmoorTest::EngineStart engine(home / "engine");
        auto setup = VelmoorTest::MBOXProfileSetup(home / "mail", home / "stores");
        // The steps run in this order and the chain stops at the first that fails: start the
        // engine, set up the profile, back up the mailbox, open the stores.
        if (engine.Start() == 0 && setup &&
            engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, g_profile) == 0 &&
            g_profile->SyncWithSource(true) == 0 &&
            g_profile->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenViewCache, false) == 0) {
            result = RUN_ALL_TESTS();
            g_profile->CloseStores();
        } else {
            std::fprintf(stderr, "cannot make the backup\n");
        }
        // The profile is released and pending events are handled while the engine still runs.
        g_profile.reset();
        Settle();
        engine.Stop();
    }
    DraveneCommon::GetAppPreferences()->Close();
    delete VMRAppCommon::VMRApp::Instance();
    application.reset();
    // With an error code, remove_all does not throw, so a failed clean-up leaves the test result
    // as it is.
    std::error_code ec;
    fs::remove_all(home, ec);
    return result;
}
