// Installs the Outlook for Mac converters in the reader's seams.
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterOLKConverters();

}  // namespace DraveneMIMEEngineCommon
