#include "ui/framework/ItemObjectList.h"

#include <QThread>

#include <algorithm>

#include "core/threads/ThreadTargets.h"

namespace {

void AdoptParentless(QObject* item)
{
    if (item != nullptr && item->parent() == nullptr) {
        if (QObject* anchor = DraveneCommon::GetMainThreadObject())
            item->setParent(anchor);
    }
}

ItemObjectList::Item UnownedItem(QObject* item)
{
    return ItemObjectList::Item(item, [](QObject*) {});
}

bool ListIndexValid(const QModelIndex& index)
{
    return index.isValid() && index.row() >= 0 && index.column() == 0 && index.model() != nullptr;
}

}  // namespace

ItemObjectList::ItemObjectList(QObject* parent, Comparator comparator)
    : QAbstractListModel(parent), comparator_(std::move(comparator))
{
}

ItemObjectList::~ItemObjectList()
{
    comparator_ = nullptr;
    items_.clear();
}

// A flat list: rows hang under the root only, or views would see every row holding the whole
// list again beneath it.
int ItemObjectList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int ItemObjectList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant ItemObjectList::data(const QModelIndex& index, int) const
{
    if (!ListIndexValid(index) || static_cast<size_t>(index.row()) >= items_.size())
        return QVariant();
    return QVariant::fromValue(items_[static_cast<size_t>(index.row())].get());
}

QHash<int, QByteArray> ItemObjectList::roleNames() const
{
    return {{0, "item"}};
}

QObject* ItemObjectList::getObjectAtIndex(qint64 index) const
{
    if (index < 0 || static_cast<size_t>(index) >= items_.size())
        return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

size_t ItemObjectList::LowerBound(const Item& item, size_t from) const
{
    auto it = std::lower_bound(items_.begin() + static_cast<std::ptrdiff_t>(from), items_.end(), item,
                               [this](const Item& present, const Item& added) { return comparator_(present, added); });
    return static_cast<size_t>(it - items_.begin());
}

void ItemObjectList::AddObject(Item item)
{
    if (thread() == QThread::currentThread()) {
        InsertOne(std::move(item));
        return;
    }
    QMetaObject::invokeMethod(this, [this, item = std::move(item)]() mutable { InsertOne(std::move(item)); },
                              Qt::QueuedConnection);
}

void ItemObjectList::AddObject(QObject* item)
{
    AddObject(UnownedItem(item));
}

void ItemObjectList::AddObjects(std::vector<Item> items)
{
    if (comparator_)
        std::stable_sort(items.begin(), items.end(), comparator_);
    if (thread() == QThread::currentThread()) {
        InsertBatch(std::move(items));
        return;
    }
    QMetaObject::invokeMethod(this, [this, items = std::move(items)]() mutable { InsertBatch(std::move(items)); },
                              Qt::QueuedConnection);
}

void ItemObjectList::AddObjects(const std::vector<QObject*>& items)
{
    std::vector<Item> wrapped;
    wrapped.reserve(items.size());
    for (QObject* item : items)
        wrapped.push_back(UnownedItem(item));
    AddObjects(std::move(wrapped));
}

void ItemObjectList::InsertOne(Item item)
{
    AdoptParentless(item.get());
    const size_t row = comparator_ ? LowerBound(item, 0) : items_.size();
    beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(row), std::move(item));
    endInsertRows();
    Q_EMIT listChanged();
}

void ItemObjectList::InsertBatch(std::vector<Item> items)
{
    if (!comparator_) {
        if (!items.empty()) {
            const int first = static_cast<int>(items_.size());
            beginInsertRows(QModelIndex(), first, first + static_cast<int>(items.size()) - 1);
            for (auto& item : items) {
                AdoptParentless(item.get());
                items_.push_back(std::move(item));
            }
            endInsertRows();
        }
    } else {
        // The batch is sorted with the same comparator, so each search may start where the
        // previous item went.
        size_t from = 0;
        for (auto& item : items) {
            AdoptParentless(item.get());
            const size_t row = LowerBound(item, from);
            beginInsertRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
            items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(row), std::move(item));
            endInsertRows();
            from = row;
        }
    }
    Q_EMIT listChanged();
}

void ItemObjectList::RemoveObjects(Predicate predicate)
{
    if (thread() == QThread::currentThread()) {
        RemoveFirst(predicate);
        return;
    }
    QMetaObject::invokeMethod(this, [this, predicate = std::move(predicate)] { RemoveFirst(predicate); },
                              Qt::QueuedConnection);
}

void ItemObjectList::RemoveFirst(const Predicate& predicate)
{
    for (size_t row = 0; row < items_.size(); ++row) {
        if (predicate(items_[row])) {
            beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row));
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(row));
            endRemoveRows();
            break;
        }
    }
    Q_EMIT listChanged();
}

ItemObjectList::Item ItemObjectList::FindObject(Predicate predicate)
{
    Item found;
    auto search = [this, &found, &predicate] {
        for (const auto& item : items_) {
            if (predicate(item))
                found = item;
        }
    };
    if (thread() == QThread::currentThread())
        search();
    else
        QMetaObject::invokeMethod(this, search, Qt::BlockingQueuedConnection);
    return found;
}

void ItemObjectList::Clear()
{
    if (thread() == QThread::currentThread())
        ClearItems();
    else
        QMetaObject::invokeMethod(this, [this] { ClearItems(); }, Qt::QueuedConnection);
}

void ItemObjectList::ClearItems()
{
    if (items_.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(items_.size()) - 1);
    items_.clear();
    endRemoveRows();
    Q_EMIT listChanged();
}

DeferredItemobjectList::DeferredItemobjectList(QObject* parent, CountCallback count, ItemCallback item)
    : QAbstractListModel(parent), count_(std::move(count)), item_(std::move(item))
{
}

int DeferredItemobjectList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(count_());
}

int DeferredItemobjectList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant DeferredItemobjectList::data(const QModelIndex& index, int) const
{
    if (!ListIndexValid(index))
        return QVariant();
    return QVariant::fromValue(item_(index.row()));
}

QHash<int, QByteArray> DeferredItemobjectList::roleNames() const
{
    return {{0, "item"}};
}

qint64 DeferredItemobjectList::GetCount() const
{
    return count_();
}

QObject* DeferredItemobjectList::getObjectAtIndex(qint64 index) const
{
    return item_(index);
}

void DeferredItemobjectList::UpdateCallbacks(CountCallback count, ItemCallback item)
{
    QMetaObject::invokeMethod(
        this, [this, count = std::move(count), item = std::move(item)]() mutable {
            ReplaceCallbacks(std::move(count), std::move(item));
        },
        Qt::AutoConnection);
}

void DeferredItemobjectList::ReplaceCallbacks(CountCallback count, ItemCallback item)
{
    const qint64 next = count();
    const qint64 current = count_();
    if (current > 0) {
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(current) - 1);
        count_ = [] { return qint64(0); };
        endRemoveRows();
    }
    if (next > 0)
        beginInsertRows(QModelIndex(), 0, static_cast<int>(next) - 1);
    count_ = std::move(count);
    item_ = std::move(item);
    if (next > 0)
        endInsertRows();
    Q_EMIT listChanged();
}
