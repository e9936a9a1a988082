// A list of text lines that it does not store: its owner answers how many lines there are and
// the text of a range of them. The log view shows a log file through it, the document window its
// plain lines. Its owner drives the row signals when the lines change.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <functional>

class TextLineViewModel : public QAbstractListModel {
    Q_OBJECT
public:
    using CountFunction = std::function<int64_t()>;
    // The text of rows [first, end) with the line ends between them as the source has them.
    using RangeTextFunction = std::function<QString(int64_t first, int64_t end)>;

    TextLineViewModel(QObject* parent, CountFunction count, RangeTextFunction rangeText);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The row's text whatever the role.
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The owner's row signals, for lines added, replaced or removed.
    using QAbstractListModel::beginInsertRows;
    using QAbstractListModel::beginRemoveRows;
    using QAbstractListModel::beginResetModel;
    using QAbstractListModel::endInsertRows;
    using QAbstractListModel::endRemoveRows;
    using QAbstractListModel::endResetModel;

    // The text of rows [first, end), as copying takes it.
    QString GetRangeText(int64_t first, int64_t end) const { return rangeText_(first, end); }
    // Puts rows [start, end) on the clipboard; nothing for a start outside the rows.
    Q_INVOKABLE void handleCopyLines(qint64 start, qint64 end);

private:
    CountFunction count_;
    RangeTextFunction rangeText_;
};
