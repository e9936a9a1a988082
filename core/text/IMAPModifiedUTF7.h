// IMAP mailbox names in modified UTF-7 (RFC 3501, section 5.1.3).
#pragma once

#include <string>

// The wide form of a mailbox name from the server. Malformed input (a character outside the
// modified base64 alphabet inside a run, or a run left open) gives an empty string.
std::u16string DecodeIMAPModifiedUTF7(const std::string& name);

// The modified UTF-7 form of a wide mailbox name, for commands sent to the server.
std::string EncodeIMAPModifiedUTF7(const std::u16string& name);
