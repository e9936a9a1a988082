// Header values of messages written from item records (Outlook for Mac, OLM): every text goes out
// quoted or as encoded words, never raw, so a name or subject from received mail cannot start a
// header line of its own.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace DraveneMIMEEngineCommon {

// One mailbox of an address header. A name without a usable address goes out as an empty group
// ("Name":;), which keeps the name and reads without a defect; neither gives an empty text.
std::string FormatRecordMailbox(const std::u16string& name, const std::u16string& address);

// An identifier-like header value (Message-ID, In-Reply-To, References) as stored: controls
// become blanks, and a value with other than ASCII goes out as encoded words.
std::string SafeIdentifierText(std::string_view text);

// A Message-ID for a record that has none: the same record gives the same id on every run, and
// the domain is the program's own so it never passes for another sender's.
std::string MakeGeneratedMessageId(std::string_view identity, std::string_view content);
// The same id for the content given in pieces (read where they lie, not joined into a copy).
std::string MakeGeneratedMessageId(std::string_view identity, std::initializer_list<std::string_view> content);

// The domain of generated Message-IDs.
inline constexpr char kGeneratedMessageIdDomain[] = "converted.velmoor.invalid";

}  // namespace DraveneMIMEEngineCommon
