#include "converters/ConvertersRegistration.h"

namespace DraveneMIMEEngineCommon {

void RegisterConverters()
{
    // The recurrence readers and writers are plain functions; the converter folders that follow
    // add their creators here.
}

}  // namespace DraveneMIMEEngineCommon
