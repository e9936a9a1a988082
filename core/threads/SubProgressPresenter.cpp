/*
 * Scales a sub-operation's amounts to the weight and passes only differences on to the parent.
 */
#include "core/threads/SubProgressPresenter.h"

#include <utility>

namespace DraveneCommon {

SubProgressPresenter::SubProgressPresenter(std::shared_ptr<IProgressPresenter> parent, int64_t weight)
    : parent_(std::move(parent)), weight_(weight), total_(weight)
{
}

void SubProgressPresenter::BeginProgress()
{
}

void SubProgressPresenter::EndProgress()
{
    // Rounds as AddProgress does, so the remainder fits: weight 10, total 3 and done 2 have sent
    // 6, and 4 follows here.
    if (parent_ && total_ != 0)
        parent_->AddProgress(weight_ - weight_ * done_ / total_);
}

void SubProgressPresenter::SetItemCount(int64_t)
{
}

void SubProgressPresenter::SetTotal(int64_t total)
{
    if (total == 0)
        return;
    total_ = total;
    done_ = 0;
}

void SubProgressPresenter::AddProgress(int64_t amount)
{
    const int64_t before = done_;
    done_ = before + amount;
    // Each product is divided before subtracting: with weight 10 and total 3, three steps of 1
    // send 3, 3 and 4.
    if (parent_ && total_ != 0)
        parent_->AddProgress(weight_ * done_ / total_ - weight_ * before / total_);
}

void SubProgressPresenter::SetProgressText(std::u16string)
{
}

void SubProgressPresenter::SetSecondaryText(std::u16string)
{
}

void SubProgressPresenter::SetDetailText(std::u16string)
{
}

void SubProgressPresenter::SetStatusText(std::u16string)
{
}

}  // namespace DraveneCommon
