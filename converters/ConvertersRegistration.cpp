#include "converters/ConvertersRegistration.h"

#include "assets/mime/GMimeMessageConverters.h"
#include "converters/mail/MIMEToMAPIConverter.h"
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
    SetMIMEToMAPIConversion([](GMimeMessage* message, IMessage* target, IMAPISession* session, CancelPtr cancel,
                               LoggerPtr logger) {
        GMimeToMAPIMessageConverter converter(session);
        return converter.Convert(message, target, std::move(cancel), std::move(logger));
    });
}

}  // namespace DraveneMIMEEngineCommon
