// One database variant over its header layout: ANSI PST (unsigned int), Unicode PST (unsigned long
// long) and OST 2013 (ost2013_type).
//
// Who may hold which shared pointer. Writing later decides between copying an object and changing
// it in place by counting its owners (use_count), so an owner that is not on this list would turn a
// copy-on-write into a change under a live reader. Only these hold strong references:
// - the database: its file, its two root pages, its allocation map, the blocks of its two pending
//   maps (data blocks and sub-node blocks that have file space but whose bytes are not written yet)
//   and its text encoding;
// - a B-tree non-leaf page: its loaded children, one per child slot (the parent slot is the one
//   owner a cached page has); pages hold the database only weakly;
// - a node: its data block and sub-node block, and the database; a node's release hook (the
//   callback a sub-node uses to hand a changed block back to its parent) captures the parent
//   weakly, never by shared pointer;
// - blocks: their loaded child blocks (extended and sub-node non-leaf blocks, one per child slot);
//   blocks hold the database weakly;
// - callers: the nodes, blocks and pages they asked for, for as long as they use them.
// Read-side caches (a future node or page cache included) keep weak pointers or the parent slot
// above; they never add a second strong owner.
#pragma once

#include <array>
#include <list>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

#include "pst/ndb/DbContext.h"
#include "pst/ndb/File.h"
#include "pst/ndb/HeaderLayout.h"

namespace pstsdk {

// What a reviewer or a test wants to see of an open database beyond the operations.
struct database_summary {
    const char* variant = "";
    uint16_t format_version = 0;
    uint16_t client_version = 0;
    uint8_t crypt_method = 0;
    block_reference nbt_root;
    block_reference bbt_root;
    allocation_root_info allocation_root;
};

template <typename T>
class database_impl : public db_context {
public:
    using layout = typename database_traits<T>::layout;

    // Reads and checks the header; called only by open_db_file.
    explicit database_impl(const std::shared_ptr<file>& f);
    ~database_impl() override;

    uint16_t format_version() const override;
    uint16_t client_version() const override;

    std::shared_ptr<node_impl> open_node(node_id nid) override;
    NBTLEAFENTRY_INFO find_node_entry(node_id nid) override;
    BBTLEAFENTRY_INFO find_block_entry(block_id bid) override;
    bool has_node(node_id nid) override;
    bool has_block(block_id bid) override;

    std::shared_ptr<bbt_page> bbt_root_page() override;
    std::shared_ptr<nbt_page> nbt_root_page() override;
    std::shared_ptr<bbt_page> load_bbt_page(const block_reference& ref) override;
    std::shared_ptr<nbt_page> load_nbt_page(const block_reference& ref) override;

    std::shared_ptr<block> load_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) override;
    std::shared_ptr<block> load_block_by_id(const shared_db_ptr& db, block_id bid) override;
    std::shared_ptr<data_block> load_data_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) override;
    std::shared_ptr<data_block> load_data_block_by_id(const shared_db_ptr& db, block_id bid) override;
    std::shared_ptr<extended_block> load_extended_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) override;
    std::shared_ptr<extended_block> load_extended_block_by_id(const shared_db_ptr& db, block_id bid) override;
    std::shared_ptr<external_block> load_external_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) override;
    std::shared_ptr<external_block> load_external_block_by_id(const shared_db_ptr& db, block_id bid) override;
    std::shared_ptr<subnode_block> load_subnode_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) override;
    std::shared_ptr<subnode_block> load_subnode_block_by_id(const shared_db_ptr& db, block_id bid) override;
    std::shared_ptr<subnode_leaf_block> load_subnode_leaf_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) override;
    std::shared_ptr<subnode_leaf_block> load_subnode_leaf_block_by_id(const shared_db_ptr& db, block_id bid) override;
    std::shared_ptr<subnode_nonleaf_block> load_subnode_nonleaf_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi) override;
    std::shared_ptr<subnode_nonleaf_block> load_subnode_nonleaf_block_by_id(const shared_db_ptr& db, block_id bid) override;

    std::shared_ptr<external_block> new_external_block(const shared_db_ptr& db, size_t size) override;
    std::shared_ptr<extended_block> new_extended_block(const shared_db_ptr& db, size_t size) override;
    std::shared_ptr<extended_block> new_extended_block_level2(const shared_db_ptr& db, const std::shared_ptr<extended_block>& child) override;
    std::shared_ptr<extended_block> new_extended_block_level1(const shared_db_ptr& db, const std::shared_ptr<external_block>& child) override;
    std::shared_ptr<subnode_nonleaf_block> new_subnode_nonleaf_block(const std::vector<std::shared_ptr<subnode_block>>& children) override;

    uint64_t allocate_block_id(bool internal) override;
    uint64_t allocate_page_id() override;
    node_id claim_node_id(uint16_t type, uint32_t index) override;
    node_id allocate_node_id(uint16_t type) override;

    std::shared_ptr<amap_page> load_amap_page(const block_reference& ref) override;
    std::shared_ptr<amap_page> new_amap_page(const block_reference& ref) override;
    std::shared_ptr<dlist_page> load_dlist_page() override;
    std::shared_ptr<dlist_page> new_dlist_page() override;

    size_t write_bbt_nonleaf_page(const std::shared_ptr<bbt_nonleaf_page>& page) override;
    size_t write_bbt_leaf_page(const std::shared_ptr<bbt_leaf_page>& page) override;
    size_t write_nbt_nonleaf_page(const std::shared_ptr<nbt_nonleaf_page>& page) override;
    size_t write_nbt_leaf_page(const std::shared_ptr<nbt_leaf_page>& page) override;
    size_t write_fpmap_page(const std::shared_ptr<fpmap_page>& page) override;
    size_t write_fmap_page(const std::shared_ptr<fmap_page>& page) override;
    size_t write_pmap_page(const std::shared_ptr<pmap_page>& page) override;
    size_t write_amap_page(const std::shared_ptr<amap_page>& page) override;
    size_t write_dlist_page(const std::shared_ptr<dlist_page>& page) override;

    std::shared_ptr<nbt_page> new_nbt_nonleaf_page(const std::vector<std::shared_ptr<nbt_page>>& children) override;
    std::shared_ptr<bbt_page> new_bbt_nonleaf_page(const std::vector<std::shared_ptr<bbt_page>>& children) override;

    size_t read_bytes_at(std::vector<uint8_t>& buffer, uint64_t location) override;
    size_t write_bytes_at(const std::vector<uint8_t>& buffer, uint64_t location) override;
    void sync_writes() override { m_file->sync(); }

    std::shared_ptr<pstsdk::allocation_map> allocation_map() override;
    allocation_root_info allocation_root() const override;
    void update_allocation_root(const allocation_root_info& info) override;
    void stage_allocation_root(const allocation_root_info& info) override;

    void apply_block_changes(const std::vector<block_change>& changes) override;
    void apply_node_changes(const std::vector<node_change>& changes) override;
    node_change make_node_change(const NBTLEAFENTRY_INFO& info, bool remove) override;
    block_change make_block_change(const BBTLEAFENTRY_INFO& info, bool decrement) override;

    void commit(bool force) override;
    void discard_changes() override;

    void write_subnode_block(const std::shared_ptr<subnode_block>& block) override;
    void write_data_block(const std::shared_ptr<data_block>& block) override;

    size_t disk_block_size(size_t size) const override;

    std::shared_ptr<node_impl> create_node(node_id nid) override;
    void delete_node(node_id nid) override;

    void reserved_hook_first() override;
    void reserved_hook_second() override;
    bool pending_blocks_over_limit() const override;

    DraveneStringUtilities::TextEncodingRef text_encoding() const override;
    void set_text_encoding(DraveneStringUtilities::TextEncodingRef encoding) override;

    // Recomputes the header CRCs of the given header bytes and writes them at offset 0.
    void write_header(std::vector<uint8_t>& header);

    uint8_t crypt_method() const;
    block_reference nbt_root_reference() const;
    block_reference bbt_root_reference() const;
    database_summary summary() const;

    // The page's bytes after the trailer checks (location, id, type repeat, signature, CRC).
    std::vector<uint8_t> read_page_data(const block_reference& ref);
    // A block's data after the trailer checks (size, location, id, size, signature, CRC), inflated
    // when stored compressed; never padding or trailer bytes.
    std::vector<uint8_t> read_block_data(const BBTLEAFENTRY_INFO& info);
    std::shared_ptr<subnode_block> read_subnode_block(block_id bid);

    // Checks a page's place and size and writes it: past the end of the file, off the page grid
    // and a wrong byte count are refused.
    size_t write_page_bytes(const block_reference& ref, const std::vector<uint8_t>& bytes);
    // Drops the blocks whose last pending change left them with at most one reference: their
    // BBT entries and their unwritten bytes. Their file space goes to freed, to be given back
    // once the header names the tree without them (the stored tree may still use it).
    void release_unreferenced_blocks(std::vector<std::pair<uint64_t, uint64_t>>& freed);
    const std::vector<block_change>& pending_block_changes() const { return m_pending_block_changes; }
    // The writing steps of a commit after the releases: gives every changed B-tree page new
    // file space, writes children before parents, writes the pending blocks, then switches the
    // header to the new roots and finally writes the allocation maps; the space of replaced
    // page versions and of freed blocks is given back after the switch.
    void write_changed_pages();
    // True once a commit failed part-way; every later change and commit is refused.
    bool failed() const { return m_failed; }

    // The commit's pending-block limit: at this many unwritten data blocks a commit without
    // force writes them.
    static constexpr size_t pending_data_block_limit = 10000;

private:
    template <typename K, typename V>
    void place_and_write(const std::shared_ptr<bt_page<K, V>>& page, unsigned depth,
                         std::vector<std::pair<uint64_t, uint64_t>>& freed);
    void write_changes(std::vector<std::pair<uint64_t, uint64_t>>& freed);
    // A block with its file space, for writes in file order.
    struct placed_block {
        uint64_t address;
        const std::shared_ptr<data_block>* data;
        const std::shared_ptr<subnode_block>* subnode;
    };
    // Writes the blocks sorted by address, those that lie end to end in one write, and starts
    // the disk's writeback every stretch; `ahead` marks each written data block as written ahead
    // of its commit.
    void write_placed_blocks(std::vector<placed_block>& order, bool ahead);
    // A run of blocks handed to the file's worker (file::write_ahead).
    void write_bytes_ahead(std::vector<uint8_t> bytes, uint64_t location);
    // The cached pages a write over these bytes makes stale leave the cache.
    void forget_cached_pages(uint64_t location, uint64_t size);
    // The queued new blocks written to their file space before the commit.
    void write_ahead();
    void refuse_if_failed() const;
    void store_data_block(const std::shared_ptr<data_block>& block);
    void store_subnode_block(const std::shared_ptr<subnode_block>& block);
    // A pending block's sealed bytes (data, padding, trailer) appended to `out`; false, and
    // nothing appended, for a block the block tree no longer holds.
    bool append_stored_block(const std::shared_ptr<data_block>& block, std::vector<uint8_t>& out);
    bool append_stored_block(const std::shared_ptr<subnode_block>& block, std::vector<uint8_t>& out);
    void append_block_bytes(const std::shared_ptr<data_block>& block, std::vector<uint8_t>& out) const;
    void seal_block(std::vector<uint8_t>& bytes, size_t at, uint64_t id, uint64_t address, uint16_t cb) const;

    uint64_t file_eof() const;
    std::shared_ptr<extended_block> make_extended_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& info,
                                                        const std::vector<uint8_t>& bytes);
    std::shared_ptr<subnode_block> make_subnode_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& info,
                                                      const std::vector<uint8_t>& bytes, int wantedLevel);

    uint64_t read_id_field(size_t offset) const;
    void write_id_field(size_t offset, uint64_t value);
    uint32_t read_u32(size_t offset) const;
    void write_u32(size_t offset, uint32_t value);
    static void set_allocation_fields(std::vector<uint8_t>& header, const allocation_root_info& info);

    std::shared_ptr<file> m_file;
    std::vector<uint8_t> m_header;
    std::shared_ptr<bbt_page> m_bbt_root;
    std::shared_ptr<nbt_page> m_nbt_root;
    std::shared_ptr<pstsdk::allocation_map> m_allocation_map;
    std::vector<block_change> m_pending_block_changes;
    std::map<uint64_t, std::shared_ptr<data_block>> m_pending_data_blocks;
    std::map<uint64_t, std::shared_ptr<subnode_block>> m_pending_subnode_blocks;
    // New blocks whose bytes may go to the file before the commit, with the space each was given
    // when queued, and their size.
    struct queued_block {
        uint64_t address;
        std::shared_ptr<data_block> data;
        std::shared_ptr<subnode_block> subnode;
    };
    std::vector<queued_block> m_write_ahead;
    // The block joins the queue; the queue is written once it holds enough.
    void queue_write_ahead(queued_block queued, uint64_t diskSize);
    uint64_t m_write_ahead_bytes = 0;
    // Bytes written since the disk's writeback was last started.
    uint64_t m_unstarted_bytes = 0;
    DraveneStringUtilities::TextEncodingRef m_text_encoding;
    bool m_failed = false;
    // Whether the next-block counter was lifted above the ids of the block tree this session.
    bool m_block_counter_checked = false;
    uint64_t largest_block_id();

    // The bytes of recently read pages that passed every check, by file offset: B-tree pages
    // below the roots are released after each lookup and would otherwise be read again and
    // again. Bytes only, never page objects, so no page gains an owner; any write empties it.
    static constexpr size_t page_cache_capacity = 256;
    static constexpr uint64_t cached_page_grid = 512;
    std::list<std::pair<uint64_t, std::vector<uint8_t>>> m_page_cache;
    std::unordered_map<uint64_t, std::list<std::pair<uint64_t, std::vector<uint8_t>>>::iterator> m_page_cache_index;

public:
    // For the pending-limit check before the write side fills the map itself.
    std::map<uint64_t, std::shared_ptr<data_block>>& pending_data_blocks() { return m_pending_data_blocks; }
};

extern template class database_impl<unsigned int>;
extern template class database_impl<unsigned long long>;
extern template class database_impl<ost2013_type>;

// The variant, versions, encoding and roots of an open database (any of the three variants).
database_summary summarize_database(const shared_db_ptr& db);

}  // namespace pstsdk
