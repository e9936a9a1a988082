#include "tests/olkbuilder/OLKBuilder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace olkbuild {

namespace fs = std::filesystem;

namespace {

Bytes Int(int v, uint64_t value, int width)
{
    Bytes out(width);
    for (int i = 0; i < width; ++i) {
        const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
        out[v == 0 ? width - 1 - i : i] = byte;
    }
    return out;
}

void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

Bytes U8(uint8_t value)
{
    return {value};
}

Bytes U16(int v, uint16_t value)
{
    return Int(v, value, 2);
}

Bytes U32(int v, uint32_t value)
{
    return Int(v, value, 4);
}

Bytes U64(int v, uint64_t value)
{
    return Int(v, value, 8);
}

Bytes Double(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Int(1, bits, 8);
}

Bytes Narrow(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Wide(int v, const std::u16string& text)
{
    Bytes out;
    for (const char16_t unit : text)
        Append(out, U16(v, unit));
    return out;
}

Bytes WideUtf8(const std::string& text)
{
    Bytes out{0xFF, 0xFF};
    Append(out, Narrow(text));
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& part : parts)
        Append(out, part);
    return out;
}

Bytes BuildTable(int v, const Table& table)
{
    const uint32_t n = static_cast<uint32_t>(table.entries.size());
    Bytes values;
    for (const auto& entry : table.entries)
        Append(values, entry.value);
    const uint32_t valueOffset = table.valueOffset.value_or(12 + 8 * n);
    Bytes out = Concat({U16(v, table.count.value_or(static_cast<uint16_t>(n))), U16(v, table.unused),
                        U32(v, valueOffset), U32(v, table.valueLength.value_or(static_cast<uint32_t>(values.size())))});
    for (const auto& entry : table.entries) {
        const uint32_t id = table.idsInUpperHalf ? entry.id << 16 : entry.id;
        Append(out, U32(v, id));
        Append(out, U32(v, entry.length.value_or(static_cast<uint32_t>(entry.value.size()))));
    }
    if (out.size() < valueOffset)
        out.resize(valueOffset);
    Append(out, values);
    return out;
}

Bytes RecordList(int v, const std::vector<Bytes>& records, std::optional<uint32_t> count)
{
    Bytes out = U32(v, count.value_or(static_cast<uint32_t>(records.size())));
    for (const auto& record : records)
        Append(out, U16(v, static_cast<uint16_t>(record.size())));
    for (const auto& record : records)
        Append(out, record);
    return out;
}

Bytes RecipientList(int v, const std::vector<Bytes>& entries, std::optional<uint32_t> count)
{
    Bytes out = U32(v, count.value_or(static_cast<uint32_t>(entries.size())));
    out.push_back(0);
    for (const auto& entry : entries) {
        Append(out, U16(v, static_cast<uint16_t>(entry.size())));
        Append(out, entry);
    }
    return out;
}

Bytes AddressEntry(int v, const std::string& address, const std::u16string& name,
                   std::optional<uint32_t> addressLength, std::optional<uint32_t> nameLength)
{
    Bytes out(v == 1 ? 28 : 22, 0xAB);
    Append(out, U32(v, addressLength.value_or(static_cast<uint32_t>(address.size()))));
    Append(out, Narrow(address));
    Append(out, U32(v, nameLength.value_or(static_cast<uint32_t>(2 * name.size()))));
    Append(out, Wide(v, name));
    return out;
}

Bytes RecordFile(int v, uint32_t signature, const Bytes& data, const std::array<uint8_t, 16>& key, uint32_t numberKey)
{
    Bytes out;
    if (v == 1) {
        for (uint32_t word : {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u})
            Append(out, U32(1, word));
        out.insert(out.end(), key.begin(), key.end());
        Append(out, U32(1, signature));
        Append(out, U32(1, 0x55555555u));
    } else {
        Append(out, U32(0, signature));
        for (uint32_t word : {0x11111111u, 0x22222222u, 0x33333333u})
            Append(out, U32(0, word));
        Append(out, U32(0, numberKey));
    }
    Append(out, data);
    return out;
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace olkbuild
