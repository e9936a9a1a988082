#include "sources/mapi/MAPICardConversions.h"

namespace DraveneMIMEEngineCommon {

int ConvertMAPIContactToVCF(std::ostream&, IMessage*, const std::string&, int, CancelPtr, LoggerPtr)
{
    // Issue 92: MAPIToVCFConverter(option).Convert(output, message, uid, cancel, logger).
    return 2;
}

int ConvertMAPIAppointmentToICS(std::ostream&, IMessage*, int, CancelPtr, LoggerPtr)
{
    // Issue 92: MAPIToICSConverter(0).Convert(output, nullptr, message, nullptr, nullptr, option, cancel, logger).
    return 2;
}

}  // namespace DraveneMIMEEngineCommon
