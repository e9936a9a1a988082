// The converters from a parsed MIME message into PST and MAPI messages, as the e-mail item calls
// them. The PST message builders and the Extended MAPI layer do not exist in this build yet, so
// both converters answer 2 (failed) for every message; their callers already handle that.
#pragma once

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

class GMimeToMAPIMessageConverter {
public:
    explicit GMimeToMAPIMessageConverter(IMAPISession* session) : session_(session) {}

    // 2: this host has no Extended MAPI.
    int Convert(GMimeMessage* message, IMessage* target, CancelPtr cancel, LoggerPtr logger);

private:
    IMAPISession* session_;
};

}  // namespace DraveneMIMEEngineCommon
