// Makes the PST store known to the source-store factory for PST (10) and OST (40) files. Called
// once at start-up (and by tests).
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterPSTStoreCreators();

}  // namespace DraveneMIMEEngineCommon
