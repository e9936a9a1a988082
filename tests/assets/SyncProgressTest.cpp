#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "assets/StoreNotifications.h"
#include "assets/SyncableProgressPresenter.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "tests/core/threads/ThreadTestSupport.h"

using namespace DraveneMIMEEngineCommon;

namespace {

class TestSyncable : public ISyncable {
public:
    int GetSenderType() override { return 5; }
};

// Collects the progress notifications and the record each one announced.
struct ProgressWatch {
    VelmoorTest::QtThreads qt;
    std::mutex lock;
    std::vector<std::shared_ptr<IDVNotification>> received;
    std::shared_ptr<DVNotificationHandler> handler = std::make_shared<DVNotificationHandler>(
        [this](std::shared_ptr<IDVNotification> n) {
            std::lock_guard<std::mutex> hold(lock);
            received.push_back(std::move(n));
        });
    ProgressWatch() { DVNotificationCenter::Instance()->AddHandler({SyncProgressUpdateNotification::TypeId()}, handler); }
    ~ProgressWatch() { DVNotificationCenter::Instance()->RemoveHandler(handler); }
    size_t Count()
    {
        qt.DrainNotificationThread();
        std::lock_guard<std::mutex> hold(lock);
        return received.size();
    }
};

}  // namespace

TEST(SyncProgressTest, LinesAndPercentagesCountByAmountOrBySteps)
{
    struct Case {
        bool byAmount;
        const char16_t* itemLine;
        const char16_t* overallLine;
    };
    const Case cases[] = {
        {true, u"Folder Inbox [ 20 / 40 ]", u"Overall: Items [ 20 / 250 ]"},
        {false, u"Folder Inbox [ 2 ]", u"Overall: Items [ 2 ]"},
    };
    for (const Case& c : cases) {
        auto syncable = std::make_shared<TestSyncable>();
        ISyncableProgressPresenter presenter(syncable, c.byAmount);
        presenter.SetProgressText(u"Folder Inbox");
        presenter.SetStatusText(u"Backing up");
        presenter.SetSecondaryText(u"second");
        presenter.SetItemCount(40);
        presenter.SetTotal(250);
        presenter.AddProgress(10);
        presenter.AddProgress(10);
        auto record = syncable->GetSyncProgress();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->phase, 1);
        EXPECT_EQ(record->itemLine, c.itemLine);
        EXPECT_EQ(record->overallLine, c.overallLine);
        EXPECT_DOUBLE_EQ(record->itemPercent, 50.0);
        EXPECT_DOUBLE_EQ(record->overallPercent, 8.0);
        EXPECT_EQ(record->statusText, u"Backing up");
        EXPECT_EQ(record->secondaryText, u"second");
        EXPECT_EQ(record->countByAmount, c.byAmount);
    }
}

TEST(SyncProgressTest, ZeroAmountsResetAndPhases)
{
    ProgressWatch watch;
    auto syncable = std::make_shared<TestSyncable>();
    EXPECT_FALSE(syncable->GetSyncProgress());

    ISyncableProgressPresenter steps(syncable, false);
    steps.SetProgressText(u"F");
    steps.AddProgress(0);  // still a step
    EXPECT_EQ(syncable->GetSyncProgress()->itemLine, u"F [ 1 ]");
    EXPECT_DOUBLE_EQ(syncable->GetSyncProgress()->itemPercent, 0.0);

    ISyncableProgressPresenter amounts(syncable, true);
    amounts.SetProgressText(u"F");
    amounts.AddProgress(30);
    amounts.AddProgress(0);  // nothing but the report changes
    EXPECT_EQ(syncable->GetSyncProgress()->itemLine, u"F [ 30 / 100 ]");
    amounts.Reset();
    amounts.AddProgress(5);
    EXPECT_EQ(syncable->GetSyncProgress()->itemLine, u"F [ 5 / 100 ]");
    EXPECT_EQ(syncable->GetSyncProgress()->overallLine, u"Overall: Items [ 5 / 100 ]");

    amounts.SetDetailText(u"detail");
    amounts.EndProgress();
    auto end = syncable->GetSyncProgress();
    EXPECT_EQ(end->phase, 2);
    EXPECT_EQ(end->detailText, u"detail");
    EXPECT_TRUE(end->itemLine.empty());
    EXPECT_TRUE(end->statusText.empty());
    EXPECT_EQ(end->itemPercent, 0.0);
    amounts.BeginProgress();
    EXPECT_EQ(syncable->GetSyncProgress()->phase, 0);

    // A count of 0 gives no failure, only a percentage that is not a number.
    amounts.SetItemCount(0);
    amounts.AddProgress(0);
    EXPECT_TRUE(std::isnan(syncable->GetSyncProgress()->itemPercent));

    // One notification per report, sent by the syncable.
    EXPECT_EQ(watch.Count(), 7u);
    std::lock_guard<std::mutex> hold(watch.lock);
    for (const auto& n : watch.received)
        EXPECT_EQ(n->GetSender(), syncable);
}

TEST(StoreNotificationTest, TypesAreDistinctAndTheStoreIsHeldWeakly)
{
    const std::set<int32_t> ids {AssetStoreOpenNotification::TypeId(),    AssetStoreCloseNotification::TypeId(),
                                 AssetStoreUpdateContentNotification::TypeId(), AssetFolderCreateNotification::TypeId(),
                                 AssetFolderDeleteNotification::TypeId(),  AssetFolderMoveNotification::TypeId(),
                                 AssetFolderAttributeUpdateNotification::TypeId(),
                                 SyncProgressUpdateNotification::TypeId()};
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids.count(0), 0u);

    struct Store : IAssetStore {
        int GetSenderType() override { return 1; }
        bool MatchesFoldersById() override { return false; }
    };
    auto store = std::make_shared<Store>();
    auto open = std::make_shared<AssetStoreOpenNotification>(store);
    EXPECT_EQ(open->GetNotificationType(), AssetStoreOpenNotification::TypeId());
    EXPECT_EQ(open->GetStore().lock(), store);
    auto content = std::make_shared<AssetStoreUpdateContentNotification>(store);
    EXPECT_TRUE(content->folderIds.empty());
    // The sender keeps the store alive; once the notification is gone so is the store.
    std::weak_ptr<IAssetStore> weak = store;
    store.reset();
    EXPECT_FALSE(weak.expired());
    open.reset();
    content.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(AssetStoreCloseNotification(nullptr).GetSender(), nullptr);
}
