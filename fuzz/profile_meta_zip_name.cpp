// File names met in a storage location's ".meta" folder: only "meta<number>.zip" (any case) gives
// a number, and that number reads back from the name.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/log/GlobalLog.h"
#include "profiles/team/VMRTeamProfile.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool SameNoCase(const std::string& text, size_t at, const char* lower)
{
    for (size_t i = 0; lower[i] != '\0'; ++i) {
        const char c = text[at + i];
        if ((c | 0x20) != lower[i])
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DraveneCommon::LogLevel = 1000;
    const std::string name(reinterpret_cast<const char*>(data), size);
    int64_t number = -7;
    if (!VMRAppCommon::VMRTeamProfile::ParseMetaZipName(name, number)) {
        Require(number == -7);
        return 0;
    }
    Require(name.size() > 8);
    Require(SameNoCase(name, 0, "meta") && SameNoCase(name, name.size() - 4, ".zip"));
    // No sign: "meta-0.zip" is not the first batch.
    Require(name[4] >= '0' && name[4] <= '9');
    int64_t again = 0;
    const char* begin = name.data() + 4;
    const char* end = name.data() + name.size() - 4;
    auto [next, error] = std::from_chars(begin, end, again);
    Require(error == std::errc() && next == end && again == number);
    return 0;
}
