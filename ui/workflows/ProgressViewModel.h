// The progress page of a workflow's long step: the amount of work announced, the amount done and
// a cancel flag that the back button sets. (The page's other fields come with the progress view
// itself.)
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>

#include "core/threads/ICancelable.h"
#include "ui/framework/DVBaseQMLModel.h"

class ProgressViewModel : public DVBaseQMLModel, public DraveneCommon::ICancelable {
    Q_OBJECT
    Q_PROPERTY(qint64 total READ GetTotal NOTIFY totalChanged)
    Q_PROPERTY(double progress READ GetProgress NOTIFY progressChanged)
public:
    explicit ProgressViewModel(bool canCancel = true);

    void SetTotal(int64_t total);
    qint64 GetTotal() const { return total_.load(); }
    // The amount done, in the unit of the total; progressChanged carries it on the caller's thread.
    void SetProgress(double value);
    double GetProgress() const { return progress_.load(); }
    bool CanCancel() const { return canCancel_; }
    bool IsCancelled() override { return cancel_.load(); }
    void Cancel() override { cancel_.store(true); }

Q_SIGNALS:
    void totalChanged();
    void progressChanged(double value);

private:
    std::atomic<int64_t> total_ {0};
    std::atomic<double> progress_ {0.0};
    std::atomic<bool> cancel_ {false};
    const bool canCancel_;
};
