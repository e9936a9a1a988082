// Where the MAPI contact and calendar assets hand their items to the vCard and iCalendar writers
// of the converters library. Tests put their own entries in.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "assets/Asset.h"
#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

struct MAPICardConverters {
    // The contact as one vCard whose UID is `uid`; 0 when written.
    std::function<int(std::ostream& output, IMessage* message, const std::string& uid, int option, CancelPtr cancel,
                      LoggerPtr logger)>
        contactToVCF;
    // The calendar item as iCalendar text; 0 when written.
    std::function<int(std::ostream& output, IMessage* message, int option, CancelPtr cancel, LoggerPtr logger)>
        appointmentToICS;
};

// The process-wide entries; an empty entry answers 2.
MAPICardConverters& GetMAPICardConverters();
// Puts back the entries this library starts with.
void ResetMAPICardConverters();

}  // namespace DraveneMIMEEngineCommon
