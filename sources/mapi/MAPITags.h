// A property tag array of a size fixed at compile time, laid out as SPropTagArray is.
#pragma once

#include "platform/mapi/MAPIDefs.h"

namespace DraveneMIMEEngineCommon {

template <ULONG N>
struct SizedPropTagArray {
    ULONG cValues = N;
    ULONG aulPropTag[N];

    const SPropTagArray* get() const { return reinterpret_cast<const SPropTagArray*>(this); }
};

}  // namespace DraveneMIMEEngineCommon
