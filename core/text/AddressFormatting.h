// RFC 5322 mailbox forms for generated headers.
#pragma once

#include <string>
#include <string_view>

namespace DraveneStringUtilities {

// Appends the quoted (or encoded) name, then " <address>"; with no name the address also stands
// as the display part. Control characters of the address are dropped.
void FormatNamedAddress(const std::u16string& name, const std::string& address, std::string& out);

// Appends the mailbox of a recipient: the address itself when its type is empty or "SMTP",
// else the preferred SMTP address, else the fallback when it looks like an e-mail address.
// Without any of them only the display name is written.
void FormatMIMEAddress(const std::u16string& name, const std::u16string& address,
                       const std::u16string& addressType, const std::u16string& preferredSMTP,
                       const std::u16string& fallback, std::string& out);

// True when the text holds an '@' followed, anywhere later, by a '.'.
bool LooksLikeEmailAddress(std::string_view text);
// The same for a wide C string; false for a null pointer.
bool LooksLikeEmailAddressW(const char16_t* text);

}  // namespace DraveneStringUtilities
