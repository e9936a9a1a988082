// Makes the Gmail and Microsoft refreshers known to the server-store factory; called once at
// start-up (and by tests).
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterCloudOAuthRefreshers();

}  // namespace DraveneMIMEEngineCommon
