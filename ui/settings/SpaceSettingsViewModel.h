// The page on which the user names a new storage space before it is made: the owner fills in the
// space's id, a proposed name, its server location and replication mode, and reads them back when
// the user saves. The model stores nothing and makes nothing.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <string>

#include "streams/fs/DVPath.h"
#include "ui/framework/DVBaseQMLModel.h"

class SpaceSettingsViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString uid READ GetUIDText CONSTANT)
    Q_PROPERTY(bool isSeverSpace READ IsServerSpace CONSTANT)
    Q_PROPERTY(QString name READ GetNameText WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString icon READ GetIcon NOTIFY cloudPathChanged)
    Q_PROPERTY(QString cloudPath READ GetCloudPathText WRITE setCloudPath NOTIFY cloudPathChanged)
    Q_PROPERTY(QString localPath READ GetLocalPathText WRITE setLocalPath NOTIFY localPathChanged)
    Q_PROPERTY(int replicationMode READ GetReplicationMode WRITE setReplicationMode NOTIFY replicationModeChanged)
public:
    static constexpr const char* kView = "qrc:/SpaceSettingsView.qml";

    explicit SpaceSettingsViewModel(const std::string& uid);

    // Set once by the owner; "Save" runs it.
    std::function<void()> doneHandler;

    // From any thread: each stores the value and always announces it on the model's thread.
    void SetName(const std::u16string& name);
    void SetCloudLocation(const DVFileSystem::DVPath& location);
    void SetReplicationMode(int mode);

    // The name without white space at either end.
    std::u16string GetName() const;
    std::string GetUID() const { return uid_; }
    DVFileSystem::DVPath GetCloudLocation() const;
    DVFileSystem::DVPath GetLocalLocation() const;
    int GetReplicationMode() const;

    QString GetUIDText() const { return QmlText(uid_); }
    // The server sections of the page (folder, local folder, mode) stay hidden for a new space.
    bool IsServerSpace() const { return false; }
    QString GetNameText() const;
    QString GetIcon() const;
    QString GetCloudPathText() const;
    QString GetLocalPathText() const;

    // Writes from QML: an equal value announces nothing.
    void setName(const QString& name);
    void setReplicationMode(int mode);
    // The text as the page shows it: the provider prefix is cut, the rest becomes the folder
    // under the root, and the current folder's own name is kept at the end.
    void setCloudPath(const QString& text);
    void setLocalPath(const QString& text);

public Q_SLOTS:
    void handleDone();
    // A folder-tree node over the root of the server (cloud) or the local location, owned by this
    // model; the page's folder picker starts there.
    QObject* getDriveRootInfo(bool cloud);
    void setCloudPathUrl(QObject* path);
    void setLocalPathUrl(const QUrl& path);

Q_SIGNALS:
    void nameChanged();
    void cloudPathChanged();
    void localPathChanged();
    void replicationModeChanged();

private:
    template <class Signal>
    void Announce(Signal signal);

    const std::string uid_;
    mutable std::mutex lock_;
    QString name_;
    DVFileSystem::DVPath cloudLocation_;
    DVFileSystem::DVPath localLocation_;
    int replicationMode_ = 1;
};
