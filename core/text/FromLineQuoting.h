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
    bool atLineStart = true;   // the current line may still become a "From " line
    std::string lineBuffer;    // the current line so far, without its line end
    bool quoteNeeded = false;  // the current line must be written with a leading '>'
    bool lineEnded = false;    // a line end was read and the buffered line is not yet written
    unsigned char previous = '\n';
};

// Writes one chunk of a text through the quoting and flushes `out`. The last chunk of a text
// carries `final`; an empty final chunk writes whatever is still pending.
void EscapeFromLines(const void* bytes, size_t count, bool final, EscapeFromLineState& state,
                     std::ostream& out);

// Rewinds the stream and writes all of it through the quoting, in chunks of 5700 bytes.
void CopyStreamEscapingFromLines(IBytesStream& stream, std::ostream& out);

}  // namespace DraveneStringUtilities
