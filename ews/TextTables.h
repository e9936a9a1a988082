// Lookups in the fixed text tables of the EWS enumerations and keys (exact, case-sensitive).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ews::internal {

// The position of `text` in the table; -1 when it is not there.
template <size_t N>
int32_t index_in_table(const std::array<std::string_view, N>& table, std::string_view text) noexcept
{
    for (size_t i = 0; i < N; ++i) {
        if (table[i] == text)
            return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace ews::internal
