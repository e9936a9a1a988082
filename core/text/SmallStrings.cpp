#include "core/text/SmallStrings.h"

#include <cctype>

namespace DraveneStringUtilities {

std::string TrimmedSpaces(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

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
