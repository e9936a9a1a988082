#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/notify/NotificationTypeIds.h"
#include "tests/core/threads/ThreadTestSupport.h"

using namespace DraveneMIMEEngineCommon;
using VelmoorTest::Latch;
using VelmoorTest::QtThreads;

namespace {

// Each test uses types of its own so registrations of other tests in the same process never meet.
struct TestNotification : IDVNotification {
    TestNotification(int type, int payload) : IDVNotification(nullptr), type(type), payload(payload) {}
    int GetNotificationType() override { return type; }
    int type;
    int payload;
};

int64_t FreshType()
{
    static std::atomic<int64_t> next{1000000};
    return next++;
}

// Records what reached it and on which thread.
struct Recorder {
    std::mutex lock;
    std::vector<int> payloads;
    std::vector<QThread*> threads;

    std::shared_ptr<DVNotificationHandler> Handler()
    {
        return std::make_shared<DVNotificationHandler>([this](std::shared_ptr<IDVNotification> n) {
            std::lock_guard<std::mutex> hold(lock);
            payloads.push_back(static_cast<TestNotification&>(*n).payload);
            threads.push_back(QThread::currentThread());
        });
    }
    std::vector<int> Payloads()
    {
        std::lock_guard<std::mutex> hold(lock);
        return payloads;
    }
};

// Holds the notification thread until released, so a test can act between post and delivery.
std::shared_ptr<Latch> BlockNotificationThread()
{
    auto gate = std::make_shared<Latch>();
    DraveneCommon::PostToNotificationThread([gate] { gate->Wait(); });
    return gate;
}

void Post(int64_t type, int payload)
{
    DVNotificationCenter::Instance()->PostNotification(
        std::make_shared<TestNotification>(static_cast<int>(type), payload));
}

}  // namespace

TEST(DVNotificationCenter, DeliversOnTheNotificationThreadInPostingOrderOncePerHandler)
{
    QtThreads qt;
    auto* center = DVNotificationCenter::Instance();
    const int64_t a = FreshType(), b = FreshType();
    Recorder recorder;
    auto handler = recorder.Handler();
    EXPECT_TRUE(center->AddHandler({a, b}, handler));
    EXPECT_TRUE(center->AddHandler({a}, handler));  // already there: adds nothing
    EXPECT_EQ(center->HandlerCount(a), 1u);

    for (int i = 1; i <= 3; ++i)
        Post(a, i);
    Post(b, 4);
    qt.DrainNotificationThread();
    EXPECT_EQ(recorder.Payloads(), (std::vector<int>{1, 2, 3, 4}));
    for (QThread* thread : recorder.threads) {
        EXPECT_EQ(thread, qt.NotificationThread());
        EXPECT_NE(thread, QThread::currentThread());
    }
    EXPECT_TRUE(center->RemoveHandler(handler));
}

TEST(DVNotificationCenter, DeliverySeesTheRegistrationsOfThePostingMoment)
{
    QtThreads qt;
    auto* center = DVNotificationCenter::Instance();
    const int64_t type = FreshType();
    Recorder removed, kept, added, removedDuring;
    auto removedHandler = removed.Handler();
    auto keptHandler = kept.Handler();
    auto addedHandler = added.Handler();
    auto duringHandler = removedDuring.Handler();

    // The first handler removes the third while the delivery is under way.
    auto remover = std::make_shared<DVNotificationHandler>(
        [&](std::shared_ptr<IDVNotification>) { center->RemoveHandler(duringHandler); });
    center->AddHandler({type}, remover);
    center->AddHandler({type}, removedHandler);
    center->AddHandler({type}, duringHandler);
    center->AddHandler({type}, keptHandler);

    auto gate = BlockNotificationThread();
    Post(type, 1);
    EXPECT_TRUE(center->RemoveHandler(removedHandler));
    EXPECT_TRUE(center->AddHandler({type}, addedHandler));
    gate->CountDown();
    qt.DrainNotificationThread();

    EXPECT_TRUE(removed.Payloads().empty());
    EXPECT_TRUE(added.Payloads().empty());
    EXPECT_TRUE(removedDuring.Payloads().empty());
    EXPECT_EQ(kept.Payloads(), std::vector<int>{1});

    Post(type, 2);
    qt.DrainNotificationThread();
    EXPECT_EQ(added.Payloads(), std::vector<int>{2});
    for (auto& h : {remover, keptHandler, addedHandler})
        center->RemoveHandler(h);
}

TEST(DVNotificationCenter, RegistrationResultsAndTheTypeMap)
{
    QtThreads qt;
    auto* center = DVNotificationCenter::Instance();
    const int64_t a = FreshType(), b = FreshType(), silent = FreshType();
    Recorder recorder;
    auto handler = recorder.Handler();

    EXPECT_FALSE(center->AddHandler({a}, nullptr));
    EXPECT_FALSE(center->HasTypeEntry(a));
    EXPECT_FALSE(center->RemoveHandler(nullptr));
    EXPECT_FALSE(center->RemoveHandler(handler));  // never added
    EXPECT_FALSE(center->RemoveHandlerForTypes({a}, nullptr));

    // Nobody listens: nothing is queued, but the type keeps an empty list.
    Post(silent, 9);
    EXPECT_TRUE(center->HasTypeEntry(silent));
    EXPECT_EQ(center->HandlerCount(silent), 0u);

    center->AddHandler({a, b}, handler);
    EXPECT_TRUE(center->RemoveHandlerForTypes({a}, handler));
    EXPECT_FALSE(center->HasTypeEntry(a));  // emptied by this call: forgotten
    EXPECT_EQ(center->HandlerCount(b), 1u);
    EXPECT_TRUE(center->RemoveHandler(handler));
    EXPECT_TRUE(center->HasTypeEntry(b));  // RemoveHandler leaves empty lists in place
    EXPECT_FALSE(center->RemoveHandler(handler));
}

TEST(NotificationTypeIds, CountUpFromOneAndSeparatelyForNotificationsAndSenders)
{
    // In a fresh process (as the test runner starts each test) these are the first ids: 1.
    std::atomic<int32_t> firstNotification{0}, secondNotification{0}, firstSender{0};
    const int32_t first = AllocateNotificationTypeId(firstNotification);
    EXPECT_GE(first, 1);
    EXPECT_EQ(AllocateNotificationTypeId(firstNotification), first);  // already assigned
    const int32_t sender = AllocateSenderTypeId(firstSender);
    EXPECT_GE(sender, 1);
    EXPECT_EQ(AllocateNotificationTypeId(secondNotification), first + 1);  // senders took none

    // Many threads racing on one fresh slot all see the same single id.
    std::atomic<int32_t> raced{0};
    std::vector<std::thread> threads;
    std::vector<int32_t> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[i] = AllocateSenderTypeId(raced); });
    for (auto& t : threads)
        t.join();
    for (int32_t id : seen)
        EXPECT_EQ(id, sender + 1);
}
