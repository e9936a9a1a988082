// Readers of fetched EWS items: date-times, the base64 MIME content, mailboxes and recipients.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ews/Folders.h"
#include "ews/xml/XmlFragment.h"

namespace ews {

namespace date_time {
// Seconds since 1970 of an EWS date-time ("2021-03-15T10:25:00Z", with an offset, or without a
// zone: local time with 'T', UTC with another separator). Throws ews::exception with fixed texts.
int64_t to_epoch(const std::string& text);
}  // namespace date_time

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
