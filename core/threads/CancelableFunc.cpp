/*
 * Passes each cancellation query to the stored function and keeps no cancelled state of its own.
 */
#include "core/threads/CancelableFunc.h"

#include <utility>

namespace DraveneCommon {

CancelableFunc::CancelableFunc(std::function<bool()> isCancelled) : isCancelled_(std::move(isCancelled))
{
}

bool CancelableFunc::IsCancelled()
{
    return isCancelled_();
}

void CancelableFunc::Cancel()
{
}

}  // namespace DraveneCommon
