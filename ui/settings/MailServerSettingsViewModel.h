// The sign-in and settings form of an IMAP or Exchange Web Services account. Owners install the
// handlers, fill the values (from any thread) and read them back; the model talks to no server.
// The form's authentication choices are in the form's order (Password, CRAM-MD5, NTLM, OAuth),
// not in the server configuration's (password 0, CRAM-MD5 1, OAuth 2, NTLM 3): the setters and
// GetAuthType convert.
#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class MailServerSettingsViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString emailAddress READ GetEmailAddress WRITE setEmailAddress NOTIFY emailAddressChanged)
    Q_PROPERTY(QString password READ GetPassword WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool showAdvanced READ GetShowAdvanced WRITE setShowAdvanced NOTIFY showAdvancedChanged)
    Q_PROPERTY(QString host READ GetHost WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString port READ GetPort WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(int sslMode READ GetSSLMode WRITE setSslMode NOTIFY sslModeChanged)
    Q_PROPERTY(int authType READ GetFormAuthType WRITE setAuthType NOTIFY authTypeChanged)
    Q_PROPERTY(bool loading READ GetLoading WRITE setLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString errorText READ GetErrorText WRITE setErrorText NOTIFY errorTextChanged)
    Q_PROPERTY(int timeout READ GetTimeout WRITE setTimeout NOTIFY editValueChanged)
    Q_PROPERTY(int serverType READ GetServerType CONSTANT)
    Q_PROPERTY(bool editExisting READ GetEditExisting CONSTANT)
    Q_PROPERTY(int deleteOption READ GetDeleteOption WRITE setDeleteOption NOTIFY editValueChanged)
    Q_PROPERTY(bool showOAuthSwitch READ GetShowOAuthSwitch WRITE setShowOAuthSwitch NOTIFY authTypeChanged)
public:
    // The form's choice for OAuth; the sign-in rows hide the password for it.
    static constexpr int kFormOAuth = 3;

    // serverType 0 IMAP, 1 Exchange Web Services.
    MailServerSettingsViewModel(int serverType, bool editExisting, bool showOAuthSwitch);

    void SetCompletionHandler(std::function<void(bool showAdvanced)> handler);
    void SetCancelHandler(std::function<void()> handler);
    void SetExpungeHandler(std::function<void()> handler);

    // From any thread: the value is stored at once, the notify signal follows on the model's thread,
    // also when the value stays.
    void SetEmailAddress(const std::string& value);
    void SetPassword(const std::string& value);
    void SetHost(const std::string& value);
    void SetPort(int value);
    void SetSSLMode(int value);
    // Takes the server configuration's authentication type.
    void SetAuthType(int configurationAuthType);
    void SetShowAdvanced(bool value);
    void SetLoading(bool value);
    void SetErrorText(const std::string& value);
    void SetTimeout(int value);
    void SetDeleteOption(int value);

    // The chosen authentication as the server configuration numbers it.
    int GetAuthType() const;
    std::string EmailAddressText() const { return Utf8Text(GetEmailAddress()); }
    std::string PasswordText() const { return Utf8Text(GetPassword()); }
    std::string HostText() const { return Utf8Text(GetHost()); }
    // The port text in base 10; empty or unreadable text counts as 0.
    int PortNumber() const;

    static int FormToConfigurationAuthType(int formAuthType);
    static int ConfigurationToFormAuthType(int configurationAuthType);

    QString GetEmailAddress() const;
    QString GetPassword() const;
    bool GetShowAdvanced() const;
    QString GetHost() const;
    QString GetPort() const;
    int GetSSLMode() const;
    int GetFormAuthType() const;
    bool GetLoading() const;
    QString GetErrorText() const;
    int GetTimeout() const;
    int GetServerType() const { return serverType_; }
    bool GetEditExisting() const { return editExisting_; }
    int GetDeleteOption() const;
    bool GetShowOAuthSwitch() const;

    // Writes from QML: an equal value changes nothing and emits nothing.
    void setEmailAddress(const QString& value);
    void setPassword(const QString& value);
    void setShowAdvanced(bool value);
    void setHost(const QString& value);
    void setPort(const QString& value);
    void setSslMode(int value);
    void setAuthType(int value);
    void setLoading(bool value);
    void setErrorText(const QString& value);
    void setTimeout(int value);
    void setDeleteOption(int value);
    void setShowOAuthSwitch(bool value);

public Q_SLOTS:
    void handleLoginClicked();
    void handleCancelClicked();
    void handleExpungeMailboxes();
    void handleOauthSwitch();

Q_SIGNALS:
    void emailAddressChanged();
    void passwordChanged();
    void showAdvancedChanged();
    void hostChanged();
    void portChanged();
    void sslModeChanged();
    void authTypeChanged();
    void loadingChanged();
    void editValueChanged();
    void errorTextChanged();

private:
    template <class Signal>
    void EmitOnModelThread(Signal signal);
    template <class Value, class Signal>
    void StoreFromOwner(Value& field, Value value, Signal signal);
    template <class Value, class Signal>
    void StoreFromView(Value& field, const Value& value, Signal signal);

    mutable std::mutex lock_;
    QString emailAddress_;
    QString password_;
    QString host_;
    QString port_ = QStringLiteral("993");
    QString errorText_;
    bool showAdvanced_ = false;
    bool loading_ = false;
    const bool editExisting_;
    bool showOAuthSwitch_;
    int sslMode_ = 1;
    int authType_ = 0;
    const int serverType_;
    int timeout_ = 0;
    int deleteOption_ = 0;
    std::function<void(bool)> completionHandler_;
    std::function<void()> cancelHandler_;
    std::function<void()> expungeHandler_;
};
