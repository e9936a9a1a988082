// The sign-in form of an FTP or SFTP server. The owner sets the protocol, installs the login
// handler and reads the values back; the model talks to no server.
#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class FileServerSettingsViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString user READ GetUser WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString password READ GetPassword WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString host READ GetHost WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString port READ GetPort WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(int protocol READ GetProtocol WRITE setProtocol NOTIFY protocolChanged)
    Q_PROPERTY(int authType READ GetAuthType WRITE setAuthType NOTIFY authTypeChanged)
    Q_PROPERTY(bool loading READ GetLoading WRITE setLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString errorText READ GetErrorText WRITE setErrorText NOTIFY errorTextChanged)
public:
    // protocol 0 FTP, 1 SFTP; authType for FTP 0 SSL/TLS, 1 plain text, for SFTP 0 password, 1 key file.
    FileServerSettingsViewModel();

    void SetCompletionHandler(std::function<void()> handler);
    // From any thread: stored at once, the notify signal follows on the model's thread.
    void SetErrorText(const std::string& value);
    void SetLoading(bool value);

    QString GetUser() const;
    QString GetPassword() const;
    QString GetHost() const;
    QString GetPort() const;
    int GetProtocol() const;
    int GetAuthType() const;
    bool GetLoading() const;
    QString GetErrorText() const;

    // Writes from QML (and the owner on the GUI thread): an equal value emits nothing.
    void setUser(const QString& value);
    void setPassword(const QString& value);
    void setHost(const QString& value);
    void setPort(const QString& value);
    void setProtocol(int value);
    void setAuthType(int value);
    void setLoading(bool value);
    void setErrorText(const QString& value);

public Q_SLOTS:
    void handleLoginClicked();

Q_SIGNALS:
    void userChanged();
    void passwordChanged();
    void hostChanged();
    void portChanged();
    void protocolChanged();
    void authTypeChanged();
    void loadingChanged();
    void errorTextChanged();

private:
    template <class Value, class Signal>
    void StoreFromView(Value& field, const Value& value, Signal signal);
    template <class Signal>
    void EmitOnModelThread(Signal signal);

    mutable std::mutex lock_;
    QString user_;
    QString password_;
    QString host_;
    QString port_ = QStringLiteral("21");
    int protocol_ = 0;
    int authType_ = 0;
    bool loading_ = false;
    QString errorText_;
    std::function<void()> loginHandler_;
};
