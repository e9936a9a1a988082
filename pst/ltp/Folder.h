// An open PST or OST file with its message-store properties, its folders, their tables and the
// range of a folder's sub-folders.
//
// Ownership: a folder holds its parent alive, never its children; the parent finds a living child
// again through a weak reference keyed by the child's node id.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/WideString.h"
#include "pst/ltp/Table.h"

namespace pstsdk {

class folder;
class message;
class name_id_map;
struct guid;
class message_transform_row;
template <typename Transform>
class transform_row_iterator;

// Node ids of the message store and its fixed folders.
enum well_known_node : node_id {
    nid_message_store = 0x21,
    nid_name_id_map = 0x61,
    nid_root_folder = 0x122,
};

enum node_type : uint16_t {
    nid_type_normal_folder = 0x02,
    nid_type_search_folder = 0x03,
    nid_type_message = 0x04,
    nid_type_hierarchy_table = 0x0D,
    nid_type_contents_table = 0x0E,
    nid_type_associated_contents_table = 0x0F,
};

inline constexpr uint32_t tag_display_name = 0x3001001F;
inline constexpr uint32_t tag_content_count = 0x36020003;

class pst {
public:
    // Opens the file read-only; invalid_format when no database variant accepts it.
    explicit pst(const DVWString& path);
    explicit pst(shared_db_ptr db);

    const shared_db_ptr& get_db() const { return m_db; }
    const property_bag& get_property_bag();
    std::shared_ptr<folder> open_root_folder();
    std::shared_ptr<folder> open_folder(node_id id);
    // Built on first use from node 0x61 and kept (pst/messaging/NameIdMap.h).
    std::shared_ptr<name_id_map> get_name_id_map();
    // The property id of a named property of the file's map, added to the map first when absent
    // (named_prop_refused when the map cannot take it).
    uint16_t lookup_or_add_id_named_prop(uint16_t number, const guid& set);
    uint16_t lookup_or_add_string_named_prop(DVWString name, const guid& set);

private:
    shared_db_ptr m_db;
    std::shared_ptr<property_bag> m_bag;
    std::shared_ptr<name_id_map> m_map;  // built by the messaging layer from node 0x61
};

class folder_child_iterator;

// The sub-folders of a folder: the hierarchy-table rows of normal folders (type 2); search
// folders and other rows are passed over.
class folder_range {
public:
    folder_range(folder_child_iterator begin, folder_child_iterator end);
    const folder_child_iterator& begin() const { return *m_begin; }
    const folder_child_iterator& end() const { return *m_end; }

private:
    std::shared_ptr<folder_child_iterator> m_begin;
    std::shared_ptr<folder_child_iterator> m_end;
};

class folder : public std::enable_shared_from_this<folder> {
    struct construct_tag {};

public:
    static std::shared_ptr<folder> open(const shared_db_ptr& db, const node& n, const std::shared_ptr<folder>& parent);
    folder(construct_tag, const shared_db_ptr& db, const node& n, const std::shared_ptr<folder>& parent);
    // Leaves the parent's map quietly: never reads a property, never throws.
    ~folder();

    node_id get_id() const { return m_bag.get_node()->get_id(); }
    const property_bag& get_property_bag() const { return m_bag; }
    // The display name; empty when the folder has none.
    DVWString get_name() const;
    std::shared_ptr<folder> get_parent() const { return m_parent; }

    std::shared_ptr<table_impl> get_hierarchy_table();
    std::shared_ptr<table_impl> get_contents_table();
    std::shared_ptr<table_impl> get_associated_contents_table();
    folder_range child_folders();
    folder_child_iterator subfolder_begin();
    folder_child_iterator subfolder_end();
    // Every row of the contents table, in table order (pst/messaging/Message.h); bad_weak_ptr
    // when no shared pointer holds the folder.
    transform_row_iterator<message_transform_row> message_begin();
    transform_row_iterator<message_transform_row> message_end();
    // The living child of that node id made by this folder's range, if any.
    std::shared_ptr<folder> find_child(node_id id) const;
    // The sub-folder of that node id, opened as the range opens the folder of a row: for a folder
    // found elsewhere than in the hierarchy table.
    std::shared_ptr<folder> open_child(node_id id);

    // Writing (pst/messaging/FolderWrite.cpp). bad_weak_ptr when no shared pointer holds the
    // folder. Property changes reach the file through save and the database's commit.
    property_bag& get_property_bag() { return m_bag; }
    // A new message of that class in the contents table, with the folder's counts raised; saved
    // with the folder unless the folder's saves are deferred (then the caller saves the message).
    // Its class, times, flags and search key are written at once; with newPropsAtSave, by the
    // message's first save, and only those its writer left out: for a writer that brings its own
    // (a copy), which would otherwise replace every one of them.
    std::shared_ptr<message> create_message(const DVWString& messageClass, bool newPropsAtSave = false);
    // The sub-folder of that display name, made (with empty tables) when there is none.
    std::shared_ptr<folder> create_sub_folder(const DVWString& name, const DVWString& containerClass);
    // The first normal sub-folder of exactly that display name; key_not_found<DVWString> when none.
    std::shared_ptr<folder> open_sub_folder(const DVWString& name);
    // Saves and closes the open tables, the parent's hierarchy table and the folder's node.
    void save();
    // Deferred saves: creating a message, and a message's read mark, then change the folder's
    // tables and counts in memory only, and save writes them all at once. Many messages in a row
    // otherwise write the folder's growing contents table anew for each (time, and file space
    // freed only at the next commit); whoever defers saves the folder before every commit.
    void set_saves_deferred(bool deferred) { m_saves_deferred = deferred; }
    bool saves_deferred() const { return m_saves_deferred; }
    // PidTagSubfolders and PidTagContentUnreadCount, in the properties and in the folder's row of
    // its parent's hierarchy table (saved at once).
    void set_has_sub_folders(uint8_t flag);
    void set_unread_count(int32_t count);
    // Takes a message of this folder out of the file (pst/ltp/MessageDelete.h: its row, counts,
    // node and sub-nodes) and reads the folder's tables and counts afresh, so that later writes
    // through this object start from the file's state. Nothing may still hold the message.
    void remove_message(node_id message);

private:
    // The folder's row in its parent's hierarchy table gets the value; the table is saved unless
    // another change follows at once.
    void set_row_cell_in_parent(uint32_t tag, uint64_t value, bool saveTable = true);
    std::shared_ptr<table_impl> open_folder_table(std::shared_ptr<table_impl>& slot, uint16_t type);

    shared_db_ptr m_db;
    property_bag m_bag;
    std::shared_ptr<table_impl> m_contents_table;
    std::shared_ptr<table_impl> m_associated_contents_table;
    std::shared_ptr<table_impl> m_hierarchy_table;
    std::shared_ptr<folder> m_parent;
    std::map<node_id, std::weak_ptr<folder>> m_child_folders;
    // Sub-folders found or made by display name; an expired entry is looked up again.
    std::map<DVWString, std::weak_ptr<folder>> m_subfolders_by_name;
    bool m_saves_deferred = false;
    // The file's template of a message's recipient table, opened at the first message made here:
    // the template never changes, and each new message copies it (its blocks then read once).
    std::shared_ptr<node_impl> m_recipient_template;
};

class folder_transform_row {
public:
    folder_transform_row(const shared_db_ptr& db, const std::shared_ptr<folder>& parent) : m_db(db), m_parent(parent) {}
    std::shared_ptr<folder> operator()(const const_table_row_iter& it) const;

private:
    shared_db_ptr m_db;
    std::shared_ptr<folder> m_parent;
};

class folder_child_iterator {
public:
    folder_child_iterator(const_table_row_iter it, const_table_row_iter end, folder_transform_row transform);
    std::shared_ptr<folder> operator*() const { return m_transform(m_it); }
    folder_child_iterator& operator++();
    bool operator==(const folder_child_iterator& other) const { return m_it == other.m_it; }
    bool operator!=(const folder_child_iterator& other) const { return !(*this == other); }
    uint32_t get_row_id() const { return m_it.get_table()->get_row_id(m_it.get_row()); }
    // The folder's row of the hierarchy table: what the parent says of it (name, item count),
    // which can still be read when the folder's own node cannot.
    const_table_row row() const { return *m_it; }

private:
    void skip_other_rows();

    const_table_row_iter m_it;
    const_table_row_iter m_end;
    folder_transform_row m_transform;
};

// Walks a folder tree depth first. A folder met again below itself or elsewhere (a hierarchy
// cycle) is reported once through onRepeat and not descended into; folders deeper than the cap
// are reported the same way.
inline constexpr size_t max_folder_depth = 64;
void walk_folder_tree(const std::shared_ptr<folder>& root,
                      const std::function<void(const std::shared_ptr<folder>&, size_t depth)>& visit,
                      const std::function<void(node_id, const char* reason)>& onRepeat);

}  // namespace pstsdk
