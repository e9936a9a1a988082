// Cancellation decided by a function, e.g. a lambda over the owner's own stop flag.
#pragma once

#include <functional>

#include "core/threads/ICancelable.h"

namespace DraveneCommon {

class CancelableFunc : public ICancelable {
public:
    explicit CancelableFunc(std::function<bool()> isCancelled);

    // Throws std::bad_function_call when no function was given.
    bool IsCancelled() override;
    // Only the function decides, so asking to cancel changes nothing.
    void Cancel() override;

private:
    std::function<bool()> isCancelled_;
};

}  // namespace DraveneCommon
