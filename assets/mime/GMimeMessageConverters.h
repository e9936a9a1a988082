// The converters from a parsed MIME message into PST and MAPI messages, as the e-mail item calls
// them. The PST message builder does not exist in this build yet and answers 2 (failed) for every
// message; its callers already handle that.
#pragma once

#include <functional>

#include "assets/Asset.h"
#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

class GMimeToPSTMessageConverter {
public:
    explicit GMimeToPSTMessageConverter(pstsdk::message& target) : target_(target) {}

    // 2 for a null message, and 2 for every message until the PST message builders exist.
    int Convert(GMimeMessage* message, PSTContextPtr context, bool flag);

private:
    pstsdk::message& target_;
};

// The conversion of a parsed MIME message into an Outlook message through MAPI lives with the
// converters above this library; they fill it in at start-up. Unset, it answers 2.
using MIMEToMAPIConversion = std::function<int(GMimeMessage*, IMessage*, IMAPISession*, CancelPtr, LoggerPtr)>;
void SetMIMEToMAPIConversion(MIMEToMAPIConversion conversion);
int ConvertMIMEToMAPI(GMimeMessage* message, IMessage* target, IMAPISession* session, CancelPtr cancel,
                      LoggerPtr logger);

}  // namespace DraveneMIMEEngineCommon
