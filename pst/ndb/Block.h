// Blocks of the node database: data blocks (external blocks with the bytes, extended blocks whose
// children are external blocks or further extended blocks) and the base of the sub-node blocks.
//
// Ownership: a block holds its loaded children (one per child slot) and its database only weakly.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pst/ndb/DbContext.h"
#include "pst/ndb/Page.h"

namespace pstsdk {

class block {
public:
    block(const shared_db_ptr& db, uint64_t id, uint64_t address, uint16_t diskSize)
        : m_disk_size(diskSize), m_id(id), m_original_id(id), m_address(address), m_db(db)
    {
    }
    virtual ~block() = default;
    virtual bool is_internal() const = 0;

    uint64_t get_id() const { return m_id; }
    uint64_t get_original_id() const { return m_original_id; }
    uint64_t get_address() const { return m_address; }
    uint16_t get_disk_size() const { return m_disk_size; }
    bool is_modified() const { return m_modified; }

    // Marks the block changed: a fresh id, no file space, and the stored id kept as the original
    // one, so saving the node later releases it. Nothing happens to a block already changed.
    void touch();
    // The database gives a saved block its file space, and marks it stored.
    void set_storage(uint64_t address, uint16_t diskSize)
    {
        m_address = address;
        m_disk_size = diskSize;
        m_written_ahead = false;
    }
    // Whether the block's bytes already lie at its file space, written before the commit that
    // makes the tree name them; any new file space (a change, a new place) clears it.
    bool written_ahead() const { return m_written_ahead; }
    void set_written_ahead() { m_written_ahead = true; }
    void mark_stored()
    {
        m_original_id = m_id;
        m_modified = false;
    }
    void set_original_id(uint64_t id) { m_original_id = id; }

protected:
    // The state of a copy made to change: no id, no place in the file, not yet changed; the
    // stored id and sizes of the block it copies.
    void become_copy_of(const block& other)
    {
        m_modified = false;
        m_disk_size = other.m_disk_size;
        m_id = 0;
        m_original_id = other.m_original_id;
        m_address = 0;
        m_written_ahead = false;
    }

    shared_db_ptr get_db() const { return shared_db_ptr(m_db); }

    bool m_modified = false;
    bool m_written_ahead = false;
    uint16_t m_disk_size = 0;
    uint64_t m_id = 0;
    uint64_t m_original_id = 0;
    uint64_t m_address = 0;
    weak_db_ptr m_db;
    mutable null_lock m_lock;
};

class data_block : public block {
public:
    data_block(const shared_db_ptr& db, uint64_t id, uint64_t address, uint16_t diskSize, uint64_t totalSize)
        : block(db, id, address, diskSize), m_total_size(totalSize)
    {
    }

    // Copies up to size bytes from offset (bytes past the total size are never read).
    virtual size_t read(uint8_t* buffer, uint64_t size, uint64_t offset) = 0;
    virtual size_t write(const uint8_t* buffer, uint64_t size, uint64_t offset, std::shared_ptr<data_block>& result);
    virtual void resize(uint64_t size, std::shared_ptr<data_block>& result, bool collapse);
    virtual uint64_t get_page_count() = 0;
    virtual std::shared_ptr<external_block> get_page(uint64_t index) = 0;
    virtual uint64_t get_max_size() const = 0;

    uint64_t get_total_size() const { return m_total_size; }

protected:
    uint64_t m_total_size = 0;
};

// Data streams are addressed with 32-bit signed offsets and stored with a 32-bit total size, so a
// stream stops short of 2 GiB; a larger size is refused rather than cut.
inline constexpr uint64_t max_data_stream_size = (uint64_t(1) << 31) - 1;

class external_block : public data_block, public std::enable_shared_from_this<external_block> {
public:
    external_block(const shared_db_ptr& db, uint64_t id, uint64_t address, uint16_t diskSize, uint64_t maxSize,
                   std::vector<uint8_t> data);
    struct copy_tag {};
    external_block(const external_block& other, copy_tag);

    size_t write(const uint8_t* buffer, uint64_t size, uint64_t offset, std::shared_ptr<data_block>& result) override;
    void resize(uint64_t size, std::shared_ptr<data_block>& result, bool collapse) override;

    bool is_internal() const override { return false; }
    size_t read(uint8_t* buffer, uint64_t size, uint64_t offset) override;
    uint64_t get_page_count() override { return 1; }
    std::shared_ptr<external_block> get_page(uint64_t index) override;
    uint64_t get_max_size() const override { return m_max_size; }

    // The decoded bytes, exactly the block's size.
    const std::vector<uint8_t>& data() const { return m_data; }

private:
    uint64_t m_max_size = 0;
    std::vector<uint8_t> m_data;
};

// An XBLOCK (level 1: the children are external blocks) or XXBLOCK (level 2: the children are
// level-1 extended blocks). Children are placed by their actual sizes: heap pages and table row
// blocks are not full, so offsets are never derived from the capacity of a child.
class extended_block : public data_block, public std::enable_shared_from_this<extended_block> {
public:
    extended_block(const shared_db_ptr& db, uint64_t id, uint64_t address, uint16_t diskSize, uint64_t totalSize,
                   uint16_t level, uint64_t maxChildSize, uint64_t childPageCount, uint64_t maxChildCount,
                   std::vector<uint64_t> childIds);
    struct copy_tag {};
    extended_block(const extended_block& other, copy_tag);
    // A new tree over one child already in memory.
    extended_block(const shared_db_ptr& db, uint16_t level, uint64_t maxChildSize, uint64_t childPageCount,
                   uint64_t maxChildCount, const std::shared_ptr<data_block>& child);

    bool is_internal() const override { return true; }
    size_t write(const uint8_t* buffer, uint64_t size, uint64_t offset, std::shared_ptr<data_block>& result) override;
    void resize(uint64_t size, std::shared_ptr<data_block>& result, bool collapse) override;
    size_t read(uint8_t* buffer, uint64_t size, uint64_t offset) override;
    uint64_t get_page_count() override;
    std::shared_ptr<external_block> get_page(uint64_t index) override;
    uint64_t get_max_size() const override { return m_max_child_count * m_child_max_size; }

    uint16_t get_level() const { return m_level; }
    size_t child_count() const { return m_child_ids.size(); }
    uint64_t get_child_id(size_t index) const { return m_child_ids[index]; }
    std::shared_ptr<data_block> get_child_block(size_t index);
    std::shared_ptr<data_block> get_child_block_ptr(size_t index, bool load);
    uint64_t get_child_max_size() const { return m_child_max_size; }
    // The stored child ids follow the children in memory before the block is stored.
    void set_child_id(size_t index, uint64_t id) { m_child_ids[index] = id; }
    // After a commit wrote this block: drops the loaded children that are stored unchanged and
    // held by nothing else, as B-tree pages are dropped; the next use reads them back. Otherwise
    // a table that keeps growing keeps every block it was ever written with in memory.
    void release_clean_children();

private:
    // Loads children up to and including index, recording where each starts.
    void place_children_through(size_t index);

    uint64_t m_child_max_size = 0;
    uint64_t m_child_page_count = 0;
    uint64_t m_max_child_count = 0;
    uint16_t m_level = 0;
    std::vector<uint64_t> m_child_ids;
    std::vector<std::shared_ptr<data_block>> m_child_blocks;
    // Offset and first page of each placed child (the first entries of these lists).
    std::vector<uint64_t> m_child_offsets;
    std::vector<uint64_t> m_child_first_pages;
    uint64_t m_page_count = 0;
    bool m_page_count_known = false;
};

// A data block is an extended block exactly when it is internal: these casts ask that instead of
// searching the class tree as a dynamic cast does (and comparing type names on the way), once or
// twice for every block written.
inline extended_block* as_extended(data_block* b)
{
    return b != nullptr && b->is_internal() ? static_cast<extended_block*>(b) : nullptr;
}

inline external_block* as_external(data_block* b)
{
    return b != nullptr && !b->is_internal() ? static_cast<external_block*>(b) : nullptr;
}

}  // namespace pstsdk
