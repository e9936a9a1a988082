#include "assets/mime/GMimeMessageConverters.h"

namespace DraveneMIMEEngineCommon {

int GMimeToPSTMessageConverter::Convert(GMimeMessage*, PSTContextPtr, bool)
{
    static_cast<void>(target_);
    return 2;
}

namespace {

MIMEToMAPIConversion& Registered()
{
    static MIMEToMAPIConversion conversion;
    return conversion;
}

}  // namespace

void SetMIMEToMAPIConversion(MIMEToMAPIConversion conversion)
{
    Registered() = std::move(conversion);
}

int ConvertMIMEToMAPI(GMimeMessage* message, IMessage* target, IMAPISession* session, CancelPtr cancel,
                      LoggerPtr logger)
{
    const auto& conversion = Registered();
    return conversion ? conversion(message, target, session, std::move(cancel), std::move(logger)) : 2;
}

}  // namespace DraveneMIMEEngineCommon
