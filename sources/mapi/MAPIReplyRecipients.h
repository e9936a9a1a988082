// The Reply-To list of an Outlook message (PR_REPLY_RECIPIENT_ENTRIES): a FLATENTRYLIST of
// one-off entry ids. The bytes come from the message store, so every count and size in them is
// checked against the bytes that remain; what does not fit is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// "Name <address>", the name alone or the address alone, per entry in list order. An entry shorter
// than a one-off entry id's fixed part, or with fewer than three strings, gives nothing.
std::vector<std::u16string> ParseReplyRecipientEntries(const uint8_t* bytes, size_t size);

// The text of one address: "name <address>" when both are non-empty, else the one that is; empty
// when neither is.
std::u16string JoinNameAndAddress(const std::u16string& name, const std::u16string& address);

}  // namespace DraveneMIMEEngineCommon
