// A standard input stream's whole text copied into memory, for the readers that take a data
// stream and are handed a std::istream.
#pragma once

#include <istream>
#include <memory>

#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

// Everything in the stream's buffer from its start, whatever was read already; empty data for a
// stream without a buffer. The stream is left at its end.
std::shared_ptr<DVDataStreamIn> CopyIStreamToMemory(std::istream& input);

}  // namespace DraveneMIMEEngineCommon
