#include "converters/olm/OLMConvertersRegistration.h"

#include "converters/olm/OLMMessageToRFCConverter.h"
#include "sources/olm/OLMConversionHooks.h"

namespace DraveneMIMEEngineCommon {

void RegisterOLMConverters()
{
    OLMConversionHooks& hooks = GetOLMConversionHooks();
    hooks.messageToRFC = [](std::ostream& out, OLMEmailMessage& message, const std::shared_ptr<OLMFileProxy>& reader,
                            bool writeFromLine, bool lineFeedsOnly, int32_t seed, CancelPtr cancel, LoggerPtr logger) {
        OLMMessageToRFCConverter converter(writeFromLine, lineFeedsOnly, seed);
        return converter.Convert(out, &message, reader, std::move(cancel), std::move(logger));
    };
}

}  // namespace DraveneMIMEEngineCommon
