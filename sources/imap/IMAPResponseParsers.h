// What the store reads from the server's answers, each through the one response reader
// (IMAPResponseTokens.h): LIST and STATUS lines of the folder list, the SEARCH answer, the lines
// of an EXAMINE, the status pairs and the capability words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/imap/IMAPResponseTokens.h"

namespace DVIMAP {

// Capability bits of the store's connection record.
enum IMAPCapabilityBit : uint16_t {
    IMAPCapabilityRead = 0x001,
    IMAPCapabilityIMAP4rev1 = 0x002,
    IMAPCapabilityListStatus = 0x004,
    IMAPCapabilitySpecialUse = 0x008,
    IMAPCapabilityESearch = 0x010,
    IMAPCapabilityObjectId = 0x020,
    IMAPCapabilityCompress = 0x040,
    IMAPCapabilityIdle = 0x080,
    IMAPCapabilityNotify = 0x100,
    IMAPCapabilityUIDPlus = 0x200,
    IMAPCapabilityMove = 0x400,
};

// The capability word of a CAPABILITY answer: bit 0x001 and the bit of every word equal, whole
// and ignoring case, to a known capability. When the text holds "* CAPABILITY" lines, only the
// last of them counts (the answer after the login, not the greeting's shorter list); otherwise
// every word of the text does. An empty text gives 0.
uint16_t ParseIMAPCapabilityWords(std::string_view text);

// One "* LIST" line.
struct IMAPListEntry {
    std::vector<std::string> attributes;
    std::optional<std::string> delimiter;  // none for NIL
    std::string name;                      // escapes removed, literal names whole
};
std::optional<IMAPListEntry> ParseListResponse(const IMAPResponse& response);

// One "* STATUS" line: the mailbox and the text of its pairs ("UIDNEXT 5 MESSAGES 2 ...").
struct IMAPStatusEntry {
    std::string mailbox;
    std::string statusText;
};
std::optional<IMAPStatusEntry> ParseStatusResponse(const IMAPResponse& response);

// The UIDs of the first untagged SEARCH answer in the bytes, in answer order, up to the first
// token that is no 32-bit unsigned number. Empty without a SEARCH answer.
std::vector<uint32_t> ParseSearchResponse(std::string_view bytes);

struct IMAPMailboxStatus {
    std::optional<uint32_t> uidValidity;
    std::optional<uint32_t> uidNext;
    std::optional<uint64_t> messages;
};

// Reads "NAME VALUE" pairs (names ignoring case; unknown names and an odd last word passed
// over). False when a known name's value is no number; what was read before stays.
bool ReadIMAPStatusPairs(std::string_view text, IMAPMailboxStatus& status);

// Reads the untagged lines of a SELECT or EXAMINE: "OK [UIDVALIDITY n]", "OK [UIDNEXT n]" and
// "n EXISTS". A value that is no number is passed over.
void ReadIMAPExamineResponse(std::string_view bytes, IMAPMailboxStatus& status);

// The instant of the first INTERNALDATE item of a FETCH response text ("INTERNALDATE" ignoring
// case, a blank, then the RFC 3501 date-time in double quotes: "dd-Mon-yyyy hh:mm:ss +hhmm", the
// day possibly led by a blank), seconds since 1970. Nothing without such an item or when its
// value is not a valid date-time.
std::optional<int64_t> FindIMAPInternalDate(std::string_view text);

}  // namespace DVIMAP
