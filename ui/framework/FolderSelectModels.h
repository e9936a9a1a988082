// Nodes of the folder trees the user picks folders in: storage paths (local disk, FTP, cloud),
// listed on worker threads, and asset-store folders, listed at once.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "streams/fs/DVPath.h"

class ItemObjectList;

namespace DraveneMIMEEngineCommon {
class IAssetFolder;
}

class DVFolderSelectModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ GetName CONSTANT)
    Q_PROPERTY(QString pathDesc READ GetPathDesc CONSTANT)
    Q_PROPERTY(QObject* subFolders READ GetSubFoldersObject WRITE SetSubFoldersObject NOTIFY childrenChanged)
    Q_PROPERTY(bool childrenLoading READ IsChildrenLoading WRITE SetChildrenLoading NOTIFY childrenChanged)
    // Why the last listing of the children failed; empty after one that worked.
    Q_PROPERTY(QString listingError READ GetListingError NOTIFY childrenChanged)
public:
    explicit DVFolderSelectModel(QObject* parent);

    QString GetName() const { return name_; }
    QString GetPathDesc() const { return pathDesc_; }
    ItemObjectList* GetSubFolders() const { return subFolders_; }
    QObject* GetSubFoldersObject() const;
    void SetSubFoldersObject(QObject* list);
    bool IsChildrenLoading() const { return childrenLoading_; }
    void SetChildrenLoading(bool loading);
    QString GetListingError() const { return listingError_; }

Q_SIGNALS:
    void childrenChanged();
    void createSubFolderUpdate(QObject* createdFolder);

public Q_SLOTS:
    // Exact (case-sensitive) name among the loaded children; null when none or not loaded.
    QObject* getSubFolder(const QString& name) const;
    virtual void loadChildren() = 0;
    virtual void createSubFolder(const QString& name) = 0;

protected:
    // A child list ordered by name, ignoring case.
    ItemObjectList* MakeChildList();

    QString name_;
    QString pathDesc_;
    ItemObjectList* subFolders_ = nullptr;
    bool childrenLoading_ = false;
    QString listingError_;
};

class DVPathFolderInfoModel : public DVFolderSelectModel {
    Q_OBJECT
public:
    DVPathFolderInfoModel(QObject* parent, DVFileSystem::DVPath path);

    const DVFileSystem::DVPath& GetPath() const { return path_; }

public Q_SLOTS:
    void loadChildren() override;
    void createSubFolder(const QString& name) override;

private:
    void AddListedChildren(const std::vector<DVFileSystem::DVPath>& listed);
    void ForgetFailedListing();
    void FinishCreate(bool created, const QString& name);

    DVFileSystem::DVPath path_;
};

class IFolderSelectModel : public DVFolderSelectModel {
    Q_OBJECT
public:
    // A null folder stands for one still to be created by the owner.
    IFolderSelectModel(QObject* parent, std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder);

    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> GetFolder() const { return folder_; }

public Q_SLOTS:
    void loadChildren() override;
    void createSubFolder(const QString& name) override;

private:
    IFolderSelectModel(QObject* parent, const QString& name, const QString& pathDesc);

    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder> folder_;
};

// The name of the path as the platform path rules give it: the last element, "." after a trailing
// separator, empty for a bare root.
QString PathFolderName(const DVFileSystem::DVPath& path);
