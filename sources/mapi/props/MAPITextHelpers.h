// Small text helpers of the MAPI conversions: MAPI text in a code page for vCard and iCalendar
// values, quoted-printable from a MAPI text stream, a display name and address made usable, the
// e-mail addresses in a text, and the base64 variant of Outlook for Mac contact pictures.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/mapi/MAPIInterfaces.h"

namespace DraveneMIMEEngineCommon {

// Appends the PT_UNICODE value at `index` converted to the code page, escaped for vCard and
// iCalendar text when `escape` is set (line breaks as "\n", a backslash before ',' and '\').
// False, with nothing appended, when the array is null or the value is not text; true otherwise,
// also when the code page is unknown and nothing could be appended.
bool AppendMAPIPropText(std::string& out, const SPropValue* values, uint32_t index, int32_t codePage, bool escape);
// The same for one property read from the object as PT_UNICODE. False for a PT_ERROR tag, a
// failed read or a property that comes back as an error.
bool AppendMAPIPropTextByTag(std::string& out, IMAPIProp* object, uint32_t tag, int32_t codePage, bool escape);

// The UTF-16 text of the stream in the code page as quoted-printable for a vCard value, ended by
// "=0D=0A". Nothing when the stream cannot be rewound.
void WriteQuotedPrintableStream(IStream* stream, int32_t codePage, std::ostream& out);

// Trims both; an empty name takes the address; with `extract`, an empty address takes the first
// e-mail address found in the name. What stays empty becomes "-" (name) and "-@-" (address).
void NormalizeNameAndAddress(std::u16string& name, std::u16string& address, bool extract);

// Appends every e-mail address of the text, left to right, without overlaps. The scan takes
// linear time and no recursion, whatever the text.
void FindEmailAddresses(const std::u16string& text, std::vector<std::u16string>& out);

// Decodes the base64 variant with '*' and '-' for 62 and 63 and '[' as its end, appending to
// `out`; any other character counts as 0. Returns the size of `out`.
size_t DecodeAltBase64(const std::string& input, std::vector<uint8_t>& out);

}  // namespace DraveneMIMEEngineCommon
