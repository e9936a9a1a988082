#include "profiles/engine/HexFields.h"

#include "core/text/HexAndUrl.h"

namespace VMRAppCommon {

size_t ReadHexField(std::string_view& text, size_t maxDigits, uint64_t& value)
{
    uint64_t read = 0;
    size_t digits = 0;
    while (digits < maxDigits && digits < text.size()) {
        const int digit = DraveneStringUtilities::HexDigitValue(text[digits]);
        if (digit < 0)
            break;
        read = (read << 4) | static_cast<uint64_t>(digit);
        ++digits;
    }
    if (digits > 0)
        value = read;
    text.remove_prefix(digits);
    return digits;
}

}  // namespace VMRAppCommon
