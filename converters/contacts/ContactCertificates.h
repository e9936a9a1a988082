// The certificates of a contact's certificate list (PidTagUserX509Certificate, PT_MV_BINARY) as
// vCard KEY lines, for the MAPI and the PST card writers alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace DraveneMIMEEngineCommon {

// One element of the list: a DER certificate as it stands, or Outlook's security settings (a
// 16-bit tag, a 16-bit length that counts the four header bytes, the data; one after another), of
// which the key-exchange (3) and signing (8) certificates are the ones a reader of the card can use.
// Each certificate becomes "\r\nKEY;TYPE=X509;ENCODING=B:" and its base64 lines; nothing for an
// element that holds none. Lengths are checked against the element's bytes.
void AppendCertificateKeys(const uint8_t* bytes, size_t size, std::string& card);

}  // namespace DraveneMIMEEngineCommon
