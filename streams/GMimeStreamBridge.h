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
// Only a seekable object's size is taken as exact. Any other input (a filter: size 0 for not
// known, a declared size or an upper bound) ends when a read returns nothing: that read answers
// 0, not -1, and end-of-stream becomes true, so GMime copies it to its real end; its length is
// -1 (not known).
GMimeStream* CreateGMimeStreamOnData(std::shared_ptr<DVLockable> data);

}  // namespace DraveneMIMEEngineCommon
