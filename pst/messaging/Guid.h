// A property-set GUID as the named-property map stores it: Data1, Data2 and Data3 little-endian,
// then eight bytes as they are.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace pstsdk {

struct guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    static guid from_bytes(const uint8_t* bytes)
    {
        guid g;
        g.data1 = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        g.data2 = uint16_t(bytes[4] | bytes[5] << 8);
        g.data3 = uint16_t(bytes[6] | bytes[7] << 8);
        std::memcpy(g.data4.data(), bytes + 8, 8);
        return g;
    }

    bool operator==(const guid&) const = default;
    bool operator<(const guid& other) const
    {
        if (data1 != other.data1)
            return data1 < other.data1;
        if (data2 != other.data2)
            return data2 < other.data2;
        if (data3 != other.data3)
            return data3 < other.data3;
        return data4 < other.data4;
    }
};

inline constexpr guid ps_none{};
inline constexpr guid ps_mapi{0x00020328, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr guid ps_public_strings{0x00020329, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // namespace pstsdk
