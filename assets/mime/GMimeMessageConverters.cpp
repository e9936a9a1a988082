#include "assets/mime/GMimeMessageConverters.h"

namespace DraveneMIMEEngineCommon {

int GMimeToPSTMessageConverter::Convert(GMimeMessage*, PSTContextPtr, bool)
{
    static_cast<void>(target_);
    return 2;
}

int GMimeToMAPIMessageConverter::Convert(GMimeMessage*, IMessage*, CancelPtr, LoggerPtr)
{
    static_cast<void>(session_);
    return 2;
}

}  // namespace DraveneMIMEEngineCommon
