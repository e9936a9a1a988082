// The progress page of a workflow's long step, and at the same time the engine's progress and
// cancel sink for that step. Engine updates come at any rate from any thread; the page folds them
// into at most one refresh every 100 milliseconds. It can offer Cancel and one extra button whose
// title and action the workflow sets.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/threads/ICancelableProgressPresenter.h"
#include "ui/framework/DVBaseQMLModel.h"

class ProgressViewModel : public DVBaseQMLModel, public DraveneCommon::ICancelableProgressPresenter {
    Q_OBJECT
    Q_PROPERTY(double total READ GetTotalValue WRITE setTotal NOTIFY progressChanged)
    Q_PROPERTY(double progress READ GetProgress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString message READ GetMessage NOTIFY progressChanged)
    Q_PROPERTY(bool percent READ IsPercent NOTIFY progressChanged)
    Q_PROPERTY(bool cancel READ IsCancelled WRITE setCancel NOTIFY cancelChanged)
    Q_PROPERTY(bool canCancel READ CanCancel CONSTANT)
    Q_PROPERTY(QString auxButtonTitle READ GetAuxButtonTitle WRITE setAuxButtonTitle NOTIFY auxTitleChanged)
public:
    explicit ProgressViewModel(bool canCancel = true);

    // IProgressPresenter: the total, the amount done and the detail text are shown; the other
    // texts are dropped.
    void BeginProgress() override;
    void EndProgress() override;
    void SetItemCount(int64_t) override {}
    void SetTotal(int64_t total) override;
    void AddProgress(int64_t amount) override;
    void SetProgressText(std::u16string) override {}
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string text) override;
    void SetStatusText(std::u16string) override {}

    // ICancelable: the flag goes from clear to set once; cancelChanged follows once, on the GUI
    // thread.
    bool IsCancelled() override { return cancel_.load(); }
    void Cancel() override;

    // The workflow's side. A fractional amount is truncated toward zero.
    void SetProgress(int64_t amount);
    void SetProgress(double amount);
    template <std::integral Amount>
    void SetProgress(Amount amount)
    {
        SetProgress(static_cast<int64_t>(amount));
    }
    // For a step that reports a percentage, not items: the total is 100 and the page says how
    // many per cent are done, never "52 of 100" as if they were items.
    void SetPercentTotal();
    bool IsPercent() const { return percent_.load(); }
    // The extra button: its title at once, its action until EndProgress.
    void SetAuxAction(const std::string& title, std::function<void()> handler);
    // Runs the handler on the GUI thread when the user (or the engine) cancels.
    void OnCancelChanged(std::function<void()> handler);

    // Counts the pages made in this run: unlike an address, never handed out twice.
    uint64_t GetSerial() const { return serial_; }
    int64_t GetTotal() const { return total_.load(); }
    double GetTotalValue() const { return static_cast<double>(total_.load()); }
    double GetProgress() const { return static_cast<double>(progress_.load()); }
    QString GetMessage() const;
    bool CanCancel() const { return canCancel_; }
    QString GetAuxButtonTitle() const;

    // Property writes from QML: nothing happens when the value does not change.
    void setTotal(double value);
    void setProgress(double value);
    void setCancel(bool value);
    void setAuxButtonTitle(const QString& title);

public Q_SLOTS:
    void updateProgress();
    void handleAuxClicked();
    void handleCancelClicked();

Q_SIGNALS:
    void progressChanged(double value);
    void cancelChanged();
    void auxTitleChanged();

private:
    // Schedules one refresh 100 ms from now unless one is already on its way; that refresh shows
    // the values current when it runs, so no update is lost.
    void ScheduleRefresh();

    std::atomic<bool> percent_ {false};
    std::atomic<int64_t> total_ {0};
    std::atomic<int64_t> progress_ {0};
    std::atomic<bool> cancel_ {false};
    std::atomic<bool> pending_ {false};
    const bool canCancel_;
    const uint64_t serial_;
    // Workers write the texts and the action while the GUI thread reads them.
    mutable std::mutex textLock_;
    std::u16string message_;
    QString auxButtonTitle_;
    std::function<void()> auxHandler_;
};
