#include "converters/ConvertersRegistration.h"

#include "converters/mail/PSTMessageConversion.h"
#include "pst/store/PSTConverterSeams.h"

namespace DraveneMIMEEngineCommon {

void RegisterConverters()
{
    // The recurrence readers and writers are plain functions; what the source stores reach
    // through their conversion seams is filled in here.
    GetPSTConverterSeams().messageToMIME = [](std::ostream& out, pstsdk::message& message,
                                              const PSTConversionContext& context, bool mboxForm, CancelPtr,
                                              LoggerPtr) {
        return ConvertPSTMessageToMIME(out, message, context.unicode, context.encoding, mboxForm);
    };
}

}  // namespace DraveneMIMEEngineCommon
