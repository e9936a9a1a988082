// Where the OLM assets reach the OLM converters of the message, contact and calendar converters:
// one hook per conversion, set by the converters' library when it starts. A hook that is not set
// answers 2 (failure) and writes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "assets/Asset.h"

namespace DraveneMIMEEngineCommon {

class OLMAppointment;
class OLMContact;
class OLMEmailMessage;
class OLMFileProxy;

struct OLMConversionHooks {
    // OLMMessageToRFCConverter(writeFromLine, lineFeedsOnly, seed).Convert(out, message, reader, ...).
    std::function<int(std::ostream& out, OLMEmailMessage& message, const std::shared_ptr<OLMFileProxy>& reader,
                      bool writeFromLine, bool lineFeedsOnly, int32_t seed, CancelPtr cancel, LoggerPtr logger)>
        messageToRFC;
    std::function<int(OLMEmailMessage& message, const std::shared_ptr<OLMFileProxy>& reader, pstsdk::message& target,
                      PSTContextPtr pst, CancelPtr cancel, LoggerPtr logger)>
        messageToPST;
    std::function<int(OLMEmailMessage& message, const std::shared_ptr<OLMFileProxy>& reader, IMessage* target,
                      IMAPISession* session, CancelPtr cancel, LoggerPtr logger)>
        messageToMAPI;
    // OLMContactToVCFConverter(mode).Convert(out, contact, ...).
    std::function<int(std::ostream& out, OLMContact& contact, int32_t mode, CancelPtr cancel, LoggerPtr logger)>
        contactToVCF;
    std::function<int(OLMContact& contact, const std::shared_ptr<OLMFileProxy>& reader, pstsdk::message& target,
                      PSTContextPtr pst, CancelPtr cancel, LoggerPtr logger)>
        contactToPST;
    std::function<int(OLMContact& contact, const std::shared_ptr<OLMFileProxy>& reader, IMessage* target,
                      IMAPISession* session, CancelPtr cancel, LoggerPtr logger)>
        contactToMAPI;
    // OLMAppointmentToICSConverter(useDefaultZone).Convert(out, 0, appointment, none, none, option, ...).
    std::function<int(std::ostream& out, OLMAppointment& appointment, bool useDefaultZone, int option,
                      CancelPtr cancel, LoggerPtr logger)>
        appointmentToICS;
    std::function<int(OLMAppointment& appointment, pstsdk::message& target, PSTContextPtr pst, bool useDefaultZone,
                      CancelPtr cancel, LoggerPtr logger)>
        appointmentToPST;
    std::function<int(OLMAppointment& appointment, IMessage* target, IMAPISession* session, CancelPtr cancel,
                      LoggerPtr logger)>
        appointmentToMAPI;
};

// The process's hooks; set them before the first conversion.
OLMConversionHooks& GetOLMConversionHooks();

}  // namespace DraveneMIMEEngineCommon
