#include "pst/ltp/MessageDelete.h"

#include "pst/ltp/Folder.h"
#include "pst/ltp/PropertyObject.h"
#include "pst/ltp/Table.h"

namespace pstsdk {

namespace {

constexpr uint32_t kMessageFlags = 0x0E070003;
constexpr uint32_t kUnreadCount = 0x36030003;
constexpr uint32_t kMessageRead = 0x01;

node_id SiblingNode(node_id folder, uint16_t type)
{
    return (folder & ~0x1Fu) | type;
}

uint32_t CountLessOne(const property_bag& bag, uint32_t tag)
{
    if (!bag.prop_exists(tag))
        return 0;
    const uint32_t count = uint32_t(bag.read_4byte_value(tag));
    return count == 0 ? 0 : count - 1;
}

}  // namespace

void delete_message(const shared_db_ptr& db, node_id message)
{
    const NBTLEAFENTRY_INFO entry = db->find_node_entry(message);
    const node_id folder = entry.parent_nid;
    bool unread = false;
    {
        const property_bag bag(node(db->open_node(message)));
        unread = bag.prop_exists(kMessageFlags) && (bag.read_4byte_value(kMessageFlags) & kMessageRead) == 0;
    }
    if (folder != 0 && db->has_node(folder) && db->has_node(SiblingNode(folder, nid_type_contents_table))) {
        const auto contents = open_table(node(db->open_node(SiblingNode(folder, nid_type_contents_table))));
        if (const auto row = [&]() -> std::optional<uint64_t> {
                try {
                    return contents->lookup_row(message);
                } catch (const key_not_found<unsigned int>&) {
                    return std::nullopt;
                }
            }()) {
            contents->delete_row(*row);
            contents->save();
        }
        property_bag bag(node(db->open_node(folder)));
        const uint32_t count = CountLessOne(bag, tag_content_count);
        const uint32_t unreadCount = unread ? CountLessOne(bag, kUnreadCount)
                                            : (bag.prop_exists(kUnreadCount) ? uint32_t(bag.read_4byte_value(kUnreadCount)) : 0);
        if (bag.prop_exists(tag_content_count))
            bag.write_fixed_prop(tag_content_count, count);
        if (unread && bag.prop_exists(kUnreadCount))
            bag.write_fixed_prop(kUnreadCount, unreadCount);
        bag.save();
        // The folder's row in its parent's hierarchy table shows the same counts.
        const node_id parent = db->find_node_entry(folder).parent_nid;
        const node_id hierarchy = SiblingNode(parent, nid_type_hierarchy_table);
        if (parent != 0 && parent != folder && db->has_node(hierarchy)) {
            const auto table = open_table(node(db->open_node(hierarchy)));
            try {
                const uint64_t row = table->lookup_row(folder);
                if (table->has_column(tag_content_count) && table->prop_exists(row, tag_content_count))
                    table->set_cell_value(row, tag_content_count, count);
                if (unread && table->has_column(kUnreadCount) && table->prop_exists(row, kUnreadCount))
                    table->set_cell_value(row, kUnreadCount, unreadCount);
                table->save();
            } catch (const key_not_found<unsigned int>&) {
                // A folder its parent's table does not list has no row to keep in step.
            }
        }
    }
    db->delete_node(message);
}

}  // namespace pstsdk
