// The update check's answer comes from the network: any bytes either read as a build number that
// writes back as the same digits, or are refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/framework/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    int64_t value = -1;
    if (!VMRAppCommon::ParseBuildNumber(text, value))
        return 0;
    if (value < 0 || text.size() > VMRAppCommon::kBuildNumberMaxBytes)
        std::abort();
    std::string digits = text.substr(0, text.find_first_of("\r\n"));
    digits.erase(0, digits.find_first_not_of('0'));
    if (digits.empty())
        digits = "0";
    if (std::to_string(value) != digits)
        std::abort();
    return 0;
}
