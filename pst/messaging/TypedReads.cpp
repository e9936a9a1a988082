// The typed reads of const_property_object that the messaging layer adds: doubles and the
// multi-valued forms. They live here, beside the time conversions they use, so the lists,
// tables and properties layer does not depend on the messaging layer.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/text/StringConversions.h"
#include "pst/ltp/PropertyObject.h"
#include "pst/ndb/DiskLayout.h"
#include "pst/messaging/TimeValues.h"

namespace pstsdk {

namespace {

// Reinterprets the eight bytes as they stand, where a cast would convert the number:
// 0x3FF0000000000000 gives 1.0. memcpy does it without breaking the aliasing rules.
double AsDouble(uint64_t bits)
{
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace

DVWString const_property_object::read_subject() const
{
    constexpr uint32_t kSubject = 0x0037001F;
    // A missing subject comes back as an empty string, so a caller cannot tell it from one stored
    // empty.
    if (!prop_exists(kSubject))
        return DVWString();
    DVWString subject = read_string_prop(kSubject);
    // A leading 0x0001 opens a two-character prefix that is not part of the text: 0x0001, 0x0005,
    // "RE: x" gives "RE: x". A subject holding only the marker becomes empty.
    if (!subject.empty() && subject[0] == u'\x0001')
        subject.erase(0, std::min<size_t>(2, subject.size()));
    return subject;
}

double const_property_object::read_double_prop(uint32_t tag) const
{
    return AsDouble(read_8byte_value(tag));
}

std::vector<int64_t> const_property_object::read_mv_int64_prop(uint32_t tag) const
{
    const auto bytes = read_variable_value(tag);
    std::vector<int64_t> values;
    values.reserve(bytes.size() / 8);
    // Only whole groups of eight bytes count: 20 bytes give two values and the last four are
    // ignored.
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8)
        values.push_back(int64_t(read_le(bytes.data() + at, 8)));
    return values;
}

std::vector<int64_t> const_property_object::read_mv_time_prop(uint32_t tag) const
{
    const bool oleDates = get_prop_type(tag) == prop_type_mv_apptime;
    auto values = read_mv_int64_prop(tag);
    // The integers are still raw here: the bits of a double for application times, a FILETIME
    // otherwise. Each is replaced in place by its Unix seconds.
    for (auto& v : values)
        v = oleDates ? vt_date_to_time_t(AsDouble(uint64_t(v))) : filetime_to_time_t(uint64_t(v));
    return values;
}

std::vector<std::vector<uint8_t>> const_property_object::read_mv_binary_prop(uint32_t tag) const
{
    const auto bytes = read_variable_value(tag);
    const uint64_t size = bytes.size();
    if (size < 4)
        throw std::length_error("mv prop too short");
    const uint64_t count = uint32_t(read_le(bytes.data(), 4));
    // In 64 bits: four times a stored count cannot wrap around.
    if (4 + 4 * count > size)
        throw std::length_error("mv prop too short");
    std::vector<std::vector<uint8_t>> values;
    // The check above ties count to the bytes present, so a damaged count cannot ask for a huge
    // reservation.
    values.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t start = uint32_t(read_le(bytes.data() + 4 + 4 * i, 4));
        // An element ends where the next begins, the last at the value's end: with 20 bytes and
        // offsets 12 and 15, they are bytes 12 to 14 and 15 to 19.
        const uint64_t end = i + 1 < count ? uint32_t(read_le(bytes.data() + 8 + 4 * i, 4)) : size;
        // Every element stays inside the value, in order.
        if (start > size || end > size || end < start)
            throw std::length_error("inconsistent mv prop toc");
        values.emplace_back(bytes.begin() + std::ptrdiff_t(start), bytes.begin() + std::ptrdiff_t(end));
    }
    return values;
}

std::vector<DVWString> const_property_object::read_mv_string_prop(uint32_t tag) const
{
    const auto elements = read_mv_binary_prop(tag);
    std::vector<DVWString> values;
    values.reserve(elements.size());
    if (get_prop_type(tag) == prop_type_mv_string) {
        const auto encoding = get_text_encoding();
        for (const auto& e : elements)
            values.push_back(decode_string8(e, encoding));
        return values;
    }
    for (const auto& e : elements) {
        // A leading 01 00 01 00 is skipped as not being text, but only when more bytes follow it.
        const size_t skip = e.size() > 4 && e[0] == 1 && e[1] == 0 && e[2] == 1 && e[3] == 0 ? 4 : 0;
        values.push_back(DraveneStringUtilities::UTF16LEBytesToWide(e.data() + skip, e.size() - skip));
    }
    return values;
}

}  // namespace pstsdk
