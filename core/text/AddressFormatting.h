// RFC 5322 mailbox forms for generated headers.
#pragma once

#include <string>
#include <string_view>

namespace DraveneStringUtilities {

// Appends the quoted (or encoded) name, then " <address>"; with no name, the bare address.
// Control characters of the address are dropped, line breaks of the name become spaces, and an
// address holding a character that would end the angle address or split the list (<>,;:"()\)
// is left out, so one recipient always stays one.
void FormatNamedAddress(const std::u16string& name, const std::string& address, std::string& out);

// True when FormatMIMEAddress writes `address` itself (not empty, its type empty or "SMTP"): the
// preferred SMTP address and the fallback are then not looked at, and callers may skip reading them.
bool IsOwnSMTPAddress(const std::u16string& address, const std::u16string& addressType);

// Appends the mailbox of a recipient: the address itself when its type is empty or "SMTP",
// else the preferred SMTP address, else the fallback when it looks like an e-mail address.
// Without any of them only the display name is written. The address is written as it is (UTF-8
// when it holds non-ASCII) and refused like FormatNamedAddress's.
void FormatMIMEAddress(const std::u16string& name, const std::u16string& address,
                       const std::u16string& addressType, const std::u16string& preferredSMTP,
                       const std::u16string& fallback, std::string& out);

// True when the text holds an '@' followed, anywhere later, by a '.'.
bool LooksLikeEmailAddress(std::string_view text);
// The same for a wide C string; false for a null pointer.
bool LooksLikeEmailAddressW(const char16_t* text);

}  // namespace DraveneStringUtilities
