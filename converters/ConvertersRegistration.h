// Makes the contact, calendar and message converters known to the items that ask for them.
// Called once at start-up (and by tests).
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterConverters();

}  // namespace DraveneMIMEEngineCommon
