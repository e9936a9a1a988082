// Content-Type and Content-Disposition values as the message writers build them from stored item
// properties: a stored type checked before it is trusted, and name parameters every mail reader
// takes without a defect.
#pragma once

#include <string>

#include "platform/WideString.h"

namespace DraveneMIMEEngineCommon {

// A MIME type as stored, when it is one: token "/" token.
bool IsMIMEType(const std::string& type);

// "; name=value" for a Content-Type or Content-Disposition parameter; empty for an empty value.
// An ASCII value is quoted as it is. A non-ASCII one (or one with control characters) goes into
// "filename" as RFC 2231 UTF-8; any other parameter carries a quoted ASCII stand-in for readers
// that know only the plain form. The two forms are never put side by side in one header, and an
// encoded word is never quoted: mail parsers report either as a damaged header.
std::string NameParameter(const char* name, const DVWString& value);

}  // namespace DraveneMIMEEngineCommon
