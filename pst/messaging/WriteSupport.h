// What the message and folder writers share: the tags they write and the copy of a template
// table into a new node.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/WideString.h"
#include "pst/ltp/Table.h"

namespace pstsdk {

inline constexpr uint32_t tag_message_class = 0x001A001F;
inline constexpr uint32_t tag_message_size = 0x0E080003;
inline constexpr uint32_t tag_has_attachments = 0x0E1B000B;
inline constexpr uint32_t tag_creation_time = 0x30070040;
inline constexpr uint32_t tag_last_modification_time = 0x30080040;
inline constexpr uint32_t tag_search_key = 0x300B0102;
inline constexpr uint32_t tag_unread_count = 0x36030003;
inline constexpr uint32_t tag_subfolders = 0x360A000B;
inline constexpr uint32_t tag_container_class = 0x3613001F;
inline constexpr uint32_t tag_attach_size = 0x0E200003;
inline constexpr uint32_t tag_attach_data_object = 0x3701000D;
inline constexpr uint32_t tag_attach_data_binary = 0x37010102;
inline constexpr uint32_t tag_rendering_position = 0x370B0003;
inline constexpr uint32_t message_flag_has_attachments = 0x10;
inline constexpr uint16_t nid_type_attachment = 0x05;

// The empty tables new folders and messages get copies of.
inline constexpr node_id nid_hierarchy_table_template = 0x60D;
inline constexpr node_id nid_contents_table_template = 0x60E;
inline constexpr node_id nid_associated_contents_table_template = 0x60F;

// The target (new, empty) gets its own copy of the template node's blocks: sharing them would
// let the first change to either free blocks the other still names.
void copy_template_node(const std::shared_ptr<node_impl>& target, node_id templateId);

// UTF-16LE bytes without a terminator.
std::vector<uint8_t> utf16_bytes(const DVWString& text);

// Fixed-size and variable-size cells go only into columns of the same kind, so that a number
// is never taken for a heap reference or the other way round.
bool column_takes_fixed(const table_impl& table, uint32_t tag);
bool column_takes_variable(const table_impl& table, uint32_t tag);

// The current time as Unix seconds.
int64_t now_unix_seconds();

}  // namespace pstsdk
