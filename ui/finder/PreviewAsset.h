// One row of the finder's result list as the view reads it: the row's texts, date, size, kind and
// flags. Loading the item itself for a preview builds on this.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include "search/FinderRows.h"

class PreviewAsset : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ GetTitle CONSTANT)
    Q_PROPERTY(QString desc READ GetDesc CONSTANT)
    Q_PROPERTY(QDateTime date READ GetDate CONSTANT)
    Q_PROPERTY(QString size READ GetSize CONSTANT)
    Q_PROPERTY(QString rowid READ GetRowId CONSTANT)
    Q_PROPERTY(int type READ GetType CONSTANT)
    Q_PROPERTY(int flags READ GetFlags CONSTANT)
    Q_PROPERTY(QObject* assetData READ GetAssetData NOTIFY loadingComplete)
public:
    PreviewAsset(QObject* parent, DraveneMIMEEngineCommon::DataFinderAssetInfoPtr row);

    QString GetTitle() const;
    QString GetDesc() const;
    QDateTime GetDate() const;
    QString GetSize() const;
    QString GetRowId() const { return QString::number(row_->rowId); }
    int GetType() const { return row_->GetAssetType(); }
    int GetFlags() const { return static_cast<int>(row_->flags); }
    QObject* GetAssetData() const { return nullptr; }
    const DraveneMIMEEngineCommon::DataFinderAssetInfoPtr& GetRow() const { return row_; }

Q_SIGNALS:
    void loadingComplete();

private:
    DraveneMIMEEngineCommon::DataFinderAssetInfoPtr row_;
};
