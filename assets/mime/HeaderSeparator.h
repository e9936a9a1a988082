// Real-world messages whose header blocks are not closed by an empty line: the message's own, or
// that of a part of a multipart message or of an attached message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace DraveneMIMEEngineCommon {

// The offsets at which an empty line is missing. A header block ends without the empty line that
// must close it at the first line that is neither a header field ("name:" with the name in
// printable ASCII), nor a folded continuation of one, nor an mbox "From " line at the very start:
// text of that kind is the body, written without its separator (or an entity written with no
// headers at all). This holds for the message's own header block, for that of every part after a
// boundary of an enclosing multipart (a part ends at the next boundary of any enclosing
// multipart, as Python's parser reads it), and for that of a message attached unencoded. Each
// offset comes with the line end to put in (true for CR LF). Multiparts nested beyond
// kMaxPartDepth are not looked into.
std::vector<std::pair<size_t, bool>> FindMissingSeparators(const uint8_t* data, size_t size);

// The bytes to parse: the content itself, or a copy with the missing empty lines put in, in the
// line-end style of the message, so that the parser reads that text as the body of its part.
std::shared_ptr<std::vector<uint8_t>> WithHeaderSeparator(const std::shared_ptr<std::vector<uint8_t>>& content);

// The field that stands in, in the parser's copy, for the Content-Type of a multipart nested
// beyond kMaxPartDepth.
inline constexpr const char* kOpaqueContentType = "Content-Type: application/octet-stream";

// The bytes to parse as WithHeaderSeparator gives them, and a multipart nested beyond
// kMaxPartDepth read as one part of type application/octet-stream whose content is the text of
// that multipart, its inner parts included. A message of more than kMaxParsedParts parts is read
// as its first kMaxParsedParts and one part of that type holding the text of all that follows
// (logged). The stored bytes stay as they came; only the parser reads this copy.
std::shared_ptr<std::vector<uint8_t>> PreparedForParser(const std::shared_ptr<std::vector<uint8_t>>& content);

}  // namespace DraveneMIMEEngineCommon
