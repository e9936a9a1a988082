// How an S/MIME message is told apart and what its signed body is written as, once for the
// converters into PST messages and into MAPI messages: both keep such a message in Outlook's form.
#pragma once

#include "assets/mime/GMimeForward.h"
#include "assets/mime/MessageParts.h"

typedef struct _GMimeFormatOptions GMimeFormatOptions;

namespace DraveneMIMEEngineCommon {

// 1 multipart/signed; 2 application/pkcs7-mime or application/x-pkcs7-mime (whatever its
// smime-type); 0 any other message, and a null message or one without a top part.
int ClassifySMIMEMessage(GMimeMessage* message);

// The options a multipart/signed top part is written with to become the SMIME.p7m attachment:
// every header of the part hidden but Content-Type, CR LF line ends. The caller frees them with
// g_mime_format_options_free.
GMimeFormatOptions* NewSignedBodyFormat(GMimeObject* top);

// The parts of the signed content of a multipart/signed message (its first part, sorted as a
// message of its own), whose bodies the message shows beside its signed entity: a reader that
// does not open that entity still shows the text. Empty for any other message.
MessagePartSet SignedContentParts(GMimeMessage* message);

}  // namespace DraveneMIMEEngineCommon
