/*
 * Checks the list model that offers QObject items to views, its deferred variant that gets its
 * count and rows from callbacks, and a few small item types. With a comparator the list keeps its
 * items sorted; without one they stay in the order added. Spies watch two levels of signals, Qt's
 * row signals with their exact ranges and the list's own listChanged. Changes made on a worker
 * thread reach the list through the GUI loop, so such tests wait for them. A model tester is
 * attached to the lists to check that rows and signals agree.
 */
#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>

#include <memory>
#include <vector>

#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/ListItems.h"

namespace {

using VelmoorUiTest::UiTest;

// An item without the property would count as 0, since an invalid QVariant converts to 0.
int NumberOf(const std::shared_ptr<QObject>& item)
{
    return item->property("n").toInt();
}

// A strict comparison: items with the same number are equal to the list, and their mutual order
// then depends only on how the list inserts.
bool ByNumber(const std::shared_ptr<QObject>& a, const std::shared_ptr<QObject>& b)
{
    return NumberOf(a) < NumberOf(b);
}

class ItemObjectListTest : public UiTest {
protected:
    // Items belong to owner_ unless another parent is given, so the lists can take raw pointers
    // and the items are still freed with the fixture.
    QObject* Item(int number, QObject* parent = nullptr)
    {
        auto* item = new QObject(parent != nullptr ? parent : &owner_);
        item->setProperty("n", number);
        return item;
    }
    // The tester lives in the fixture so that it goes on watching after this returns; a second
    // call would replace it. In Warning mode it reports a broken model rule as a Qt warning and
    // does not abort.
    std::unique_ptr<ItemObjectList> List(ItemObjectList::Comparator comparator)
    {
        auto list = std::make_unique<ItemObjectList>(nullptr, std::move(comparator));
        tester_ = std::make_unique<QAbstractItemModelTester>(list.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
        return list;
    }
    static std::vector<QObject*> Rows(const ItemObjectList& list)
    {
        std::vector<QObject*> rows;
        for (qint64 i = 0; i < list.GetCount(); ++i)
            rows.push_back(list.getObjectAtIndex(i));
        return rows;
    }

    QObject owner_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(ItemObjectListTest, EqualItemGoesBeforeTheEqualOnesPresent)
{
    auto list = List(ByNumber);
    QObject* firstFive = Item(5);
    QObject* three = Item(3);
    QObject* secondFive = Item(5);
    list->AddObject(firstFive);
    list->AddObject(three);
    list->AddObject(secondFive);
    // Step by step: 5, then 3 5, then the second 5 goes in front of the first. Insertion takes the
    // first place that keeps the order, not the last.
    EXPECT_EQ(Rows(*list), (std::vector<QObject*>{three, secondFive, firstFive}));
}

TEST_F(ItemObjectListTest, EqualPairBatchEndsWithTheSecondFirst)
{
    auto list = List(ByNumber);
    QObject* first = Item(1);
    QObject* second = Item(1);
    QSignalSpy changed(list.get(), &ItemObjectList::listChanged);
    list->AddObjects(std::vector<QObject*>{first, second});
    // The batch gives the same result as adding the two one after the other, but with a single
    // listChanged.
    EXPECT_EQ(Rows(*list), (std::vector<QObject*>{second, first}));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ItemObjectListTest, SortedBatchMergesIntoPresentItems)
{
    auto list = List(ByNumber);
    list->AddObjects(std::vector<QObject*>{Item(2), Item(8)});
    list->AddObjects(std::vector<QObject*>{Item(9), Item(1), Item(5), Item(8)});
    std::vector<int> numbers;
    for (QObject* row : Rows(*list))
        numbers.push_back(row->property("n").toInt());
    // 2 and 8 are present, and 9, 1, 5 and 8 arrive unsorted. Only the numbers are compared, so
    // the test does not say which of the two 8s comes first.
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 5, 8, 8, 9}));
}

TEST_F(ItemObjectListTest, UnsortedBatchIsOneBlockAndEmptyBatchStillSignals)
{
    auto list = List(nullptr);
    QObject* a = Item(1);
    QObject* b = Item(2);
    QObject* c = Item(3);
    QSignalSpy inserted(list.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(list.get(), &ItemObjectList::listChanged);
    list->AddObjects(std::vector<QObject*>{a, b, c});
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last, so rows 0 to 2 arrive as one
    // block.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 2);
    EXPECT_EQ(Rows(*list), (std::vector<QObject*>{a, b, c}));
    list->AddObjects(std::vector<QObject*>{});
    // An empty batch has no row range to announce, so rowsInserted stays at 1 while listChanged
    // goes up to 2.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ItemObjectListTest, RemoveObjectsTakesTheFirstMatchOnly)
{
    auto list = List(nullptr);
    QObject* a = Item(7);
    QObject* b = Item(1);
    QObject* c = Item(7);
    list->AddObjects(std::vector<QObject*>{a, b, c});
    QSignalSpy changed(list.get(), &ItemObjectList::listChanged);
    list->RemoveObjects([](const std::shared_ptr<QObject>& item) { return NumberOf(item) == 7; });
    // Both a and c carry 7, but one call takes out a single item: c stays.
    EXPECT_EQ(Rows(*list), (std::vector<QObject*>{b, c}));
    EXPECT_EQ(changed.count(), 1);
    list->RemoveObjects([](const std::shared_ptr<QObject>&) { return false; });
    EXPECT_EQ(list->GetCount(), 2);
    // A call that removes nothing still signals the change.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ItemObjectListTest, FindObjectAnswersTheLastMatch)
{
    auto list = List(nullptr);
    std::vector<QObject*> items{Item(0), Item(1), Item(0), Item(1)};
    list->AddObjects(items);
    QSignalSpy changed(list.get(), &ItemObjectList::listChanged);
    auto found = list->FindObject([](const std::shared_ptr<QObject>& item) { return NumberOf(item) == 1; });
    // Items 1 and 3 both match, and the later one is returned.
    EXPECT_EQ(found.get(), items[3]);
    EXPECT_EQ(list->FindObject([](const std::shared_ptr<QObject>&) { return false; }), nullptr);
    // Searching changes nothing, so neither the hit nor the miss may signal.
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ItemObjectListTest, FindObjectFromAWorkerWaitsForTheListThread)
{
    auto list = List(nullptr);
    QObject* item = Item(4);
    list->AddObject(item);
    std::shared_ptr<QObject> found;
    std::thread worker([&] { found = list->FindObject([](const std::shared_ptr<QObject>&) { return true; }); });
    // Until keeps this thread's event loop running, which the worker's search depends on. Joining
    // first would block the thread the worker is waiting for, and neither would go on.
    EXPECT_TRUE(Until([&] { return found != nullptr; }));
    worker.join();
    EXPECT_EQ(found.get(), item);
}

TEST_F(ItemObjectListTest, ClearSignalsOnlyWhenItemsLeave)
{
    auto list = List(nullptr);
    QSignalSpy removed(list.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(list.get(), &ItemObjectList::listChanged);
    list->Clear();
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    list->AddObjects(std::vector<QObject*>{Item(1), Item(2), Item(3)});
    // Drops the signal made by filling the list, so that only the one from Clear is counted.
    changed.clear();
    list->Clear();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    // All three rows leave as one block, from 0 to 2.
    EXPECT_EQ(removed.at(0).at(2).toInt(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(ItemObjectListTest, AddObjectFromAWorkerArrivesWithTheGuiLoop)
{
    auto list = List(nullptr);
    QObject* item = Item(1);
    OnWorker([&] { list->AddObject(item); });
    // Adding from a worker does not wait for the list, unlike FindObject: the item is still on its
    // way when the worker is done.
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_TRUE(Until([&] { return list->GetCount() == 1; }));
    EXPECT_EQ(list->getObjectAtIndex(0), item);
}

TEST_F(ItemObjectListTest, ParentlessItemsGetTheAnchorAndOthersKeepTheirParent)
{
    auto list = List(nullptr);
    auto orphan = std::make_shared<QObject>();
    QObject* owned = Item(1);
    list->AddObject(orphan);
    list->AddObject(owned);
    EXPECT_EQ(orphan->parent(), Anchor());
    EXPECT_EQ(owned->parent(), &owner_);
    list->Clear();
    // The anchor has become the parent and would delete the object that the shared_ptr also owns,
    // so the two are separated before the test ends.
    orphan->setParent(nullptr);
}

TEST_F(ItemObjectListTest, SharedItemsAreReleasedRawItemsAreNot)
{
    QPointer<QObject> shared;
    QPointer<QObject> raw(Item(1));
    {
        auto list = List(nullptr);
        // Having a parent already, this item is not put under the anchor. Deleting a QObject takes
        // it off its parent's list, so owner_ does not delete it a second time.
        auto item = std::shared_ptr<QObject>(new QObject(&owner_), [](QObject* o) { delete o; });
        shared = item.get();
        // Moved in, so the list holds the only reference and the item dies with the list. The raw
        // item still belongs to owner_ and survives.
        list->AddObject(std::move(item));
        list->AddObject(raw.data());
        tester_.reset();
    }
    EXPECT_TRUE(shared.isNull());
    EXPECT_FALSE(raw.isNull());
}

TEST_F(ItemObjectListTest, DataAnswersTheItemForColumnZeroOnly)
{
    auto list = List(nullptr);
    QObject* item = Item(1);
    list->AddObject(item);
    EXPECT_EQ(list->data(list->index(0, 0), Qt::DisplayRole).value<QObject*>(), item);
    // The role is ignored: an arbitrary number gets the item just as the display role does.
    EXPECT_EQ(list->data(list->index(0, 0), 1234).value<QObject*>(), item);
    // The list has a single column, so column 1 gives an invalid index and no data.
    EXPECT_FALSE(list->data(list->index(0, 1), 0).isValid());
    // Role 0 goes by the name "item", which is how a QML delegate reaches the object.
    EXPECT_EQ(list->roleNames().value(0), QByteArray("item"));
    EXPECT_EQ(list->getObjectAtIndex(5), nullptr);
    EXPECT_EQ(list->property("count").toLongLong(), 1);
}

class DeferredListTest : public UiTest {};

TEST_F(DeferredListTest, UpdateCallbacksEmptiesThenFills)
{
    QObject row;
    // The first callback gives the number of rows and the second the object for a row; the same
    // object can serve every row here because only counts and ranges matter.
    DeferredItemobjectList list(nullptr, [] { return qint64(10); }, [&row](qint64) { return &row; });
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&list, &DeferredItemobjectList::listChanged);
    list.UpdateCallbacks([] { return qint64(4); }, [&row](qint64) { return &row; });
    ASSERT_EQ(removed.count(), 1);
    // The old 10 rows leave as 0 to 9 and the new 4 arrive as 0 to 3. The whole content is
    // exchanged, not just the difference of 6 rows.
    EXPECT_EQ(removed.at(0).at(2).toInt(), 9);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 3);
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.getObjectAtIndex(2), &row);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DeferredListTest, UpdateFromNothingToNothingOnlySignalsTheChange)
{
    DeferredItemobjectList list(nullptr, [] { return qint64(0); }, [](qint64) { return nullptr; });
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&list, &DeferredItemobjectList::listChanged);
    list.UpdateCallbacks([] { return qint64(0); }, [](qint64) -> QObject* { return nullptr; });
    // With no rows before or after there is no valid range to announce, as the last row would be
    // -1, so only listChanged is sent.
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(changed.count(), 1);
}

class ListItemsTest : public UiTest {};

TEST_F(ListItemsTest, CheckBitReadsTheWordFromTheLowestBit)
{
    struct Case {
        uint64_t word;
        int index;
        bool set;
    };
    // 5 is binary 101, so bits 0 and 2 are set and bit 1 is not. The last two cases use a word
    // with all bits set, so the false for 64 and -1 can only come from a range check; shifting a
    // 64-bit value by such amounts is undefined.
    const Case cases[] = {{5, 0, true}, {5, 1, false}, {5, 2, true}, {uint64_t(1) << 63, 63, true},
                          {uint64_t(1) << 63, 62, false}, {~uint64_t(0), 64, false}, {~uint64_t(0), -1, false}};
    for (const auto& c : cases) {
        UInt64Flag flag(nullptr, c.word);
        EXPECT_EQ(flag.checkBit(c.index), c.set) << c.word << " bit " << c.index;
    }
}

TEST_F(ListItemsTest, SameLabelTwiceSignalsOnce)
{
    LabelValueItem item(nullptr, "from", "ann");
    QSignalSpy changed(&item, &LabelValueItem::tokenChanged);
    item.setProperty("label", QStringLiteral("to"));
    item.setProperty("label", QStringLiteral("to"));
    // The first write changes "from" to "to" and signals; the second finds the same text and stays
    // silent.
    EXPECT_EQ(changed.count(), 1);
    IconInfoItem icon(nullptr, "qrc:/Common/Resources/a_64.png", "Caf\xc3\xa9");
    // The constructor's text is read as UTF-8: the bytes C3 A9 become one character.
    EXPECT_EQ(icon.GetDesc(), QStringLiteral("Café"));
}

}  // namespace
