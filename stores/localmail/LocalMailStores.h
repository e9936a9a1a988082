// Makes the local mail file stores known to the source-store factory: MBOX (6), EML folders (7),
// Apple Mail data in mbox form (1), in mailbox folders (38, 39) and through its Envelope Index (0),
// and the Apple Mail kind detection. Called once at start-up (and by tests).
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterLocalMailStoreCreators();

}  // namespace DraveneMIMEEngineCommon
