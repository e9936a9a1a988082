#include "sources/mapi/MAPICardConversions.h"

#include "converters/calendar/MAPIToICSConverter.h"
#include "converters/contacts/MAPIToVCFConverter.h"

namespace DraveneMIMEEngineCommon {

namespace {

MAPICardConverters Defaults()
{
    MAPICardConverters converters;
    converters.contactToVCF = [](std::ostream& output, IMessage* message, const std::string& uid, int option,
                                 CancelPtr, LoggerPtr) {
        return static_cast<int>(MAPIToVCFConverter(option).Convert(output, message, uid.empty() ? nullptr : &uid));
    };
    // The events only, as the other calendar assets hand them: the whole file's writer adds the
    // calendar lines and the zones.
    converters.appointmentToICS = [](std::ostream& output, IMessage* message, int, CancelPtr, LoggerPtr) {
        return static_cast<int>(MAPIToICSConverter(0).Convert(output, nullptr, message));
    };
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
