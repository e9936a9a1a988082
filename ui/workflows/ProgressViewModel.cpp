#include "ui/workflows/ProgressViewModel.h"

#include <QMetaObject>
#include <QTimer>

#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr int kRefreshDelayMs = 100;

// Truncated toward zero; values outside the 64-bit range are held at its ends, and NaN is 0.
int64_t TruncatedAmount(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double kLimit = 9223372036854775807.0;
    if (value >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (value <= -kLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::trunc(value));
}

}  // namespace

namespace {
std::atomic<uint64_t> gNextSerial {1};
}  // namespace

ProgressViewModel::ProgressViewModel(bool canCancel) : canCancel_(canCancel), serial_(gNextSerial.fetch_add(1))
{
    MoveToGuiThread();
}

void ProgressViewModel::BeginProgress()
{
    progress_.store(0);
    SetTotal(0);
}

void ProgressViewModel::EndProgress()
{
    std::function<void()> dropped;
    {
        std::lock_guard<std::mutex> hold(textLock_);
        dropped = std::move(auxHandler_);
        auxHandler_ = nullptr;
    }
    // The handler's captures are released here, outside the lock.
}

void ProgressViewModel::SetTotal(int64_t total)
{
    percent_.store(false);
    total_.store(total);
    ScheduleRefresh();
}

void ProgressViewModel::SetPercentTotal()
{
    total_.store(100);
    percent_.store(true);
    ScheduleRefresh();
}

void ProgressViewModel::AddProgress(int64_t amount)
{
    progress_.fetch_add(amount);
    ScheduleRefresh();
}

void ProgressViewModel::SetDetailText(std::u16string text)
{
    {
        std::lock_guard<std::mutex> hold(textLock_);
        message_ = std::move(text);
    }
    ScheduleRefresh();
}

void ProgressViewModel::Cancel()
{
    if (cancel_.exchange(true))
        return;
    OnModelThread([this] { Q_EMIT cancelChanged(); });
}

void ProgressViewModel::SetProgress(int64_t amount)
{
    progress_.store(amount);
    ScheduleRefresh();
}

void ProgressViewModel::SetProgress(double amount)
{
    SetProgress(TruncatedAmount(amount));
}

void ProgressViewModel::SetAuxAction(const std::string& title, std::function<void()> handler)
{
    std::function<void()> replaced;
    {
        std::lock_guard<std::mutex> hold(textLock_);
        replaced = std::exchange(auxHandler_, std::move(handler));
        auxButtonTitle_ = QmlText(title);
    }
    OnModelThread([this] { Q_EMIT auxTitleChanged(); });
}

void ProgressViewModel::OnCancelChanged(std::function<void()> handler)
{
    QObject::connect(this, &ProgressViewModel::cancelChanged, this, std::move(handler), Qt::AutoConnection);
}

QString ProgressViewModel::GetMessage() const
{
    std::lock_guard<std::mutex> hold(textLock_);
    return QString::fromStdU16String(message_);
}

QString ProgressViewModel::GetAuxButtonTitle() const
{
    std::lock_guard<std::mutex> hold(textLock_);
    return auxButtonTitle_;
}

void ProgressViewModel::setTotal(double value)
{
    const int64_t stored = TruncatedAmount(value);
    if (total_.exchange(stored) == stored)
        return;
    Q_EMIT progressChanged(GetProgress());
}

void ProgressViewModel::setProgress(double value)
{
    const int64_t stored = TruncatedAmount(value);
    if (progress_.exchange(stored) == stored)
        return;
    Q_EMIT progressChanged(static_cast<double>(stored));
}

void ProgressViewModel::setCancel(bool value)
{
    // Cancelling is one way: the running step may already have stopped, so clearing the flag
    // again would promise work that no longer happens.
    if (value)
        Cancel();
}

void ProgressViewModel::setAuxButtonTitle(const QString& title)
{
    {
        std::lock_guard<std::mutex> hold(textLock_);
        if (auxButtonTitle_ == title)
            return;
        auxButtonTitle_ = title;
    }
    Q_EMIT auxTitleChanged();
}

void ProgressViewModel::updateProgress()
{
    pending_.store(false);
    Q_EMIT progressChanged(GetProgress());
}

void ProgressViewModel::handleAuxClicked()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(textLock_);
        handler = auxHandler_;
    }
    if (handler)
        handler();
}

void ProgressViewModel::handleCancelClicked()
{
    Cancel();
}

void ProgressViewModel::ScheduleRefresh()
{
    if (pending_.exchange(true))
        return;
    OnModelThread([this] { QTimer::singleShot(kRefreshDelayMs, this, &ProgressViewModel::updateProgress); });
}
