#include "ui/dashboard/ProfileInfoItem.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <climits>

#include "assets/SyncProgressData.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/text/StringConversions.h"
#include "core/timer/ScheduleSpec.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "tests/ui/dashboard/DashboardDoubles.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/ProfileInfoTexts.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/ListItems.h"

namespace {

using namespace VMRAppCommon;
using DashboardTest::SpaceLocation;
using DashboardTest::TestProfile;
using DashboardTest::TestSpaceManager;
using VelmoorUiTest::UiTest;

struct Group {
    std::string icon;
    std::string desc;
    std::vector<std::pair<std::string, std::string>> rows;
};

Group Read(QObject* object)
{
    auto* info = qobject_cast<StoreLocationInfo*>(object);
    Group group;
    if (!info)
        return group;
    group.icon = info->GetIcon().toStdString();
    group.desc = info->GetDesc().toStdString();
    for (qint64 at = 0; at < info->GetCount(); ++at) {
        QObject* row = info->getObjectAtIndex(at);
        group.rows.emplace_back(row->property("icon").toString().toStdString(),
                                row->property("desc").toString().toStdString());
    }
    return group;
}

TEST(ProfileTexts, StatusWords)
{
    const std::pair<int, const char*> cases[] = {
        {0, "Initializing..."}, {1, "Re-indexing..."}, {2, "Ready"}, {5, "Inactive"},
        {6, "Upgrading profile data. Please wait !"}, {7, "Backup In Progress..."}, {3, "Unknown"}, {-1, "Unknown"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(ProfileStatusText(status), text) << status;
}

TEST(ProfileTexts, BackupStatusFirstMatchingRowDecides)
{
    const std::string recurring = "qrc:/Common/Resources/recurring_64.png";
    const std::string clock = "qrc:/Common/Resources/clock_green_64.png";
    const std::string error = "qrc:/Common/Resources/error_64.png";
    const std::string success = "qrc:/Common/Resources/success_64.png";
    struct Case {
        bool archived;
        int status;
        int type;
        bool locked;
        std::string desc;
        std::string icon;
    } cases[] = {
        {true, 7, 0, false, "This profile is archived.", recurring},
        {false, 7, 0, false, "Backup in progress.", clock},
        {false, 1, 2, true, "Re-indexing profile data. Please wait !", clock},
        {false, 6, 0, false, "Upgrading profile data. Please wait !", error},
        {false, 2, 2, true, "Archive is encrypted. Unlock to view it's data.", success},
        {false, 2, 2, false, "Archive ready for viewing.", success},
        {false, 2, 0, true, "last run text", GetStatusLevelIconPath(4)},
    };
    for (const auto& one : cases) {
        const auto line = DescribeBackupStatus(one.archived, one.status, one.type, one.locked, 4, "last run text");
        EXPECT_EQ(line.desc, one.desc) << one.status << "/" << one.type;
        EXPECT_EQ(line.icon, one.icon) << one.status << "/" << one.type;
    }
    EXPECT_EQ(GetStatusLevelIconPath(4), "qrc:/Common/Resources/clock_orange_64.png");
}

TEST(ProfileTexts, ScheduleWordsAndSentence)
{
    const std::pair<int, const char*> cases[] = {{0, "Automatic"}, {1, "Manual"}, {2, "Interval"},
                                                 {3, "Daily"},     {4, "Weekly"}, {5, "Once"}, {9, "Once"}};
    for (const auto& [kind, word] : cases) {
        DraveneMIMEEngineCommon::ScheduleSpec spec;
        spec.kind = static_cast<uint8_t>(kind);
        EXPECT_EQ(ScheduleWord(&spec), word) << kind;
        EXPECT_EQ(ScheduleSentence(&spec).rfind("Backup is scheduled to occur ", 0), 0u) << kind;
    }
    EXPECT_EQ(ScheduleWord(nullptr), "Automatic");
    EXPECT_EQ(ScheduleSentence(nullptr), "This is a one time import.");
}

TEST(ProfileTexts, SourceColoursAndPhrases)
{
    const std::pair<int, const char*> colours[] = {
        {0, "#9ebbea"},  {1, "#9ebbea"},  {38, "#9ebbea"}, {39, "#9ebbea"}, {2, "#7f4de6"},  {3, "#005397"},
        {4, "#02b4f0"},  {5, "Blue"},     {6, "#c71c22"},  {7, "#c71c22"},  {8, "#e7b01b"},  {9, "#e7b01b"},
        {10, "#1c82cc"}, {16, "#1c82cc"}, {37, "#1c82cc"}, {40, "#1c82cc"}, {43, "#1c82cc"}, {18, "#336e99"},
        {21, "#336e99"}, {19, "#2678a6"}, {22, "#2678a6"}, {24, "#2678a6"}, {25, "#e15c4f"}, {26, "#2678a6"},
        {35, "#2678a6"}, {36, "Blue"},    {44, "#2678a6"}, {41, "#eb3c00"}, {42, "#046db2"}, {-1, "Blue"},
    };
    for (const auto& [type, colour] : colours)
        EXPECT_EQ(SourceTypeColor(type).toStdString(), colour) << type;

    EXPECT_EQ(ProfileSourceDescription(0, 6, "/home/u/mail"),
              "Backup in sync with MBOX Files located at following path:<br><b>/home/u/mail</b>");
    EXPECT_EQ(ProfileSourceDescription(1, 1, "x"),
              "Data was imported from Apple Mail Mailbox  located at following path:<br><b>x</b>");
    EXPECT_EQ(ProfileSourceDescription(2, 5, "x"), "Data was imported from Data Source as follows:<br><b>x</b>");
    EXPECT_EQ(ProfileSourceDescription(0, 16, "x"), "Backup in sync with Microsoft Outlook<br><b>x</b>");
    // An Apple Mail source chosen as a mailbox archive is named so in any layout; other kinds keep theirs.
    for (const int type : {0, 38, 39})
        EXPECT_EQ(ProfileSourceDescription(1, type, "x", ProfileSourceMailboxArchive),
                  "Data was imported from Apple Mail Mailbox  located at following path:<br><b>x</b>")
            << type;
    EXPECT_EQ(ProfileSourceDescription(1, 38, "x"),
              "Data was imported from Apple Mail Database located at following path:<br><b>x</b>");
    EXPECT_EQ(ProfileSourceDescription(1, 6, "x", ProfileSourceMailboxArchive),
              "Data was imported from MBOX Files located at following path:<br><b>x</b>");
}

TEST(ProfileTexts, UserTextIsEscapedBeforeItBecomesRichText)
{
    EXPECT_EQ(MakeBoldText("a < b & c", true), "<b>a &lt; b &amp; c</b>");
    EXPECT_EQ(MakeBoldText("x", false), "x");
    const std::string hostile = "<img src=http://127.0.0.1:9/x.png>Inbox";
    const std::string shown = ProfileSourceDescription(0, 19, hostile);
    EXPECT_EQ(shown.find("<img"), std::string::npos) << shown;
    EXPECT_NE(shown.find("&lt;img src=http://127.0.0.1:9/x.png&gt;Inbox"), std::string::npos) << shown;
}

TEST(ProfileTexts, CleanupRule)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const std::string prefix = "Items will be deleted from source if older than ";
    struct Case {
        Pairs filters;
        std::string text;
    } cases[] = {
        {{{"before", "-30"}}, prefix + "30 days."},
        {{{"before", "30"}}, prefix + "-30 days."},
        {{{"before", "+7"}}, prefix + "-7 days."},
        {{{"before", "-2147483648"}}, prefix + "2147483648 days."},
        {{{"before", "2147483648"}}, prefix + "2147483648."},
        {{{"before", "2024-01-31"}}, prefix + "2024-01-31."},
        {{{"before", ""}}, prefix + "."},
        {{{"before", "-"}}, prefix + "-."},
        {{{"after", "-30"}}, ""},
        {{{"before", "-30"}, {"before", "-60"}}, ""},
        {{}, ""},
    };
    for (const auto& one : cases)
        EXPECT_EQ(SourceCleanupText(one.filters), one.text) << (one.filters.empty() ? "" : one.filters[0].second);
}

class ProfileItem : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        previous_ = GetSpaceManager();
        spaces = std::make_shared<TestSpaceManager>();
        SetSpaceManager(spaces);
        profile = std::make_shared<TestProfile>(u"Mail", "P1");
    }
    void TearDown() override
    {
        Drain();
        SetSpaceManager(previous_);
        UiTest::TearDown();
    }
    std::shared_ptr<ProfileInfoItem> Make() { return MakeViewModel<ProfileInfoItem>(nullptr, profile); }

    std::shared_ptr<TestSpaceManager> spaces;
    std::shared_ptr<TestProfile> profile;

private:
    std::shared_ptr<SpaceManager> previous_;
};

TEST_F(ProfileItem, LocationGroupsFollowTheStoresSpaceLocations)
{
    spaces->Add("S1", u"Backup Disk", 0, true);
    spaces->Add("S2", u"Dropbox", 3, true);
    auto& one = profile->AddStore("one");
    one.locations = {SpaceLocation("S1", "/mnt/backup/one", 1)};
    auto& two = profile->AddStore("two");
    two.locations = {SpaceLocation("S1", "/mnt/backup/two", 0), SpaceLocation("S2", "/cloud/<b>two", 3)};
    auto& plain = profile->AddStore("plain");
    plain.locations = {std::make_shared<DraveneMIMEEngineCommon::StorageLocation>(
        DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), u"C:\\x"), 0, 0, 1, "plain", 0)};
    auto item = Make();
    Drain();
    auto* list = qobject_cast<ItemObjectList*>(item->GetLocationInfoList());
    ASSERT_EQ(list->GetCount(), 2) << "a store without space locations makes no group";
    const Group first = Read(list->getObjectAtIndex(0));
    EXPECT_EQ(first.icon, GetStorageProviderIconPath(0));
    EXPECT_EQ(first.desc, "Backup Disk");
    ASSERT_EQ(first.rows.size(), 1u);
    EXPECT_EQ(first.rows[0], std::make_pair(GetStorageProviderIconPath(0), std::string("<b>/mnt/backup/one</b>")));

    const Group second = Read(list->getObjectAtIndex(1));
    EXPECT_EQ(second.icon, "") << "several spaces: no header icon";
    EXPECT_EQ(second.desc, "Backup Disk, Dropbox");
    ASSERT_EQ(second.rows.size(), 2u);
    EXPECT_EQ(second.rows[0].first, "qrc:/Common/Resources/error_64.png") << "status 0";
    EXPECT_EQ(second.rows[1].first, "qrc:/Common/Resources/error_64.png") << "status 3";
    EXPECT_EQ(second.rows[1].second, "<b>/cloud/&lt;b&gt;two</b>");

    const Group firstInfo = Read(item->GetFirstLocationInfo());
    EXPECT_EQ(firstInfo.desc, "Backup Disk");
}

TEST_F(ProfileItem, WithoutSpaceLocationsTheBackupIsOnThisComputer)
{
    profile->AddStore("plain");
    auto item = Make();
    const Group first = Read(item->GetFirstLocationInfo());
    EXPECT_EQ(first.desc, "On My Computer");
    EXPECT_EQ(first.icon, "");
    EXPECT_TRUE(first.rows.empty());
    EXPECT_EQ(qobject_cast<ItemObjectList*>(item->GetLocationInfoList())->GetCount(), 0);
}

TEST_F(ProfileItem, StoreFlagsAndKeyDecideTheLockedArchive)
{
    profile = std::make_shared<TestProfile>(u"Archive", "A1", ProfileKindArchive);
    auto& store = profile->AddStore("s", 1);
    auto item = Make();
    EXPECT_TRUE(qobject_cast<UInt64Flag*>(item->GetBackupStoreFlags())->checkBit(0));
    EXPECT_FALSE(item->IsBackupStoreKeyAvailable());
    EXPECT_EQ(item->GetBackupStatusDesc().toStdString(), "Archive is encrypted. Unlock to view it's data.");
    store.key = std::make_shared<std::vector<uint8_t>>(32, 7);
    profile->stores.back().key = store.key;
    EXPECT_TRUE(item->IsBackupStoreKeyAvailable());
    EXPECT_EQ(item->GetBackupStatusDesc().toStdString(), "Archive ready for viewing.");
}

TEST_F(ProfileItem, PropertiesReadTheProfile)
{
    profile->sourceType = 5;
    profile->runStatus = 6;
    auto item = Make();
    EXPECT_EQ(item->GetBackupSourceColor().toStdString(), "Blue");
    EXPECT_EQ(item->GetProfileStatus().toStdString(), "Upgrading profile data. Please wait !");
    EXPECT_EQ(item->GetBackupStatusDesc().toStdString(), "Upgrading profile data. Please wait !");
    EXPECT_FALSE(item->IsProfileReady());
    EXPECT_EQ(item->GetScheduleDesc().toStdString(), "Automatic");
    profile->runStatus = 7;
    EXPECT_TRUE(item->IsProfileReady());
    profile->flagWord = 2;
    EXPECT_EQ(item->GetBackupStatusDesc().toStdString(), "This profile is archived.");
    EXPECT_EQ(item->GetProfileName().toStdString(), "Mail");
    EXPECT_EQ(item->GetProfileUID().toStdString(), "P1");
}

TEST_F(ProfileItem, ProgressNotificationsAreCoalescedAndStatusChangesRefreshTheTexts)
{
    auto item = Make();
    EXPECT_DOUBLE_EQ(item->GetSyncProgress(), 1.0) << "nothing running";
    QSignalSpy progress(item.get(), &ProfileInfoItem::syncProgressChanged);
    QSignalSpy info(item.get(), &ProfileInfoItem::profileInfoChanged);
    auto center = DraveneMIMEEngineCommon::DVNotificationCenter::Instance();
    for (int percent = 10; percent <= 40; percent += 10) {
        auto record = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
        record->phase = DraveneMIMEEngineCommon::SyncProgressUpdate;
        record->overallPercent = percent;
        record->itemLine = u"Folder Inbox [ " + DraveneStringUtilities::UTF8ToWide(std::to_string(percent)) + u" ]";
        record->overallLine = u"Overall: Items [ " + DraveneStringUtilities::UTF8ToWide(std::to_string(percent)) + u" ]";
        profile->SetSyncProgress(record);
        center->PostNotification(std::make_shared<DraveneMIMEEngineCommon::SyncProgressUpdateNotification>(profile));
    }
    EXPECT_TRUE(Until([&] { return progress.count() >= 1; }));
    EXPECT_DOUBLE_EQ(item->GetSyncProgress(), 0.4);
    EXPECT_LE(progress.count(), 2) << "a burst gives one signal";
    // The counts the engine words come with it, one line each; none once the run has ended.
    EXPECT_EQ(item->GetSyncProgressText().toStdString(), "Folder Inbox [ 40 ]\nOverall: Items [ 40 ]");
    auto ended = std::make_shared<DraveneMIMEEngineCommon::SyncProgressData>();
    ended->phase = DraveneMIMEEngineCommon::SyncProgressEnd;
    profile->SetSyncProgress(ended);
    EXPECT_EQ(item->GetSyncProgressText().toStdString(), "");

    center->PostNotification(std::make_shared<DraveneMIMEEngineCommon::SenderStatusUpdateNotification>(profile));
    EXPECT_TRUE(Until([&] { return info.count() == 1; }));

    item->setSyncProgress(0.4);
    const int before = progress.count();
    item->setSyncProgress(0.4);
    EXPECT_EQ(progress.count(), before);
    item->setSyncProgress(0.5);
    EXPECT_EQ(progress.count(), before + 1);
}

}  // namespace
