#include "assets/mime/EncodingValidator.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr int32_t kBase64Encoding = 4;

bool IsBase64Byte(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=' || c == '\r' || c == '\n';
}

}  // namespace

uint64_t EncodingValidator::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (!*valid_ || encoding_ != kBase64Encoding)
        return count;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (uint64_t i = 0; i < count; ++i) {
        if (!IsBase64Byte(p[i])) {
            *valid_ = false;
            break;
        }
    }
    return count;
}

}  // namespace DraveneMIMEEngineCommon
