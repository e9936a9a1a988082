#include "pst/ltp/Folder.h"

#include <set>

namespace pstsdk {

pst::pst(const DVWString& path) : m_db(open_db_file(path, true))
{
    if (!m_db)
        throw invalid_format();
}

pst::pst(shared_db_ptr db) : m_db(std::move(db)) {}

const property_bag& pst::get_property_bag()
{
    if (!m_bag)
        m_bag = std::make_shared<property_bag>(node(m_db->open_node(nid_message_store)));
    return *m_bag;
}

std::shared_ptr<folder> pst::open_root_folder()
{
    return open_folder(nid_root_folder);
}

std::shared_ptr<folder> pst::open_folder(node_id id)
{
    return folder::open(m_db, node(m_db->open_node(id)), nullptr);
}

std::shared_ptr<folder> folder::open(const shared_db_ptr& db, const node& n, const std::shared_ptr<folder>& parent)
{
    return std::make_shared<folder>(construct_tag{}, db, n, parent);
}

folder::folder(construct_tag, const shared_db_ptr& db, const node& n, const std::shared_ptr<folder>& parent)
    : m_db(db), m_bag(n), m_parent(parent)
{
}

folder::~folder()
{
    if (m_parent) {
        const auto child = m_parent->m_child_folders.find(get_id());
        if (child != m_parent->m_child_folders.end() && child->second.expired())
            m_parent->m_child_folders.erase(child);
    }
}

DVWString folder::get_name() const
{
    if (!m_bag.prop_exists(tag_display_name))
        return {};
    return m_bag.read_string_prop(tag_display_name);
}

std::shared_ptr<table_impl> folder::open_folder_table(std::shared_ptr<table_impl>& slot, uint16_t type)
{
    if (!slot)
        slot = open_table(node(m_db->open_node((get_id() & ~node_id(0x1F)) | type)));
    return slot;
}

std::shared_ptr<table_impl> folder::get_hierarchy_table()
{
    return open_folder_table(m_hierarchy_table, nid_type_hierarchy_table);
}

std::shared_ptr<table_impl> folder::get_contents_table()
{
    return open_folder_table(m_contents_table, nid_type_contents_table);
}

std::shared_ptr<table_impl> folder::get_associated_contents_table()
{
    return open_folder_table(m_associated_contents_table, nid_type_associated_contents_table);
}

folder_range folder::child_folders()
{
    const folder_transform_row transform(m_db, shared_from_this());
    const auto table = get_hierarchy_table();
    return folder_range(folder_child_iterator(table->begin(), table->end(), transform),
                        folder_child_iterator(table->end(), table->end(), transform));
}

folder_child_iterator folder::subfolder_begin()
{
    return child_folders().begin();
}

folder_child_iterator folder::subfolder_end()
{
    return child_folders().end();
}

std::shared_ptr<folder> folder::find_child(node_id id) const
{
    const auto child = m_child_folders.find(id);
    return child == m_child_folders.end() ? nullptr : child->second.lock();
}

std::shared_ptr<folder> folder::open_child(node_id id)
{
    auto child = folder::open(m_db, node(m_db->open_node(id)), shared_from_this());
    m_child_folders[id] = child;
    return child;
}

std::shared_ptr<folder> folder_transform_row::operator()(const const_table_row_iter& it) const
{
    return m_parent->open_child(it.get_table()->get_row_id(it.get_row()));
}

folder_range::folder_range(folder_child_iterator begin, folder_child_iterator end)
    : m_begin(std::make_shared<folder_child_iterator>(std::move(begin))),
      m_end(std::make_shared<folder_child_iterator>(std::move(end)))
{
}

folder_child_iterator::folder_child_iterator(const_table_row_iter it, const_table_row_iter end,
                                             folder_transform_row transform)
    : m_it(std::move(it)), m_end(std::move(end)), m_transform(std::move(transform))
{
    skip_other_rows();
}

void folder_child_iterator::skip_other_rows()
{
    while (m_it != m_end && (m_it.get_table()->get_row_id(m_it.get_row()) & 0x1F) != nid_type_normal_folder)
        ++m_it;
}

folder_child_iterator& folder_child_iterator::operator++()
{
    ++m_it;
    skip_other_rows();
    return *this;
}

namespace {

void WalkFolder(const std::shared_ptr<folder>& f, size_t depth, std::set<node_id>& seen, std::set<node_id>& reported,
                const std::function<void(const std::shared_ptr<folder>&, size_t)>& visit,
                const std::function<void(node_id, const char*)>& onRepeat)
{
    visit(f, depth);
    const folder_range children = f->child_folders();
    for (auto it = children.begin(); it != children.end(); ++it) {
        const node_id id = it.get_row_id();
        if (!seen.insert(id).second || depth + 1 > max_folder_depth) {
            if (reported.insert(id).second)
                onRepeat(id, depth + 1 > max_folder_depth ? "folder tree too deep" : "folder hierarchy cycle");
            continue;
        }
        WalkFolder(*it, depth + 1, seen, reported, visit, onRepeat);
    }
}

}  // namespace

void walk_folder_tree(const std::shared_ptr<folder>& root,
                      const std::function<void(const std::shared_ptr<folder>&, size_t depth)>& visit,
                      const std::function<void(node_id, const char* reason)>& onRepeat)
{
    std::set<node_id> seen{root->get_id()};
    std::set<node_id> reported;
    WalkFolder(root, 0, seen, reported, visit, onRepeat);
}

}  // namespace pstsdk
