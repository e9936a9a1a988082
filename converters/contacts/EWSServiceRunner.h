// How the Exchange converters reach the server: the store above them runs each request function
// with its service under its own lock (signing in again on a 401) and answers the function's
// result code, or its own code for a transport failure. The converters never see the store.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ews/Exceptions.h"

namespace ews {
class basic_service;
}

namespace DraveneMIMEEngineCommon {

using EWSServiceRequest = std::function<int(std::shared_ptr<ews::basic_service>)>;
using EWSServiceRunner = std::function<int(const EWSServiceRequest&)>;

// The Exchange answers that say "try again later" rather than "this item is broken".
inline bool IsTransientExchangeError(const ews::exchange_error& error)
{
    const auto code = error.code();
    return code == ews::response_code::ErrorADUnavailable || code == ews::response_code::ErrorInsufficientResources ||
           code == ews::response_code::ErrorInternalServerTransientError;
}

// The answers that say the one object asked for cannot be had, now or later.
inline bool IsLostObjectError(const ews::exchange_error& error)
{
    const auto code = error.code();
    return code == ews::response_code::ErrorCorruptData || code == ews::response_code::ErrorItemNotFound ||
           (code == ews::response_code::ErrorInternalServerError &&
            error.inner_code() == ews::response_code::ErrorDataSourceOperation);
}

}  // namespace DraveneMIMEEngineCommon
