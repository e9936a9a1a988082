#include "assets/mime/GMimeMessageConverters.h"

namespace DraveneMIMEEngineCommon {

namespace {

MIMEToMAPIConversion& Registered()
{
    static MIMEToMAPIConversion conversion;
    return conversion;
}

MIMEToPSTConversion& RegisteredPST()
{
    static MIMEToPSTConversion conversion;
    return conversion;
}

}  // namespace

void SetMIMEToPSTConversion(MIMEToPSTConversion conversion)
{
    RegisteredPST() = std::move(conversion);
}

int ConvertMIMEToPST(GMimeMessage* message, pstsdk::message& target, PSTContextPtr file, LoggerPtr logger)
{
    const auto& conversion = RegisteredPST();
    return conversion && file ? conversion(message, target, std::move(file), std::move(logger)) : 2;
}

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
