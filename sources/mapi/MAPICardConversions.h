// Where the MAPI contact and calendar assets hand their items to the vCard and iCalendar writers
// of the converters library. Until those writers exist (issue 92 brings MAPIToVCFConverter and
// MAPIToICSConverter), each answers 2 and writes nothing; each body then becomes one call.
#pragma once

#include <iosfwd>
#include <string>

#include "assets/Asset.h"
#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

// The contact as one vCard whose UID is `uid`; 0 when written.
int ConvertMAPIContactToVCF(std::ostream& output, IMessage* message, const std::string& uid, int option,
                            CancelPtr cancel, LoggerPtr logger);

// The calendar item as iCalendar text; 0 when written.
int ConvertMAPIAppointmentToICS(std::ostream& output, IMessage* message, int option, CancelPtr cancel,
                                LoggerPtr logger);

}  // namespace DraveneMIMEEngineCommon
