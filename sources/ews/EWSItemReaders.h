// Readers of fetched EWS items: date-times, the base64 MIME content, mailboxes and recipients.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ews/Calendar.h"
#include "ews/Folders.h"
#include "ews/xml/XmlFragment.h"

namespace ews {

namespace message {
mailbox get_from(const internal::xml_fragment& item);
mailbox get_sender(const internal::xml_fragment& item);
std::vector<mailbox> get_recipients(const internal::xml_fragment& item, const char* element_name);
}  // namespace message

// The value of the item element's direct child with this local name (types namespace); "" when
// it has none: an attachment's Size or MimeContent is never the item's.
std::string GetOwnPropertyValue(const internal::xml_fragment& item, const char* local_name);

}  // namespace ews

namespace DraveneMIMEEngineCommon {

// Decodes MIME content in standard base64. White space is skipped; any other byte outside the
// alphabet before the first "=" makes the content unusable: false, `out` left empty.
bool DecodeEWSBase64(const std::string& text, std::vector<uint8_t>& out);

}  // namespace DraveneMIMEEngineCommon
