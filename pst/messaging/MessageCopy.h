// Copying a message of one PST or OST file into a message of another PST file: its properties,
// recipient rows, attachments and embedded messages, with every named property translated from
// the source's named-property map to the target's (message::copy_to in Message.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "pst/messaging/Message.h"

namespace pstsdk {

// Named property ids of one source file and what they became in one target file, kept for the
// whole copy of a message (an unresolved id is looked up once).
class prop_tag_translator {
public:
    prop_tag_translator(pst& source, pst& target) : m_source(source), m_target(target) {}
    // The target's tag, or empty when the source names a property its map cannot resolve or the
    // target's map cannot take (each such property is counted in the result of the copy).
    std::optional<uint32_t> translate(uint32_t tag);

private:
    pst& m_source;
    pst& m_target;
    std::map<uint16_t, std::optional<uint16_t>> m_ids;
};

// The tag of the same property in the target file: the tag itself below 0x8000; otherwise the
// named property is looked up in the target's map, and added when absent. key_not_found<unsigned
// short> or std::runtime_error when the source's map does not resolve the id, named_prop_refused
// when the target's map cannot take it.
uint32_t map_prop_tag(uint32_t tag, pst& source, pst& target);

// One property from a property object (a bag or a table row) into a bag, under the target tag;
// when a table is given, the row of the target's node mirrors the value where the table has a
// column of the same kind. False when the value's type is not copied (PT_OBJECT, PT_ERROR): it is
// counted and logged by the caller.
bool copy_prop(uint32_t sourceTag, uint32_t targetTag, const_property_object& source, property_bag& target,
               table_impl* table);

// Every row of the source's recipient table into the target's, with the same row ids; columns
// the target lacks are added. The target table is saved into its message, which the message's
// save writes to the file's node tree.
void copy_recipient_rows(table_impl& source, pst& sourceFile, table_impl& target, prop_tag_translator& tags,
                         message_copy_result& result);

}  // namespace pstsdk
