/*
 * Drives the dashboard workflow through its view models against in-memory agents and profiles, and
 * checks what the sidebar, the content page and the main window's view stack hold afterwards. The
 * base fixture swaps in its own agent manager for each test and puts the previous one back. Tests
 * open a dashboard on a fresh main window, select by title, let queued work run, then read the
 * models. A second fixture replaces the opening and closing of profile stores with a counted gate,
 * so that a search can be stopped halfway through loading.
 */
#include "ui/workflows/DashboardWorkflow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>

#include "core/time/ZoneArithmetic.h"
#include "core/timer/TimerScheduler.h"
#include "tests/agents/usb/AgentDoubles.h"
#include "tests/core/time/ZoneFixture.h"
#include "tests/core/timer/FakeTimerClock.h"
#include "tests/profiles/engine/MemoryProfile.h"
#include "tests/support/TempDir.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/ProfilesListViewModel.h"
#include "ui/dashboard/SidebarContentViewModel.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/framework/DashViewModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/settings/PreferencesViewModel.h"
#include "ui/settings/StorageSpacesViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace {

using namespace VMRAppCommon;
using Status = DVWorkflowViewModel::WorkflowResultStatus;
using VelmoorUiTest::UiTest;

// Counts as the engine keeps them: written through the profile's own day keys, or set outright.
class CountedProfile : public ProfileEngineTest::MemoryProfile {
public:
    CountedProfile(const std::u16string& name, const std::string& uid)
        : MemoryProfile(name, uid, u"/nonexistent", ProfileKindBackup)
    {
    }
    // Replaces the day counts and the total together. The lock covers the vector, which a
    // dashboard refresh may be reading while the test writes. Each day's key must be a midnight in
    // seconds since the epoch for the chart to find it; the chart test relies on other keys being
    // passed over.
    void SetDays(std::vector<AssetCountDay> days, uint64_t total)
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        assetCountDays = std::move(days);
        totalAssetCount.store(total);
    }
    void SetTotal(uint64_t total) { totalAssetCount.store(total); }
};

// The list in the manager's order.
class Profiles : public AgentDoubles::ProfileManager {
public:
    // Returns a copy of the matching pointers, so a caller can walk the result while a test
    // appends another profile. An empty filter matches every profile. The filter runs with the
    // plain, non-recursive mutex held, so it must not call back into this object or it would
    // deadlock.
    ProfileList GetProfiles(std::function<bool(ProfilePtr)> filter) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        ProfileList out;
        for (const auto& profile : list_)
            if (!filter || filter(profile))
                out.push_back(profile);
        return out;
    }
    uint64_t GetProfileCount() override
    {
        std::lock_guard<std::mutex> hold(lock_);
        return list_.size();
    }
    void Append(const ProfilePtr& profile)
    {
        std::lock_guard<std::mutex> hold(lock_);
        list_.push_back(profile);
    }

private:
    std::mutex lock_;
    ProfileList list_;
};

// The scheduler's clock, which is the engine's "now", standing at a chosen time.
class FixedNow {
public:
    // Build this before the dashboard that is to see the chosen time. Locals are destroyed in
    // reverse order, so the dashboard is then gone before the destructor swaps the scheduler back.
    explicit FixedNow(int64_t now) : clock_(std::make_shared<VelmoorTest::FakeTimerClock>(now))
    {
        DraveneMIMEEngineCommon::StartTimerScheduler(clock_, 15);
    }
    // The scheduler is shared by the whole process, so it is shut down and started again on the
    // system clock. Otherwise later tests would go on reading this test's frozen time.
    ~FixedNow()
    {
        DraveneMIMEEngineCommon::ShutdownTimerScheduler();
        DraveneMIMEEngineCommon::StartTimerScheduler(DraveneMIMEEngineCommon::SystemTimerClock(), 15);
    }
    void Set(int64_t now) { clock_->Set(now); }

private:
    std::shared_ptr<VelmoorTest::FakeTimerClock> clock_;
};

// GoogleTest builds a new fixture object for every test, so the main window, the profile list and
// the uid counter start afresh each time. The agent manager and the help address live outside the
// fixture, which is why set-up and tear-down handle them explicitly.
class Dashboard : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Kept before the double is installed, because tear-down has to hand exactly this manager
        // back.
        previous_ = GetAgentManager();
        agents_ = std::make_shared<AgentDoubles::AgentManager>();
        agent_ = std::make_shared<AgentDoubles::Agent>("local-agent");
        // The agent shares this list with the fixture, so a profile added later in a test reaches
        // the agent without further wiring. A test that replaces the list must assign it to the
        // agent again.
        agent_->profiles = profiles_;
        agents_->agents["local-agent"] = agent_;
        SetAgentManager(agents_);
        SetHelpAddress("");
    }
    void TearDown() override
    {
        // Queued work runs first, while the doubles are still installed; after the swap it would
        // meet the previous manager.
        Drain();
        SetHelpAddress("");
        SetAgentManager(previous_);
        UiTest::TearDown();
    }
    // Gives each profile its own uid, "uid-1", "uid-2" and so on, since the search tests count
    // openings and closings by uid. An open dashboard does not show the new profile until it
    // refreshes or its list is shown again.
    std::shared_ptr<CountedProfile> Add(const std::u16string& name)
    {
        auto profile = std::make_shared<CountedProfile>(name, "uid-" + std::to_string(++made_));
        profiles_->Append(profile);
        return profile;
    }
    std::shared_ptr<DashboardWorkflow> Open()
    {
        auto dashboard = std::make_shared<DashboardWorkflow>();
        dashboard->Show(main_);
        // Showing the dashboard queues work; without this the tests could read the models before
        // they are filled.
        Drain();
        return dashboard;
    }
    // Index 0 is the oldest day and the last index is today, so the expected vectors in the tests
    // read from left to right in time.
    static std::vector<int64_t> Counts(DashViewModel& dash)
    {
        std::vector<int64_t> counts;
        for (int at = 0; at < dash.getChartValueCount(); ++at)
            counts.push_back(dash.getBackupCountAtIndex(at));
        return counts;
    }
    static std::vector<int64_t> Days(DashViewModel& dash)
    {
        std::vector<int64_t> days;
        for (int at = 0; at < dash.getChartValueCount(); ++at)
            days.push_back(dash.getTimeAtIndex(at).toSecsSinceEpoch());
        return days;
    }
    // Matches the title exactly and gives null when there is none. Callers use the result
    // directly, so they must ask for a title that the sidebar has.
    static SidebarItemData* Entry(SidebarContentViewModel& sidebar, const char* title)
    {
        for (auto* entry : sidebar.GetEntries())
            if (entry->GetTitle() == QString::fromUtf8(title))
                return entry;
        return nullptr;
    }
    static std::string Selected(SidebarContentViewModel& sidebar)
    {
        return sidebar.GetSelectedItem() ? sidebar.GetSelectedItem()->GetTitle().toStdString() : std::string();
    }

    std::shared_ptr<DVWorkflowViewModel> main_ = MakeViewModel<DVWorkflowViewModel>();
    std::shared_ptr<Profiles> profiles_ = std::make_shared<Profiles>();
    std::shared_ptr<AgentDoubles::AgentManager> agents_;
    std::shared_ptr<AgentDoubles::Agent> agent_;

private:
    std::shared_ptr<IVMRAgentManager> previous_;
    int made_ = 0;
};

TEST_F(Dashboard, TheSidebarHoldsTheElevenEntriesAndOpensOnTheDashboard)
{
    auto dashboard = Open();
    auto sidebar = dashboard->GetSidebarViewModel();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"General", ""},
        {"Dashboard", "qrc:/Common/Resources/dashboard_white_40.png"},
        {"Storage Spaces", "qrc:/Common/Resources/spaces_white_40.png"},
        {"My Backups", ""},
        {"My Backup Profiles", "qrc:/Common/Resources/local_profiles_white_40.png"},
        {"Exclusive Tools", ""},
        {"Import", "qrc:/Common/Resources/import_header_white_40.png"},
        {"Search", "qrc:/Common/Resources/search_data_white_40.png"},
        {"Convert", "qrc:/Common/Resources/convert_data_white_40.png"},
        {"Preferences", "qrc:/Common/Resources/preferences_white_40.png"},
        {"Help", "qrc:/Common/Resources/help_40.png"},
    };
    ItemObjectList* items = sidebar->GetSidebarItems();
    // Stops the test on a different count, so the loop below cannot index past the end of the
    // list.
    ASSERT_EQ(items->GetCount(), static_cast<qint64>(expected.size()));
    for (size_t at = 0; at < expected.size(); ++at) {
        auto* entry = qobject_cast<SidebarItemData*>(items->getObjectAtIndex(static_cast<qint64>(at)));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->GetTitle().toStdString(), expected[at].first);
        EXPECT_EQ(entry->GetIcon().toStdString(), expected[at].second);
    }
    // The two import actions are sub-items and do not count among the eleven entries above.
    auto* import = Entry(*sidebar, "Import")->GetSubItems();
    ASSERT_EQ(import->GetCount(), 2);
    EXPECT_EQ(import->getObjectAtIndex(0)->property("title").toString().toStdString(), "Import Data");
    EXPECT_EQ(import->getObjectAtIndex(1)->property("title").toString().toStdString(), "Open Backup Archive");
    EXPECT_EQ(import->getObjectAtIndex(1)->property("icon").toString().toStdString(),
              "qrc:/Common/Resources/open_archive_white_40.png");

    EXPECT_EQ(Selected(*sidebar), "Dashboard");
    EXPECT_EQ(sidebar->GetContentView().toStdString(), "qrc:/DashView.qml");
    EXPECT_EQ(sidebar->GetContentViewModel(), dashboard->GetDashViewModel().get());
    // No profile: no "Search"; no help address: no "Help".
    EXPECT_FALSE(Entry(*sidebar, "Search")->IsVisible());
    EXPECT_FALSE(Entry(*sidebar, "Help")->IsVisible());
    ASSERT_EQ(main_->GetStackSize(), 1u);
    EXPECT_EQ(main_->GetStack().front().view, DashboardWorkflow::kSidebarView);
}

TEST_F(Dashboard, EveryTitleIsAnsweredByItsRow)
{
    auto dashboard = Open();
    auto sidebar = dashboard->GetSidebarViewModel();
    // One row per title, run in order on the same dashboard. The order matters: a title that shows
    // no page leaves the previous one standing, so the rows after "Preferences" expect the
    // preferences page until the final "Dashboard" row changes it. The rows "dashboard" and
    // "Dashboard " pin down that titles are matched with case and trailing space counted.
    struct Case {
        const char* title;
        bool shown;
        const char* contentView;
        size_t stack;  // the main window's stack afterwards
        // Null means the title is not compared. "Open Backup Archive" has null here and still
        // pushes a window, as its stack size of 2 says.
        const char* pushedTitle;
    };
    const Case cases[] = {
        {"Storage Spaces", true, "qrc:/StorageSpacesView.qml", 1, nullptr},
        {"My Backup Profiles", true, "qrc:/LocalProfilesView.qml", 1, nullptr},
        {"Preferences", true, "qrc:/PreferencesView.qml", 1, nullptr},
        {"Import Data", false, "qrc:/PreferencesView.qml", 2, "Import Data"},
        {"Open Backup Archive", false, "qrc:/PreferencesView.qml", 2, nullptr},
        {"Convert", false, "qrc:/PreferencesView.qml", 2, "Convert Data"},
        {"Help", false, "qrc:/PreferencesView.qml", 1, nullptr},
        {"General", false, "qrc:/PreferencesView.qml", 1, nullptr},
        {"Import", false, "qrc:/PreferencesView.qml", 1, nullptr},
        {"dashboard", false, "qrc:/PreferencesView.qml", 1, nullptr},
        {"Dashboard ", false, "qrc:/PreferencesView.qml", 1, nullptr},
        {"Dashboard", true, "qrc:/DashView.qml", 1, nullptr},
    };
    std::string selected = "Dashboard";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(dashboard->HandleSidebarSelection(c.title), c.shown);
        Drain();
        EXPECT_EQ(sidebar->GetContentView().toStdString(), c.contentView);
        auto stack = main_->GetStack();
        ASSERT_EQ(stack.size(), c.stack);
        if (c.stack == 2) {
            EXPECT_EQ(stack.back().view, DVWorkflowViewModel::kDecorativeView);
            auto* pushed = qobject_cast<DVWorkflowViewModel*>(stack.back().model.get());
            ASSERT_TRUE(pushed);
            if (c.pushedTitle)
                EXPECT_EQ(pushed->GetTitle().toStdString(), c.pushedTitle);
            // Ending the pushed workflow brings the main window back to one view, which the stack
            // sizes in the following rows take for granted. The pop may come later, hence the
            // wait.
            pushed->EndWorkflow(Status::Cancelled);
            ASSERT_TRUE(Until([&] { return main_->GetStackSize() == 1; }));
        }
        // Through the sidebar the same row acts, and only a shown entry is marked.
        if (c.shown)
            selected = c.title;
    }
    // The first pass ended on "Dashboard", so that is the selection here. Rows that push a window
    // are left out, which keeps the main stack at one throughout. After a title that shows
    // nothing, such as "General", the earlier entry must still be the only one marked.
    for (const Case& c : cases) {
        if (c.stack != 1 || std::string(c.title) == "Help")
            continue;
        sidebar->handleSelection(QString::fromUtf8(c.title));
        Drain();
        if (c.shown)
            selected = c.title;
        EXPECT_EQ(Selected(*sidebar), selected) << c.title;
        for (auto* entry : sidebar->GetEntries())
            EXPECT_EQ(entry->IsSelected(), entry->GetTitle().toStdString() == selected) << c.title;
    }
}

TEST_F(Dashboard, ContentModelsAreMadeOnceAndBackSelectsTheDashboard)
{
    auto dashboard = Open();
    auto sidebar = dashboard->GetSidebarViewModel();
    struct Case {
        const char* title;
        std::function<void(QObject*)> back;
    };
    const Case cases[] = {
        {"Storage Spaces", [](QObject* page) { qobject_cast<StorageSpacesViewModel*>(page)->handleBackClicked(); }},
        {"My Backup Profiles", [](QObject* page) { qobject_cast<ProfilesListViewModel*>(page)->handleBackClicked(); }},
        {"Preferences", [](QObject* page) { qobject_cast<PreferencesViewModel*>(page)->handleBackClicked(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        sidebar->handleSelection(QString::fromUtf8(c.title));
        Drain();
        QObject* first = sidebar->GetContentViewModel();
        ASSERT_TRUE(first);
        EXPECT_EQ(Selected(*sidebar), c.title);
        // Shown, it has the main-thread object as Qt parent.
        EXPECT_EQ(first->parent(), Anchor());
        // Leaving for the dashboard and coming back is what tells a kept model from a new one; the
        // pointer must be the same as on the first visit.
        sidebar->handleSelection(QStringLiteral("Dashboard"));
        Drain();
        sidebar->handleSelection(QString::fromUtf8(c.title));
        Drain();
        EXPECT_EQ(sidebar->GetContentViewModel(), first) << "made once and kept";
        c.back(first);
        ASSERT_TRUE(Until([&] { return Selected(*sidebar) == "Dashboard"; }));
        EXPECT_EQ(sidebar->GetContentView().toStdString(), "qrc:/DashView.qml");
        EXPECT_FALSE(Entry(*sidebar, c.title)->IsSelected());
    }
}

TEST_F(Dashboard, TheProfileListReloadsWhenShownAgain)
{
    Add(u"First");
    auto dashboard = Open();
    auto sidebar = dashboard->GetSidebarViewModel();
    sidebar->handleSelection(QStringLiteral("My Backup Profiles"));
    auto* list = qobject_cast<ProfilesListViewModel*>(sidebar->GetContentViewModel());
    ASSERT_TRUE(list);
    // Waiting for the first load to finish before adding "Second" matters: a slow first load could
    // otherwise pick up both profiles, and the test would pass without any reload.
    ASSERT_TRUE(Until([&] { return list->ProfileItems()->GetCount() == 1; }));
    Add(u"Second");
    sidebar->handleSelection(QStringLiteral("Dashboard"));
    sidebar->handleSelection(QStringLiteral("My Backup Profiles"));
    EXPECT_TRUE(Until([&] { return list->ProfileItems()->GetCount() == 2; }));
}

// The desktop's opener of web addresses, as QDesktopServices hands them on.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> seen;
public Q_SLOTS:
    // Called by name through Qt's meta-object system, so the name must match the string given to
    // setUrlHandler and the method must stay a slot. That also is why the class has Q_OBJECT and
    // the .moc file is included at the end.
    void open(const QUrl& url) { seen.push_back(url.toString().toStdString()); }
};

TEST_F(Dashboard, HelpOpensTheSetAddressAndLeavesTheSelection)
{
    UrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    SetHelpAddress("https://help.example.test/velmoor");
    auto dashboard = Open();
    auto sidebar = dashboard->GetSidebarViewModel();
    EXPECT_TRUE(Entry(*sidebar, "Help")->IsVisible());
    sidebar->handleSelection(QStringLiteral("Preferences"));
    Drain();
    sidebar->handleSelection(QStringLiteral("Help"));
    Drain();
    EXPECT_EQ(Selected(*sidebar), "Preferences");
    EXPECT_EQ(sidebar->GetContentView().toStdString(), "qrc:/PreferencesView.qml");
    EXPECT_FALSE(dashboard->HandleSidebarSelection("Help"));
    // Two entries: one from the selection through the sidebar, one from the direct call to the
    // workflow.
    EXPECT_EQ(browser.seen, (std::vector<std::string> {"https://help.example.test/velmoor",
                                                        "https://help.example.test/velmoor"}));
    // Without an address nothing is opened and the entry goes at the next refresh.
    SetHelpAddress("");
    EXPECT_FALSE(dashboard->HandleSidebarSelection("Help"));
    dashboard->RefreshDashboard();
    Drain();
    EXPECT_FALSE(Entry(*sidebar, "Help")->IsVisible());
    EXPECT_EQ(browser.seen.size(), 2u);
    // The handler registration points at the local recorder, so it has to go before the recorder
    // does.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST_F(Dashboard, ANewSpaceReloadsTheListOnlyWhenCompleted)
{
    auto dashboard = Open();
    auto sidebar = dashboard->GetSidebarViewModel();
    sidebar->handleSelection(QStringLiteral("Storage Spaces"));
    auto* spaces = qobject_cast<StorageSpacesViewModel*>(sidebar->GetContentViewModel());
    ASSERT_TRUE(spaces);
    int reloads = 0;
    // Counts change signals rather than items, because a reload may well give the same list again.
    QObject::connect(spaces->GetSpaceItems(), &ItemObjectList::listChanged, [&reloads] { ++reloads; });
    for (const Status status : {Status::Cancelled, Status::Failed, Status::Completed}) {
        const int before = reloads;
        spaces->handleNewSpaceClick();
        Drain();
        auto stack = main_->GetStack();
        ASSERT_EQ(stack.size(), 2u);
        EXPECT_EQ(stack.back().view, DVWorkflowViewModel::kDecorativeView);
        auto* pushed = qobject_cast<DVWorkflowViewModel*>(stack.back().model.get());
        ASSERT_TRUE(pushed);
        pushed->EndWorkflow(status);
        ASSERT_TRUE(Until([&] { return main_->GetStackSize() == 1; }));
        // Gives an unwanted reload time to arrive; without it the check for no change after a
        // cancelled or failed workflow could pass too early.
        Drain();
        if (status == Status::Completed)
            EXPECT_GT(reloads, before);
        else
            EXPECT_EQ(reloads, before) << static_cast<int>(status);
    }
}

TEST_F(Dashboard, RefreshGivesTheStatisticsAndTheLastSevenDays)
{
    FixedNow clock(1'765'000'000);  // early December 2025
    const int64_t today = Utilities::StartOfDay(1'765'000'000, nullptr);
    // Half a day before today's midnight falls inside yesterday whether that day has 23, 24 or 25
    // hours, and StartOfDay then goes back to its midnight.
    const int64_t yesterday = Utilities::StartOfDay(today - 43'200, nullptr);
    auto dashboard = Open();
    auto dash = dashboard->GetDashViewModel();
    auto sidebar = dashboard->GetSidebarViewModel();
    EXPECT_EQ(Counts(*dash), std::vector<int64_t>(7, 0));
    EXPECT_FALSE(Entry(*sidebar, "Search")->IsVisible());

    auto first = Add(u"First");
    // The chart adds up the profiles day by day: yesterday 5 from this one, today 3 here plus 2
    // from the second, so the last two bars are both 5. The totals are added separately, 1,234,567
    // + 0, and do not come from the day counts.
    first->SetDays({{static_cast<uint64_t>(yesterday), 5}, {static_cast<uint64_t>(today), 3}}, 1'234'567);
    auto second = Add(u"Second");
    second->SetDays({{static_cast<uint64_t>(today), 2}}, 0);
    dashboard->RefreshDashboard();
    Drain();
    EXPECT_EQ(Counts(*dash), (std::vector<int64_t> {0, 0, 0, 0, 0, 5, 5}));
    const auto days = Days(*dash);
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days.back(), today);
    EXPECT_EQ(days[5], yesterday);
    EXPECT_TRUE(Entry(*sidebar, "Search")->IsVisible());

    ItemObjectList* cards = dash->GetStatsInfoItems();
    ASSERT_EQ(cards->GetCount(), 3);
    const std::vector<std::pair<std::string, QStringList>> expected = {
        {"qrc:/Common/Resources/addon_profiles_64.png", {"1234567", "Backed Up", "Total Items"}},
        {"qrc:/Common/Resources/local_profiles_64.png", {"2", "Total", "My Backup Profiles"}},
        {"qrc:/Common/Resources/usb_auto_copy_64.png", {"0", "Active", "USB Auto Copy"}},
    };
    for (int at = 0; at < 3; ++at) {
        auto* card = qobject_cast<DashBackupInfo*>(cards->getObjectAtIndex(at));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->GetIcon().toStdString(), expected[static_cast<size_t>(at)].first);
        EXPECT_EQ(card->GetLines(), expected[static_cast<size_t>(at)].second);
    }
    // An agent that is not ready yet: zeros, seven empty days, no "Search".
    agent_->running = false;
    dashboard->RefreshDashboard();
    Drain();
    EXPECT_EQ(Counts(*dash), std::vector<int64_t>(7, 0));
    EXPECT_FALSE(Entry(*sidebar, "Search")->IsVisible());
    // Read through the list pointer taken before the refresh, so the list object has to stay the
    // same across refreshes. The card itself is fetched again, not reused from the loop above.
    EXPECT_EQ(qobject_cast<DashBackupInfo*>(cards->getObjectAtIndex(1))->GetLines().front(), "0");
}

// The weeks after the spring and the autumn change in Berlin: the engine writes each day's count
// under that day's midnight, which is 23 or 25 hours from its neighbour.
TEST_F(Dashboard, TheChartFindsTheEnginesDaysAcrossAClockChange)
{
    VelmoorTest::DefaultZone berlin("Europe/Berlin");
    struct Week {
        int64_t firstMidnight;  // the oldest of the seven days
        std::vector<int64_t> midnights;
    };
    // In both weeks the change falls on the fourth day. In spring 1774738800 to 1774821600 is
    // 82,800 seconds, or 23 hours; in autumn 1792879200 to 1792969200 is 90,000, or 25 hours. The
    // other gaps are 86,400.
    const Week weeks[] = {
        {1774479600, {1774479600, 1774566000, 1774652400, 1774738800, 1774821600, 1774908000, 1774994400}},
        {1792620000, {1792620000, 1792706400, 1792792800, 1792879200, 1792969200, 1793055600, 1793142000}},
    };
    for (const Week& week : weeks) {
        SCOPED_TRACE(week.firstMidnight);
        // A new list for each week, handed to the agent again, so the second week's sums hold
        // nothing from the first.
        profiles_ = std::make_shared<Profiles>();
        agent_->profiles = profiles_;
        FixedNow clock(week.firstMidnight + 3600);
        auto profile = Add(u"Mail");
        // One backup a day at 10:00 local, of 10 + the day's number of items.
        for (size_t day = 0; day < 7; ++day) {
            clock.Set(week.midnights[day] + 10 * 3600);
            // The engine picks the key from the clock set just above, so this tests that the
            // writer and the chart agree on where a day starts. The amounts 10 to 16 differ, so a
            // count under the wrong day would show.
            profile->AddAssetCountForToday(static_cast<int>(10 + day));
        }
        auto stray = Add(u"Stray");
        // Keys an hour off a midnight (where whole 86,400-second steps back from today land) and a
        // day older than six days.
        stray->SetDays({{static_cast<uint64_t>(week.midnights[2] + 3600), 100},
                        {static_cast<uint64_t>(week.midnights[1] - 3600), 200},
                        {static_cast<uint64_t>(week.midnights[0] - 86400), 300}},
                       0);
        auto dashboard = Open();
        auto dash = dashboard->GetDashViewModel();
        EXPECT_EQ(Days(*dash), week.midnights);
        EXPECT_EQ(Counts(*dash), (std::vector<int64_t> {10, 11, 12, 13, 14, 15, 16}));
        // Asked late in the last day rather than at its midnight, the day starts must come out the
        // same.
        EXPECT_EQ(Utilities::LastDayStarts(week.midnights[6] + 23 * 3600, 7, nullptr), week.midnights);
    }
}

// The search window opens each profile once and closes each opened one exactly once, on every way
// out; a profile whose stores fail to open is neither listed nor closed.
class SearchStep : public Dashboard {
protected:
    void SetUp() override
    {
        Dashboard::SetUp();
        Add(u"One");
        Add(u"Two");     // its stores do not open
        Add(u"Three");
        dashboard_ = Open();
        // Stands in for opening a profile's stores and must run off the test's thread, since it
        // blocks until the test lets it go on. Zero means opened, and only then is the opening
        // counted. Both "Two" and a cancelled progress give a failure, which must bring no
        // closing.
        dashboard_->openProfileStores = [this](const ProfilePtr& profile, const std::shared_ptr<ProgressViewModel>& progress) {
            std::unique_lock<std::mutex> hold(lock_);
            const int attempt = ++attempts_;
            progress_ = progress;
            changed_.notify_all();
            // Each call waits on its own number: with allowed_ at 2 the first two calls pass and
            // the third sleeps. The wait releases the mutex, so the test can raise the limit or
            // cancel meanwhile. Cancellation is looked at only after waking, so a cancel made
            // during the wait takes effect.
            changed_.wait(hold, [this, attempt] { return attempt <= allowed_; });
            if (profile->GetProfileName() == u"Two" || progress->IsCancelled())
                return 2;
            ++opens_[profile->GetProfileUID()];
            return 0;
        };
        dashboard_->closeProfileStores = [this](const ProfilePtr& profile) {
            std::lock_guard<std::mutex> hold(lock_);
            ++closes_[profile->GetProfileUID()];
            changed_.notify_all();
        };
    }
    void TearDown() override
    {
        // Frees an opening that is still waiting, even when an assertion ended the test early. The
        // hooks use this fixture's members, so the workflow is let go before the base tear-down.
        Allow(1000);
        dashboard_.reset();
        Dashboard::TearDown();
    }
    // Lets the first `count` openings go on; the next one waits.
    void Allow(int count)
    {
        std::lock_guard<std::mutex> hold(lock_);
        allowed_ = count;
        changed_.notify_all();
    }
    // Counts openings begun, including those still held at the gate. The time limit turns a
    // loading that never starts into a failed check instead of a hang.
    bool WaitAttempts(int count)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return attempts_ >= count; });
    }
    // Every opening closed once, nothing closed that was not opened.
    bool Balanced(size_t opened)
    {
        // Polls, since closing may follow some time after the window has gone. Comparing the whole
        // maps checks the counts per uid, so a profile closed twice, or closed without having been
        // opened, does not match.
        return Until([&] {
            std::lock_guard<std::mutex> hold(lock_);
            return opens_.size() == opened && closes_ == opens_;
        });
    }
    // Null unless exactly one window stands above the dashboard.
    std::shared_ptr<DVWorkflowViewModel> Window()
    {
        auto stack = main_->GetStack();
        return stack.size() == 2 ? std::dynamic_pointer_cast<DVWorkflowViewModel>(stack.back().model) : nullptr;
    }
    // Looks two levels down: the search window is on top of the main stack, and the finder page is
    // on top of that window's own stack. Null while loading is still shown. The raw pointer does
    // not keep the finder alive, so the tests fetch it anew for each use.
    DatabaseFinderViewModel* Finder()
    {
        auto window = Window();
        auto stack = window ? window->GetStack() : std::vector<ViewStackEntry> {};
        if (stack.empty() || stack.back().view != "qrc:/DatabaseFinderView.qml")
            return nullptr;
        return qobject_cast<DatabaseFinderViewModel*>(stack.back().model.get());
    }

    std::shared_ptr<DashboardWorkflow> dashboard_;
    std::mutex lock_;
    std::condition_variable changed_;
    // Zero holds even the first opening, so each test starts with loading stopped at "One".
    int allowed_ = 0;
    int attempts_ = 0;
    std::shared_ptr<ProgressViewModel> progress_;
    std::map<std::string, int> opens_;
    std::map<std::string, int> closes_;
};

TEST_F(SearchStep, LoadsBehindAFramedProgressPageAndBackClosesEveryOpenedProfile)
{
    EXPECT_FALSE(dashboard_->HandleSidebarSelection("Search"));
    EXPECT_EQ(Selected(*dashboard_->GetSidebarViewModel()), "Dashboard");
    auto window = Window();
    ASSERT_TRUE(window);
    ASSERT_EQ(window->GetStackSize(), 1u);
    EXPECT_EQ(window->GetStack().front().view, DVWorkflowViewModel::kDecorativeView);
    auto* frame = qobject_cast<DVWorkflowViewModel*>(window->GetStack().front().model.get());
    ASSERT_TRUE(frame);
    ASSERT_TRUE(WaitAttempts(1));
    Drain();
    EXPECT_EQ(frame->GetTitle().toStdString(), "Loading profile");
    EXPECT_EQ(frame->GetStack().front().view, "qrc:/ProgressView.qml");
    EXPECT_EQ(progress_->GetMessage().toStdString(), "Loading profile - One, please wait ...");
    Allow(1000);
    ASSERT_TRUE(Until([&] { return Finder() != nullptr; }));
    {
        std::lock_guard<std::mutex> hold(lock_);
        // "Two" is attempted as well, which makes three attempts but only two openings to be
        // closed.
        EXPECT_EQ(attempts_, 3);
        EXPECT_TRUE(closes_.empty()) << "nothing closes while the finder shows";
    }
    Finder()->handleBackClicked();
    EXPECT_TRUE(Until([&] { return main_->GetStackSize() == 1; }));
    EXPECT_TRUE(Balanced(2));
}

TEST_F(SearchStep, ACancelledLoadingStillShowsTheFinderAndBalances)
{
    dashboard_->HandleSidebarSelection("Search");
    ASSERT_TRUE(WaitAttempts(1));
    // Comes while "One" is held at the gate. Once released, that call sees the cancel and fails,
    // so no opening is counted and there is nothing to close.
    progress_->Cancel();
    Allow(1000);
    ASSERT_TRUE(Until([&] { return Finder() != nullptr; }));
    {
        std::lock_guard<std::mutex> hold(lock_);
        EXPECT_TRUE(opens_.empty());
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        EXPECT_EQ(attempts_, 1) << "the profiles after the cancel are left out";
    }
    Finder()->handleBackClicked();
    EXPECT_TRUE(Until([&] { return main_->GetStackSize() == 1; }));
    EXPECT_TRUE(Balanced(0));
}

TEST_F(SearchStep, AWindowClosedWhileLoadingClosesWhatItOpenedAndMakesNoFinder)
{
    struct Way {
        const char* name;
        std::function<void(const std::shared_ptr<DVWorkflowViewModel>&)> close;
    };
    const Way ways[] = {
        {"ended", [](const std::shared_ptr<DVWorkflowViewModel>& window) { window->EndWorkflow(Status::Cancelled); }},
        {"dropped", [this](const std::shared_ptr<DVWorkflowViewModel>& window) { main_->PopView(window); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        {
            // The hooks and counters serve both ways of closing, so each round starts again from
            // zero. The previous round has balanced and drained by then.
            std::lock_guard<std::mutex> hold(lock_);
            attempts_ = 0;
            allowed_ = 2;
            opens_.clear();
            closes_.clear();
        }
        dashboard_->HandleSidebarSelection("Search");
        ASSERT_TRUE(WaitAttempts(3));  // "One" opened, "Two" failed, "Three" waits
        // The strong pointer lives only in the block below, so the test itself does not keep the
        // window alive after closing it.
        std::weak_ptr<DVWorkflowViewModel> weak;
        {
            auto window = Window();
            ASSERT_TRUE(window);
            weak = window;
            way.close(window);
        }
        ASSERT_TRUE(Until([&] { return main_->GetStackSize() == 1; }));
        Allow(1000);
        // "Three" is let through only after the window has gone and still opens, so it has to be
        // closed along with "One".
        EXPECT_TRUE(Balanced(2));
        Drain();
        // The window may or may not outlive its closing. If something still holds it, the top of
        // its stack must be the loading frame.
        if (auto window = weak.lock()) {
            auto stack = window->GetStack();
            ASSERT_FALSE(stack.empty());
            EXPECT_EQ(stack.back().view, DVWorkflowViewModel::kDecorativeView) << "no finder was made";
        }
    }
}

}  // namespace

#include "DashboardWorkflowTest.moc"
