// Where one message of a Thunderbird mbox file lies, worked out from its summary values, and its
// bytes cut out with LF line ends.
//
// The summary's numbers do not follow one convention: some clients keep the offset in
// "storeToken", some in "msgOffset", some only in the row key, and sizes may or may not count
// the "From " line. So the start is the first candidate (a decimal store token, the offset, the
// key) at which a "From " line begins, and the end is the first "From " line at or after the
// content start + the larger size - (length of the "From " line + 2), never past the next
// message's start or the end of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

// Random access to the bytes of one mbox file.
class ITBMessageSource {
public:
    virtual ~ITBMessageSource() = default;
    virtual uint64_t Size() = 0;
    // Bytes read at `offset`; fewer at the end of the file or on a failure.
    virtual uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t count) = 0;
};

struct TBMessageCandidates {
    std::string storeToken;
    int64_t offset = 0;
    uint32_t key = 0;
};

struct TBMessageWindow {
    uint64_t start = 0;         // the "From " line
    uint64_t contentStart = 0;  // just after the "From " line's end
    uint64_t end = 0;           // the next message's "From " line, or the limit
};

// A decimal number of up to 18 digits, nothing else; otherwise empty.
std::optional<int64_t> TBParseDecimalToken(const std::string& token);

// A "From " line (letters in any case) begins at the position: the file's start or after a
// line end.
bool TBBeginsFromLine(ITBMessageSource& source, uint64_t position);

// The first candidate at which a "From " line begins; empty when none does.
std::optional<uint64_t> TBResolveMessageStart(ITBMessageSource& source, const TBMessageCandidates& candidates);

// The window of the message whose "From " line begins at `start`; `limit` is the next known
// message start (or the file size). Empty when no complete "From " line lies before the limit.
std::optional<TBMessageWindow> TBFindMessageWindow(ITBMessageSource& source, uint64_t start, uint32_t size,
                                                   uint32_t diskSize, uint64_t limit);

// The content bytes of the window, each line ended by one LF (CR LF and lone CR included); a
// last piece without a line end stays as it is. Empty when the bytes cannot be read.
std::optional<std::vector<uint8_t>> TBReadMessageContent(ITBMessageSource& source, const TBMessageWindow& window);

}  // namespace DraveneMIMEEngineCommon
