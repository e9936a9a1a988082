// Makes the IMAP store known to the store factory for the plain IMAP type (19) and the provider
// presets (22 to 35, 44). Called once at start-up by the application, and by tests and tools.
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterIMAPStoreCreators();

}  // namespace DraveneMIMEEngineCommon
