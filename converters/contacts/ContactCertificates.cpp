/*
 * Writes the certificates of one list element to a card as KEY lines, first collecting them as
 * pointers into the caller's bytes and then encoding each in turn, so those bytes must stay in
 * place throughout.
 */
#include "converters/contacts/ContactCertificates.h"

#include <utility>
#include <vector>

#include "converters/contacts/CardText.h"
#include "core/text/Base64.h"

namespace DraveneMIMEEngineCommon {

void AppendCertificateKeys(const uint8_t* bytes, size_t size, std::string& card)
{
    if (!bytes || size == 0)
        return;
    std::vector<std::pair<const uint8_t*, size_t>> found;
    // 0x30 is the tag of a DER SEQUENCE, with which a certificate starts.
    if (bytes[0] == 0x30) {
        found.emplace_back(bytes, size);
    } else {
        for (size_t at = 0; at + 4 <= size;) {
            const unsigned tag = bytes[at] | bytes[at + 1] << 8;
            const size_t length = bytes[at + 2] | bytes[at + 3] << 8;
            // A length under 4 could not cover its own header, and 0 would keep the loop in place.
            // For example 03 00 0A 00 is tag 3 with length 10: six data bytes, next entry ten
            // bytes on.
            if (length < 4 || length > size - at)
                break;
            if ((tag == 3 || tag == 8) && length > 4)
                found.emplace_back(bytes + at + 4, length - 4);
            at += length;
        }
    }
    for (const auto& [data, length] : found) {
        card += "\r\nKEY;TYPE=X509;ENCODING=B:";
        AppendBase64Lines(DraveneStringUtilities::Base64Encode(data, length), card);
    }
}

}  // namespace DraveneMIMEEngineCommon
