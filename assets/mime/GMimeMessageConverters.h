// The converters from a parsed MIME message into PST and MAPI messages, as the e-mail items call
// them: registration points that the converters' library fills in.
#pragma once

#include <functional>

#include "assets/Asset.h"
#include "assets/mime/GMimeForward.h"

namespace DraveneMIMEEngineCommon {

// The conversion of a parsed MIME message into a new message of a PST file lives with the
// converters above this library; they fill it in at start-up. Unset, or without a file, it
// answers 2. The caller saves the target when it answers 0 and deletes it otherwise. `logger`,
// the run's log (may be null), hears what of the message could not be carried as written.
using MIMEToPSTConversion = std::function<int(GMimeMessage*, pstsdk::message&, PSTContextPtr, LoggerPtr)>;
void SetMIMEToPSTConversion(MIMEToPSTConversion conversion);
int ConvertMIMEToPST(GMimeMessage* message, pstsdk::message& target, PSTContextPtr file, LoggerPtr logger = nullptr);

// The conversion of a parsed MIME message into an Outlook message through MAPI lives with the
// converters above this library; they fill it in at start-up. Unset, it answers 2.
using MIMEToMAPIConversion = std::function<int(GMimeMessage*, IMessage*, IMAPISession*, CancelPtr, LoggerPtr)>;
void SetMIMEToMAPIConversion(MIMEToMAPIConversion conversion);
int ConvertMIMEToMAPI(GMimeMessage* message, IMessage* target, IMAPISession* session, CancelPtr cancel,
                      LoggerPtr logger);

}  // namespace DraveneMIMEEngineCommon
