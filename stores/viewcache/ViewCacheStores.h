// Makes the view-cache store known to the store factory.
#pragma once

namespace DraveneMIMEEngineCommon {

// Registers the creator of store type 17; the application and the tests call it once.
void RegisterViewCacheStoreCreator();

}  // namespace DraveneMIMEEngineCommon
