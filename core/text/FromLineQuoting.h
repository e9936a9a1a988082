// mbox "From " quoting: every line that begins with "From ", after any number of '>', gets one
// more '>', and line ends come out as LF.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "core/text/BytesStream.h"

namespace DraveneStringUtilities {

// The quoting state between two chunks of one text, owned by the caller.
struct EscapeFromLineState {
    // Bytes of "From" read at the start of the current line and not yet written: '>'s before them
    // go out as they come, since the quote's '>' may as well stand after them. -1 once the line
    // can no longer become a "From " line.
    int heldFrom = 0;
    bool lineEnded = false;  // a line end was read and is not yet written
    bool afterCR = false;    // the last byte was CR: an LF now is the same line end
    std::string room;        // the output of a chunk, its room kept from chunk to chunk
};

// Writes one chunk of a text through the quoting and flushes `out`. The last chunk of a text
// carries `final`; an empty final chunk writes whatever is still pending.
void EscapeFromLines(const void* bytes, size_t count, bool final, EscapeFromLineState& state,
                     std::ostream& out);

// Rewinds the stream and writes all of it through the quoting, in chunks of 5700 bytes.
void CopyStreamEscapingFromLines(IBytesStream& stream, std::ostream& out);

}  // namespace DraveneStringUtilities
