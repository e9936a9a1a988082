/*
 * Checks what SpaceInfoItem tells about a storage space: its info rows, whether it wants a new
 * sign-in and whether it may be deleted. The fixture replaces the space manager that the delete
 * check depends on, and restores it afterwards. Rows arrive asynchronously, so the tests drain or
 * poll before they read them through their Qt properties.
 */
#include "ui/dashboard/SpaceInfoItem.h"

#include <gtest/gtest.h>

#include "tests/ui/dashboard/DashboardDoubles.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/IconPaths.h"
#include "ui/framework/ItemObjectList.h"

namespace {

using namespace VMRAppCommon;
using DashboardTest::TestSpaceManager;
using VelmoorUiTest::UiTest;

struct Row {
    std::string icon;
    std::string text;
};

// A null list or one of another class gives no rows, so the caller fails on the count instead of
// reading a null pointer.
std::vector<Row> Rows(const SpaceInfoItem& item)
{
    auto* list = qobject_cast<ItemObjectList*>(item.GetInfoList());
    std::vector<Row> rows;
    for (qint64 at = 0; list && at < list->GetCount(); ++at) {
        QObject* row = list->getObjectAtIndex(at);
        rows.push_back({row->property("icon").toString().toStdString(), row->property("desc").toString().toStdString()});
    }
    return rows;
}

class SpaceItem : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        previous_ = GetSpaceManager();
        manager = std::make_shared<TestSpaceManager>();
        SetSpaceManager(manager);
    }
    // Also restores the manager after the test that sets it to null.
    void TearDown() override
    {
        SetSpaceManager(previous_);
        UiTest::TearDown();
    }
    std::shared_ptr<TestSpaceManager> manager;

private:
    std::shared_ptr<SpaceManager> previous_;
};

TEST_F(SpaceItem, TheDriveStatusGivesOneRowAndTheReauthenticationWish)
{
    const std::string error = "qrc:/Common/Resources/error_64.png";
    // What the space knows beyond "could not be reached" replaces the general line of a failure only.
    const std::string failure = "Unable to connect, The server offers TLS, but its certificate could not be verified.";
    struct Case {
        int status;
        std::string text;
        std::string icon;
        bool reauth;
        // The default lets a case leave the detail out; the loop then writes the empty text to the
        // space and so clears that of the case before.
        std::string failure = {};
    } cases[] = {
        {2, failure, error, false, failure},
        {0, "Drive Status is Ok.", "qrc:/Common/Resources/success_64.png", false, failure},
        {0, "Drive Status is Ok.", "qrc:/Common/Resources/success_64.png", false},
        {1, "Authentication Failed. Please click on following button to re-authenticate.", error, true},
        {2, "Failed to connect to the drive. Please check internet connectivity.", error, false},
        {3, "Access denied for local folder. Please check for read/write permissions on associated local folder.",
         error, false},
        {4, "Access denied for Cloud folder. Please check for read/write permissions for cloud folder.", error, false},
        {9, "", error, false},
        {-1, "", error, false},
    };
    auto space = manager->Add("S1", u"Work <Drive>", 3, true);
    // The space is shared by all cases, so status and detail are both written in each round. The
    // item is new each time and starts without rows. Statuses 9 and -1 have no text of their own
    // but still give a row with the error icon.
    for (const auto& one : cases) {
        space->status = one.status;
        space->failure = one.failure;
        SpaceInfoItem item(Anchor(), space);
        item.RefreshDriveStatus();
        // The second call must replace the first one's row and not add another.
        item.RefreshDriveStatus();
        Drain();
        const auto rows = Rows(item);
        ASSERT_EQ(rows.size(), 1u) << "status " << one.status << ": refreshed twice, still one row";
        EXPECT_EQ(rows[0].text, one.text) << one.status;
        EXPECT_EQ(rows[0].icon, one.icon) << one.status;
        EXPECT_EQ(item.NeedsReauth(), one.reauth) << one.status;
        EXPECT_EQ(item.GetIcon().toStdString(), GetStorageProviderIconPath(3));
        // The name comes back as it was given, with the angle brackets not escaped.
        EXPECT_EQ(item.GetDesc().toStdString(), "Work <Drive>");
        EXPECT_EQ(item.property("spaceuid").toString().toStdString(), "S1");
    }
}

TEST_F(SpaceItem, OnlyASpaceNobodyUsesMayBeDeleted)
{
    auto used = manager->Add("used", u"Used", 0, true);
    auto free = manager->Add("free", u"Free", 0, false);
    // Made without the manager, which therefore has no count of its uses.
    auto unknown = std::make_shared<DashboardTest::TestSpace>("unknown", u"Unknown", 0);
    EXPECT_FALSE(SpaceInfoItem(Anchor(), used).AllowDelete());
    EXPECT_TRUE(SpaceInfoItem(Anchor(), free).AllowDelete());
    EXPECT_FALSE(SpaceInfoItem(Anchor(), unknown).AllowDelete()) << "a use that cannot be counted keeps it";
    // "free" could be deleted a moment ago; without a manager its use cannot be looked up, and the
    // answer turns to no.
    SetSpaceManager(nullptr);
    EXPECT_FALSE(SpaceInfoItem(Anchor(), free).AllowDelete());
}

TEST_F(SpaceItem, RowsPostedFromAnyThreadArriveInOrder)
{
    auto space = manager->Add("S1", u"Work", 0, true);
    SpaceInfoItem item(Anchor(), space);
    // Both calls come from one worker, and their rows must keep the order of the calls.
    // PostInfoRow adds to the status row and does not replace it, hence the wait for two.
    OnWorker([&] {
        item.RefreshDriveStatus();
        item.PostInfoRow("qrc:/Common/Resources/info_blue_64.png", "Used by 2 profiles");
    });
    EXPECT_TRUE(Until([&] { return Rows(item).size() == 2; }));
    const auto rows = Rows(item);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "Drive Status is Ok.");
    EXPECT_EQ(rows[1].text, "Used by 2 profiles");
}

}  // namespace
