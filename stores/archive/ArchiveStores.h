// Makes the plain archive store known to the store factory.
#pragma once

namespace DraveneMIMEEngineCommon {

// Registers the creator of store type 18; the application and the tests call it once.
void RegisterArchiveStoreCreator();

}  // namespace DraveneMIMEEngineCommon
