// The UTF-8 steps that both the plain transcoder and the host path mapping take.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/WideString.h"

namespace DVPlatform {

struct UTF8Sequence {
    // Bytes taken. For an ill-formed sequence: the lead byte and the continuation bytes that follow
    // it, up to the length the lead byte announces (at least 1).
    size_t length = 0;
    char32_t codePoint = 0;  // meaningful only when wellFormed
    bool wellFormed = false;
};

// The sequence starting at text[at]; at must be inside text. Overlong forms, surrogates and values
// above U+10FFFF are ill-formed.
UTF8Sequence DecodeUTF8At(std::string_view text, size_t at);

void AppendUTF8(std::string& out, char32_t codePoint);
void AppendUTF16(WString& out, char32_t codePoint);

}  // namespace DVPlatform
