#include "sources/mapi/MAPICardConversions.h"

namespace DraveneMIMEEngineCommon {

namespace {

MAPICardConverters Defaults()
{
    MAPICardConverters converters;
    // Issue 92: MAPIToVCFConverter(option).Convert(output, message, uid, cancel, logger).
    converters.contactToVCF = [](std::ostream&, IMessage*, const std::string&, int, CancelPtr, LoggerPtr) { return 2; };
    // Issue 92: MAPIToICSConverter(0).Convert(output, nullptr, message, nullptr, nullptr, option, cancel, logger).
    converters.appointmentToICS = [](std::ostream&, IMessage*, int, CancelPtr, LoggerPtr) { return 2; };
    return converters;
}

}  // namespace

MAPICardConverters& GetMAPICardConverters()
{
    static MAPICardConverters converters = Defaults();
    return converters;
}

void ResetMAPICardConverters()
{
    GetMAPICardConverters() = Defaults();
}

}  // namespace DraveneMIMEEngineCommon
