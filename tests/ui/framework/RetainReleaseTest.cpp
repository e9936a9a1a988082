/*
 * Checks that a model held by a shared owner lives on through retainFor until its retainers are
 * destroyed, and that it is deleted on the GUI thread. The retain tests watch the model through a
 * QPointer, drop the owner and then delete the retainers, so the step at which the pointer turns
 * null shows which release was the last.
 */
#include <QPointer>
#include <QThread>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/DVBaseQMLModel.h"

namespace {

using VelmoorUiTest::UiTest;

class RetainReleaseTest : public UiTest {};

TEST_F(RetainReleaseTest, TwoRetainersKeepTheModelUntilTheSecondGoes)
{
    auto owner = MakeViewModel<DVBaseQMLModel>();
    QPointer<DVBaseQMLModel> model(owner.get());
    auto* first = new QObject;
    auto* second = new QObject;
    model->retainFor(first);
    model->retainFor(second);
    EXPECT_EQ(model->RetainCount(), 2);
    owner.reset();
    delete first;
    ASSERT_FALSE(model.isNull());
    EXPECT_EQ(model->RetainCount(), 1);
    delete second;
    EXPECT_TRUE(model.isNull());
}

TEST_F(RetainReleaseTest, OneRetainerTwiceIsReleasedByItsOneDestruction)
{
    auto owner = MakeViewModel<DVBaseQMLModel>();
    QPointer<DVBaseQMLModel> model(owner.get());
    auto* item = new QObject;
    model->retainFor(item);
    model->retainFor(item);
    EXPECT_EQ(model->RetainCount(), 2);
    // Both retains came from one object, so its single destruction has to take the count from 2 to
    // 0; giving back just one would leave the model alive for good.
    owner.reset();
    ASSERT_FALSE(model.isNull());
    delete item;
    EXPECT_TRUE(model.isNull());
}

TEST_F(RetainReleaseTest, RetainWithoutSharedOwnerCountsNothingAndReleasesNothing)
{
    auto* raw = new DVBaseQMLModel;
    QPointer<DVBaseQMLModel> model(raw);
    auto* early = new QObject;
    model->retainFor(early);
    EXPECT_EQ(model->RetainCount(), 0);

    // Owned only now: the early retainer's end must not spoil the count of a later real retain.
    std::shared_ptr<DVBaseQMLModel> owner(raw, [](DVBaseQMLModel* m) { DeleteQObjectSafely(m); });
    delete early;
    EXPECT_EQ(model->RetainCount(), 0);
    auto* shown = new QObject;
    model->retainFor(shown);
    EXPECT_EQ(model->RetainCount(), 1);
    owner.reset();
    ASSERT_FALSE(model.isNull()) << "a shown model was deleted";
    delete shown;
    EXPECT_TRUE(model.isNull());
}

TEST_F(RetainReleaseTest, LastOwnerDroppedOnWorkerIsDeletedByTheGuiLoop)
{
    auto owner = MakeViewModel<DVBaseQMLModel>();
    QPointer<DVBaseQMLModel> model(owner.get());
    QThread* deletedOn = nullptr;
    // Connected without a context object, the lambda runs directly in the thread that destroys the
    // model, which is what makes currentThread() the answer here.
    QObject::connect(model.data(), &QObject::destroyed, [&deletedOn] { deletedOn = QThread::currentThread(); });
    std::thread worker([&owner] { owner.reset(); });
    worker.join();
    // The worker has ended but the GUI loop has not run yet, so the model must still be there.
    EXPECT_FALSE(model.isNull());
    EXPECT_TRUE(Until([&] { return model.isNull(); }));
    EXPECT_EQ(deletedOn, Anchor()->thread());
}

TEST_F(RetainReleaseTest, DeleteQObjectSafelyIgnoresNull)
{
    DeleteQObjectSafely(nullptr);
}

}  // namespace
