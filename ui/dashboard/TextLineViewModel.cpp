#include "ui/dashboard/TextLineViewModel.h"

#include "ui/framework/AppInstance.h"

#include <QMetaObject>

#include <limits>
#include <utility>

TextLineViewModel::TextLineViewModel(QObject* parent, CountFunction count, RangeTextFunction rangeText)
    : QAbstractListModel(parent), count_(std::move(count)), rangeText_(std::move(rangeText))
{
}

int TextLineViewModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const int64_t count = count_();
    // A list view counts in int: a longer text shows its first 2^31 - 1 lines.
    return count > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(count);
}

QVariant TextLineViewModel::data(const QModelIndex& index, int) const
{
    if (!index.isValid() || index.row() < 0)
        return QVariant();
    return rangeText_(index.row(), static_cast<int64_t>(index.row()) + 1);
}

QHash<int, QByteArray> TextLineViewModel::roleNames() const
{
    return {{0, "line"}};
}

void TextLineViewModel::handleCopyLines(qint64 start, qint64 end)
{
    if (start < 0 || start >= count_())
        return;
    // The application owns the clipboard; without one (a model on its own) nothing is copied.
    if (QObject* application = VMRAppCommon::GetAppObject())
        QMetaObject::invokeMethod(application, "copyToClipboard", Qt::DirectConnection,
                                  Q_ARG(QString, rangeText_(start, end)));
}
