// The page of a password sign-in window: the user name (read-only when the account is fixed),
// the error line, and the continue handler that hands the typed values to the waiting presenter.
// The password itself never becomes a property: QML passes it to handleContinue only.
#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class GenericAuthViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(bool allowUserEdit READ GetAllowUserEdit WRITE setAllowUserEdit NOTIFY allowUserEditChanged)
    Q_PROPERTY(QString user READ GetUser WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString error READ GetError WRITE setError NOTIFY errorChanged)
public:
    using ContinueHandler = std::function<void(const std::string& user, const std::string& password)>;

    GenericAuthViewModel();

    // From any thread: the field changes at once, the signal follows on the model's thread.
    void SetUser(const std::string& user);
    void SetError(const std::string& error);
    void SetAllowUserEdit(bool allow);
    void SetContinueHandler(ContinueHandler handler);

    bool GetAllowUserEdit() const;
    QString GetUser() const;
    QString GetError() const;
    void setAllowUserEdit(bool allow);
    void setUser(const QString& user);
    void setError(const QString& error);

    // False when nobody waits for the answer.
    Q_INVOKABLE bool handleContinue(const QString& user, const QString& pass);

Q_SIGNALS:
    void allowUserEditChanged();
    void userChanged();
    void errorChanged();

private:
    template <class Signal>
    void EmitOnModelThread(Signal signal);

    mutable std::mutex lock_;
    bool allowUserEdit_ = true;
    ContinueHandler continueHandler_;
    QString user_;
    QString error_;
};
