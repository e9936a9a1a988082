// The progress page of a workflow's long step: the amount of work announced and a cancel flag
// that the back button sets. (The page's other fields come with the progress view itself.)
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>

#include "core/threads/ICancelable.h"
#include "ui/framework/DVBaseQMLModel.h"

class ProgressViewModel : public DVBaseQMLModel, public DraveneCommon::ICancelable {
    Q_OBJECT
    Q_PROPERTY(qint64 total READ GetTotal NOTIFY progressChanged)
public:
    explicit ProgressViewModel(bool canCancel = true);

    void SetTotal(int64_t total);
    qint64 GetTotal() const { return total_.load(); }
    bool CanCancel() const { return canCancel_; }

    bool IsCancelled() override { return cancel_.load(); }
    void Cancel() override { cancel_.store(true); }

Q_SIGNALS:
    void progressChanged();

private:
    std::atomic<int64_t> total_ {0};
    std::atomic<bool> cancel_ {false};
    const bool canCancel_;
};
