#include "converters/ConvertersRegistration.h"

#include "assets/cards/PSTCardConverters.h"
#include "assets/mime/GMimeMessageConverters.h"
#include "converters/calendar/PSTMessageToNoteConverter.h"
#include "converters/contacts/PSTContactToVCFConverter.h"
#include "converters/contacts/VCFToPSTContactConverter.h"
#include "converters/mail/MIMEToMAPIConverter.h"
#include "converters/mail/PSTMessageConversion.h"
#include "core/log/GlobalLog.h"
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
    GetPSTConverterSeams().contactToVCF = [](std::ostream& out, pstsdk::message& message,
                                             const PSTConversionContext& context, int, CancelPtr, LoggerPtr) {
        return ConvertPSTContactToVCF(out, message, context.file, context.unicode,
                                      context.encoding ? context.encoding->CodePage() : 1252);
    };
    GetPSTConverterSeams().noteToText = [](std::ostream& out, pstsdk::message& message,
                                           const PSTConversionContext& context, CancelPtr, LoggerPtr) {
        return ConvertPSTNoteToText(out, message, context.encoding);
    };
    SetVCFToPSTContactConversion([](std::istream& text, pstsdk::message& target, PSTContextPtr file) {
        if (!file)
            return 2;
        try {
            VCFToPSTContactConverter converter(std::move(file));
            return converter.Convert(text, target);
        } catch (const std::exception& e) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: vCard not written into the PST contact: %s\n", e.what());
            return 2;
        }
    });
    SetMIMEToMAPIConversion([](GMimeMessage* message, IMessage* target, IMAPISession* session, CancelPtr cancel,
                               LoggerPtr logger) {
        GMimeToMAPIMessageConverter converter(session);
        return converter.Convert(message, target, std::move(cancel), std::move(logger));
    });
}

}  // namespace DraveneMIMEEngineCommon
