// Fixed texts of the loopback sign-in.
#pragma once

#include "assets/factories/CloudDriveFactory.h"

namespace DraveneMIMEEngineCommon {

// The redirect URI every provider is given is kOAuthRedirectAddress of the cloud-drive factory;
// the listener answers on this port of a loopback address, and the handlers rebuild every
// request on localhost, so that the two always agree.
inline constexpr const char* kOAuthLoopbackBase = "http://localhost:50169";
inline constexpr const char* kOAuthListenerPort = "50169";

inline constexpr const char* kOAuthSuccessPage = "Token received, you may close this window.";
inline constexpr const char* kOAuthErrorPage =
    "An error occurred, you may close this window and retry authentication process in the calling app.";

}  // namespace DraveneMIMEEngineCommon
