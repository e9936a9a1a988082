#include "profiles/engine/HeadlessProgressPresenter.h"

namespace VMRAppCommon {

namespace {

std::mutex& DashboardFactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

DashboardPresenterFactory& DashboardFactorySlot()
{
    static DashboardPresenterFactory factory;
    return factory;
}

}  // namespace

HeadlessProgressPresenter::HeadlessProgressPresenter(std::string id, bool cancellable, std::u16string icon,
                                                       int priority, std::function<bool()> cancelCallback)
    : id_(std::move(id)), cancellable_(cancellable), icon_(std::move(icon)), priority_(priority),
      cancelCallback_(std::move(cancelCallback))
{
}

void HeadlessProgressPresenter::BeginProgress()
{
    std::lock_guard<std::mutex> hold(mutex_);
    active_ = true;
}

void HeadlessProgressPresenter::EndProgress()
{
    std::lock_guard<std::mutex> hold(mutex_);
    active_ = false;
}

void HeadlessProgressPresenter::SetItemCount(int64_t) {}

void HeadlessProgressPresenter::SetTotal(int64_t total)
{
    std::lock_guard<std::mutex> hold(mutex_);
    total_ = total;
    done_ = 0;
}

void HeadlessProgressPresenter::AddProgress(int64_t amount)
{
    std::lock_guard<std::mutex> hold(mutex_);
    done_ += amount;
}

void HeadlessProgressPresenter::SetProgressText(std::u16string) {}
void HeadlessProgressPresenter::SetSecondaryText(std::u16string) {}
void HeadlessProgressPresenter::SetDetailText(std::u16string) {}

void HeadlessProgressPresenter::SetStatusText(std::u16string text)
{
    std::lock_guard<std::mutex> hold(mutex_);
    statusText_ = std::move(text);
}

bool HeadlessProgressPresenter::IsCancelled()
{
    if (cancelCallback_)
        return cancelCallback_();
    std::lock_guard<std::mutex> hold(mutex_);
    return closed_;
}

void HeadlessProgressPresenter::Cancel()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (cancellable_)
        closed_ = true;
}

std::u16string HeadlessProgressPresenter::GetIconSource() const
{
    return u"qrc:/Common/Resources/" + icon_;
}

std::u16string HeadlessProgressPresenter::GetStatusText()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return statusText_;
}

int64_t HeadlessProgressPresenter::GetTotal()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return total_;
}

int64_t HeadlessProgressPresenter::GetDone()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return done_;
}

bool HeadlessProgressPresenter::IsActive()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return active_;
}

void SetDashboardPresenterFactory(DashboardPresenterFactory factory)
{
    std::lock_guard<std::mutex> hold(DashboardFactoryMutex());
    DashboardFactorySlot() = std::move(factory);
}

std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> MakeDashboardProgressPresenter(
    const std::string& id, bool cancellable, const std::u16string& icon, int priority,
    std::function<bool()> cancelCallback)
{
    DashboardPresenterFactory factory;
    {
        std::lock_guard<std::mutex> hold(DashboardFactoryMutex());
        factory = DashboardFactorySlot();
    }
    if (factory)
        return factory(id, cancellable, icon, priority, std::move(cancelCallback));
    return std::make_shared<HeadlessProgressPresenter>(id, cancellable, icon, priority, std::move(cancelCallback));
}

}  // namespace VMRAppCommon
