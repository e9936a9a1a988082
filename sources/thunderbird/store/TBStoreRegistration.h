// Makes the Thunderbird (3) and Postbox (4) profile store known to the source-store factory.
// Called once at start-up (and by tests).
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterThunderbirdStoreCreators();

}  // namespace DraveneMIMEEngineCommon
