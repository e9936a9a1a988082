// The database of one open PST or OST file: the one object through which every layer reaches the
// file. Its operations are virtual and fixed in order; each file variant implements all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/text/TextEncodingInfo.h"
#include "platform/WideString.h"
#include "pst/ndb/Types.h"

namespace pstsdk {

using shared_db_ptr = std::shared_ptr<db_context>;
using weak_db_ptr = std::weak_ptr<db_context>;

// Derives from enable_shared_from_this: the operations that hand the database to new nodes and
// blocks make its shared pointer from the weak self-reference, so asking a database that no
// shared pointer owns throws std::bad_weak_ptr.
class db_context : public std::enable_shared_from_this<db_context> {
public:
    virtual ~db_context() = default;

    virtual uint16_t format_version() const = 0;
    virtual uint16_t client_version() const = 0;

    // Nodes and blocks by id. The find operations throw key_not_found for a missing id; the has
    // operations answer false instead.
    virtual std::shared_ptr<node_impl> open_node(node_id nid) = 0;
    virtual NBTLEAFENTRY_INFO find_node_entry(node_id nid) = 0;
    virtual BBTLEAFENTRY_INFO find_block_entry(block_id bid) = 0;
    virtual bool has_node(node_id nid) = 0;
    virtual bool has_block(block_id bid) = 0;

    // The B-tree pages.
    virtual std::shared_ptr<bbt_page> bbt_root_page() = 0;
    virtual std::shared_ptr<nbt_page> nbt_root_page() = 0;
    virtual std::shared_ptr<bbt_page> load_bbt_page(const block_reference& ref) = 0;
    virtual std::shared_ptr<nbt_page> load_nbt_page(const block_reference& ref) = 0;

    // Blocks. db is the database the new block keeps (callers pass this database's own pointer).
    virtual std::shared_ptr<block> load_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) = 0;
    virtual std::shared_ptr<block> load_block_by_id(const shared_db_ptr& db, block_id bid) = 0;
    virtual std::shared_ptr<data_block> load_data_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) = 0;
    virtual std::shared_ptr<data_block> load_data_block_by_id(const shared_db_ptr& db, block_id bid) = 0;
    virtual std::shared_ptr<extended_block> load_extended_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) = 0;
    virtual std::shared_ptr<extended_block> load_extended_block_by_id(const shared_db_ptr& db, block_id bid) = 0;
    virtual std::shared_ptr<external_block> load_external_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) = 0;
    virtual std::shared_ptr<external_block> load_external_block_by_id(const shared_db_ptr& db, block_id bid) = 0;
    virtual std::shared_ptr<subnode_block> load_subnode_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) = 0;
    virtual std::shared_ptr<subnode_block> load_subnode_block_by_id(const shared_db_ptr& db, block_id bid) = 0;
    virtual std::shared_ptr<subnode_leaf_block> load_subnode_leaf_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) = 0;
    virtual std::shared_ptr<subnode_leaf_block> load_subnode_leaf_block_by_id(const shared_db_ptr& db, block_id bid) = 0;
    virtual std::shared_ptr<subnode_nonleaf_block> load_subnode_nonleaf_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) = 0;
    virtual std::shared_ptr<subnode_nonleaf_block> load_subnode_nonleaf_block_by_id(const shared_db_ptr& db, block_id bid) = 0;

    // New blocks (in memory until the node is saved and the database committed).
    virtual std::shared_ptr<external_block> new_external_block(const shared_db_ptr& db, size_t size) = 0;
    virtual std::shared_ptr<extended_block> new_extended_block(const shared_db_ptr& db, size_t size) = 0;
    virtual std::shared_ptr<extended_block> new_extended_block_level2(const shared_db_ptr& db, const std::shared_ptr<extended_block>& child) = 0;
    virtual std::shared_ptr<extended_block> new_extended_block_level1(const shared_db_ptr& db, const std::shared_ptr<external_block>& child) = 0;
    virtual std::shared_ptr<subnode_nonleaf_block> new_subnode_nonleaf_block(const std::vector<std::shared_ptr<subnode_block>>& children) = 0;

    // Ids: the counters live in the header copy and reach the file at commit.
    virtual uint64_t allocate_block_id(bool internal) = 0;
    virtual uint64_t allocate_page_id() = 0;
    virtual node_id claim_node_id(uint16_t type, uint32_t index) = 0;
    virtual node_id allocate_node_id(uint16_t type) = 0;

    // Allocation-map pages.
    virtual std::shared_ptr<amap_page> load_amap_page(const block_reference& ref) = 0;
    virtual std::shared_ptr<amap_page> new_amap_page(const block_reference& ref) = 0;
    virtual std::shared_ptr<dlist_page> load_dlist_page() = 0;
    virtual std::shared_ptr<dlist_page> new_dlist_page() = 0;

    // Page writing; each returns the number of bytes written to the file.
    virtual size_t write_bbt_nonleaf_page(const std::shared_ptr<bbt_nonleaf_page>& page) = 0;
    virtual size_t write_bbt_leaf_page(const std::shared_ptr<bbt_leaf_page>& page) = 0;
    virtual size_t write_nbt_nonleaf_page(const std::shared_ptr<nbt_nonleaf_page>& page) = 0;
    virtual size_t write_nbt_leaf_page(const std::shared_ptr<nbt_leaf_page>& page) = 0;
    virtual size_t write_fpmap_page(const std::shared_ptr<fpmap_page>& page) = 0;
    virtual size_t write_fmap_page(const std::shared_ptr<fmap_page>& page) = 0;
    virtual size_t write_pmap_page(const std::shared_ptr<pmap_page>& page) = 0;
    virtual size_t write_amap_page(const std::shared_ptr<amap_page>& page) = 0;
    virtual size_t write_dlist_page(const std::shared_ptr<dlist_page>& page) = 0;

    virtual std::shared_ptr<nbt_page> new_nbt_nonleaf_page(const std::vector<std::shared_ptr<nbt_page>>& children) = 0;
    virtual std::shared_ptr<bbt_page> new_bbt_nonleaf_page(const std::vector<std::shared_ptr<bbt_page>>& children) = 0;

    // Raw file access with the file's failures.
    virtual size_t read_bytes_at(std::vector<uint8_t>& buffer, uint64_t location) = 0;
    virtual size_t write_bytes_at(const std::vector<uint8_t>& buffer, uint64_t location) = 0;
    // Every write so far on the disk before the next one (the file's sync).
    virtual void sync_writes() = 0;

    virtual std::shared_ptr<pstsdk::allocation_map> allocation_map() = 0;
    virtual allocation_root_info allocation_root() const = 0;
    virtual void update_allocation_root(const allocation_root_info& info) = 0;
    // Only the in-memory header: reads see the new end of file at once, and the disk gets the
    // fields with the next header write (the commit's switch at the latest).
    virtual void stage_allocation_root(const allocation_root_info& info) = 0;

    // B-tree changes.
    virtual void apply_block_changes(const std::vector<block_change>& changes) = 0;
    virtual void apply_node_changes(const std::vector<node_change>& changes) = 0;
    virtual node_change make_node_change(const NBTLEAFENTRY_INFO& info, bool remove) = 0;
    virtual block_change make_block_change(const BBTLEAFENTRY_INFO& info, bool decrement) = 0;

    // Writes every pending change (always with force, else at 10,000 pending data blocks) so
    // that the file holds the old or the new state at every moment; a commit that fails marks
    // the database failed and every later change or commit throws database_failed. An OST 2013
    // database refuses with "OST Writing NOT supported." before writing anything.
    virtual void commit(bool force) = 0;
    virtual void discard_changes() = 0;

    // A saved block's first call gives it file space and a place in the pending map; the
    // commit's call writes its bytes (nothing when the block tree no longer holds it).
    virtual void write_subnode_block(const std::shared_ptr<subnode_block>& block) = 0;
    virtual void write_data_block(const std::shared_ptr<data_block>& block) = 0;

    // On-disk size of a block of n data bytes: n plus the trailer, rounded up to the alignment.
    virtual size_t disk_block_size(size_t size) const = 0;

    virtual std::shared_ptr<node_impl> create_node(node_id nid) = 0;
    virtual void delete_node(node_id nid) = 0;

    virtual void reserved_hook_first() = 0;
    virtual void reserved_hook_second() = 0;

    // True when 10,000 or more data blocks wait for the commit, the count at which a commit
    // without force writes them.
    virtual bool pending_blocks_over_limit() const = 0;

    // The encoding of the file's 8-bit strings; empty until set.
    virtual DraveneStringUtilities::TextEncodingRef text_encoding() const = 0;
    virtual void set_text_encoding(DraveneStringUtilities::TextEncodingRef encoding) = 0;

    // A clean B-tree page that a lookup lets go stays in its parent's slot until a number of later
    // releases have passed: the lookups of one item fall on the same few pages, and building them
    // again for each lookup cost more than the lookups themselves. An entry holds its page and
    // parent weakly (the slot stays the page's one owner) and empties the slot when it leaves,
    // unless the page was let go again since (its mark then names a newer entry).
    struct released_page {
        std::weak_ptr<const void> parent;
        std::weak_ptr<const void> page;
        uint64_t key = 0;
        uint64_t mark = 0;
        void (*drop)(const released_page&) = nullptr;
    };
    static constexpr size_t released_page_capacity = 128;
    uint64_t next_release_mark() { return ++m_release_marks; }
    void keep_released_page(released_page entry)
    {
        if (m_released_pages.size() < released_page_capacity) {
            m_released_pages.reserve(released_page_capacity);
            m_released_pages.push_back(std::move(entry));
            return;
        }
        released_page oldest = std::move(m_released_pages[m_released_next]);
        m_released_pages[m_released_next] = std::move(entry);
        m_released_next = (m_released_next + 1) % released_page_capacity;
        if (oldest.drop)
            oldest.drop(oldest);
    }

private:
    std::vector<released_page> m_released_pages;
    size_t m_released_next = 0;
    uint64_t m_release_marks = 0;
};

// Opens a PST or OST file at a system path and chooses its variant: ANSI, then Unicode, then
// OST 2013. Empty when no variant accepts the format version; every failure other than a refused
// version (a CRC, a short file, an encoding the engine cannot decode) is thrown at once.
shared_db_ptr open_db_file(const DVWString& filename, bool readOnly);

}  // namespace pstsdk
