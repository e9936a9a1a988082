// The step that chooses a destination folder: the target, the chosen node and the way on.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class DVFolderSelectModel;

class DestFolderSelectViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title_ CONSTANT)
    Q_PROPERTY(QString targetIcon MEMBER targetIcon_ CONSTANT)
    Q_PROPERTY(QString targetName MEMBER targetName_ CONSTANT)
    Q_PROPERTY(QObject* rootFolder READ GetRootFolder CONSTANT)
    Q_PROPERTY(QObject* destFolder READ GetDestFolder WRITE setDestFolder NOTIFY destChanged)
    Q_PROPERTY(QString destInfo READ GetDestInfo WRITE setDestInfo NOTIFY destChanged)
public:
    // The owner loads the tree levels the initial path needs before it makes the model.
    DestFolderSelectViewModel(const std::string& targetIcon, const std::string& targetName, QObject* rootFolder,
                              const std::string& initialPath);

    void SetTitle(const std::string& title);
    void SetDestInfo(const std::string& destInfo);
    void SetDoneCallback(std::function<void(DVFolderSelectModel*)> callback);

    QObject* GetRootFolder() const { return rootFolder_; }
    QObject* GetDestFolder() const { return destFolder_; }
    QString GetDestInfo() const { return destInfo_; }
    void setDestFolder(QObject* folder);
    void setDestInfo(const QString& info);

Q_SIGNALS:
    void destChanged();

public Q_SLOTS:
    void doneClicked();

private:
    QString title_;
    QString targetIcon_;
    QString targetName_;
    QObject* rootFolder_;
    QObject* destFolder_ = nullptr;
    QString destInfo_;
    std::function<void(DVFolderSelectModel*)> done_;
};

// Walks loaded children along the backslash-separated components of the path from `index` on.
QObject* FindSubFolderByPath(DVFolderSelectModel* node, int index, const QString& path);
