#include "ui/framework/DashViewModel.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/ItemObjectList.h"

namespace {

using VelmoorUiTest::UiTest;

class DashStats : public UiTest {};

TEST_F(DashStats, EachRecordBecomesACardOfThreeLines)
{
    auto dash = MakeViewModel<DashViewModel>();
    const std::vector<DashStatInfo> stats = {
        {"a.png", 0, "Backed Up", "Total Items"},
        {"b.png", 1234567, "Total", "My Backup Profiles"},
        {"c.png", 18446744073709551615ull, "Active", "USB Auto Copy"},
    };
    OnWorker([&] { dash->SetStats(stats); });
    Drain();
    ItemObjectList* cards = dash->GetStatsInfoItems();
    ASSERT_EQ(cards->GetCount(), 3);
    const std::vector<QStringList> lines = {{"0", "Backed Up", "Total Items"},
                                            {"1234567", "Total", "My Backup Profiles"},
                                            {"18446744073709551615", "Active", "USB Auto Copy"}};
    for (qint64 at = 0; at < 3; ++at) {
        auto* card = qobject_cast<DashBackupInfo*>(cards->getObjectAtIndex(at));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->property("icon").toString().toStdString(), stats[static_cast<size_t>(at)].icon);
        EXPECT_EQ(card->property("lines").toStringList(), lines[static_cast<size_t>(at)]);
    }
    // A refresh replaces the cards; the old ones go.
    QPointer<QObject> old = cards->getObjectAtIndex(0);
    dash->SetStats({stats[1]});
    Drain();
    ASSERT_EQ(cards->GetCount(), 1);
    EXPECT_EQ(qobject_cast<DashBackupInfo*>(cards->getObjectAtIndex(0))->GetLines().front(), "1234567");
    EXPECT_TRUE(old.isNull());
}

TEST_F(DashStats, TheChartIsReplacedWholeOnTheGuiThread)
{
    auto dash = MakeViewModel<DashViewModel>();
    EXPECT_EQ(dash->getChartValueCount(), 0);
    EXPECT_EQ(dash->getBackupCountAtIndex(0), 0);
    EXPECT_FALSE(dash->getTimeAtIndex(0).isValid());
    QSignalSpy spy(dash.get(), &DashViewModel::backupChartStatsChanged);
    // A worker keeps replacing seven points, each series of one count, while the GUI thread reads
    // it as the chart does: every read sees one whole series. The worker waits for a read of the
    // GUI thread after each series, so that the two really interleave; the wait is relaxed, so
    // that it orders nothing a thread checker could take for the model's own order.
    std::atomic<bool> done {false};
    std::atomic<int> passes {0};
    std::thread worker([&] {
        for (int64_t round = 1; round <= 300; ++round) {
            std::vector<DashChartPoint> points;
            for (int64_t day = 0; day < 7; ++day)
                points.push_back({1'700'000'000 + day * 86400, round});
            const int before = passes.load(std::memory_order_relaxed);
            dash->SetChartData(std::move(points));
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (passes.load(std::memory_order_relaxed) < before + 2 && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
        }
        done = true;
    });
    int reads = 0;
    while (!done || reads == 0) {
        passes.fetch_add(1, std::memory_order_relaxed);
        QCoreApplication::sendPostedEvents();
        const int count = dash->getChartValueCount();
        if (count == 0)
            continue;
        ASSERT_EQ(count, 7);
        const int64_t first = dash->getBackupCountAtIndex(0);
        for (int at = 1; at < count; ++at)
            ASSERT_EQ(dash->getBackupCountAtIndex(at), first) << at;
        ++reads;
    }
    worker.join();
    Drain();
    EXPECT_EQ(spy.count(), 300);
    EXPECT_EQ(dash->getBackupCountAtIndex(6), 300);
    EXPECT_EQ(dash->getTimeAtIndex(6).toSecsSinceEpoch(), 1'700'000'000 + 6 * 86400);
    EXPECT_EQ(dash->getBackupCountAtIndex(7), 0);
    EXPECT_EQ(dash->getBackupCountAtIndex(-1), 0);
}

}  // namespace
