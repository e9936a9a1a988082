// GMime and GLib types that MIME helper headers only pass through, so those headers need not pull
// in GMime itself.
#pragma once

typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeMessage GMimeMessage;
typedef struct _GMimePart GMimePart;
typedef struct _GMimeMessagePart GMimeMessagePart;
typedef struct _GMimeStream GMimeStream;
typedef struct _InternetAddressList InternetAddressList;
typedef struct _GDateTime GDateTime;
