#include "core/text/StringConversions.h"

#include "platform/WideString.h"

namespace DraveneStringUtilities {

std::u16string UTF8ToWide(std::string_view text)
{
    return DVPlatform::FromUTF8(text);
}

std::string WideToUTF8(std::u16string_view text)
{
    return DVPlatform::ToUTF8(text);
}

}  // namespace DraveneStringUtilities
