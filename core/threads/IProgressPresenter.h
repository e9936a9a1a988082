// Where a long operation reports how far it has come. Implementations that show progress in the
// user interface post to the GUI thread themselves.
#pragma once

#include <cstdint>
#include <string>

namespace DraveneCommon {

class IProgressPresenter {
public:
    virtual ~IProgressPresenter() = default;
    virtual void BeginProgress() = 0;
    virtual void EndProgress() = 0;
    // Only presenters that show "done / count" use it.
    virtual void SetItemCount(int64_t count) = 0;
    // The amount that stands for 100 per cent; resets the amount done.
    virtual void SetTotal(int64_t total) = 0;
    // The amount done since the previous call.
    virtual void AddProgress(int64_t amount) = 0;
    virtual void SetProgressText(std::u16string text) = 0;
    virtual void SetSecondaryText(std::u16string text) = 0;
    virtual void SetDetailText(std::u16string text) = 0;
    virtual void SetStatusText(std::u16string text) = 0;
};

}  // namespace DraveneCommon
