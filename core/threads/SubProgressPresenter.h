// Lets a sub-operation report into a fixed slice (the weight) of its parent's progress. The
// sub-operation's own texts stay with it. One thread reports through it; it has no lock.
#pragma once

#include <cstdint>
#include <memory>

#include "core/threads/IProgressPresenter.h"

namespace DraveneCommon {

class SubProgressPresenter : public IProgressPresenter {
public:
    // weight must not be 0 (it is the initial total). weight x done must stay below 2^63.
    SubProgressPresenter(std::shared_ptr<IProgressPresenter> parent, int64_t weight);

    void BeginProgress() override;
    // Tops the parent up to exactly the weight, however far the sub-operation got.
    void EndProgress() override;
    void SetItemCount(int64_t count) override;
    // Ignores 0; otherwise restarts at done = 0 without telling the parent.
    void SetTotal(int64_t total) override;
    // Forwards the parent's share of the new amount; the shares telescope, so nothing is lost to
    // rounding.
    void AddProgress(int64_t amount) override;
    void SetProgressText(std::u16string text) override;
    void SetSecondaryText(std::u16string text) override;
    void SetDetailText(std::u16string text) override;
    void SetStatusText(std::u16string text) override;

private:
    std::shared_ptr<IProgressPresenter> parent_;
    int64_t weight_;
    int64_t total_;
    int64_t done_ = 0;
};

}  // namespace DraveneCommon
