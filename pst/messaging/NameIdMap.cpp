/*
 * Translates between named properties and 16-bit property ids, in both directions, from the
 * streams stored in the map's node. A query first turns the property set into a GUID index, then
 * searches one hash bucket, or the whole entry stream when there are no buckets. A match at entry
 * index i becomes id 0x8000 + i. String names are confirmed by following the entry back to the
 * string stream. Answers, absences included, are remembered until the bag's change count moves.
 */
#include "pst/messaging/NameIdMap.h"

#include <stdexcept>

#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/ndb/Crc.h"

namespace pstsdk {

namespace {

constexpr size_t kRecordSize = 8;
constexpr size_t kGuidSize = 16;
// Indices 0, 1 and 2 stand for fixed sets that occupy no bytes in the GUID stream, so its first
// GUID has index 3.
constexpr uint16_t kFirstStreamGuid = 3;

std::vector<uint8_t> Utf16Bytes(const DVWString& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t c : text) {
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    }
    return bytes;
}

}  // namespace

// The bucket count is read once and kept, because it is the modulus of every bucket choice; 0
// marks the map as damaged.
name_id_map::name_id_map(const node& n) : property_bag(n)
{
    m_bucket_count = uint32_t(read_4byte_value(tag_nameid_bucket_count));
}

std::vector<uint8_t> name_id_map::read_stream(uint32_t tag) const
{
    // An absent stream reads as empty, so a map without entries or extra GUIDs needs no special
    // case in the callers.
    if (!prop_exists(tag))
        return {};
    return read_variable_value(tag);
}

uint32_t name_id_map::get_entry_count() const
{
    // The division drops a trailing partial record: 20 bytes count as 2 entries.
    return prop_exists(tag_nameid_stream_entry) ? uint32_t(get_prop_size(tag_nameid_stream_entry) / kRecordSize) : 0;
}

uint32_t name_id_map::get_guid_count() const
{
    return prop_exists(tag_nameid_stream_guid) ? uint32_t(get_prop_size(tag_nameid_stream_guid) / kGuidSize) : 0;
}

uint16_t name_id_map::guid_to_index(const guid& g) const
{
    if (const auto index = find_guid_index(g))
        return *index;
    throw key_not_found<guid>(g);
}

std::optional<uint16_t> name_id_map::find_guid_index(const guid& g) const
{
    if (g == ps_none)
        return 0;
    if (g == ps_mapi)
        return 1;
    if (g == ps_public_strings)
        return 2;
    const auto stream = read_stream(tag_nameid_stream_guid);
    // The bound admits whole GUIDs only, so leftover bytes at the end are never read as one.
    for (size_t i = 0; i + kGuidSize <= stream.size(); i += kGuidSize) {
        if (guid::from_bytes(stream.data() + i) == g)
            return uint16_t(i / kGuidSize + kFirstStreamGuid);
    }
    return std::nullopt;
}

guid name_id_map::index_to_guid(uint16_t index) const
{
    if (index == 0)
        return ps_none;
    if (index == 1)
        return ps_mapi;
    if (index == 2)
        return ps_public_strings;
    const auto stream = read_stream(tag_nameid_stream_guid);
    // The fixed indices have returned by now, so the subtraction cannot go below zero. Index 5
    // starts at byte 32 and needs a stream of at least 48 bytes.
    const size_t at = size_t(index - kFirstStreamGuid) * kGuidSize;
    if (at + kGuidSize > stream.size())
        throw std::runtime_error("Guid index out of bound.");
    return guid::from_bytes(stream.data() + at);
}

DVWString name_id_map::read_name_string(uint32_t offset) const
{
    const auto stream = read_stream(tag_nameid_stream_string);
    // The stored offset and length come from the file: both must leave the entry inside the stream.
    if (uint64_t(offset) + 4 > stream.size())
        throw database_corrupt("named property name past the end of the string stream");
    // The check above guarantees the four length bytes exist and keeps the next subtraction from
    // wrapping. With a 20-byte stream and offset 8, the length may be at most 8. It counts bytes,
    // not characters.
    const uint32_t length = uint32_t(read_le(stream.data() + offset, 4));
    if (uint64_t(length) > stream.size() - offset - 4)
        throw database_corrupt("named property name past the end of the string stream");
    return DraveneStringUtilities::UTF16LEBytesToWide(stream.data() + offset + 4, length);
}

named_prop name_id_map::named_prop_at(uint32_t k) const
{
    const auto entries = read_stream(tag_nameid_stream_entry);
    if (uint64_t(k) * kRecordSize + kRecordSize > entries.size())
        throw std::runtime_error("NameId index out of bounds.");
    const uint8_t* record = entries.data() + size_t(k) * kRecordSize;
    const uint32_t key = uint32_t(read_le(record, 4));
    // Bit 0 tells a string name from a number and the upper 15 bits are the GUID index: 7 means a
    // string in set 3, 6 a number in the same set. The key is a string stream offset in the first
    // case and the number itself in the second.
    const uint16_t guidAndKind = uint16_t(read_le(record + 4, 2));
    const guid set = index_to_guid(uint16_t(guidAndKind >> 1));
    if (guidAndKind & 1)
        return named_prop(set, read_name_string(key));
    return named_prop(set, key);
}

uint32_t name_id_map::hash_value(const named_prop& p)
{
    if (!p.is_string)
        return p.id;
    const auto bytes = Utf16Bytes(p.name);
    return PSTComputeCRC(bytes.data(), bytes.size());
}

bool name_id_map::entry_matches(uint32_t key, uint16_t guidAndKind, uint16_t index, const named_prop& p,
                                uint32_t hash, uint16_t wGuid) const
{
    // The cheap comparisons come first, since confirming a string name reads the streams again.
    // For a number the hash is the number itself, so equality here already settles the match.
    if (key != hash || (guidAndKind & 1) != (p.is_string ? 1 : 0) || (guidAndKind >> 1) != wGuid)
        return false;
    if (!p.is_string)
        return true;
    // Two names may share a CRC: only the stored name itself decides.
    return named_prop_at(index).name == p.name;
}

std::optional<uint16_t> name_id_map::find_in_bucket(const named_prop& p, uint16_t wGuid) const
{
    const uint32_t hash = hash_value(p);
    // Needs a bucket count other than 0, which find_named_uncached ensures. The choice must agree
    // with the one in add. For number 0x8554 in set 3 with 251 buckets: 6 ^ 0x8554 is 34130, and
    // 34130 % 251 gives bucket 245.
    const uint32_t bucket = ((uint32_t(wGuid) << 1 | (p.is_string ? 1u : 0u)) ^ hash) % m_bucket_count;
    const uint32_t tag = nameid_bucket_tag(bucket);
    if (!prop_exists(tag))
        return std::nullopt;
    hnid_istream in(const_cast<name_id_map*>(this)->open_prop_stream(tag));
    uint8_t record[kRecordSize];
    // A final piece shorter than a record ends the search instead of being interpreted.
    while (in.read(reinterpret_cast<char*>(record), kRecordSize) && in.gcount() == std::streamsize(kRecordSize)) {
        const uint16_t index = uint16_t(read_le(record + 6, 2));
        // Property ids end at 0xFFFF: a larger index can name no property.
        if (index >= 0x8000)
            continue;
        if (entry_matches(uint32_t(read_le(record, 4)), uint16_t(read_le(record + 4, 2)), index, p, hash, wGuid))
            return uint16_t(0x8000 + index);
    }
    return std::nullopt;
}

std::optional<uint16_t> name_id_map::find_by_scan(const named_prop& p, uint16_t wGuid) const
{
    const auto entries = read_stream(tag_nameid_stream_entry);
    const uint32_t number = p.is_string ? 0 : p.id;
    for (size_t at = 0; at + kRecordSize <= entries.size() && at / kRecordSize < 0x8000; at += kRecordSize) {
        const uint16_t index = uint16_t(at / kRecordSize);
        const uint16_t guidAndKind = uint16_t(read_le(entries.data() + at + 4, 2));
        if ((guidAndKind >> 1) != wGuid || (guidAndKind & 1) != (p.is_string ? 1 : 0))
            continue;
        // For a string the entry's key is an offset and not a hash, so it cannot be compared
        // directly; the name is fetched instead.
        if (p.is_string ? named_prop_at(index).name == p.name : uint32_t(read_le(entries.data() + at, 4)) == number)
            return uint16_t(0x8000 + index);
    }
    return std::nullopt;
}

uint16_t name_id_map::lookup(const named_prop& p) const
{
    if (const auto id = find_named(p))
        return *id;
    throw key_not_found<named_prop>(p);
}

// Strings have id 0, so they fall through to the set and name, while numbers are mostly told apart
// before any GUID is compared. All four fields take part, so two different properties never share
// a remembered answer.
bool name_id_map::named_prop_order::operator()(const named_prop& a, const named_prop& b) const
{
    if (a.is_string != b.is_string)
        return a.is_string < b.is_string;
    if (a.id != b.id)
        return a.id < b.id;
    if (a.set_guid == b.set_guid)
        return a.name < b.name;
    return a.set_guid < b.set_guid;
}

std::optional<uint16_t> name_id_map::find_named(const named_prop& p) const
{
    // Must run before the search below: an addition changes the bag, and a remembered absence
    // would otherwise hide the new entry.
    if (m_found_at != change_count()) {
        m_found.clear();
        m_found_at = change_count();
    }
    if (const auto known = m_found.find(p); known != m_found.end())
        return known->second;
    const auto id = find_named_uncached(p);
    // A map that cannot be read throws above and keeps nothing. What is kept grows with the
    // distinct names callers ask, never with the file.
    m_found.emplace(p, id);
    return id;
}

std::optional<uint16_t> name_id_map::find_named_uncached(const named_prop& p) const
{
    // A set without an index cannot have entries, so the search ends before any bucket is read.
    const auto wGuid = find_guid_index(p.set_guid);
    if (!wGuid)
        return std::nullopt;
    // PS_MAPI properties are the plain property ids below 0x8000; the map holds none of them.
    if (*wGuid == 1) {
        if (!p.is_string && p.id < 0x8000)
            return uint16_t(p.id);
        return std::nullopt;
    }
    return is_damaged() ? find_by_scan(p, *wGuid) : find_in_bucket(p, *wGuid);
}

bool name_id_map::exists(const named_prop& p) const
{
    // Converters ask for many names a file never mapped, once per item: an absent name answers
    // without an exception; only a map that cannot be read throws, and that is no answer either.
    try {
        return find_named(p).has_value();
    } catch (const std::exception&) {
        return false;
    }
}

std::shared_ptr<name_id_map> pst::get_name_id_map()
{
    // Built on first use and then shared, so callers also share its remembered answers. If
    // construction throws, m_map stays empty and the next call tries again.
    if (!m_map)
        m_map = std::make_shared<name_id_map>(node(m_db->open_node(nid_name_id_map)));
    return m_map;
}

}  // namespace pstsdk
