/*
 * Checks how the progress model behaves when workers write to it while the GUI thread reads and
 * shows it. Updates made through its methods are gathered into a delayed refresh that arrives with
 * the GUI thread's events, whereas writes to its properties signal at once and only on a change.
 * Cancelling and the auxiliary action may also come from a worker, but their signals are observed
 * on the GUI thread. Tests therefore write through OnWorker or threads of their own and then run
 * events with Until, RunFor or Drain before they count signals.
 */
#include "ui/workflows/ProgressViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/ui/framework/UiTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using VelmoorUiTest::UiTest;

class ProgressModel : public UiTest {
protected:
    // Runs the GUI thread's events for the given time.
    static void RunFor(std::chrono::milliseconds span)
    {
        const auto until = Clock::now() + span;
        // The clock alone ends the wait, so the result of Until carries no news and is dropped.
        Until([until] { return Clock::now() >= until; });
    }
};

TEST_F(ProgressModel, ABurstOfUpdatesGivesOneRefreshWithTheSum)
{
    auto model = MakeViewModel<ProgressViewModel>();
    std::vector<double> shown;
    Clock::time_point shownAt;
    // The slot runs on the GUI thread, the thread that also reads `shown`, so the vector needs no
    // lock.
    QObject::connect(model.get(), &ProgressViewModel::progressChanged, model.get(), [&](double value) {
        shown.push_back(value);
        shownAt = Clock::now();
    });
    Clock::time_point start;
    std::chrono::milliseconds writing {0};
    OnWorker([&] {
        // Timed from the worker's first update: starting the thread is not part of the burst.
        start = Clock::now();
        model->SetTotal(5000);
        for (int i = 0; i < 1000; ++i)
            model->AddProgress(3);
        writing = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    });
    // A burst longer than the refresh delay could rightly give two refreshes, so on a slow machine
    // the test stops here instead of blaming the model.
    ASSERT_LT(writing.count(), 50) << "the burst took too long to count as one";
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(Until([&] { return !shown.empty(); }));
    // Gives a second, unwanted refresh time to appear; the comparison below then demands a single
    // value, 1000 times 3.
    RunFor(std::chrono::milliseconds(250));
    EXPECT_EQ(shown, std::vector<double>({3000.0}));
    EXPECT_GE(shownAt - start, std::chrono::milliseconds(95));
    EXPECT_DOUBLE_EQ(model->property("total").toDouble(), 5000.0);
    EXPECT_DOUBLE_EQ(model->property("progress").toDouble(), 3000.0);

    // The next update after a refresh schedules the next refresh.
    model->AddProgress(1);
    ASSERT_TRUE(Until([&] { return shown.size() == 2; }));
    EXPECT_DOUBLE_EQ(shown.back(), 3001.0);
}

// Each kind of update has to schedule a refresh by itself. A fresh model per step keeps one step's
// refresh from being counted for another.
TEST_F(ProgressModel, EveryScheduledChangeRefreshesOnItsOwn)
{
    using Step = std::function<void(ProgressViewModel&)>;
    const std::vector<std::pair<const char*, Step>> steps = {
        {"detail text", [](ProgressViewModel& m) { m.SetDetailText(u"Copying \u00e9t\u00e9.mbox"); }},
        {"total", [](ProgressViewModel& m) { m.SetTotal(7); }},
        {"amount", [](ProgressViewModel& m) { m.SetProgress(int64_t {4}); }},
        {"fraction", [](ProgressViewModel& m) { m.SetProgress(4.9); }},
        {"begin", [](ProgressViewModel& m) { m.BeginProgress(); }},
    };
    for (const auto& [name, step] : steps) {
        auto model = MakeViewModel<ProgressViewModel>();
        QSignalSpy changed(model.get(), &ProgressViewModel::progressChanged);
        OnWorker([&] { step(*model); });
        ASSERT_TRUE(Until([&] { return changed.count() == 1; })) << name;
    }
    auto model = MakeViewModel<ProgressViewModel>();
    model->SetDetailText(u"Copying \u00e9t\u00e9.mbox");
    EXPECT_EQ(model->property("message").toString(), QString::fromUtf8("Copying \xc3\xa9t\xc3\xa9.mbox"));
    // Fractions are cut towards zero: 4.9 becomes 4, and -2.5 becomes -2, where rounding down
    // would give -3.
    model->SetProgress(4.9);
    EXPECT_DOUBLE_EQ(model->GetProgress(), 4.0);
    model->SetProgress(-2.5);
    EXPECT_DOUBLE_EQ(model->GetProgress(), -2.0);
}

TEST_F(ProgressModel, BeginResetsAndTheDroppedTextsChangeNothing)
{
    auto model = MakeViewModel<ProgressViewModel>();
    model->SetTotal(10);
    model->SetProgress(6);
    model->SetDetailText(u"kept");
    // Begin clears the total and the amount but leaves the detail text, which is why "kept" is
    // still the message at the end.
    model->BeginProgress();
    EXPECT_EQ(model->GetTotal(), 0);
    EXPECT_DOUBLE_EQ(model->GetProgress(), 0.0);
    model->SetProgressText(u"dropped");
    model->SetSecondaryText(u"dropped");
    model->SetStatusText(u"dropped");
    // An item count is not a total: the total stays at the 0 that Begin set.
    model->SetItemCount(99);
    EXPECT_EQ(model->GetMessage().toStdString(), "kept");
    EXPECT_EQ(model->GetTotal(), 0);
}

TEST_F(ProgressModel, APercentTotalIsSaidToBeOneUntilATotalOfItemsIsSet)
{
    auto model = MakeViewModel<ProgressViewModel>();
    EXPECT_FALSE(model->property("percent").toBool());
    model->SetPercentTotal();
    EXPECT_EQ(model->GetTotal(), 100);
    EXPECT_TRUE(model->property("percent").toBool());
    // Any total set this way ends the percent mode; otherwise 267 items would be shown as percent.
    model->SetTotal(267);
    EXPECT_FALSE(model->property("percent").toBool());
}

TEST_F(ProgressModel, CancelIsSignalledOnceOnTheGuiThread)
{
    auto model = MakeViewModel<ProgressViewModel>();
    QSignalSpy cancelled(model.get(), &ProgressViewModel::cancelChanged);
    std::vector<QThread*> handlerThreads;
    model->OnCancelChanged([&handlerThreads] { handlerThreads.push_back(QThread::currentThread()); });
    EXPECT_FALSE(model->IsCancelled());
    std::vector<std::thread> workers;
    // Four threads race to cancel, and only one of them may cause the signal.
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&model] { model->Cancel(); });
    for (auto& worker : workers)
        worker.join();
    // The flag is set as soon as Cancel returns, with no events run, so a worker can see it
    // without waiting for the GUI thread.
    EXPECT_TRUE(model->IsCancelled());
    model->handleCancelClicked();
    model->setProperty("cancel", true);
    // Cancelling is one way.
    model->setProperty("cancel", false);
    EXPECT_TRUE(model->IsCancelled());
    // The signal and the handler may arrive through the event queue, so events run before the
    // counts are compared.
    RunFor(std::chrono::milliseconds(50));
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(handlerThreads, std::vector<QThread*>({QThread::currentThread()}));
    EXPECT_TRUE(model->property("cancel").toBool());
}

TEST_F(ProgressModel, PropertyWritesEmitOnlyOnAChange)
{
    struct Case {
        const char* property;
        double write;
        double stored;
        int signals;
    };
    // The rows share one model and build on each other: 2.7 is stored as 2, so writing 2.0 or 2.9
    // next changes nothing and stays silent. The first total row writes the 0 the model starts
    // with.
    const Case cases[] = {
        {"progress", 2.7, 2.0, 1},
        {"progress", 2.0, 2.0, 0},
        {"progress", 2.9, 2.0, 0},
        {"total", 0.0, 0.0, 0},
        {"total", 10.5, 10.0, 1},
        {"progress", -1.5, -1.0, 1},
    };
    auto model = MakeViewModel<ProgressViewModel>();
    for (const Case& c : cases) {
        QSignalSpy changed(model.get(), &ProgressViewModel::progressChanged);
        ASSERT_TRUE(model->setProperty(c.property, c.write));
        EXPECT_DOUBLE_EQ(model->property(c.property).toDouble(), c.stored) << c.property << " " << c.write;
        // No events are run in between, so the signal has to come from within setProperty.
        EXPECT_EQ(changed.count(), c.signals) << c.property << " " << c.write;
    }
    QSignalSpy titled(model.get(), &ProgressViewModel::auxTitleChanged);
    model->setProperty("auxButtonTitle", QStringLiteral("Later"));
    model->setProperty("auxButtonTitle", QStringLiteral("Later"));
    EXPECT_EQ(titled.count(), 1);
    // QObject::setProperty returns false for a declared property that has no setter; whether
    // cancelling is possible is fixed when the model is made.
    EXPECT_FALSE(model->setProperty("canCancel", false));
    EXPECT_TRUE(model->property("canCancel").toBool());
    EXPECT_FALSE(MakeViewModel<ProgressViewModel>(false)->property("canCancel").toBool());
}

TEST_F(ProgressModel, TheAuxActionRunsPerClickUntilTheEnd)
{
    auto model = MakeViewModel<ProgressViewModel>();
    QSignalSpy titled(model.get(), &ProgressViewModel::auxTitleChanged);
    model->handleAuxClicked();  // nothing set: nothing happens
    int runs = 0;
    OnWorker([&] { model->SetAuxAction("Continue Working", [&runs] { ++runs; }); });
    ASSERT_TRUE(Until([&] { return titled.count() == 1; }));
    EXPECT_EQ(model->property("auxButtonTitle").toString().toStdString(), "Continue Working");
    // The workflow's call emits also when the title stays the same.
    model->SetAuxAction("Continue Working", [&runs] { ++runs; });
    EXPECT_EQ(titled.count(), 2);
    model->handleAuxClicked();
    EXPECT_EQ(runs, 1);
    // The end drops the action but not the title, so the click that follows leaves `runs` at 1.
    OnWorker([&] { model->EndProgress(); });
    model->handleAuxClicked();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(model->GetAuxButtonTitle().toStdString(), "Continue Working");
    model->SetAuxAction("", nullptr);
    EXPECT_TRUE(model->GetAuxButtonTitle().isEmpty());
}

// Eight workers add 1 two thousand times each while the GUI thread reads without pause. The final
// 16000 shows that no addition was lost.
TEST_F(ProgressModel, WorkersWriteWhileTheGuiReads)
{
    auto model = MakeViewModel<ProgressViewModel>();
    std::atomic<bool> stop {false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&model, w] {
            for (int i = 0; i < 2000; ++i) {
                model->AddProgress(1);
                // Each text repeats a single letter, a different one per worker, so a message
                // mixed from two writes would show two letters.
                model->SetDetailText(std::u16string(static_cast<size_t>(1 + (i % 40)), char16_t(u'a' + w)));
                if (i % 100 == 0) {
                    model->SetAuxAction("Worker " + std::to_string(w), [] {});
                    model->SetTotal(16000);
                }
            }
        });
    }
    // A separate thread does the joining; if the GUI thread joined the workers itself, it could
    // not read while they write.
    std::thread joiner([&] {
        for (auto& worker : workers)
            worker.join();
        stop.store(true);
    });
    size_t reads = 0;
    Until([&] {
        // Everything the view's bindings read.
        const QString message = model->property("message").toString();
        // The empty case is tested first, because front() must not be called on an empty string.
        EXPECT_TRUE(message.isEmpty() || message.count(message.front()) == message.size());
        (void)model->property("progress").toDouble();
        (void)model->property("total").toDouble();
        (void)model->property("auxButtonTitle").toString();
        model->handleAuxClicked();
        ++reads;
        return stop.load();
    });
    joiner.join();
    // The workers are done, yet the last amount is still polled while events run.
    ASSERT_TRUE(Until([&] { return model->GetProgress() == 16000.0; }));
    EXPECT_GT(reads, 0u);
}

TEST_F(ProgressModel, AModelDestroyedWithARefreshOnItsWayIsClean)
{
    for (int i = 0; i < 20; ++i) {
        auto model = MakeViewModel<ProgressViewModel>();
        std::weak_ptr<ProgressViewModel> weak = model;
        OnWorker([&] {
            model->AddProgress(1);
            model->SetAuxAction("x", [] {});
            model->Cancel();
        });
        // The last reference goes before any events run, so the worker's queued calls find the
        // model gone.
        model.reset();
        Drain();
        // Expiry shows that a pending refresh does not keep the model alive.
        EXPECT_TRUE(weak.expired());
    }
    // Runs events past the refresh delay, so a timer left behind by one of the destroyed models
    // would fire within this test.
    RunFor(std::chrono::milliseconds(150));
}

}  // namespace
