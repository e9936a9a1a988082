// Real-world messages whose header blocks are not closed by an empty line: the message's own, or
// that of a part of a multipart message or of an attached message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace DraveneMIMEEngineCommon {

// Where the header block ends without the empty line that must close it: the offset of the first
// line at the head of the message that is neither a header field ("name:" with the name in
// printable ASCII), nor a folded continuation of one, nor an mbox "From " line at the very start.
// Text of that kind is the message body, written without its separator (or a message written
// with no headers at all). npos when the header block is closed properly or holds only fields.
size_t FindMissingHeaderSeparator(const uint8_t* data, size_t size);

// The offsets at which an empty line is missing: the message's own header block as above, and
// the header block of every part that follows a boundary of an enclosing multipart (a part ends
// at the next boundary of any enclosing multipart, as Python's parser reads it), and of a message
// attached unencoded. Each with the line end to put in (true for CR LF). Nesting beyond
// kMaxPartDepth is not followed.
std::vector<std::pair<size_t, bool>> FindMissingSeparators(const uint8_t* data, size_t size);

// The bytes to parse: the content itself, or a copy with the missing empty lines put in, in the
// line-end style of the message, so that the parser reads that text as the body of its part.
std::shared_ptr<std::vector<uint8_t>> WithHeaderSeparator(const std::shared_ptr<std::vector<uint8_t>>& content);

}  // namespace DraveneMIMEEngineCommon
