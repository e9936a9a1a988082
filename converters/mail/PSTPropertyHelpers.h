// The small property readers and value-stream writers every converter of PST items shares: typed
// reads by tag, text of a property for a line of output, and a property value (a body, a photo,
// an attachment) streamed out as base64, quoted-printable, escaped text or raw bytes, never loaded
// whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/text/TextEncodingInfo.h"
#include "platform/WideString.h"
#include "pst/ltp/HnidStream.h"
#include "pst/ltp/PropertyObject.h"

namespace pstsdk {
class message;
}

typedef struct _GMimeObject GMimeObject;

namespace DraveneMIMEEngineCommon {

// The 32-bit value; pstsdk::key_not_found<unsigned short> (the property id) when absent.
int32_t ReadPSTLongProp(std::shared_ptr<pstsdk::message> message, uint32_t tag);
// The text (8-bit or UTF-16 as stored); pstsdk::key_not_found<unsigned short> when absent.
DVWString ReadPSTStringProp(std::shared_ptr<pstsdk::message> message, uint32_t tag);
// True when the message has a property with the tag's id, whatever its stored type.
bool PSTPropExists(std::shared_ptr<pstsdk::message> message, uint32_t tag);
// True when the object has a value for the tag's id that reads as the tag's type: both of up to 4
// bytes held in the entry, both of 8 bytes, or both of variable size (texts of either width,
// binary and multi-valued values). Another writer's value of another form is left out, where its
// read would fail the whole item or take an entry's bits for a value's address.
bool HasPSTValueOfType(const pstsdk::const_property_object& object, uint32_t tag);

// Appends the property's text as UTF-8; nothing for an absent or empty property. With `escape`,
// up to the first NUL, every line break (CR LF, CR, LF) becomes backslash-n and ',', ';', '\' get a
// backslash before them. `codePage` does not change the output (callers pass 65001).
void AppendPSTPropText(std::string& out, const pstsdk::const_property_object& object, uint32_t tag,
                       int32_t codePage, bool escape);

// The value from its start as base64 lines of 76 characters (57 bytes), `separator` after every
// full line; a last, shorter line has none. False when the output stream failed.
bool WritePSTStreamBase64(pstsdk::hnid_stream_device stream, std::ostream& out, const std::string& separator);
// The value from its start, converted from `from` to `to` with one converter for the whole value,
// as quoted-printable: everything below 33, above 126 and '=' as "=XX"; a soft break "=\r\n" keeps
// every line at 76 characters at most. An empty value writes "=0D=0A". False when the output
// failed or the conversion could not be set up.
bool WritePSTStreamQuotedPrintable(pstsdk::hnid_stream_device stream, DraveneStringUtilities::TextEncodingRef from,
                                   std::ostream& out, DraveneStringUtilities::TextEncodingRef to);
// The value from its start with mbox "From " quoting and LF line ends, flushed at the end.
bool WritePSTStreamEscapingFrom(pstsdk::hnid_stream_device stream, std::ostream& out);
// The value from its start converted to UTF-8, escaped like AppendPSTPropText and folded ("\r\n "
// after every 75 characters). False, with nothing written, for an empty value or one of at most
// 8 bytes all NUL, CR or LF; also false when the output failed.
bool WritePSTStreamAsText(pstsdk::hnid_stream_device stream, DraveneStringUtilities::TextEncodingRef from,
                          std::ostream& out);
// The bytes from the stream's current position, unchanged. False when the output failed.
bool CopyPSTStream(pstsdk::hnid_stream_device stream, std::ostream& out);
// The same, converted from `from` to `to` with one converter for the whole value.
bool CopyPSTStreamConverted(pstsdk::hnid_stream_device stream, DraveneStringUtilities::TextEncodingRef from,
                            std::ostream& out, DraveneStringUtilities::TextEncodingRef to);

// The characters before the first ';' (the bare MIME type of a Content-Type value).
std::string StripMIMEParameters(std::string value);
// {display name, address} pairs of a UTF-8 address list, in order; a group is its text form. A
// value that is no address list gives none.
std::vector<std::pair<DVWString, DVWString>> ParseAddressList(std::string value);
// The entries of an address header field of the object, none when it has no such field. The
// field's raw text is what is parsed: its decoded text would split a display name whose encoded
// words decode to a comma, and take its first word for the address.
std::optional<std::vector<std::pair<DVWString, DVWString>>> HeaderAddressList(GMimeObject* object, const char* header);

}  // namespace DraveneMIMEEngineCommon
