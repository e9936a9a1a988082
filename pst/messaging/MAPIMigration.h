// Copies a PST message into a MAPI message that Outlook created: its properties, recipients and
// attachments, embedded messages to the depth the reader allows. The target is not saved; the
// caller saves it.
#pragma once

#include "platform/mapi/MAPIInterfaces.h"
#include "pst/messaging/Message.h"

namespace DraveneMIMEEngineCommon {

// 0 when every part arrived. 2 when a property, a recipient or an attachment could not be
// written (each such loss has an "[Error]" line in the global log); values the target refuses
// with a warning are logged and do not count as a loss. Read errors of the source count as losses
// of the part they belong to.
int MigratePSTMessageToMAPI(pstsdk::message& source, pstsdk::pst& file, IMessage* target);

}  // namespace DraveneMIMEEngineCommon
