// The converters that turn the items of a PST or OST file into RFC 822, vCard, iCalendar and plain
// text. They sit in the converters library above this one and fill these entries when they
// register; until then every entry answers 2 (failed) and writes nothing. Tests install fakes.
//
// Every entry is called with the store's engine lock held, so it may read the message and the
// file freely; it must not keep them beyond the call.
#pragma once

#include <functional>
#include <iosfwd>

#include "assets/Asset.h"
#include "core/text/TextEncodingInfo.h"

namespace DraveneMIMEEngineCommon {

// What a conversion knows of the file the item comes from.
struct PSTConversionContext {
    pstsdk::pst& file;
    // True for a Unicode PST or an OST 2013 file.
    bool unicode = true;
    // The encoding of the file's 8-bit strings.
    DraveneStringUtilities::TextEncodingRef encoding;
};

struct PSTConverterSeams {
    // The message as RFC 822 text. mboxForm: the entry of an mbox file (the "From - " separator line
    // first, lines ending in a line feed); otherwise lines end in a carriage return and line feed.
    std::function<int(std::ostream&, pstsdk::message&, const PSTConversionContext&, bool mboxForm, CancelPtr,
                      LoggerPtr)>
        messageToMIME;
    std::function<int(std::ostream&, pstsdk::message&, const PSTConversionContext&, int option, CancelPtr, LoggerPtr)>
        contactToVCF;
    // Appointments and tasks alike.
    std::function<int(std::ostream&, pstsdk::message&, const PSTConversionContext&, int option, bool flag,
                      CancelPtr, LoggerPtr)>
        itemToICS;
    std::function<int(std::ostream&, pstsdk::message&, const PSTConversionContext&, CancelPtr, LoggerPtr)>
        noteToText;
};

// The process-wide entries; each empty entry counts as answering 2.
PSTConverterSeams& GetPSTConverterSeams();
// Puts back the empty entries this library starts with.
void ResetPSTConverterSeams();

}  // namespace DraveneMIMEEngineCommon
