// A GMime stream whose bytes live in one of the system's data streams, so GMime parses and
// writes messages straight from and to archive items, files and memory.
#pragma once

#include <memory>

#include "streams/DataStream.h"

typedef struct _GMimeStream GMimeStream;

namespace DraveneMIMEEngineCommon {

// A new stream reference (class "GMimeStreamDVData", bounds 0 and unbounded) over the object,
// which stays alive as long as GMime holds the stream; null for a null object. Each operation
// asks the object for the interface it needs (input, output, seekable, resettable) and holds its
// lock for that call only, so substreams over one object each keep their own position.
//
// An input whose size is 0 (not known, as for filters) ends when a read returns nothing: such a
// read answers 0, not -1, and end-of-stream becomes true, so GMime copies it to the end.
GMimeStream* CreateGMimeStreamOnData(std::shared_ptr<DVLockable> data);

}  // namespace DraveneMIMEEngineCommon
