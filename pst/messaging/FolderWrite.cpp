// Creating messages and sub-folders in a folder, finding sub-folders by name, and keeping a
// folder's counts and flags in step with its row in its parent's hierarchy table.
#include <climits>

#include "pst/ltp/MessageDelete.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/WriteSupport.h"

namespace pstsdk {

namespace {

// Replication columns and PidTagItemTemporaryFlags of a new contents-table row.
constexpr uint32_t kZeroedContentsCells[] = {0x0E300102, 0x0E330014, 0x0E340102, 0x0E380003,
                                             0x0E3C0102, 0x0E3D0102, 0x10970003};

uint32_t CountOrZero(const property_bag& bag, uint32_t tag)
{
    return bag.prop_exists(tag) ? uint32_t(bag.read_4byte_value(tag)) : 0;
}

uint32_t OneMore(uint32_t count)
{
    return count >= uint32_t(INT32_MAX) ? count : count + 1;
}

}  // namespace

void folder::set_row_cell_in_parent(uint32_t tag, uint64_t value, bool saveTable)
{
    if (!m_parent)
        return;
    const auto table = m_parent->get_hierarchy_table();
    if (column_takes_fixed(*table, tag))
        table->set_cell_value(table->lookup_row(get_id()), tag, value);
    if (saveTable)
        table->save();
}

void folder::set_has_sub_folders(uint8_t flag)
{
    m_bag.write_bool_prop(tag_subfolders, flag);
    set_row_cell_in_parent(tag_subfolders, flag);
}

void folder::set_unread_count(int32_t count)
{
    m_bag.write_long_prop(tag_unread_count, uint32_t(count));
    set_row_cell_in_parent(tag_unread_count, uint64_t(int64_t(count)), !m_saves_deferred);
}

void folder::save()
{
    // The tables stay open: each is what its node now holds, and opening a long contents table
    // again reads every page of it. What a commit wrote is dropped from memory by the commit.
    for (auto* slot : {&m_hierarchy_table, &m_contents_table, &m_associated_contents_table}) {
        if (*slot)
            (*slot)->save();
    }
    if (m_parent)
        m_parent->get_hierarchy_table()->save();
    m_bag.save();
}

void folder::remove_message(node_id id)
{
    // The deletion works on the file's nodes: what this object holds goes there first, and is
    // read back after, so that neither side's counts or rows overwrite the other's.
    save();
    delete_message(m_db, id);
    // The deletion changed the tables' nodes in the file: opened again on next use.
    for (auto* slot : {&m_hierarchy_table, &m_contents_table, &m_associated_contents_table})
        slot->reset();
    m_bag = property_bag(node(m_db->open_node(get_id())));
    if (m_parent)
        m_parent->m_hierarchy_table.reset();
}

std::shared_ptr<message> folder::create_message(const DVWString& messageClass, bool newPropsAtSave)
{
    const auto self = shared_from_this();
    // Everything that can fail for want of a property is read before anything is made; a
    // folder without counts starts them at 0.
    const uint32_t contentCount = CountOrZero(m_bag, tag_content_count);
    const uint32_t unreadCount = CountOrZero(m_bag, tag_unread_count);
    const auto contents = get_contents_table();

    const node_id id = m_db->allocate_node_id(nid_type_message);
    const auto created = m_db->create_node(id);
    created->set_parent_id(get_id());
    const auto recipients = created->create_subnode(nid_recipient_table);
    if (!m_recipient_template)
        m_recipient_template = m_db->open_node(nid_recipient_table);
    recipients->copy_content_from(m_recipient_template);
    created->save_subnode(recipients);
    const uint64_t row = contents->add_row(id);

    const auto m = message::open(node(created), self, {});
    if (newPropsAtSave) {
        // The row takes the search key whenever it comes.
        if (!contents->has_column(tag_search_key))
            contents->add_column(tag_search_key);
        m->m_new_props_at_save = messageClass;
    } else {
        m->write_new_message_props(messageClass);
    }
    std::vector<table_cell> zeroed;
    for (const uint32_t tag : kZeroedContentsCells) {
        if (column_takes_fixed(*contents, tag) || column_takes_variable(*contents, tag))
            zeroed.push_back({tag, 0, std::nullopt});
    }
    if (!zeroed.empty())
        contents->write_cells(row, zeroed);

    const uint32_t newCount = OneMore(contentCount);
    m_bag.write_long_prop(tag_content_count, newCount);
    // Saved with the unread count's change just below.
    set_row_cell_in_parent(tag_content_count, newCount, false);
    set_unread_count(int32_t(OneMore(unreadCount)));

    // Deferred, the message is saved by its writer once it is filled: saved here as well, its
    // first blocks would be replaced at once.
    if (!m_saves_deferred) {
        contents->save();
        m_bag.save();
        m->save();
    }
    return m;
}

std::shared_ptr<folder> folder::open_sub_folder(const DVWString& name)
{
    if (const auto cached = m_subfolders_by_name.find(name); cached != m_subfolders_by_name.end()) {
        if (auto living = cached->second.lock())
            return living;
        // The object is gone, the folder is not: find it again below.
        m_subfolders_by_name.erase(cached);
    }
    const folder_range children = child_folders();
    for (auto it = children.begin(); it != children.end(); ++it) {
        auto child = *it;
        if (child->get_name() == name) {
            m_subfolders_by_name[name] = child;
            return child;
        }
    }
    throw key_not_found<DVWString>(name);
}

std::shared_ptr<folder> folder::create_sub_folder(const DVWString& name, const DVWString& containerClass)
{
    try {
        return open_sub_folder(name);
    } catch (const key_not_found<DVWString>&) {
        // Only a folder that is not there is made; any other failure is the caller's to see.
    }
    const auto self = shared_from_this();
    const auto hierarchy = get_hierarchy_table();
    const node_id id = m_db->allocate_node_id(nid_type_normal_folder);
    const auto created = m_db->create_node(id);
    created->set_parent_id(get_id());
    const auto child = folder::open(m_db, node(created), self);

    const uint64_t row = hierarchy->add_row(id);
    set_has_sub_folders(1);

    const auto setCell = [&](uint32_t tag, uint64_t value) {
        if (column_takes_fixed(*hierarchy, tag))
            hierarchy->set_cell_value(row, tag, value);
    };
    child->m_bag.write_string_prop(tag_display_name, name);
    if (column_takes_variable(*hierarchy, tag_display_name))
        hierarchy->write_prop(row, tag_display_name, utf16_bytes(name));
    if (!containerClass.empty()) {
        child->m_bag.write_string_prop(tag_container_class, containerClass);
        if (column_takes_variable(*hierarchy, tag_container_class))
            hierarchy->write_prop(row, tag_container_class, utf16_bytes(containerClass));
    }
    child->m_bag.write_long_prop(tag_content_count, 0);
    setCell(tag_content_count, 0);
    child->m_bag.write_long_prop(tag_unread_count, 0);
    setCell(tag_unread_count, 0);
    child->m_bag.write_bool_prop(tag_subfolders, 0);
    setCell(tag_subfolders, 0);

    const uint32_t index = id >> 5;
    const std::pair<uint16_t, node_id> tables[] = {{nid_type_hierarchy_table, nid_hierarchy_table_template},
                                                   {nid_type_contents_table, nid_contents_table_template},
                                                   {nid_type_associated_contents_table, nid_associated_contents_table_template}};
    std::shared_ptr<table_impl>* slots[] = {&child->m_hierarchy_table, &child->m_contents_table,
                                            &child->m_associated_contents_table};
    for (size_t i = 0; i < 3; ++i) {
        const auto tableNode = m_db->create_node(m_db->claim_node_id(tables[i].first, index));
        copy_template_node(tableNode, tables[i].second);
        *slots[i] = open_table(node(tableNode));
    }

    save();
    child->save();
    m_subfolders_by_name[name] = child;
    return child;
}

}  // namespace pstsdk
