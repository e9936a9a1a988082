// 10k sorted insertions into an ItemObjectList, one by one and as one batch, against Qt's own
// way of keeping a sorted list: a QStandardItemModel behind a dynamically sorting
// QSortFilterProxyModel with the same order. The goal is the list's time at or below Qt's.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <QCoreApplication>
#include <QObject>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <memory>
#include <random>
#include <vector>

#include "core/threads/ThreadTargets.h"
#include "ui/framework/ItemObjectList.h"

namespace {

// Four benchmarks sort the same keys, two through the list and two through the proxy. Each
// iteration builds and destroys its own container, so allocating the items and tearing everything
// down count in the time on both sides. After the run, main looks the times up by benchmark name
// and compares them in pairs.
constexpr int ItemCount = 10000;

std::vector<int> Keys()
{
    // The fixed seed gives each caller the same sequence. With 10000 draws from 1000001 values,
    // about 50 pairs of equal keys are to be expected, so the orders must cope with ties.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> key(0, 1000000);
    std::vector<int> keys(ItemCount);
    for (int& k : keys)
        k = key(random);
    return keys;
}

class KeyItem : public QObject {
public:
    KeyItem(QObject* parent, int key) : QObject(parent), key(key) {}
    int key;
};

bool ByKey(const std::shared_ptr<QObject>& a, const std::shared_ptr<QObject>& b)
{
    // The casts are unchecked: only KeyItem objects may enter a list with this order. Equal keys
    // give false both ways, as a strict ordering requires.
    return static_cast<KeyItem*>(a.get())->key < static_cast<KeyItem*>(b.get())->key;
}

class ByKeyProxy : public QSortFilterProxyModel {
protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        // The items carry their key under UserRole alone, so the proxy's default comparison by
        // display text would find nothing to compare.
        return left.data(Qt::UserRole).toInt() < right.data(Qt::UserRole).toInt();
    }
};

// Qt's sorted list: items appended to the source come out of the proxy in key order.
struct SortedProxy {
    SortedProxy()
    {
        proxy.setDynamicSortFilter(true);
        proxy.setSourceModel(&source);
        // Without this call the proxy has no sort column and keeps the source's order.
        proxy.sort(0);
    }
    static QStandardItem* Item(int key)
    {
        auto* item = new QStandardItem;
        item->setData(key, Qt::UserRole);
        return item;
    }
    // Declared before the proxy, so the proxy is destroyed first, while its source still exists.
    QStandardItemModel source;
    ByKeyProxy proxy;
};

QObject& Anchor()
{
    static QObject anchor;
    return anchor;
}

void ItemObjectListOneByOne(benchmark::State& state)
{
    const auto keys = Keys();
    for (auto _ : state) {
        // Parent of the items; declared before the list, so it outlives it.
        QObject owner;
        ItemObjectList list(nullptr, ByKey);
        for (int key : keys)
            list.AddObject(static_cast<QObject*>(new KeyItem(&owner, key)));
        benchmark::DoNotOptimize(list.GetCount());
    }
}

void ItemObjectListBatch(benchmark::State& state)
{
    const auto keys = Keys();
    for (auto _ : state) {
        QObject owner;
        ItemObjectList list(nullptr, ByKey);
        std::vector<QObject*> batch;
        batch.reserve(keys.size());
        for (int key : keys)
            batch.push_back(new KeyItem(&owner, key));
        list.AddObjects(batch);
        benchmark::DoNotOptimize(list.GetCount());
    }
}

void SortingProxyOneByOne(benchmark::State& state)
{
    const auto keys = Keys();
    for (auto _ : state) {
        SortedProxy sorted;
        for (int key : keys)
            sorted.source.appendRow(SortedProxy::Item(key));
        benchmark::DoNotOptimize(sorted.proxy.rowCount());
    }
}

void SortingProxyBatch(benchmark::State& state)
{
    const auto keys = Keys();
    for (auto _ : state) {
        SortedProxy sorted;
        QList<QStandardItem*> column;
        column.reserve(static_cast<qsizetype>(keys.size()));
        for (int key : keys)
            column.append(SortedProxy::Item(key));
        // The model takes ownership of the items here, as appendRow does in the other benchmark.
        sorted.source.appendColumn(column);
        benchmark::DoNotOptimize(sorted.proxy.rowCount());
    }
}

}  // namespace

BENCHMARK(ItemObjectListOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(SortingProxyOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(ItemObjectListBatch)->Unit(benchmark::kMillisecond);
BENCHMARK(SortingProxyBatch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    DraveneCommon::SetMainThreadObject(&Anchor());
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    // The names must match the registered functions; the factor 1 allows no more than Qt's time.
    VelmoorBench::PrintTimeGoal(times, "ItemObjectListOneByOne", "SortingProxyOneByOne", 1);
    VelmoorBench::PrintTimeGoal(times, "ItemObjectListBatch", "SortingProxyBatch", 1);
    DraveneCommon::SetMainThreadObject(nullptr);
    return 0;
}
