// mbox entry bodies with reversible From-quoting, the synthesized Received header, and the way
// back from an mbox entry to an RFC 822 message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "assets/mime/GMimeForward.h"
#include "streams/DataStream.h"

namespace DraveneMIMEEngineCommon {

// Writes the message's lines, each ending in LF, quoting every line that begins with ">"s and
// "From " with one more ">". With a message, its synthesized Received header goes first; without
// one, the header block read from the input decides it. The separator line is the caller's. True
// when the written lines end with a line end (or nothing was written), so the caller knows
// whether one "\n" or two close the entry with its one empty line.
// An mbox "From " line at the very start of the input is its envelope, not part of the message
// (the parser reads it so too): it is left out, as the caller writes a separator of its own.
bool WriteMessageAsMBOX(const std::shared_ptr<DVDataStreamIn>& input, GMimeMessage* message, std::ostream& out);

// The bytes of the mbox "From " envelope line that opens a message, with its line end (CR LF, LF
// or CR); 0 when the message starts otherwise. Every reader takes that line as the envelope of a
// message saved from an mbox: a writer that copies the message's bytes leaves it out, or an mbox
// reader sees it (quoted) as the message's first line and finds no header fields at all.
size_t EnvelopeLineLength(const uint8_t* bytes, size_t count);

// "Received: (Synthesized by ...); <Date>\n" when the first Received-like header of the message is
// "Received-SPF" and the message has a date; nothing otherwise.
void WriteSynthesizedReceivedHeader(GMimeMessage* message, std::ostream& out);

// The entry's lines with one ">" taken off each quoted From line, each ending in CR LF (a last
// line without a line end stays without).
void WriteMBOXEntryAsEML(const uint8_t* bytes, uint64_t count, const std::shared_ptr<DVDataStreamOut>& out);

// The same without the unquoting: a message already read out of its mbox file.
void WriteLinesAsEML(const uint8_t* bytes, uint64_t count, const std::shared_ptr<DVDataStreamOut>& out);

// Takes one ">" off each quoted From line of an mbox entry, in place: the message as its sender
// wrote it, which every use of the message reads (the mbox writers quote it again).
void UnquoteMBOXEntry(std::vector<uint8_t>& bytes);

}  // namespace DraveneMIMEEngineCommon
