// Bounds on how deep the MIME helpers follow messages attached inside messages. Mail is outside
// input: a hostile message may nest without end, and our walks recurse.
#pragma once

namespace DraveneMIMEEngineCommon {

// Far beyond any real mail; deeper attached messages are left out of the walk.
inline constexpr int kMaxAttachedMessageDepth = 100;
// Nested parts followed when filling in partial Apple Mail messages.
inline constexpr int kMaxPartDepth = 200;

}  // namespace DraveneMIMEEngineCommon
