/*
 * Helpers for writing messages and folders: they fill a new node from a template of the same
 * database, encode text, read the clock and match a cell's kind to its column.
 */
#include "pst/messaging/WriteSupport.h"

#include <ctime>

#include "core/text/StringConversions.h"
#include "pst/ndb/Node.h"

namespace pstsdk {

namespace {

bool IsVariableType(uint16_t type)
{
    switch (type) {
    case 0x000D: case 0x001E: case 0x001F: case 0x0048: case 0x0102:
        return true;
    default:
        // The 0x1000 bit marks multi-valued types: 0x1003 is variable, 0x0003 is not.
        return (type & 0x1000) != 0;
    }
}

bool HasColumn(const table_impl& table, uint32_t tag)
{
    return table.has_column(tag);
}

}  // namespace

void copy_template_node(const std::shared_ptr<node_impl>& target, node_id templateId)
{
    target->copy_content_from(target->get_db()->open_node(templateId));
}

std::vector<uint8_t> utf16_bytes(const DVWString& text)
{
    return DraveneStringUtilities::WideToUTF16LEBytes(text);
}

bool column_takes_fixed(const table_impl& table, uint32_t tag)
{
    // A missing column takes neither kind, and its type is never asked for.
    return HasColumn(table, tag) && !IsVariableType(table.get_prop_type(tag));
}

bool column_takes_variable(const table_impl& table, uint32_t tag)
{
    return HasColumn(table, tag) && IsVariableType(table.get_prop_type(tag));
}

int64_t now_unix_seconds()
{
    return int64_t(std::time(nullptr));
}

}  // namespace pstsdk
