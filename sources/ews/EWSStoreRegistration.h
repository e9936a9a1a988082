// Makes the Exchange store known to the store factory for the Office 365, Exchange server and
// consumer Outlook accounts (types 41 to 43). Called once at start-up by the application, and by
// tests and tools.
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterEWSStoreCreators();

}  // namespace DraveneMIMEEngineCommon
