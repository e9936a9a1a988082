// A progress presenter that shows nothing and only answers the cancel question, for work whose
// caller has no progress to show but a way to stop it.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "core/threads/ICancelableProgressPresenter.h"

namespace DraveneCommon {

class CancelOnlyPresenter : public ICancelableProgressPresenter {
public:
    explicit CancelOnlyPresenter(std::function<bool()> cancelled) : cancelled_(std::move(cancelled)) {}
    void BeginProgress() override {}
    void EndProgress() override {}
    void SetItemCount(int64_t) override {}
    void SetTotal(int64_t) override {}
    void AddProgress(int64_t) override {}
    void SetProgressText(std::u16string) override {}
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string) override {}
    void SetStatusText(std::u16string) override {}
    bool IsCancelled() override { return cancelled_(); }
    void Cancel() override {}

private:
    std::function<bool()> cancelled_;
};

}  // namespace DraveneCommon
