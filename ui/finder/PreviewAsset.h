// One row of the finder's result list as the views read it: the row's texts, date, size, kind and
// flags, where it comes from, and, once loaded on a worker, the item itself as a data object of
// its kind (mail, contact or event). Its mail body loads in the shared web-engine profile of its
// finder or window.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

#include "search/FinderRows.h"

namespace VMRAppCommon {
class IVMRProfile;
struct PreviewHelper;
}  // namespace VMRAppCommon

class PreviewAsset : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ GetTitle CONSTANT)
    Q_PROPERTY(QString desc READ GetDesc CONSTANT)
    Q_PROPERTY(QDateTime date READ GetDate CONSTANT)
    Q_PROPERTY(QString size READ GetSize CONSTANT)
    Q_PROPERTY(QString rowid READ GetRowId CONSTANT)
    Q_PROPERTY(int type READ GetType CONSTANT)
    Q_PROPERTY(int flags READ GetFlags CONSTANT)
    Q_PROPERTY(QString sourceIcon READ GetSourceIcon CONSTANT)
    Q_PROPERTY(QString sourceDesc READ GetSourceDesc CONSTANT)
    Q_PROPERTY(QString folderPath READ GetFolderPath CONSTANT)
    Q_PROPERTY(QObject* webEngineProfile READ GetWebEngineProfile CONSTANT)
    Q_PROPERTY(QObject* assetData READ GetAssetData WRITE setAssetData NOTIFY loadingComplete)
    Q_PROPERTY(int allowRemoteMedia READ GetAllowRemoteMedia WRITE setAllowRemoteMedia NOTIFY allowRemoteChanged)
public:
    PreviewAsset(QObject* parent, std::shared_ptr<VMRAppCommon::PreviewHelper> previewHelper,
                 DraveneMIMEEngineCommon::DataFinderAssetInfoPtr row, QObject* assetData = nullptr,
                 QString sourceIcon = {}, QString sourceDesc = {}, QString folderPath = {});

    QString GetTitle() const;
    QString GetDesc() const;
    QDateTime GetDate() const;
    QString GetSize() const;
    QString GetRowId() const { return QString::number(row_->rowId); }
    int GetType() const { return row_->GetAssetType(); }
    int GetFlags() const { return static_cast<int>(row_->flags); }
    QString GetSourceIcon();
    QString GetSourceDesc();
    QString GetFolderPath() const;
    QObject* GetWebEngineProfile() const;
    QObject* GetAssetData() const { return assetData_; }
    int GetAllowRemoteMedia() const { return allowRemoteMedia_; }
    const DraveneMIMEEngineCommon::DataFinderAssetInfoPtr& GetRow() const { return row_; }
    const std::shared_ptr<VMRAppCommon::PreviewHelper>& GetPreviewHelper() const { return previewHelper_; }

    void setAssetData(QObject* data);
    void setAllowRemoteMedia(int state);

    // The data object of the row's kind, read on the calling (worker) thread without parent.
    // A closed profile's stores are opened for the read and closed again after it, also when
    // the read throws; an item that cannot be read gives an object that reports loaded false.
    // Null for a kind without preview.
    static QObject* BuildAssetData(const DraveneMIMEEngineCommon::DataFinderAssetInfoPtr& row,
                                   const std::shared_ptr<VMRAppCommon::IVMRProfile>& profile);

public Q_SLOTS:
    void backgroundLoad();
    void activate();

Q_SIGNALS:
    void loadingComplete();
    void allowRemoteChanged();

private:
    void FindSource();
    std::shared_ptr<VMRAppCommon::IVMRProfile> FindProfile() const;

    DraveneMIMEEngineCommon::DataFinderAssetInfoPtr row_;
    QObject* assetData_ = nullptr;
    QString sourceIcon_;
    QString sourceDesc_;
    QString folderPath_;
    std::shared_ptr<VMRAppCommon::PreviewHelper> previewHelper_;
    int allowRemoteMedia_ = 0;
};
