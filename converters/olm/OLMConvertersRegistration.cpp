#include "converters/olm/OLMConvertersRegistration.h"

#include "converters/olm/OLMAppointmentToICSConverter.h"
#include "converters/olm/OLMContactToVCFConverter.h"
#include "converters/olm/OLMMessageToRFCConverter.h"
#include "converters/olm/OLMtoMAPICalendarConverter.h"
#include "converters/olm/OLMtoMAPIContactConverter.h"
#include "converters/olm/OLMtoMAPIMailConverter.h"
#include "converters/olm/OLMtoPSTCalendarConverter.h"
#include "converters/olm/OLMtoPSTContactConverter.h"
#include "converters/olm/OLMtoPSTMailConverter.h"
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
    hooks.messageToPST = [](OLMEmailMessage& message, const std::shared_ptr<OLMFileProxy>& reader,
                            pstsdk::message& target, PSTContextPtr pst, CancelPtr cancel, LoggerPtr logger) {
        OLMtoPSTMailConverter converter(std::move(pst), reader);
        return converter.Convert(&message, target, std::move(cancel), std::move(logger));
    };
    hooks.messageToMAPI = [](OLMEmailMessage& message, const std::shared_ptr<OLMFileProxy>& reader, IMessage* target,
                             IMAPISession* session, CancelPtr cancel, LoggerPtr logger) {
        OLMtoMAPIMailConverter converter(session, reader);
        return converter.Convert(&message, target, std::move(cancel), std::move(logger));
    };
    hooks.contactToVCF = [](std::ostream& out, OLMContact& contact, int32_t flavour, CancelPtr cancel,
                            LoggerPtr logger) {
        OLMContactToVCFConverter converter(flavour);
        return converter.Convert(out, contact, std::move(cancel), std::move(logger));
    };
    hooks.contactToPST = [](OLMContact& contact, const std::shared_ptr<OLMFileProxy>&, pstsdk::message& target,
                            PSTContextPtr pst, CancelPtr cancel, LoggerPtr logger) {
        OLMtoPSTContactConverter converter(std::move(pst));
        return converter.Convert(contact, target, std::move(cancel), std::move(logger));
    };
    hooks.contactToMAPI = [](OLMContact& contact, const std::shared_ptr<OLMFileProxy>&, IMessage* target,
                             IMAPISession*, CancelPtr cancel, LoggerPtr logger) {
        OLMtoMAPIContactConverter converter;
        return converter.Convert(contact, target, std::move(cancel), std::move(logger));
    };
    hooks.appointmentToICS = [](std::ostream& out, OLMAppointment& appointment, bool, int, CancelPtr cancel,
                                LoggerPtr logger) {
        OLMAppointmentToICSConverter converter;
        return converter.Convert(out, appointment, std::move(cancel), std::move(logger));
    };
    hooks.appointmentToPST = [](OLMAppointment& appointment, pstsdk::message& target, PSTContextPtr pst, bool,
                                CancelPtr cancel, LoggerPtr logger) {
        OLMtoPSTCalendarConverter converter(std::move(pst));
        return converter.Convert(appointment, target, std::move(cancel), std::move(logger));
    };
    hooks.appointmentToMAPI = [](OLMAppointment& appointment, IMessage* target, IMAPISession* session,
                                 CancelPtr cancel, LoggerPtr logger) {
        OLMtoMAPICalendarConverter converter(session);
        return converter.Convert(appointment, target, std::move(cancel), std::move(logger));
    };
}

}  // namespace DraveneMIMEEngineCommon
