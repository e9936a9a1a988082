// The progress presenter of a profile's background work where no dashboard shows it (tools,
// tests, the time before start-up publishes the dashboard's presenters through
// SetDashboardPresenterFactory): it keeps its state for whoever asks and shows nothing; its
// cancel state is always the cancel callback's answer.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/threads/ICancelableProgressPresenter.h"

namespace VMRAppCommon {

class HeadlessProgressPresenter : public DraveneCommon::ICancelableProgressPresenter {
public:
    HeadlessProgressPresenter(std::string id, bool cancellable, std::u16string icon, int priority,
                               std::function<bool()> cancelCallback);

    void BeginProgress() override;
    void EndProgress() override;
    void SetItemCount(int64_t count) override;
    void SetTotal(int64_t total) override;
    void AddProgress(int64_t amount) override;
    void SetProgressText(std::u16string text) override;
    void SetSecondaryText(std::u16string text) override;
    void SetDetailText(std::u16string text) override;
    void SetStatusText(std::u16string text) override;
    bool IsCancelled() override;
    // The close button: only a cancellable item can be closed.
    void Cancel() override;

    const std::string& GetId() const { return id_; }
    bool IsCancellable() const { return cancellable_; }
    // "qrc:/Common/Resources/" followed by the icon file name.
    std::u16string GetIconSource() const;
    int GetPriority() const { return priority_; }
    std::u16string GetStatusText();
    int64_t GetTotal();
    int64_t GetDone();
    bool IsActive();

private:
    const std::string id_;
    const bool cancellable_;
    const std::u16string icon_;
    const int priority_;
    std::function<bool()> cancelCallback_;
    std::mutex mutex_;
    bool active_ = false;
    bool closed_ = false;
    int64_t total_ = 0;
    int64_t done_ = 0;
    std::u16string statusText_;
};

using DashboardPresenterFactory = std::function<std::shared_ptr<DraveneCommon::ICancelableProgressPresenter>(
    const std::string& id, bool cancellable, const std::u16string& icon, int priority,
    std::function<bool()> cancelCallback)>;

// The dashboard sets its factory at start-up; an empty one restores the built-in presenter.
void SetDashboardPresenterFactory(DashboardPresenterFactory factory);
std::shared_ptr<DraveneCommon::ICancelableProgressPresenter> MakeDashboardProgressPresenter(
    const std::string& id, bool cancellable, const std::u16string& icon, int priority,
    std::function<bool()> cancelCallback);

}  // namespace VMRAppCommon
