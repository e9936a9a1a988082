// The failure of an operation that a class leaves at its interface default.
#pragma once

#include <stdexcept>
#include <string>

namespace DraveneMIMEEngineCommon {

// Throws std::runtime_error "<classAndMethod> : Not implemented.".
[[noreturn]] inline void ThrowNotImplemented(const std::string& classAndMethod)
{
    throw std::runtime_error(classAndMethod + " : Not implemented.");
}

}  // namespace DraveneMIMEEngineCommon
