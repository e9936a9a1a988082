#include "ui/settings/MailServerSettingsViewModel.h"

#include <QPointer>

#include <charconv>

MailServerSettingsViewModel::MailServerSettingsViewModel(int serverType, bool editExisting, bool showOAuthSwitch)
    : editExisting_(editExisting), showOAuthSwitch_(showOAuthSwitch), serverType_(serverType)
{
    MoveToGuiThread();
}

int MailServerSettingsViewModel::FormToConfigurationAuthType(int formAuthType)
{
    switch (formAuthType) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 2;
    default: return 0;
    }
}

int MailServerSettingsViewModel::ConfigurationToFormAuthType(int configurationAuthType)
{
    switch (configurationAuthType) {
    case 1: return 1;
    case 2: return 3;
    case 3: return 2;
    default: return 0;
    }
}

template <class Signal>
void MailServerSettingsViewModel::EmitOnModelThread(Signal signal)
{
    // Owners call from workers: the emission always goes through the queue, so that a signal
    // never overtakes one queued earlier for the same property.
    QPointer<MailServerSettingsViewModel> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard, signal] {
            if (guard)
                Q_EMIT(guard.data()->*signal)();
        },
        Qt::QueuedConnection);
}

template <class Value, class Signal>
void MailServerSettingsViewModel::StoreFromOwner(Value& field, Value value, Signal signal)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        field = std::move(value);
    }
    EmitOnModelThread(signal);
}

template <class Value, class Signal>
void MailServerSettingsViewModel::StoreFromView(Value& field, const Value& value, Signal signal)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (field == value)
            return;
        field = value;
    }
    Q_EMIT(this->*signal)();
}

void MailServerSettingsViewModel::SetCompletionHandler(std::function<void(bool)> handler)
{
    std::lock_guard<std::mutex> hold(lock_);
    completionHandler_ = std::move(handler);
}

void MailServerSettingsViewModel::SetCancelHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> hold(lock_);
    cancelHandler_ = std::move(handler);
}

void MailServerSettingsViewModel::SetExpungeHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> hold(lock_);
    expungeHandler_ = std::move(handler);
}

void MailServerSettingsViewModel::SetEmailAddress(const std::string& value)
{
    StoreFromOwner(emailAddress_, QmlText(value), &MailServerSettingsViewModel::emailAddressChanged);
}

void MailServerSettingsViewModel::SetPassword(const std::string& value)
{
    StoreFromOwner(password_, QmlText(value), &MailServerSettingsViewModel::passwordChanged);
}

void MailServerSettingsViewModel::SetHost(const std::string& value)
{
    StoreFromOwner(host_, QmlText(value), &MailServerSettingsViewModel::hostChanged);
}

void MailServerSettingsViewModel::SetPort(int value)
{
    StoreFromOwner(port_, QString::number(value), &MailServerSettingsViewModel::portChanged);
}

void MailServerSettingsViewModel::SetSSLMode(int value)
{
    StoreFromOwner(sslMode_, value, &MailServerSettingsViewModel::sslModeChanged);
}

void MailServerSettingsViewModel::SetAuthType(int configurationAuthType)
{
    StoreFromOwner(authType_, ConfigurationToFormAuthType(configurationAuthType),
                   &MailServerSettingsViewModel::authTypeChanged);
}

void MailServerSettingsViewModel::SetShowAdvanced(bool value)
{
    StoreFromOwner(showAdvanced_, value, &MailServerSettingsViewModel::showAdvancedChanged);
}

void MailServerSettingsViewModel::SetLoading(bool value)
{
    StoreFromOwner(loading_, value, &MailServerSettingsViewModel::loadingChanged);
}

void MailServerSettingsViewModel::SetErrorText(const std::string& value)
{
    StoreFromOwner(errorText_, QmlText(value), &MailServerSettingsViewModel::errorTextChanged);
}

void MailServerSettingsViewModel::SetTimeout(int value)
{
    StoreFromOwner(timeout_, value, &MailServerSettingsViewModel::editValueChanged);
}

void MailServerSettingsViewModel::SetDeleteOption(int value)
{
    StoreFromOwner(deleteOption_, value, &MailServerSettingsViewModel::editValueChanged);
}

int MailServerSettingsViewModel::GetAuthType() const
{
    return FormToConfigurationAuthType(GetFormAuthType());
}

int MailServerSettingsViewModel::PortNumber() const
{
    const std::string text = Utf8Text(GetPort());
    int port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port, 10);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return port;
}

#define VELMOOR_LOCKED_GETTER(Type, Name, field) \
    Type MailServerSettingsViewModel::Name() const \
    { \
        std::lock_guard<std::mutex> hold(lock_); \
        return field; \
    }
VELMOOR_LOCKED_GETTER(QString, GetEmailAddress, emailAddress_)
VELMOOR_LOCKED_GETTER(QString, GetPassword, password_)
VELMOOR_LOCKED_GETTER(bool, GetShowAdvanced, showAdvanced_)
VELMOOR_LOCKED_GETTER(QString, GetHost, host_)
VELMOOR_LOCKED_GETTER(QString, GetPort, port_)
VELMOOR_LOCKED_GETTER(int, GetSSLMode, sslMode_)
VELMOOR_LOCKED_GETTER(int, GetFormAuthType, authType_)
VELMOOR_LOCKED_GETTER(bool, GetLoading, loading_)
VELMOOR_LOCKED_GETTER(QString, GetErrorText, errorText_)
VELMOOR_LOCKED_GETTER(int, GetTimeout, timeout_)
VELMOOR_LOCKED_GETTER(int, GetDeleteOption, deleteOption_)
VELMOOR_LOCKED_GETTER(bool, GetShowOAuthSwitch, showOAuthSwitch_)
#undef VELMOOR_LOCKED_GETTER

void MailServerSettingsViewModel::setEmailAddress(const QString& value)
{
    StoreFromView(emailAddress_, value, &MailServerSettingsViewModel::emailAddressChanged);
}

void MailServerSettingsViewModel::setPassword(const QString& value)
{
    StoreFromView(password_, value, &MailServerSettingsViewModel::passwordChanged);
}

void MailServerSettingsViewModel::setShowAdvanced(bool value)
{
    StoreFromView(showAdvanced_, value, &MailServerSettingsViewModel::showAdvancedChanged);
}

void MailServerSettingsViewModel::setHost(const QString& value)
{
    StoreFromView(host_, value, &MailServerSettingsViewModel::hostChanged);
}

void MailServerSettingsViewModel::setPort(const QString& value)
{
    StoreFromView(port_, value, &MailServerSettingsViewModel::portChanged);
}

void MailServerSettingsViewModel::setSslMode(int value)
{
    StoreFromView(sslMode_, value, &MailServerSettingsViewModel::sslModeChanged);
}

void MailServerSettingsViewModel::setAuthType(int value)
{
    StoreFromView(authType_, value, &MailServerSettingsViewModel::authTypeChanged);
}

void MailServerSettingsViewModel::setLoading(bool value)
{
    StoreFromView(loading_, value, &MailServerSettingsViewModel::loadingChanged);
}

void MailServerSettingsViewModel::setErrorText(const QString& value)
{
    StoreFromView(errorText_, value, &MailServerSettingsViewModel::errorTextChanged);
}

void MailServerSettingsViewModel::setTimeout(int value)
{
    StoreFromView(timeout_, value, &MailServerSettingsViewModel::editValueChanged);
}

void MailServerSettingsViewModel::setDeleteOption(int value)
{
    StoreFromView(deleteOption_, value, &MailServerSettingsViewModel::editValueChanged);
}

void MailServerSettingsViewModel::setShowOAuthSwitch(bool value)
{
    StoreFromView(showOAuthSwitch_, value, &MailServerSettingsViewModel::authTypeChanged);
}

void MailServerSettingsViewModel::handleLoginClicked()
{
    std::function<void(bool)> handler;
    bool showAdvanced = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler = completionHandler_;
        showAdvanced = showAdvanced_;
    }
    if (handler)
        handler(showAdvanced);
}

void MailServerSettingsViewModel::handleCancelClicked()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler = cancelHandler_;
    }
    if (handler)
        handler();
}

void MailServerSettingsViewModel::handleExpungeMailboxes()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler = expungeHandler_;
    }
    if (handler)
        handler();
}

void MailServerSettingsViewModel::handleOauthSwitch()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!showOAuthSwitch_)
            return;
        authType_ = authType_ == kFormOAuth ? 0 : kFormOAuth;
    }
    EmitOnModelThread(&MailServerSettingsViewModel::authTypeChanged);
}
