/*
 * Turns one GMime header field into a lower-cased name, its raw text and its decoded text.
 */
#include "converters/mail/DecodedHeaderField.h"

#include <gmime/gmime.h>

#include <cctype>

namespace DraveneMIMEEngineCommon {

DecodedHeaderField DecodeHeaderField(GMimeHeader* header)
{
    DecodedHeaderField field;
    if (const char* name = g_mime_header_get_name(header))
        field.name = name;
    for (char& c : field.name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    // raw points into the header's own storage, so it must not be used once the header is changed
    // or freed.
    field.raw = g_mime_header_get_value(header);
    char* decoded = field.raw ? g_mime_utils_header_decode_text(nullptr, field.raw) : nullptr;
    if (decoded)
        field.value = decoded;
    g_free(decoded);
    return field;
}

}  // namespace DraveneMIMEEngineCommon
