#include <QPointer>
#include <QThread>

#include <array>
#include <memory>
#include <thread>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/ViewModelStorage.h"

namespace {

using VelmoorUiTest::UiTest;

class ViewModelStorageTest : public UiTest {};

// Larger than the base, so the control block's room lies further behind the model.
class WideStorageModel : public DVBaseQMLModel {
public:
    static constexpr bool kReservesControlBlockRoom = true;
    static void* operator new(std::size_t size) { return ViewModelStorage::Allocate(size); }
    static void operator delete(void* model) noexcept { ViewModelStorage::Release(model); }

    WideStorageModel() { bytes.fill(0x5a); }
    std::array<unsigned char, 333> bytes {};
};

TEST_F(ViewModelStorageTest, WeakPointersOutliveTheModelTheyNamed)
{
    auto owner = MakeViewModel<WideStorageModel>();
    QPointer<DVBaseQMLModel> model(owner.get());
    std::weak_ptr<WideStorageModel> weak = owner;
    std::weak_ptr<DVBaseQMLModel> self = owner->weak_from_this();
    owner.reset();
    EXPECT_TRUE(model.isNull());
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(self.lock(), nullptr);
    weak.reset();
    self.reset();
}

TEST_F(ViewModelStorageTest, ModelDeletedLaterOnItsThreadOutlivesItsControlBlock)
{
    // The worker drops the last owner: the control block goes with the last weak pointer, the
    // model only when the GUI loop deletes it; both orders of those two must leave the model whole.
    for (const bool weakKeptPastDeletion : {false, true}) {
        auto owner = MakeViewModel<WideStorageModel>();
        QPointer<DVBaseQMLModel> model(owner.get());
        std::weak_ptr<WideStorageModel> weak = owner;
        std::thread worker([&owner] { owner.reset(); });
        worker.join();
        ASSERT_FALSE(model.isNull());
        EXPECT_TRUE(weak.expired());
        EXPECT_EQ(static_cast<WideStorageModel*>(model.data())->bytes[332], 0x5a);
        if (!weakKeptPastDeletion)
            weak.reset();
        EXPECT_TRUE(Until([&] { return model.isNull(); }));
        weak.reset();
    }
}

TEST_F(ViewModelStorageTest, ModelsBuiltWithoutMakeViewModelStillGoWithTheirOwner)
{
    static_assert(ViewModelStorage::ReservesControlBlockRoom<WideStorageModel>);
    static_assert(!ViewModelStorage::ReservesControlBlockRoom<DVBaseQMLModel>);

    auto* plain = new WideStorageModel;
    QPointer<DVBaseQMLModel> deleted(plain);
    delete plain;
    EXPECT_TRUE(deleted.isNull());

    std::shared_ptr<WideStorageModel> owner(new WideStorageModel, [](WideStorageModel* m) { DeleteQObjectSafely(m); });
    QPointer<DVBaseQMLModel> owned(owner.get());
    owner.reset();
    EXPECT_TRUE(owned.isNull());

    // A Qt parent deleting its child releases the model's half; nothing else held it.
    auto* parent = new QObject;
    auto* child = new WideStorageModel;
    child->setParent(parent);
    QPointer<DVBaseQMLModel> adopted(child);
    delete parent;
    EXPECT_TRUE(adopted.isNull());
}

}  // namespace
