// The update window: downloads the update package into a private folder, checks its detached
// signature, unpacks the installer and hands the folder holding it to the desktop. The window
// follows through queued property changes; a failure stays on screen as its progress text.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class UpgradeWindowModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString actionLabel READ GetActionLabel CONSTANT)
    Q_PROPERTY(QString actionInfo READ GetActionInfo CONSTANT)
    Q_PROPERTY(QString progressMessage READ GetProgressMessage WRITE setProgressMessage NOTIFY progressChanged)
    Q_PROPERTY(int progress READ GetProgress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(bool failed READ HasFailed NOTIFY progressChanged)
    Q_PROPERTY(QString releaseNotesUrl READ GetReleaseNotesUrl CONSTANT)
    Q_PROPERTY(QString supportEmail READ GetSupportEmail CONSTANT)
public:
    UpgradeWindowModel();
    ~UpgradeWindowModel() override;

    QString GetActionLabel() const { return actionLabel_; }
    QString GetActionInfo() const { return actionInfo_; }
    QString GetProgressMessage() const { return progressMessage_; }
    int GetProgress() const { return progress_; }
    bool HasFailed() const { return failed_; }
    QString GetReleaseNotesUrl() const;
    QString GetSupportEmail() const;
    void setProgressMessage(const QString& message);
    void setProgress(int progress);

    // The folder of the last download (empty before), for the window's owner and tests.
    std::string GetUpdateFolder() const;

    // Per mille of received over total in 64-bit integers; -1 while the total is not known.
    static int PerMille(int64_t received, int64_t total);

public Q_SLOTS:
    void handleDoUpgrade();
    // The window has closed: a model that the window alone holds goes with it.
    void handleWindowClosed();

Q_SIGNALS:
    void progressChanged();
    void installerLaunched();

private:
    // Each runs on the model's thread.
    void Fail(const QString& message);
    void SetProgressAndMessage(int progress, const QString& message);
    static void RunUpgrade(QPointer<UpgradeWindowModel> model, std::shared_ptr<std::atomic<int>> shown,
                           std::string folder, std::string address);

    QString actionLabel_;
    QString actionInfo_;
    QString progressMessage_;
    int progress_ = -1;
    bool failed_ = false;
    std::string folder_;
};
