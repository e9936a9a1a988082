// The password prompt: the view checks that a password was entered and confirmed; the owner
// receives the clicks and answers with an error text or a count-down.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class PasswordEntryViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title_ NOTIFY titleChanged)
    Q_PROPERTY(QString message MEMBER message_ NOTIFY messageChanged)
    Q_PROPERTY(QString username MEMBER username_ NOTIFY usernameChanged)
    Q_PROPERTY(QString password MEMBER password_ NOTIFY passwordChanged)
    Q_PROPERTY(QString auxButtonTitle MEMBER auxButtonTitle_ NOTIFY auxTitleChanged)
    Q_PROPERTY(bool enteruser MEMBER enteruser_ NOTIFY enteruserChanged)
    Q_PROPERTY(bool enterConfirmPassword MEMBER enterConfirmPassword_ NOTIFY enterConfirmPasswordChanged)
    Q_PROPERTY(bool rememberPassword MEMBER rememberPassword_ NOTIFY rememberPasswordChanged)
    Q_PROPERTY(bool showRememberPassword MEMBER showRememberPassword_ NOTIFY showRememberPasswordChanged)
    Q_PROPERTY(QString errorMessage MEMBER errorMessage_ NOTIFY errorMessageChanged)
    Q_PROPERTY(int actionDelay MEMBER actionDelay_ NOTIFY actionDelayChanged)
public:
    PasswordEntryViewModel(const std::string& title, const std::string& message, bool showRememberPassword);

    void SetLoginHandler(std::function<void()> handler);
    void SetAuxButton(const std::string& title, std::function<void()> handler);
    void SetErrorMessage(const std::string& text);
    void SetEnterConfirmPassword(bool enterConfirmPassword);
    void SetActionDelay(int seconds);
    std::string GetPassword() const;
    bool GetRememberPassword() const { return rememberPassword_; }

Q_SIGNALS:
    void titleChanged();
    void messageChanged();
    void enteruserChanged();
    void usernameChanged();
    void passwordChanged();
    void enterConfirmPasswordChanged();
    void rememberPasswordChanged();
    void showRememberPasswordChanged();
    void errorMessageChanged();
    void auxTitleChanged();
    void actionDelayChanged();
    void startTimer();

public Q_SLOTS:
    void handleLogin();
    void handleAuxClicked();

private:
    void EmitOnModelThread(std::function<void()> emission);

    QString title_;
    QString message_;
    QString username_;
    QString password_;
    QString errorMessage_;
    QString auxButtonTitle_;
    bool enteruser_ = false;
    bool enterConfirmPassword_ = false;
    bool rememberPassword_ = false;
    bool showRememberPassword_;
    int actionDelay_ = 0;
    std::function<void()> auxHandler_;
    std::function<void()> loginHandler_;
};
