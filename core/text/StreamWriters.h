// Plain and base64 copies of an archive entry into an output stream, in fixed-size chunks so
// that large attachments never sit in memory whole.
#pragma once

#include <ostream>
#include <string>

#include "core/text/BytesStream.h"

namespace DraveneStringUtilities {

// Rewinds the stream and copies it unchanged.
void CopyStreamToOStream(IBytesStream& stream, std::ostream& out);

// Rewinds the stream and writes it as base64 lines of 76 characters (57 bytes), each followed
// by `separator` except a last, shorter line.
void WriteStreamBase64Lines(IBytesStream& stream, std::ostream& out, const std::string& separator);

}  // namespace DraveneStringUtilities
