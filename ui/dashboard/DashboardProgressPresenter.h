// Makes a profile's long background operation visible: while it runs, a progress entry with the
// operation's status text as title stands in the dashboard's activity lists; when it ends, or the
// presenter goes away, the entry leaves. A cancellable operation's entry carries a close icon
// whose action cancels it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/threads/ICancelableProgressPresenter.h"

class DVUINotificationItem;

namespace VMRAppCommon {

class DashboardProgressPresenter : public DraveneCommon::ICancelableProgressPresenter {
public:
    // isCancelled is the operation's own test (may be empty); cancelCallback, when set, learns
    // of the user's cancel.
    DashboardProgressPresenter(bool cancelable, const std::u16string& icon, int priority,
                               std::function<bool()> isCancelled,
                               std::function<void(void*)> cancelCallback = nullptr);
    ~DashboardProgressPresenter() override;

    void BeginProgress() override;
    void EndProgress() override;
    void SetItemCount(int64_t) override {}
    // A total of 0 counts as 1, so any progress then shows as complete rather than dividing by 0.
    void SetTotal(int64_t total) override;
    // Progress beyond the total is passed on as it is (above 100 percent).
    void AddProgress(int64_t amount) override;
    void SetProgressText(std::u16string) override {}
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string) override {}
    void SetStatusText(std::u16string text) override;
    bool IsCancelled() override;
    void Cancel() override;

    const std::string& GetId() const { return id_; }
    const std::shared_ptr<DVUINotificationItem>& GetItem() const { return item_; }

private:
    const std::string id_;
    std::shared_ptr<DVUINotificationItem> item_;
    std::function<bool()> isCancelled_;
    // Shared with the entry's action, which the GUI thread may run while the presenter goes away
    // on the operation's thread.
    struct CancelState {
        std::atomic<bool> cancelled {false};
        std::function<void(void*)> callback;
        void Cancel();
    };
    std::shared_ptr<CancelState> cancel_;
    std::atomic<int64_t> total_ {1};
    std::atomic<int64_t> current_ {0};
};

// Start-up: makes the profiles' progress presenters dashboard presenters. The activity centre
// must exist first; UnpublishDashboardProgressPresenters restores the headless ones.
void PublishDashboardProgressPresenters();
void UnpublishDashboardProgressPresenters();

}  // namespace VMRAppCommon
