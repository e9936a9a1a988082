// The window that follows one application task: its state and progress, its log, the controls
// to resume, stop or clear it, and the questions (prompts) the task puts to the user.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

namespace DraveneMIMEEngineCommon {
class IDVNotification;
class IDVNotificationHandler;
}  // namespace DraveneMIMEEngineCommon
namespace VMRAppCommon {
class AppTaskBase;
}  // namespace VMRAppCommon

class ItemObjectList;
class LogViewModel;

// One question of a task: its id, its text, and its options as (label = number, value = text).
class MessagePrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ GetId CONSTANT)
    Q_PROPERTY(QString message READ GetMessage CONSTANT)
    Q_PROPERTY(QObject* options READ GetOptions CONSTANT)
public:
    MessagePrompt(QObject* parent, const std::string& id, const std::string& message,
                  const std::vector<std::string>& options);
    QString GetId() const { return id_; }
    QString GetMessage() const { return message_; }
    QObject* GetOptions() const;

private:
    QString id_;
    QString message_;
    ItemObjectList* options_ = nullptr;
};

class TaskDetailViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString title READ GetTitle CONSTANT)
    Q_PROPERTY(QObject* logViewModel READ GetLogViewModel CONSTANT)
    Q_PROPERTY(QString icon READ GetIcon NOTIFY taskUpdated)
    Q_PROPERTY(QString status READ GetStatus NOTIFY taskUpdated)
    Q_PROPERTY(double progress READ GetProgress NOTIFY taskUpdated)
    Q_PROPERTY(bool isRunning READ IsRunning NOTIFY taskUpdated)
    Q_PROPERTY(bool canClearTask READ CanClearTask NOTIFY taskUpdated)
    Q_PROPERTY(bool canResume READ CanResume NOTIFY taskUpdated)
    Q_PROPERTY(bool canPause READ CanPause NOTIFY taskUpdated)
    Q_PROPERTY(QObject* prompts READ GetPrompts CONSTANT)
public:
    static constexpr const char* kView = "qrc:/TaskDetailView.qml";

    explicit TaskDetailViewModel(std::shared_ptr<VMRAppCommon::AppTaskBase> task);
    ~TaskDetailViewModel() override;

    // Closes the window: the back button, a finished clear and an ended task call it. The clear
    // calls it on a worker thread.
    std::function<void()> CloseHandler;

    QString GetTitle() const;
    QObject* GetLogViewModel() const;
    QString GetIcon() const;
    QString GetStatus() const;
    double GetProgress() const;
    bool IsRunning() const;
    bool CanClearTask() const;
    bool CanResume() const;
    bool CanPause() const;
    QObject* GetPrompts() const;
    std::shared_ptr<LogViewModel> GetLog() const { return log_; }
    // How many refreshes ran (each follows a burst of updates of the task).
    int GetUpdateCount() const { return updates_; }

public Q_SLOTS:
    void handleBackClicked();
    void handleResumeTask();
    void handleStopTask();
    void handleClearTask();
    void processUpdate();
    void saveResponse(const QString& pid, int idx);

Q_SIGNALS:
    void taskUpdated();

private:
    void LoadPrompts();
    void ReloadPrompts();

    const std::shared_ptr<VMRAppCommon::AppTaskBase> task_;
    std::shared_ptr<std::atomic<bool>> updatePending_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<LogViewModel> log_;
    std::shared_ptr<DraveneMIMEEngineCommon::IDVNotificationHandler> handler_;
    ItemObjectList* prompts_ = nullptr;
    int updates_ = 0;
};
