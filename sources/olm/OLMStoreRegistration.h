// Makes the Outlook for Mac archive (OLM, type 8) and the Entourage archive (type 2) known to the
// store factory. Called once at start-up by the application, and by tests and tools.
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterOLMStoreCreators();

}  // namespace DraveneMIMEEngineCommon
