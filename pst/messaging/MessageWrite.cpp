// Writing a message's properties (mirrored into its contents-table row) and saving the message.
#include <algorithm>
#include <climits>
#include <string>

#include "core/text/StringConversions.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/SearchKey.h"
#include "pst/messaging/TimeValues.h"
#include "pst/messaging/WriteSupport.h"

namespace pstsdk {

namespace {

template <typename T>
const T& Pointed(const void* value)
{
    return **static_cast<const T* const*>(value);
}

template <typename T>
T Scalar(const void* value)
{
    return *static_cast<const T*>(value);
}

}  // namespace

std::optional<std::pair<std::shared_ptr<table_impl>, uint64_t>> message::mirrored_row(uint32_t tag)
{
    if (!m_parent)
        return std::nullopt;
    // A folder without a readable contents table, a message it does not list or a tag without a
    // column: the property is written alone.
    try {
        const auto contents = m_parent->get_contents_table();
        if (!contents->has_column(tag))
            return std::nullopt;
        return std::make_pair(contents, contents->lookup_row(get_id()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void message::write_prop(uint32_t tag, const void* value)
{
    const auto row = mirrored_row(tag);
    const uint16_t type = uint16_t(tag & 0xFFFF);
    std::optional<uint64_t> cellValue;
    std::optional<std::vector<uint8_t>> cellBytes;
    switch (type) {
    case prop_type_short: {
        const uint16_t v = Scalar<uint16_t>(value);
        m_bag.write_short_prop(tag, v);
        cellValue = uint64_t(int64_t(int16_t(v)));
        break;
    }
    case prop_type_long: {
        const int32_t v = Scalar<int32_t>(value);
        m_bag.write_long_prop(tag, uint32_t(v));
        cellValue = uint64_t(int64_t(v));
        break;
    }
    case prop_type_boolean: {
        const uint8_t v = Scalar<uint8_t>(value);
        m_bag.write_bool_prop(tag, v);
        cellValue = v;
        break;
    }
    case prop_type_longlong: {
        const uint64_t v = uint64_t(Scalar<int64_t>(value));
        m_bag.write_int64_prop(tag, v);
        cellValue = v;
        break;
    }
    case prop_type_systime: {
        const uint64_t filetime = time_t_to_filetime(Scalar<int64_t>(value));
        m_bag.write_int64_prop(tag, filetime);
        cellValue = filetime;
        break;
    }
    case prop_type_string: {
        const std::string& text = Pointed<std::string>(value);
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        if (!bytes.empty())
            m_bag.write_variable_prop(tag, bytes);
        // The row holds the same text, in whichever string type its column has; bodies and
        // other long values have no column, and are not copied for one.
        if (!row)
            break;
        auto encoding = m_bag.get_text_encoding();
        if (!encoding)
            encoding = DraveneStringUtilities::EncodingForCodePage(1252);
        cellBytes = utf16_bytes(decode_string8(bytes, encoding));
        break;
    }
    case prop_type_wstring: {
        const DVWString& text = Pointed<DVWString>(value);
        if (!text.empty())
            m_bag.write_string_prop(tag, text);
        if (row)
            cellBytes = utf16_bytes(text);
        break;
    }
    case prop_type_binary: {
        const std::vector<uint8_t>& bytes = Pointed<std::vector<uint8_t>>(value);
        // Also when empty: a stale earlier value would no longer match the row.
        m_bag.write_variable_prop(tag, bytes);
        if (row)
            cellBytes = bytes;
        break;
    }
    case 0x1002:
        m_bag.write_mv_int16_prop(tag, Pointed<std::vector<uint16_t>>(value));
        return;
    case 0x1003:
        m_bag.write_mv_int32_prop(tag, Pointed<std::vector<uint32_t>>(value));
        return;
    case 0x1014:
        m_bag.write_mv_int64_prop(tag, Pointed<std::vector<uint64_t>>(value));
        return;
    case prop_type_mv_wstring:
        m_bag.write_mv_string_prop(tag, Pointed<std::vector<DVWString>>(value));
        return;
    case 0x1040:
        m_bag.write_mv_time_prop(tag, Pointed<std::vector<int64_t>>(value));
        return;
    case prop_type_mv_binary:
        m_bag.write_mv_binary_prop(tag, Pointed<std::vector<std::vector<uint8_t>>>(value));
        return;
    default:
        return;
    }
    if (!row)
        return;
    auto& [table, index] = *row;
    if (cellValue && column_takes_fixed(*table, tag))
        table->set_cell_value(index, tag, *cellValue);
    else if (cellBytes && column_takes_variable(*table, tag))
        table->write_prop(index, tag, *cellBytes);
}

void message::write_new_message_props(const DVWString& messageClass, bool onlyAbsent)
{
    // At a copy's save the values land in the middle of a full tree: written once for them all.
    m_bag.hold_tree();
    try {
        write_new_message_props_held(messageClass, onlyAbsent);
    } catch (...) {
        m_bag.write_held_tree();
        throw;
    }
    m_bag.write_held_tree();
}

void message::write_new_message_props_held(const DVWString& messageClass, bool onlyAbsent)
{
    const auto wanted = [&](uint32_t tag) { return !onlyAbsent || !m_bag.prop_exists(tag); };
    const DVWString* cls = &messageClass;
    if (wanted(tag_message_class))
        write_prop(tag_message_class, &cls);
    const int64_t now = now_unix_seconds();
    if (wanted(tag_last_modification_time))
        write_prop(tag_last_modification_time, &now);
    if (wanted(tag_creation_time))
        write_prop(tag_creation_time, &now);
    const int32_t flags = 0;
    if (wanted(tag_message_flags))
        write_prop(tag_message_flags, &flags);
    if (m_parent) {
        const auto contents = m_parent->get_contents_table();
        if (!contents->has_column(tag_search_key))
            contents->add_column(tag_search_key);
    }
    if (wanted(tag_search_key)) {
        const std::vector<uint8_t> key = make_search_key();
        const std::vector<uint8_t>* keyPointer = &key;
        write_prop(tag_search_key, &keyPointer);
    }
}

void message::save()
{
    if (m_new_props_at_save) {
        write_new_message_props(*m_new_props_at_save, true);
        m_new_props_at_save.reset();
    }
    for (auto& [attachmentId, embedded] : m_pending_embedded) {
        property_bag attachmentBag(node(m_bag.get_node()->lookup_subnode(attachmentId)));
        const node_id embeddedId = embedded->get_id();
        const uint64_t total = attachmentBag.get_node()->lookup_subnode(embeddedId)->total_size();
        std::vector<uint8_t> reference(8);
        for (size_t i = 0; i < 4; ++i) {
            reference[i] = uint8_t(embeddedId >> (8 * i));
            reference[4 + i] = uint8_t(total >> (8 * i));
        }
        attachmentBag.write_raw_prop(tag_attach_data_object, reference);
        const uint32_t size = uint32_t(attachmentBag.estimate_size() + total);
        attachmentBag.write_long_prop(tag_attach_size, size);
        attachmentBag.save();
        const auto attachments = get_attachment_table();
        const uint64_t row = attachments->lookup_row(attachmentId);
        if (column_takes_fixed(*attachments, tag_attach_size))
            attachments->set_cell_value(row, tag_attach_size, size);
    }
    // The tables go into the message's node, which is saved once below with everything.
    if (m_attachment_table)
        m_attachment_table->save_into_owner();
    if (m_recipient_table)
        m_recipient_table->save_into_owner();
    const int32_t size = int32_t(uint32_t(m_bag.get_node()->total_size()));
    write_prop(tag_message_size, &size);
    m_bag.save();

    const bool read = m_bag.prop_exists(tag_message_flags) &&
                      (m_bag.read_4byte_value(tag_message_flags) & message_flag_read) != 0;
    if (read == m_read || !m_parent)
        return;
    const property_bag& folderBag = m_parent->get_property_bag();
    const int64_t unread = folderBag.prop_exists(tag_unread_count) ? int64_t(int32_t(folderBag.read_4byte_value(tag_unread_count))) : 0;
    const int64_t changed = read ? std::max<int64_t>(0, unread - 1) : unread + 1;
    m_parent->set_unread_count(int32_t(std::min<int64_t>(changed, INT32_MAX)));
    // The folder's own count is saved with its row, so the two never part at a commit.
    if (!m_parent->saves_deferred())
        m_parent->get_property_bag().save();
    m_read = read;
}

void message::abandon()
{
    // Deepest first: an embedded message's unsaved sub-nodes are named by no tree above it.
    for (auto& [attachmentId, embedded] : m_pending_embedded)
        embedded->abandon();
    m_bag.get_node()->release_unsaved_subnodes();
}

}  // namespace pstsdk
