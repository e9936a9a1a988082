#include "ui/framework/PasswordEntryViewModel.h"

#include <QPointer>

PasswordEntryViewModel::PasswordEntryViewModel(const std::string& title, const std::string& message,
                                               bool showRememberPassword)
    : showRememberPassword_(showRememberPassword)
{
    MoveToGuiThread();
    title_ = QmlText(title);
    message_ = QmlText(message);
}

void PasswordEntryViewModel::EmitOnModelThread(std::function<void()> emission)
{
    QPointer<PasswordEntryViewModel> guard(this);
    OnModelThread([guard, emission = std::move(emission)] {
        if (guard)
            emission();
    });
}

void PasswordEntryViewModel::SetLoginHandler(std::function<void()> handler)
{
    loginHandler_ = std::move(handler);
}

void PasswordEntryViewModel::SetAuxButton(const std::string& title, std::function<void()> handler)
{
    auxHandler_ = std::move(handler);
    auxButtonTitle_ = QmlText(title);
    EmitOnModelThread([this] { Q_EMIT auxTitleChanged(); });
}

void PasswordEntryViewModel::SetErrorMessage(const std::string& text)
{
    errorMessage_ = QmlText(text);
    EmitOnModelThread([this] { Q_EMIT errorMessageChanged(); });
}

void PasswordEntryViewModel::SetEnterConfirmPassword(bool enterConfirmPassword)
{
    enterConfirmPassword_ = enterConfirmPassword;
    showRememberPassword_ = false;
    EmitOnModelThread([this] {
        Q_EMIT enterConfirmPasswordChanged();
        Q_EMIT showRememberPasswordChanged();
    });
}

void PasswordEntryViewModel::SetActionDelay(int seconds)
{
    actionDelay_ = seconds;
    EmitOnModelThread([this] {
        Q_EMIT actionDelayChanged();
        Q_EMIT startTimer();
    });
}

std::string PasswordEntryViewModel::GetPassword() const
{
    return Utf8Text(password_);
}

void PasswordEntryViewModel::handleLogin()
{
    if (loginHandler_)
        loginHandler_();
}

void PasswordEntryViewModel::handleAuxClicked()
{
    if (auxHandler_)
        auxHandler_();
}
