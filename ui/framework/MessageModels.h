// The generic dialogs: a message with up to two buttons and an optional delay, and one text field
// validated by a regular expression.
#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class SingleMessageViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString actionTitle MEMBER actionTitle_ NOTIFY actionChanged)
    Q_PROPERTY(QString auxButtonTitle MEMBER auxButtonTitle_ NOTIFY actionChanged)
    Q_PROPERTY(QString rememberMeTitle MEMBER rememberMeTitle_ NOTIFY actionChanged)
    Q_PROPERTY(bool rememberMe MEMBER rememberMe_ NOTIFY rememberMeChanged)
    Q_PROPERTY(int actionDelay MEMBER actionDelay_ NOTIFY actionChanged)
    Q_PROPERTY(QString icon MEMBER icon_ CONSTANT)
    Q_PROPERTY(QString desc MEMBER desc_ CONSTANT)
public:
    SingleMessageViewModel(const std::string& desc, const std::string& icon);

    void SetAction(const std::string& title, std::function<void()> callback);
    void SetAuxAction(const std::string& title, std::function<void()> callback);
    void SetActionDelay(int seconds);
    bool GetRememberMe() const { return rememberMe_; }

Q_SIGNALS:
    void actionChanged();
    void rememberMeChanged();

public Q_SLOTS:
    void handleActionClicked();
    void handleAuxClicked();

private:
    QString actionTitle_;
    QString auxButtonTitle_;
    QString rememberMeTitle_;
    bool rememberMe_ = false;
    int actionDelay_ = 0;
    QString icon_;
    QString desc_;
    // The handlers are in place when their setter returns, whatever thread it ran on: a page put on
    // the stack right after may be clicked before the GUI thread has shown the button titles.
    std::mutex actionLock_;
    std::function<void()> action_;
    std::function<void()> auxAction_;
};

class SingleEntryViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString label MEMBER label_ CONSTANT)
    Q_PROPERTY(QString desc MEMBER desc_ CONSTANT)
    Q_PROPERTY(QString validator MEMBER validator_ CONSTANT)
    Q_PROPERTY(QString actionTitle MEMBER actionTitle_ NOTIFY actionChanged)
    Q_PROPERTY(QString auxButtonTitle MEMBER auxButtonTitle_ NOTIFY actionChanged)
    Q_PROPERTY(QString input MEMBER input_ NOTIFY inputChanged)
    Q_PROPERTY(QString errorMessage MEMBER errorMessage_ NOTIFY errorChanged)
public:
    using EntryCallback = std::function<void(const std::string&)>;

    SingleEntryViewModel(const std::string& label, const std::string& desc, const std::string& validator);

    void SetAction(const std::string& title, EntryCallback callback);
    void SetAuxAction(const std::string& title, EntryCallback callback);
    void SetInput(const std::string& text);
    // Shown under the field until the input is edited; empty hides it.
    void SetErrorMessage(const std::string& text);

Q_SIGNALS:
    void inputChanged();
    void errorChanged();
    void actionChanged();

public Q_SLOTS:
    void handleActionClicked();
    void handleAuxClicked();

private:
    QString label_;
    QString desc_;
    QString validator_;
    QString actionTitle_;
    QString auxButtonTitle_;
    QString input_;
    QString errorMessage_;
    // As above: in place when the setter returns.
    std::mutex actionLock_;
    EntryCallback action_;
    EntryCallback auxAction_;
};
