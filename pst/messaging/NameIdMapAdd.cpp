// Adding named properties to the file's map: the GUID, string and entry streams and the hash
// bucket each get the new record appended; every stream is rewritten whole.
#include <stdexcept>

#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/NameIdMap.h"

namespace pstsdk {

namespace {

void AppendNameIdLe(std::vector<uint8_t>& out, uint64_t value, size_t width)
{
    // Low byte first: 0x8554 in width 2 gives 54 85. Bits above the width are dropped.
    for (size_t i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// The first three fields are integers and go out little-endian; data4 is a byte array and keeps
// its order. Lookups compare against GUIDs decoded from these bytes.
std::vector<uint8_t> GuidBytes(const guid& g)
{
    std::vector<uint8_t> bytes;
    AppendNameIdLe(bytes, g.data1, 4);
    AppendNameIdLe(bytes, g.data2, 2);
    AppendNameIdLe(bytes, g.data3, 2);
    bytes.insert(bytes.end(), g.data4.begin(), g.data4.end());
    return bytes;
}

}  // namespace

void name_id_map::append_to_stream(uint32_t tag, const std::vector<uint8_t>& bytes)
{
    // An absent stream starts out empty, so the first append creates it.
    std::vector<uint8_t> stream = read_stream(tag);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    write_variable_prop(tag, stream);
}

void name_id_map::add(const named_prop& p)
{
    if (exists(p))
        throw duplicate_key<unsigned short>(p.is_string ? 0 : uint16_t(p.id));
    // Without buckets no reader could find the new entry.
    if (is_damaged())
        throw named_prop_refused("the named-property map is damaged; nothing is added to it");
    if (p.is_string && p.name.empty())
        throw named_prop_refused("a named property needs a name");
    // The current count becomes the index of the new record, so it has to be taken before the
    // entry stream grows.
    const uint32_t k = m_entry_count_for_testing ? *m_entry_count_for_testing : get_entry_count();
    // Past this the id 0x8000 + k no longer fits 16 bits and would wrap onto ordinary properties.
    if (k >= max_named_prop_entries)
        throw named_prop_refused("the named-property map has no property id left");

    std::optional<uint16_t> known;
    try {
        known = guid_to_index(p.set_guid);
    } catch (const key_not_found<guid>&) {
    }
    uint32_t wGuid = 0;
    if (known) {
        wGuid = *known;
    } else {
        // With two GUIDs stored, at indices 3 and 4, the new one gets 5. The count is taken before
        // the GUID is appended, and the limit is tested before anything is written.
        wGuid = get_guid_count() + uint16_t(3);
        if (wGuid > max_named_prop_guid_index)
            throw named_prop_refused("the named-property map has no property-set index left");
    }

    const uint32_t hash = hash_value(p);
    const uint16_t kind = uint16_t((wGuid << 1) | (p.is_string ? 1u : 0u));
    if (!known)
        append_to_stream(tag_nameid_stream_guid, GuidBytes(p.set_guid));

    uint32_t key = p.id;
    if (p.is_string) {
        const std::vector<uint8_t> name = DraveneStringUtilities::WideToUTF16LEBytes(p.name);
        std::vector<uint8_t> entry;
        AppendNameIdLe(entry, name.size(), 4);
        entry.insert(entry.end(), name.begin(), name.end());
        const std::vector<uint8_t> strings = read_stream(tag_nameid_stream_string);
        // Offsets are stored in 32 bits, so the stream may not grow beyond what they can address.
        // Written as a subtraction, the test cannot overflow.
        if (strings.size() > 0xFFFFFFFFull - entry.size())
            throw named_prop_refused("the named-property string stream is full");
        // The old size is the offset at which the new length and name begin, so it must be noted
        // before the append.
        key = uint32_t(strings.size());
        append_to_stream(tag_nameid_stream_string, entry);
    }

    // The position of this record in the stream is what lookups turn into the id, so it must land
    // at index k.
    std::vector<uint8_t> record;
    AppendNameIdLe(record, key, 4);
    AppendNameIdLe(record, kind, 2);
    AppendNameIdLe(record, k, 2);
    append_to_stream(tag_nameid_stream_entry, record);

    // The bucket's copy carries the hash where the entry stream has the key. The two differ only
    // for strings, whose entry holds an offset.
    std::vector<uint8_t> bucketRecord;
    AppendNameIdLe(bucketRecord, hash, 4);
    AppendNameIdLe(bucketRecord, kind, 2);
    AppendNameIdLe(bucketRecord, k, 2);
    // Kind already combines the GUID index and the string bit, so this picks the same bucket that
    // find_in_bucket searches.
    append_to_stream(nameid_bucket_tag((uint32_t(kind) ^ hash) % m_bucket_count), bucketRecord);
    save();
}

uint16_t name_id_map::lookup_or_add_id_named_prop(const guid& set, uint32_t number, bool create)
{
    const named_prop p(set, number);
    // Asking first keeps add from throwing duplicate_key for a property already mapped. Without
    // create, an absent property makes the lookup below throw.
    if (create && !exists(p))
        add(p);
    return lookup(p);
}

uint16_t name_id_map::lookup_or_add_string_named_prop(const guid& set, const DVWString& name, bool create)
{
    const named_prop p(set, name);
    if (create && !exists(p))
        add(p);
    return lookup(p);
}

uint16_t pst::lookup_or_add_id_named_prop(uint16_t number, const guid& set)
{
    // Always creates, so asking for an unmapped property changes the map.
    return get_name_id_map()->lookup_or_add_id_named_prop(set, number, true);
}

uint16_t pst::lookup_or_add_string_named_prop(DVWString name, const guid& set)
{
    return get_name_id_map()->lookup_or_add_string_named_prop(set, name, true);
}

}  // namespace pstsdk
