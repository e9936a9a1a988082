// Makes the archive store and the collection store known to the store factory.
#pragma once

namespace DraveneMIMEEngineCommon {

// Registers the creators of store types 18 (archive store) and 21 (collection store); the
// application and the tests call it once.
void RegisterArchiveStoreCreator();

}  // namespace DraveneMIMEEngineCommon
