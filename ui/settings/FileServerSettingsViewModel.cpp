#include "ui/settings/FileServerSettingsViewModel.h"

#include <QPointer>

FileServerSettingsViewModel::FileServerSettingsViewModel()
{
    MoveToGuiThread();
}

template <class Signal>
void FileServerSettingsViewModel::EmitOnModelThread(Signal signal)
{
    QPointer<FileServerSettingsViewModel> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard, signal] {
            if (guard)
                Q_EMIT(guard.data()->*signal)();
        },
        Qt::QueuedConnection);
}

template <class Value, class Signal>
void FileServerSettingsViewModel::StoreFromView(Value& field, const Value& value, Signal signal)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (field == value)
            return;
        field = value;
    }
    Q_EMIT(this->*signal)();
}

void FileServerSettingsViewModel::SetCompletionHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> hold(lock_);
    loginHandler_ = std::move(handler);
}

void FileServerSettingsViewModel::SetErrorText(const std::string& value)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        errorText_ = QmlText(value);
    }
    EmitOnModelThread(&FileServerSettingsViewModel::errorTextChanged);
}

void FileServerSettingsViewModel::SetLoading(bool value)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        loading_ = value;
    }
    EmitOnModelThread(&FileServerSettingsViewModel::loadingChanged);
}

#define VELMOOR_LOCKED_GETTER(Type, Name, field) \
    Type FileServerSettingsViewModel::Name() const \
    { \
        std::lock_guard<std::mutex> hold(lock_); \
        return field; \
    }
VELMOOR_LOCKED_GETTER(QString, GetUser, user_)
VELMOOR_LOCKED_GETTER(QString, GetPassword, password_)
VELMOOR_LOCKED_GETTER(QString, GetHost, host_)
VELMOOR_LOCKED_GETTER(QString, GetPort, port_)
VELMOOR_LOCKED_GETTER(int, GetProtocol, protocol_)
VELMOOR_LOCKED_GETTER(int, GetAuthType, authType_)
VELMOOR_LOCKED_GETTER(bool, GetLoading, loading_)
VELMOOR_LOCKED_GETTER(QString, GetErrorText, errorText_)
#undef VELMOOR_LOCKED_GETTER

void FileServerSettingsViewModel::setUser(const QString& value)
{
    StoreFromView(user_, value, &FileServerSettingsViewModel::userChanged);
}

void FileServerSettingsViewModel::setPassword(const QString& value)
{
    StoreFromView(password_, value, &FileServerSettingsViewModel::passwordChanged);
}

void FileServerSettingsViewModel::setHost(const QString& value)
{
    StoreFromView(host_, value, &FileServerSettingsViewModel::hostChanged);
}

void FileServerSettingsViewModel::setPort(const QString& value)
{
    StoreFromView(port_, value, &FileServerSettingsViewModel::portChanged);
}

void FileServerSettingsViewModel::setProtocol(int value)
{
    StoreFromView(protocol_, value, &FileServerSettingsViewModel::protocolChanged);
}

void FileServerSettingsViewModel::setAuthType(int value)
{
    StoreFromView(authType_, value, &FileServerSettingsViewModel::authTypeChanged);
}

void FileServerSettingsViewModel::setLoading(bool value)
{
    StoreFromView(loading_, value, &FileServerSettingsViewModel::loadingChanged);
}

void FileServerSettingsViewModel::setErrorText(const QString& value)
{
    StoreFromView(errorText_, value, &FileServerSettingsViewModel::errorTextChanged);
}

void FileServerSettingsViewModel::handleLoginClicked()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler = loginHandler_;
    }
    if (handler)
        handler();
}
