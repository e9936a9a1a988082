#include "ui/finder/PreviewAsset.h"

#include <QMetaObject>

#include "core/text/StringConversions.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/DVBaseQMLModel.h"

using DraveneMIMEEngineCommon::CalendarEventInfo;
using DraveneMIMEEngineCommon::ContactInfo;
using DraveneMIMEEngineCommon::EmailInfo;

namespace {

QString Wide(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

PreviewAsset::PreviewAsset(QObject* parent, DraveneMIMEEngineCommon::DataFinderAssetInfoPtr row)
    : QObject(parent), row_(std::move(row))
{
}

QString PreviewAsset::GetTitle() const
{
    switch (row_->GetAssetType()) {
    case 2:
        return QmlText(static_cast<const EmailInfo&>(*row_).name);
    case 3:
        return Wide(static_cast<const ContactInfo&>(*row_).name);
    case 4:
        return Wide(static_cast<const CalendarEventInfo&>(*row_).subject);
    default:
        return {};
    }
}

QString PreviewAsset::GetDesc() const
{
    switch (row_->GetAssetType()) {
    case 2:
        return QmlText(static_cast<const EmailInfo&>(*row_).subject);
    case 3:
        return Wide(static_cast<const ContactInfo&>(*row_).displayDetails);
    case 4:
        return QStringLiteral("Start Date - ") +
               QDateTime::fromSecsSinceEpoch(static_cast<const CalendarEventInfo&>(*row_).date).date().toString(Qt::TextDate);
    default:
        return {};
    }
}

QDateTime PreviewAsset::GetDate() const
{
    if (row_->GetAssetType() != 2)
        return {};
    return QDateTime::fromSecsSinceEpoch(static_cast<const EmailInfo&>(*row_).date);
}

QString PreviewAsset::GetSize() const
{
    QString text;
    if (QObject* app = VMRAppCommon::GetAppObject())
        QMetaObject::invokeMethod(app, "getSizeString", Qt::DirectConnection, Q_RETURN_ARG(QString, text),
                                  Q_ARG(qint64, row_->size));
    return text.isEmpty() ? QString::number(row_->size) + QStringLiteral(" BYTES") : text;
}
