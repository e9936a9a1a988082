#include "ui/settings/GenericAuthViewModel.h"

#include <QPointer>

GenericAuthViewModel::GenericAuthViewModel()
{
    MoveToGuiThread();
}

template <class Signal>
void GenericAuthViewModel::EmitOnModelThread(Signal signal)
{
    QPointer<GenericAuthViewModel> guard(this);
    OnModelThread([guard, signal] {
        if (guard)
            Q_EMIT(guard.data()->*signal)();
    });
}

void GenericAuthViewModel::SetUser(const std::string& user)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        user_ = QmlText(user);
    }
    EmitOnModelThread(&GenericAuthViewModel::userChanged);
}

void GenericAuthViewModel::SetError(const std::string& error)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        error_ = QmlText(error);
    }
    EmitOnModelThread(&GenericAuthViewModel::errorChanged);
}

void GenericAuthViewModel::SetAllowUserEdit(bool allow)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (allowUserEdit_ == allow)
            return;
        allowUserEdit_ = allow;
    }
    EmitOnModelThread(&GenericAuthViewModel::allowUserEditChanged);
}

void GenericAuthViewModel::SetContinueHandler(ContinueHandler handler)
{
    std::lock_guard<std::mutex> hold(lock_);
    continueHandler_ = std::move(handler);
}

bool GenericAuthViewModel::GetAllowUserEdit() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return allowUserEdit_;
}

QString GenericAuthViewModel::GetUser() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return user_;
}

QString GenericAuthViewModel::GetError() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
}

void GenericAuthViewModel::setAllowUserEdit(bool allow)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (allowUserEdit_ == allow)
            return;
        allowUserEdit_ = allow;
    }
    Q_EMIT allowUserEditChanged();
}

void GenericAuthViewModel::setUser(const QString& user)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (user_ == user)
            return;
        user_ = user;
    }
    Q_EMIT userChanged();
}

void GenericAuthViewModel::setError(const QString& error)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (error_ == error)
            return;
        error_ = error;
    }
    Q_EMIT errorChanged();
}

bool GenericAuthViewModel::handleContinue(const QString& user, const QString& pass)
{
    ContinueHandler handler;
    {
        std::lock_guard<std::mutex> hold(lock_);
        handler = continueHandler_;
    }
    if (!handler)
        return false;
    handler(Utf8Text(user), Utf8Text(pass));
    return true;
}
