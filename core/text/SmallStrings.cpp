#include "core/text/SmallStrings.h"

namespace DraveneStringUtilities {

std::string StringFromCString(const char* text)
{
    return text == nullptr ? std::string() : std::string(text);
}

std::string DigitToString(const uint8_t& digit)
{
    // Written in full for values above 9, never as a stray character.
    return std::to_string(static_cast<unsigned>(digit));
}

}  // namespace DraveneStringUtilities
