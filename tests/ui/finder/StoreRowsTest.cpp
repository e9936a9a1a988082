// The store and folder rows and the chooser over a small store of real base folders: the tree a
// build shows for each view mode and folder preference, counts, icons, the coalescing of folder
// notifications, the date filter read back by the search grammar, and the chosen folders as a
// workflow reads them across view-mode and snapshot changes.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

#include "assets/AssetFolderBase.h"
#include "assets/AssetStoreBase.h"
#include "assets/StoreNotifications.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/text/StringConversions.h"
#include "core/time/UserLocaleDates.h"
#include "search/query/QuerySuggestionBuilder.h"
#include "search/query/QuerySuggestionItems.h"
#include "tests/ui/finder/FolderTreeFixture.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/SourceTypeColors.h"

namespace {

using namespace DraveneMIMEEngineCommon;
using VelmoorUiTest::UiTest;
using namespace VelmoorFinderTest;

// The cast is unchecked and so is the index: the list has to hold StoreFolderInfo rows, and
// callers pass an index below GetCount() or one the expected tree guarantees.
StoreFolderInfo* Child(StoreFolderInfo* entry, qint64 index)
{
    return static_cast<StoreFolderInfo*>(entry->GetSubFolderList()->getObjectAtIndex(index));
}

// name(count)[children...], the shown tree below the entry.
std::string Shown(StoreFolderInfo* entry)
{
    std::string text;
    for (qint64 index = 0; index < entry->GetSubFolderList()->GetCount(); ++index) {
        StoreFolderInfo* child = Child(entry, index);
        if (!text.empty())
            text += " ";
        text += Utf8Text(child->GetName()) + "(" + Utf8Text(child->GetAssetCountText()) + ")";
        // Recursion ends at a line without children, which yields an empty string and so no
        // brackets: "Projects(1)[A() B(2)]" has A and B as leaves.
        const std::string below = Shown(child);
        if (!below.empty())
            text += "[" + below + "]";
    }
    return text;
}

// Returns the first visited entry of that name which has a list of subfolders, or null. Callers
// mostly dereference the result at once, so renaming a fixture folder makes them crash instead of
// failing with a message.
StoreFolderInfo* Find(StoreFolderInfo* root, const std::string& name)
{
    StoreFolderInfo* found = nullptr;
    // The visit has no early exit, so the check on found is what keeps the first match from being
    // replaced by a later folder of the same name.
    root->VisitEntries([&](StoreFolderInfo* entry) {
        if (!found && Utf8Text(entry->GetName()) == name && entry->GetSubFolderList())
            found = entry;
    });
    return found;
}

class StoreRows : public UiTest {};

TEST_F(StoreRows, BuildShowsTheTreeForEachModeAndPreference)
{
    Fixture fixture;
    struct Case {
        int mode;
        bool merge;
        bool hide;
        std::string shown;
    };
    // The two folders named "Projects" share one line when merged, with the children of both;
    // unmerged, the second is shown as "Projects 2". Hiding drops Empty and A, which have no
    // items, but keeps Archive, whose own count is blank, because 2019 below it has 5. Unmerged
    // with hide, "Projects(1)" loses its brackets since A was its one child.
    const Case cases[] = {
        {0, true, false, "Archive()[2019(5)] Empty() Inbox(3) Projects(1)[A() B(2)]"},
        {0, true, true, "Archive()[2019(5)] Inbox(3) Projects(1)[B(2)]"},
        {0, false, false, "Archive()[2019(5)] Empty() Inbox(3) Projects(1)[A()] Projects 2()[B(2)]"},
        {0, false, true, "Archive()[2019(5)] Inbox(3) Projects(1) Projects 2()[B(2)]"},
        // Deleted and uncached views show only branches with such items, whatever hide says.
        {1, true, false, "Archive()[2019(2)] Projects()[A(1)]"},
        {1, false, true, "Archive()[2019(2)] Projects()[A(1)]"},
        {2, true, false, "Inbox(1)"},
        {2, false, false, "Inbox(1)"},
    };
    StoreInfo row(nullptr, "Tree", fixture.store, nullptr, -1);
    ASSERT_NE(row.GetRootFolder(), nullptr);
    for (const Case& c : cases) {
        // One row is rebuilt in place for the whole table, so a line left over from the previous
        // mode would show up in the next comparison.
        row.GetRootFolder()->BuildSubFolders(c.mode, c.merge, c.hide);
        // The message runs the three settings together as digits: mode 0, merged, not hiding
        // prints as 010.
        EXPECT_EQ(Shown(row.GetRootFolder()), c.shown) << c.mode << c.merge << c.hide;
    }
}

TEST_F(StoreRows, IconsColoursAndSizes)
{
    Fixture fixture(6);
    // Inbox gets both bits to show which icon wins: the error icon takes precedence over the
    // deleted one.
    fixture.inbox->SetAttributeBits(FolderAttributeError | FolderAttributeDeleted);
    fixture.archive->SetAttributeBits(FolderAttributeDeleted);
    StoreInfo row(nullptr, "Mailbox files", fixture.store, nullptr, -1);
    StoreFolderInfo* root = row.GetRootFolder();
    const QString base = QStringLiteral("qrc:/Common/Resources/");
    EXPECT_EQ(root->GetIcon(), base + "store_root_folder_64.png");
    EXPECT_EQ(Find(root, "Inbox")->GetIcon(), base + "error_64.png");
    EXPECT_EQ(Find(root, "Archive")->GetIcon(), base + "folder_deleted_64.png");
    EXPECT_EQ(Find(root, "2019")->GetIcon(), base + "folder_yellow_64.png");
    StoreFolderInfo* group = Find(root, "Projects");
    ASSERT_TRUE(group->IsGroup());
    EXPECT_EQ(group->GetIcon(), base + "folder_yellow_64.png");
    // A group takes the deleted icon when both of its members are deleted; with one of two it
    // stays yellow. The row is not following notifications here, so the icon has to come from the
    // folders' current bits at the call.
    fixture.projects1->SetAttributeBits(FolderAttributeDeleted);
    EXPECT_EQ(group->GetIcon(), base + "folder_yellow_64.png");
    fixture.projects2->SetAttributeBits(FolderAttributeDeleted);
    EXPECT_EQ(group->GetIcon(), base + "folder_deleted_64.png");
    // An MBOX store counts bytes: without the application the plain number stands.
    fixture.year->counts[0] = 2048;
    // The count was changed after the row was built, so the text must be worked out when asked for
    // and not kept from construction.
    EXPECT_EQ(Find(root, "2019")->GetAssetCountText().toStdString(), "2048");
    EXPECT_EQ(row.GetStoreColor().toStdString(), "#c71c22");
    EXPECT_EQ(row.GetLocationIcon(), base + "hard_disk_64.png");
    EXPECT_EQ(row.GetProfileType(), -1);
    EXPECT_EQ(row.GetTitle(), "Mailbox files");
}

TEST(SourceTypeColors, TableEdges)
{
    // Type 44 still has a colour while its neighbour 45, like -1, gives Blue. Blue alone does not
    // mean out of range, though: 5, 17 and 36, between types with other colours, give it too.
    const std::pair<int, const char*> cases[] = {{0, "#9ebbea"}, {39, "#9ebbea"}, {2, "#7f4de6"}, {5, "Blue"},
                                                 {17, "Blue"},   {21, "#336e99"}, {24, "#2678a6"}, {36, "Blue"},
                                                 {44, "#2678a6"}, {45, "Blue"},   {-1, "Blue"}};
    for (const auto& [type, colour] : cases)
        EXPECT_EQ(GetSourceTypeColor(type), colour) << type;
}

TEST_F(StoreRows, AStoreWithoutRootHasNoTree)
{
    auto store = std::make_shared<TreeStore>(7);
    StoreInfo row(nullptr, "None", store, nullptr, -1);
    EXPECT_EQ(row.GetRootFolder(), nullptr);
    // Following a store that has no root must be a harmless call that leaves the row not
    // following, so callers need not check for a root first.
    row.FollowChanges();
    EXPECT_FALSE(row.IsFollowingChanges());
}

TEST_F(StoreRows, GroupsCarryTheirMembersChecks)
{
    Fixture fixture;
    StoreInfo row(nullptr, "Tree", fixture.store, nullptr, -1);
    StoreFolderInfo* group = Find(row.GetRootFolder(), "Projects");
    ASSERT_TRUE(group->IsGroup());
    // A group stands for several real folders, so ticking it has to reach the members, which are
    // what a workflow gets as chosen folders.
    group->setSelected(true);
    for (StoreFolderInfo* member : group->GetMembers())
        EXPECT_TRUE(member->IsSelected());
    group->setSelected(false);
    // With the second member alone ticked the group still reports itself selected: one ticked
    // member is enough.
    group->GetMembers()[1]->SetSelected(true);
    std::vector<std::string> visited;
    // The walk has to deliver the real folders behind a merged line, p1 and p2, once apiece. A
    // count of 2 would mean a folder processed twice, and 0 a member lost behind its group.
    row.GetRootFolder()->ForEachFolder([&](StoreFolderInfo* entry) { visited.push_back(entry->GetUID().toStdString()); });
    EXPECT_TRUE(group->IsSelected());
    EXPECT_EQ(std::count(visited.begin(), visited.end(), "p1"), 1);
    EXPECT_EQ(std::count(visited.begin(), visited.end(), "p2"), 1);
    // A click on a line flips the whole branch; with Shift only the line.
    StoreFolderInfo* archive = Find(row.GetRootFolder(), "Archive");
    // The argument tells whether Shift is held: false takes Archive and 2019 together, true
    // changes just the line itself.
    archive->toggleSelection(false);
    EXPECT_TRUE(archive->IsSelected() && Child(archive, 0)->IsSelected());
    Child(archive, 0)->toggleSelection(true);
    EXPECT_TRUE(archive->IsSelected());
    EXPECT_FALSE(Child(archive, 0)->IsSelected());
    // The tick on Archive itself is enough here for the branch to count as selected, although 2019
    // below it is not ticked.
    EXPECT_TRUE(archive->IsBranchSelected());
}

// Every line's box shows its own branch: ticked when every folder of it that holds items (or is
// ticked) is ticked, partly chosen when some are, unticked when none is. A root or container that
// holds no items of its own follows the folders below it.
TEST_F(StoreRows, EachLinesBoxShowsWhatIsChosenOfItsBranch)
{
    Fixture fixture;
    StoreInfo row(nullptr, "Tree", fixture.store, nullptr, -1);
    StoreFolderInfo* root = row.GetRootFolder();
    StoreFolderInfo* archive = Find(root, "Archive");
    StoreFolderInfo* year = Find(root, "2019");
    StoreFolderInfo* inbox = Find(root, "Inbox");
    ASSERT_TRUE(root && archive && year && inbox);
    // Four digits in the order root, Archive, 2019, Inbox, where 0 is unticked, 1 partly chosen
    // and 2 ticked. "1002" thus means a partly chosen root with just Inbox ticked among the three
    // folders.
    auto marks = [&] {
        return std::to_string(root->GetCheckMark()) + std::to_string(archive->GetCheckMark()) +
               std::to_string(year->GetCheckMark()) + std::to_string(inbox->GetCheckMark());
    };
    EXPECT_EQ(marks(), "0000");
    // Every folder that holds items ticked, the empty root and "Archive" not: both show ticked.
    root->VisitEntries([](StoreFolderInfo* entry) {
        // Root and Archive have no items of their own, so this leaves them unticked; their marks
        // of 2 below come purely from the folders under them.
        if (entry->GetCount() > 0)
            entry->setSelected(true);
    });
    EXPECT_EQ(marks(), "2222");
    // One folder unticked: its parents show partly chosen, not ticked.
    year->setSelected(false);
    // Archive shows 0 and not 1: 2019 was the one folder with items below it, and Archive itself
    // is not ticked, so nothing of its branch is chosen. The root keeps 1 because Inbox and others
    // are still ticked.
    EXPECT_EQ(marks(), "1002");
    // A ticked parent with an unticked child is partly chosen too.
    archive->setSelected(true);
    // Its own tick makes Archive count in its branch although it holds no items: one of two is
    // ticked, which gives 1.
    EXPECT_EQ(marks(), "1102");
    // A click on a partly chosen line ticks its branch; a click on a ticked one unticks it, also
    // on a root that is not itself ticked.
    QSignalSpy rootChanges(root, &StoreFolderInfo::branchSelectedChanged);
    archive->toggleSelection(false);
    EXPECT_EQ(marks(), "2222");
    // A change further down has to signal on the root as well, or its box would keep the old mark.
    // The number of signals is left open, so at least one is asked for.
    EXPECT_GE(rootChanges.count(), 1);
    // The click goes by the mark shown, 2, and not by the root's own tick, which may be unset;
    // otherwise it would tick the branch again instead of clearing it.
    root->toggleSelection(false);
    EXPECT_EQ(marks(), "0000");
    root->toggleSelection(false);
    EXPECT_EQ(marks(), "2222");
}

// A workflow tags and ticks entries from its own thread: the writes land on the GUI thread.
TEST_F(StoreRows, MarksFromAWorkflowThreadLandOnTheEntrysThread)
{
    Fixture fixture;
    StoreInfo row(nullptr, "Tree", fixture.store, nullptr, -1);
    StoreFolderInfo* inbox = Find(row.GetRootFolder(), "Inbox");
    QSignalSpy selected(inbox, &StoreFolderInfo::selectedChanged);
    QSignalSpy tagged(inbox, &StoreFolderInfo::tagChanged);
    // The setters are called off the GUI thread, so they queue the change instead of touching the
    // entry directly.
    OnWorker([inbox] {
        inbox->SetSelected(true);
        inbox->SetTag(QStringLiteral("Inbox"));
    });
    // No GUI events have run yet, so the entry must be unchanged; Drain then carries out the
    // queued writes.
    EXPECT_FALSE(inbox->IsSelected());
    Drain();
    EXPECT_TRUE(inbox->IsSelected());
    EXPECT_EQ(inbox->GetTag().toStdString(), "Inbox");
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(tagged.count(), 1);
    // Setting the same value again still signals: workflows rely on the echo.
    inbox->SetSelected(true);
    // This call came from the entry's own thread, so its signal is there at once, without a Drain.
    EXPECT_EQ(selected.count(), 2);
}

TEST_F(StoreRows, TenFolderCreationsGiveOneRebuild)
{
    Fixture fixture;
    StoreInfo row(nullptr, "Tree", fixture.store, nullptr, -1);
    row.FollowChanges();
    ASSERT_TRUE(row.IsFollowingChanges());
    // Checks that the list announces its row changes consistently through the rebuild. Warning
    // mode logs a broken model rule instead of aborting the run.
    QAbstractItemModelTester tester(row.GetRootFolder()->GetSubFolderList(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    // Ticked before the rebuild so that the last check can tell whether ticks are carried over to
    // the new tree.
    Find(row.GetRootFolder(), "Inbox")->setSelected(true);
    for (int i = 0; i < 10; ++i) {
        auto added = CountedFolder::Add(fixture.root, u"New" + DraveneStringUtilities::UTF8ToWide(std::to_string(i)), 1, 0, 0);
        DVNotificationCenter::Instance()->PostNotification(
            std::make_shared<AssetFolderCreateNotification>(fixture.store, added));
    }
    // All ten notifications must have been delivered before the wait for the rebuild; otherwise a
    // late one could rightly cause a second rebuild and the count would depend on timing.
    threads_.DrainNotificationThread();
    ASSERT_TRUE(Until([&] { return row.GetRebuildCount() > 0; }));
    // Seeing the first rebuild does not prove it was the last one. The extra wait gives a second
    // one the time to show itself.
    QTest::qWait(700);
    EXPECT_EQ(row.GetRebuildCount(), 1);
    // Ten new folders plus Archive, Empty, Inbox and the merged Projects line make 14.
    EXPECT_EQ(row.GetRootFolder()->GetSubFolderList()->GetCount(), 14);
    // The entry is looked up again, so the check does not depend on the old entry having outlived
    // the rebuild.
    EXPECT_TRUE(Find(row.GetRootFolder(), "Inbox")->IsSelected());
}

TEST_F(StoreRows, AttributeBurstsGiveOneChangePerEntry)
{
    Fixture fixture;
    StoreInfo row(nullptr, "Tree", fixture.store, nullptr, -1);
    row.FollowChanges();
    StoreFolderInfo* inbox = Find(row.GetRootFolder(), "Inbox");
    StoreFolderInfo* group = Find(row.GetRootFolder(), "Projects");
    QSignalSpy inboxSpy(inbox, &StoreFolderInfo::attribChanged);
    QSignalSpy groupSpy(group, &StoreFolderInfo::attribChanged);
    QSignalSpy yearSpy(Find(row.GetRootFolder(), "2019"), &StoreFolderInfo::attribChanged);
    for (int i = 0; i < 20; ++i) {
        DVNotificationCenter::Instance()->PostNotification(std::make_shared<AssetFolderAttributeUpdateNotification>(
            fixture.store, fixture.inbox, fixture.inbox->GetFolderId()));
        // projects2 has no line of its own in the merged tree, so its change has to surface on the
        // group that contains it.
        DVNotificationCenter::Instance()->PostNotification(std::make_shared<AssetFolderAttributeUpdateNotification>(
            fixture.store, fixture.projects2, fixture.projects2->GetFolderId()));
    }
    // Another store's notification is not this row's.
    auto other = std::make_shared<TreeStore>(7);
    // The folder is one this row shows and only the store differs, so the silence of yearSpy
    // proves that the row filters by store and not just by folder id.
    DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<AssetFolderAttributeUpdateNotification>(other, fixture.year, fixture.year->GetFolderId()));
    threads_.DrainNotificationThread();
    ASSERT_TRUE(Until([&] { return inboxSpy.count() > 0 && groupSpy.count() > 0; }));
    // Time for a second signal to appear; without it a count of 1 could simply be read too early.
    QTest::qWait(250);
    EXPECT_EQ(inboxSpy.count(), 1);
    EXPECT_EQ(groupSpy.count(), 1);
    EXPECT_EQ(yearSpy.count(), 0);
    // Attribute changes refresh single lines and must not cost a rebuild of the tree.
    EXPECT_EQ(row.GetRebuildCount(), 0);
}

// The row is deleted on the GUI thread while the notification thread keeps delivering.
TEST_F(StoreRows, RowsGoWhileNotificationsArrive)
{
    // There is no expectation in this test: it passes if no notification reaches a deleted row and
    // crashes. The fixture has to outlive the poster thread, which uses it by reference.
    Fixture fixture;
    std::atomic<bool> stop{false};
    std::thread poster([&] {
        while (!stop.load()) {
            DVNotificationCenter::Instance()->PostNotification(
                std::make_shared<AssetFolderCreateNotification>(fixture.store, fixture.inbox));
            DVNotificationCenter::Instance()->PostNotification(std::make_shared<AssetFolderAttributeUpdateNotification>(
                fixture.store, fixture.inbox, fixture.inbox->GetFolderId()));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 20; ++i) {
        auto* row = new StoreInfo(nullptr, "Tree", fixture.store, nullptr, -1);
        row->FollowChanges();
        // Runs through modes 0, 1 and 2 so that rows also go away shortly after a change of view.
        row->setViewMode(i % 3);
        // Runs GUI events for about 5 ms, during which the poster can send up to some 25 pairs, so
        // deliveries are likely to be under way when the row is deleted.
        QTest::qWait(5);
        delete row;
    }
    stop = true;
    // The poster stops first so that nothing new comes in, then the notification thread is
    // emptied, then the GUI events it queued. The final wait leaves room for delayed work meant
    // for rows that no longer exist.
    poster.join();
    threads_.DrainNotificationThread();
    Drain();
    QTest::qWait(600);
}

// A test stand-in of the application's date and size texts.
class DatesApp : public QObject {
    Q_OBJECT
public:
    // Invokable so that it can be called by name through Qt's meta-object system. It uses the
    // locale's own date format, which the search grammar must then be able to read back.
    Q_INVOKABLE QString getShortFormatDate(const QDateTime& date) const
    {
        return QString::fromStdString(Utilities::FormatUserLocaleDate(date.toSecsSinceEpoch()));
    }
    // Whole-number division: 4096 gives "4 KB" and 1023 gives "0 KB".
    Q_INVOKABLE QString getSizeString(qint64 bytes) const { return QString::number(bytes / 1024) + " KB"; }
};

class Chooser : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        VMRAppCommon::SetAppObject(&app_);
    }
    void TearDown() override
    {
        // app_ dies with the fixture object, so the global pointer has to be cleared before that.
        // Tests without an application also rely on this: they expect plain numbers in place of
        // size texts.
        VMRAppCommon::SetAppObject(nullptr);
        UiTest::TearDown();
    }
    DatesApp app_;
};

// Reads a filter term back as the search box would, for example "before:" plus the formatted date.
// Gives the date in seconds, or -1 when the text is not a date item or carries another keyword
// than expected; a test day therefore has to lie after 1970 to be told apart from a failure.
int64_t ParsedDay(const std::string& keyword, const std::string& text, QueryKeyword expected)
{
    QuerySuggestionBuilderEmail builder;
    auto item = builder.ParseToken(DraveneStringUtilities::UTF8ToWide(keyword + ":" + text));
    auto date = std::dynamic_pointer_cast<QuerySuggestionItemDate>(item);
    if (!date || date->GetKeyword() != expected)
        return -1;
    return date->GetDate();
}

TEST_F(Chooser, DateFilterTermsParseBackToTheDays)
{
    auto model = MakeViewModel<StoreContentViewModel>("Choose", false);
    const QDate today = QDate::currentDate();
    const QDate early(2021, 3, 14);
    const QDate late(2023, 11, 2);
    struct Case {
        int mode;
        QDate first;
        QDate second;
        std::vector<std::pair<std::string, QDate>> terms;
    };
    // Modes 0 and 1 use the first date alone, as mode 1 shows by ignoring the earlier second one.
    // Mode 2 sorts its two dates, so late and early swapped give the same terms, and equal dates
    // still give both. The unset modes -2 and -1 and the unknown 7 give no terms.
    const Case cases[] = {
        {-2, early, late, {}},
        {-1, early, late, {}},
        {0, early, late, {{"before", early}}},
        {1, late, early, {{"after", late}}},
        {2, early, late, {{"after", early}, {"before", late}}},
        {2, late, early, {{"after", early}, {"before", late}}},
        {2, early, early, {{"after", early}, {"before", early}}},
        {0, today, today, {{"before", today}}},
        {7, early, late, {}},
    };
    for (const Case& c : cases) {
        model->setDateFilterMode(c.mode);
        model->setDateFilterValueFirst(c.first);
        model->setDateFilterValueSecond(c.second);
        const DateFilterTerms terms = model->GetDateFilterTerms();
        // Has to stop the test on a mismatch, because the loop below indexes the expected terms
        // with the model's count.
        ASSERT_EQ(terms.size(), c.terms.size()) << c.mode;
        for (size_t i = 0; i < terms.size(); ++i) {
            EXPECT_EQ(terms[i].first, c.terms[i].first);
            const QueryKeyword keyword = c.terms[i].first == "before" ? QueryKeyword::Before : QueryKeyword::After;
            const int64_t parsed = ParsedDay(terms[i].first, terms[i].second, keyword);
            ASSERT_GE(parsed, 0) << terms[i].second;
            // Compared as local calendar days, so the time of day the parser chooses for a date
            // does not matter.
            EXPECT_EQ(QDateTime::fromSecsSinceEpoch(parsed).date(), c.terms[i].second) << terms[i].second;
        }
    }
    // Unchecking the box after a choice leaves nothing; enabling keeps a chosen mode.
    model->setDateFilterMode(1);
    model->SetDateFilterEnabled(true);
    EXPECT_EQ(model->GetDateFilterMode(), 1);
    model->SetDateFilterEnabled(false);
    EXPECT_EQ(model->GetDateFilterMode(), -2);
    EXPECT_TRUE(model->GetDateFilterTerms().empty());
    model->SetDateFilterEnabled(true);
    // Unchecking forgot the earlier mode 1, so checking again starts at -1, which is enabled but
    // yields no terms until a mode is chosen.
    EXPECT_EQ(model->GetDateFilterMode(), -1);
}

TEST_F(Chooser, QmlWritesSignalOnlyOnChange)
{
    auto model = MakeViewModel<StoreContentViewModel>("Choose", false);
    QSignalSpy option(model.get(), &StoreContentViewModel::selectionOptionChanged);
    QSignalSpy filter(model.get(), &StoreContentViewModel::dateFilterChanged);
    // These three writes repeat the model's starting values: option off, filter mode -2 and today
    // as the first date. A signal here would make a QML binding that writes its value back run for
    // nothing.
    model->setSelOptionState(false);
    model->setDateFilterMode(-2);
    model->setDateFilterValueFirst(QDate::currentDate());
    EXPECT_EQ(option.count(), 0);
    EXPECT_EQ(filter.count(), 0);
    model->setSelOptionState(true);
    model->setDateFilterMode(0);
    EXPECT_EQ(option.count(), 1);
    EXPECT_EQ(filter.count(), 1);
}

TEST_F(Chooser, SizesOfMailboxFilesComeFromTheApplication)
{
    Fixture fixture(6);
    fixture.year->counts[0] = 4096;
    StoreInfo row(nullptr, "Mailbox files", fixture.store, nullptr, -1);
    EXPECT_EQ(Find(row.GetRootFolder(), "2019")->GetAssetCountText().toStdString(), "4 KB");
    // A folder without items shows blank text and not "0 KB".
    EXPECT_EQ(Find(row.GetRootFolder(), "Empty")->GetAssetCountText().toStdString(), "");
}

// Setters from a workflow's thread while the GUI reads: the handler and texts stay whole.
TEST_F(Chooser, ActionsSetFromWorkersWhileTheGuiReads)
{
    auto model = MakeViewModel<StoreContentViewModel>("Choose", false);
    std::atomic<int> runs{0};
    // Replaces the handler and the texts 2000 times while the loop below clicks and reads, so that
    // a handler swapped in mid-call or a half-written string would come to light.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            model->SetAction("Go " + std::to_string(i), [&runs] { ++runs; });
            model->SetSelectionOption("(Recommended) Preserve folder hierarchy.", i % 2 == 0);
        }
    });
    int reads = 0;
    while (reads < 2000) {
        // A click may come before the first handler is set and must then do nothing. How many
        // clicks find a handler depends on timing, so runs is not compared with a number.
        model->handleActionClicked();
        (void)model->GetActionTitle();
        (void)model->GetSelOptionLabel();
        ++reads;
    }
    // Joined before Drain so that updates the writer queued are in place when the GUI events run.
    writer.join();
    Drain();
    EXPECT_TRUE(model->GetActionTitle().startsWith("Go "));
    EXPECT_EQ(model->GetSelOptionLabel().toStdString(), "(Recommended) Preserve folder hierarchy.");
}

// A workflow's thread that waits for the GUI thread: the test's thread keeps running its events.
void OnWaitingWorker(const std::function<void()>& step)
{
    // Simply joining the worker would deadlock if step waits for the GUI thread, since that is the
    // thread calling here. Events are processed until done is set, and it is set after step has
    // returned.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        step();
        done = true;
    });
    const bool finished = VelmoorTest::QtThreads::ProcessGuiEventsUntil([&] { return done.load(); });
    // The join comes before the assertion because a failed ASSERT returns at once, and destroying
    // a thread that is still joinable ends the program.
    worker.join();
    ASSERT_TRUE(finished);
}

// Flattens a choice to "title:folderId" texts in store and folder order, so comparing two lists
// also checks the order.
std::vector<std::string> ChosenIds(const ContentSelection& selection)
{
    std::vector<std::string> ids;
    for (const StoreChoice& store : selection.stores) {
        for (const ChosenFolder& folder : store.folders)
            ids.push_back(store.title + ":" + folder.folderId);
    }
    return ids;
}

TEST_F(Chooser, TheChoiceSurvivesViewModeAndSnapshotChanges)
{
    Fixture first;
    Fixture second;
    auto model = MakeViewModel<StoreContentViewModel>("Choose", true);
    QAbstractItemModelTester tester(static_cast<ItemObjectList*>(model->GetStoreList()),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    OnWaitingWorker([&] {
        model->AddStore(first.store, "First");
        model->AddStore(second.store, "Second");
        model->SetSelectionOption("(Recommended) Preserve folder hierarchy.", true);
    });
    Drain();
    std::vector<StoreInfo*> rows;
    model->ForEachStore([&rows](StoreInfo* row) { rows.push_back(row); });
    ASSERT_EQ(rows.size(), 2u);
    Find(rows[0]->GetRootFolder(), "2019")->setSelected(true);
    // Ticking the merged line has to put both p1 and p2 into the choice.
    Find(rows[0]->GetRootFolder(), "Projects")->setSelected(true);
    Find(rows[1]->GetRootFolder(), "Inbox")->setSelected(true);
    Find(rows[1]->GetRootFolder(), "Inbox")->setTag("kept");

    const std::vector<std::string> expected = {"First:" + first.year->GetFolderId(), "First:p1", "First:p2",
                                               "Second:" + second.inbox->GetFolderId()};
    ContentSelection taken;
    // A workflow takes the choice from its own thread, while the rows belong to the GUI thread.
    OnWaitingWorker([&] { taken = model->TakeSelection(); });
    // The worker waited for the GUI thread, which the test's own thread is.
    EXPECT_TRUE(taken.selectionOption);
    EXPECT_EQ(ChosenIds(taken), expected);

    // Mode 2 shows just Inbox, so the ticks on 2019 and Projects lose their lines for a while and
    // have to return with mode 0.
    rows[0]->setViewMode(2);
    rows[0]->setViewMode(0);
    EXPECT_EQ(ChosenIds(model->TakeSelection()), expected);

    // Hold a snapshot across the change: it stays readable after the rows it came from are gone.
    ContentSelection held = model->TakeSelection();
    // Replaces the rows, so the pointers in rows must not be dereferenced from here on. The busy
    // text is set within the call and is empty again once the switch is done.
    model->handleSnapshotChanged(1, QDateTime::fromSecsSinceEpoch(1700000000));
    EXPECT_FALSE(model->GetBusyText().isEmpty());
    ASSERT_TRUE(Until([&] { return model->GetBusyText().isEmpty(); }));
    Drain();
    std::vector<StoreInfo*> after;
    model->ForEachStore([&after](StoreInfo* row) { after.push_back(row); });
    ASSERT_EQ(after.size(), 2u);
    // Compares addresses alone: the first row has to be a new object, not the old one reused.
    EXPECT_NE(after[0], rows[0]);
    EXPECT_EQ(after[0]->GetTitle(), "First");
    EXPECT_EQ(after[1]->GetTitle(), "Second");
    const ContentSelection switched = model->TakeSelection();
    EXPECT_EQ(switched.snapshotTime, 1700000000);
    EXPECT_EQ(ChosenIds(switched), expected);
    // The tag is set on the entry and not on the folder, so it has to be carried over to the new
    // row along with the tick.
    EXPECT_EQ(switched.stores[1].folders[0].tag, "kept");
    EXPECT_EQ(held.stores[0].folders[0].folder->GetFolderId(), first.year->GetFolderId());

    // Two quick changes: only the last one's rows are shown.
    model->handleSnapshotChanged(2, QDateTime());
    // Called before any events run, so the first change is still pending and must be dropped when
    // its turn comes. Index 0 goes back to no snapshot, which reads as a time of -1.
    model->handleSnapshotChanged(0, QDateTime());
    ASSERT_TRUE(Until([&] { return model->GetBusyText().isEmpty(); }));
    Drain();
    EXPECT_EQ(model->GetSnapshotTime(), -1);
    // Two rows and not four: the overtaken change must not add its stores next to those of the
    // last one.
    EXPECT_EQ(static_cast<ItemObjectList*>(model->GetStoreList())->GetCount(), 2);
    EXPECT_EQ(ChosenIds(model->TakeSelection()), expected);
}

TEST_F(Chooser, ButtonsRunTheirHandlers)
{
    auto model = MakeViewModel<StoreContentViewModel>("Choose", false);
    // No handler is set yet: the click must do nothing and must not be kept for later, which is
    // why action ends at 1 after two clicks.
    model->handleActionClicked();
    int action = 0;
    int aux = 0;
    OnWorker([&] {
        model->SetAction("Export", [&action] { ++action; });
        model->SetAuxAction("Back", [&aux] { ++aux; });
    });
    Drain();
    model->handleActionClicked();
    model->handleAuxClicked();
    model->handleAuxClicked();
    EXPECT_EQ(action, 1);
    EXPECT_EQ(aux, 2);
    EXPECT_EQ(model->GetActionTitle().toStdString(), "Export");
    EXPECT_EQ(model->GetAuxButtonTitle().toStdString(), "Back");
}

}  // namespace

#include "StoreRowsTest.moc"
