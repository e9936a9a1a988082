// What a walk that records its items as handled needs to hear from its caller: an item whose copy
// failed. Such a walk (an incremental one over a source's change state) marks each item done as
// the caller steps past it; an item the caller could not finish must not be marked, or it would
// never be offered again. Walks that keep no such state need not implement it: the caller then
// steps past a failed item with Increment.
#pragma once

namespace DraveneMIMEEngineCommon {

class IFailedItemIterator {
public:
    virtual ~IFailedItemIterator() = default;
    // Moves on like Increment, but leaves the current item's state as it was, so that the next
    // run offers it again.
    virtual void IncrementAfterFailure() = 0;
};

}  // namespace DraveneMIMEEngineCommon
