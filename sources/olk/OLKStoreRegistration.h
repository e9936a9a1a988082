// Makes the Outlook for Mac store known to the store factory (types 9 and 37).
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterOLKStoreCreators();

}  // namespace DraveneMIMEEngineCommon
