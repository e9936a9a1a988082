// Bounds on how deep the MIME helpers follow messages attached inside messages. Mail is outside
// input: a hostile message may nest without end, and our walks recurse.
#pragma once

#include <cstddef>

namespace DraveneMIMEEngineCommon {

// Far beyond any real mail; deeper attached messages are left out of the walk.
inline constexpr int kMaxAttachedMessageDepth = 100;
// Nested parts followed when filling in partial Apple Mail messages.
inline constexpr int kMaxPartDepth = 200;
// Parts a message is parsed into. The parser's objects take some thirty times the bytes of a
// small part, so a message of a few megabytes with 100,000 parts would take gigabytes; a real
// message has far fewer. The parts after these are read as one part holding their text.
inline constexpr size_t kMaxParsedParts = 10000;

}  // namespace DraveneMIMEEngineCommon
