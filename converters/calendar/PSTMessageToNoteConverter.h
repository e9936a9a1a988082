// The text of a note (sticky note) of a PST or OST file as plain UTF-8: the plain body as stored,
// else the text of the HTML body; no subject, no header, no byte-order mark.
#pragma once

#include <ostream>

#include "core/text/TextEncodingInfo.h"

namespace pstsdk {
class message;
}

namespace DraveneMIMEEngineCommon {

class PSTMessageToNoteConverter {
public:
    virtual ~PSTMessageToNoteConverter() = default;

    // Writes the note's text and returns 0; a note with neither body writes nothing. `encoding`
    // is the file's encoding of 8-bit strings, for a body whose message names no code page. The
    // text is written only when whole: an error of the file (thrown by the PST layer) leaves
    // `out` untouched, and a body that cannot be converted answers 2.
    virtual int Convert(pstsdk::message& message, const DraveneStringUtilities::TextEncodingRef& encoding,
                        std::ostream& out);
};

// What the PST note item calls: 0, or 2 with nothing written and the error logged.
int ConvertPSTNoteToText(std::ostream& out, pstsdk::message& message,
                         const DraveneStringUtilities::TextEncodingRef& encoding);

}  // namespace DraveneMIMEEngineCommon
