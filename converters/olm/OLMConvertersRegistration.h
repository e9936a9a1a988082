// Installs the OLM converters in the archive reader's conversion hooks.
#pragma once

namespace DraveneMIMEEngineCommon {

void RegisterOLMConverters();

}  // namespace DraveneMIMEEngineCommon
