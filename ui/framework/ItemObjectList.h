// The list models through which view models hand collections to QML: read as a list-view model
// through the role "item", or by `count` and `getObjectAtIndex`.
#pragma once

#include <QAbstractListModel>

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class ItemObjectList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(qint64 count READ GetCount NOTIFY listChanged)
public:
    using Item = std::shared_ptr<QObject>;
    // True when the first item belongs before the second.
    using Comparator = std::function<bool(const Item&, const Item&)>;
    using Predicate = std::function<bool(const Item&)>;

    ItemObjectList(QObject* parent, Comparator comparator);
    ~ItemObjectList() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Each runs on the list's thread: at once when called there, queued otherwise. Only the first
    // match is removed.
    virtual void RemoveObjects(Predicate predicate);
    // The last match; blocks a caller on another thread until the list's thread answers.
    virtual Item FindObject(Predicate predicate);
    virtual void Clear();

public Q_SLOTS:
    // Null for a row outside the list.
    virtual QObject* getObjectAtIndex(qint64 index) const;

public:
    virtual void AddObject(Item item);
    // Sorted on the caller's thread, then inserted on the list's thread.
    virtual void AddObjects(std::vector<Item> items);

    // Raw pointers are never deleted by the list: their Qt parent owns them.
    void AddObject(QObject* item);
    void AddObjects(const std::vector<QObject*>& items);
    template <class T, class = std::enable_if_t<std::is_base_of_v<QObject, T> && !std::is_same_v<T, QObject>>>
    void AddObject(std::shared_ptr<T> item)
    {
        AddObject(Item(std::move(item)));
    }
    template <class T, class = std::enable_if_t<std::is_base_of_v<QObject, T> && !std::is_same_v<T, QObject>>>
    void AddObjects(const std::vector<std::shared_ptr<T>>& items)
    {
        AddObjects(std::vector<Item>(items.begin(), items.end()));
    }

    qint64 GetCount() const { return static_cast<qint64>(items_.size()); }

Q_SIGNALS:
    void listChanged();

private:
    void InsertOne(Item item);
    void InsertBatch(std::vector<Item> items);
    void RemoveFirst(const Predicate& predicate);
    void ClearItems();
    size_t LowerBound(const Item& item, size_t from) const;

    std::deque<Item> items_;
    Comparator comparator_;
};

// Rows produced on demand by two callbacks; holds no items.
class DeferredItemobjectList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(qint64 count READ GetCount NOTIFY listChanged)
public:
    using CountCallback = std::function<qint64()>;
    using ItemCallback = std::function<QObject*(qint64)>;

    DeferredItemobjectList(QObject* parent, CountCallback count, ItemCallback item);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE qint64 GetCount() const;
    Q_INVOKABLE QObject* getObjectAtIndex(qint64 index) const;

    // Posted to the list's thread; views see the list empty between the old rows and the new.
    void UpdateCallbacks(CountCallback count, ItemCallback item);

Q_SIGNALS:
    void listChanged();

private:
    void ReplaceCallbacks(CountCallback count, ItemCallback item);

    CountCallback count_;
    ItemCallback item_;
};
