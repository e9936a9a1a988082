#include "converters/ConvertersRegistration.h"

#include "assets/cards/ICSCalendarEventAsset.h"
#include "assets/cards/VCFContactAsset.h"
#include "assets/mime/GMimeMessageConverters.h"
#include "converters/calendar/ICSToPSTAppointmentConverter.h"
#include "converters/calendar/PSTAppointmentToICSConverter.h"
#include "converters/calendar/PSTMessageToNoteConverter.h"
#include "converters/contacts/PSTContactToVCFConverter.h"
#include "converters/contacts/VCFToPSTContactConverter.h"
#include "converters/mail/GMimeToPSTMessageConverter.h"
#include "converters/mail/MIMEToMAPIConverter.h"
#include "converters/mail/PSTMessageConversion.h"
#include "core/log/GlobalLog.h"
#include "pst/messaging/Message.h"
#include "pst/store/PSTConverterSeams.h"

namespace DraveneMIMEEngineCommon {

void RegisterConverters()
{
    // The recurrence readers and writers are plain functions; what the source stores reach
    // through their conversion seams is filled in here.
    GetPSTConverterSeams().messageToMIME = [](std::ostream& out, pstsdk::message& message,
                                              const PSTConversionContext& context, bool mboxForm, CancelPtr,
                                              LoggerPtr logger) {
        return ConvertPSTMessageToMIME(out, message, context.unicode, context.encoding, mboxForm, std::move(logger));
    };
    GetPSTConverterSeams().contactToVCF = [](std::ostream& out, pstsdk::message& message,
                                             const PSTConversionContext& context, int, CancelPtr, LoggerPtr) {
        return ConvertPSTContactToVCF(out, message, context.file, context.unicode,
                                      context.encoding ? context.encoding->CodePage() : 1252);
    };
    // Appointments and tasks alike: a task is written with the lines an appointment also has.
    GetPSTConverterSeams().itemToICS = [](std::ostream& out, pstsdk::message& message,
                                          const PSTConversionContext& context, int, bool, CancelPtr, LoggerPtr) {
        return ConvertPSTAppointmentToICS(out, message, context.file, context.unicode,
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
    SetMIMEToPSTConversion([](GMimeMessage* message, pstsdk::message& target, PSTContextPtr file, LoggerPtr logger) {
        if (!file)
            return 2;
        GMimeToPSTMessageConverter converter(*file, std::move(logger));
        return converter.Convert(message, target.shared_from_this(), true);
    });
    SetICSToPSTAppointmentConversion([](std::istream& text, pstsdk::message& target, PSTContextPtr file,
                                        LoggerPtr logger) {
        if (!file)
            return 2;
        try {
            ICSToPSTAppointmentConverter converter(std::move(file));
            return converter.Convert(text, target, logger);
        } catch (const std::exception& e) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: iCalendar event not written into the PST appointment: %s\n", e.what());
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
