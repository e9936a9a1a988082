// Reading and writing one 32-bit property of a MAPI message. This host has no Extended MAPI:
// reads find no property and writes fail with 2.
#pragma once

#include <cstdint>

#include "assets/AssetForward.h"

namespace DraveneMIMEEngineCommon {

// PR_MESSAGE_FLAGS and its read bit; the property flag that asks for Unicode values.
inline constexpr uint32_t kPRMessageFlags = 0x0E070003u;
inline constexpr int32_t kMsgFlagRead = 0x1;
inline constexpr uint32_t kMAPIUnicode = 0x80000000u;

// False when no property array comes back.
bool MAPIGetLongProp(IMessage* object, uint32_t tag, uint32_t flags, int32_t& value);

// The result of the property write; 0 on success.
int32_t MAPISetLongProp(IMessage* object, uint32_t tag, int32_t value);

}  // namespace DraveneMIMEEngineCommon
