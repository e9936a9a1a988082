// The database's side of saving and committing: new blocks, the file space and bytes of changed
// blocks, node creation and deletion, and the commit that writes everything in an order that
// leaves the file readable at every step.
#include <algorithm>
#include <stdexcept>

#include "pst/ndb/AllocationMap.h"
#include "pst/ndb/Block.h"
#include "pst/ndb/Crc.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/DiskLayout.h"
#include "pst/ndb/Encoding.h"
#include "pst/ndb/Exceptions.h"
#include "pst/ndb/Node.h"
#include "pst/ndb/Page.h"
#include "pst/ndb/SubnodeBlock.h"

namespace pstsdk {

namespace {

// Bytes of blocks written between two starts of the disk's writeback.
constexpr uint64_t writeback_stretch = 8u << 20;

// Bytes of adjacent blocks a commit gathers for one write.
constexpr size_t write_run_limit = 1u << 20;

// Bytes of new blocks that wait before they are written ahead of the commit.
constexpr uint64_t write_ahead_stretch = 4u << 20;

void PutLittleEndian(std::vector<uint8_t>& bytes, size_t offset, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

}  // namespace

template <typename T>
void database_impl<T>::refuse_if_failed() const
{
    if (m_failed)
        throw database_failed("an earlier commit failed; the file must be opened again");
}

// --- New blocks ---

template <typename T>
std::shared_ptr<external_block> database_impl<T>::new_external_block(const shared_db_ptr& db, size_t size)
{
    using D = disk_layout<T>;
    auto block = std::make_shared<external_block>(db, 0, 0, 0, D::max_block_data, std::vector<uint8_t>(size, 0));
    block->touch();
    return block;
}

template <typename T>
std::shared_ptr<extended_block> database_impl<T>::new_extended_block(const shared_db_ptr& db, size_t size)
{
    using D = disk_layout<T>;
    const uint64_t levelOneMax = uint64_t(D::max_block_data) * D::max_extended_children;
    const bool levelOne = size <= levelOneMax;
    const uint64_t childSize = levelOne ? D::max_block_data : levelOneMax;
    const uint64_t children = (size + childSize - 1) / childSize;
    if (children > D::max_extended_children)
        throw can_not_resize("size > max_size");
    auto block = std::make_shared<extended_block>(db, 0, 0, 0, size, uint16_t(levelOne ? 1 : 2), childSize,
                                                  levelOne ? 1 : D::max_extended_children, D::max_extended_children,
                                                  std::vector<uint64_t>(size_t(children), 0));
    block->touch();
    return block;
}

template <typename T>
std::shared_ptr<extended_block> database_impl<T>::new_extended_block_level2(const shared_db_ptr& db,
                                                                           const std::shared_ptr<extended_block>& child)
{
    using D = disk_layout<T>;
    auto block = std::make_shared<extended_block>(db, 2, uint64_t(D::max_block_data) * D::max_extended_children,
                                                  D::max_extended_children, D::max_extended_children, child);
    block->touch();
    return block;
}

template <typename T>
std::shared_ptr<extended_block> database_impl<T>::new_extended_block_level1(const shared_db_ptr& db,
                                                                           const std::shared_ptr<external_block>& child)
{
    using D = disk_layout<T>;
    auto block = std::make_shared<extended_block>(db, 1, D::max_block_data, 1, D::max_extended_children, child);
    block->touch();
    return block;
}

template <typename T>
std::shared_ptr<subnode_nonleaf_block> database_impl<T>::new_subnode_nonleaf_block(
    const std::vector<std::shared_ptr<subnode_block>>& children)
{
    return std::make_shared<subnode_nonleaf_block>(shared_from_this(), disk_layout<T>::subnode_nonleaf_max, children);
}

// --- Storing blocks ---

// The block's stored bytes (encoded data, or an extended block's child ids), appended to `out`.
template <typename T>
void database_impl<T>::append_block_bytes(const std::shared_ptr<data_block>& block, std::vector<uint8_t>& out) const
{
    using D = disk_layout<T>;
    const size_t at = out.size();
    if (extended_block* extended = as_extended(block.get())) {
        const size_t count = extended->child_count();
        out.resize(at + 8 + count * D::id_width, 0);
        out[at] = 1;
        out[at + 1] = uint8_t(extended->get_level());
        PutLittleEndian(out, at + 2, 2, count);
        PutLittleEndian(out, at + 4, 4, extended->get_total_size());
        for (size_t i = 0; i < count; ++i) {
            const auto child = extended->get_child_block_ptr(i, false);
            PutLittleEndian(out, at + 8 + i * D::id_width, D::id_width, child ? child->get_id() : extended->get_child_id(i));
        }
        return;
    }
    const std::vector<uint8_t>& data = as_external(block.get())->data();
    if (crypt_method() == crypt_permute) {
        out.resize(at + data.size());
        permute_encode_into(out.data() + at, data.data(), data.size());
        return;
    }
    out.insert(out.end(), data.begin(), data.end());
    if (crypt_method() == crypt_cyclic)
        cyclic_code(out.data() + at, data.size(), uint32_t(block->get_id()));
}

// The padding and trailer behind the cb bytes of a block that start at `at`.
template <typename T>
void database_impl<T>::seal_block(std::vector<uint8_t>& bytes, size_t at, uint64_t id, uint64_t address, uint16_t cb) const
{
    using D = disk_layout<T>;
    const size_t aligned = disk_block_size(cb);
    bytes.resize(at + aligned, 0);
    const size_t end = at + aligned;
    PutLittleEndian(bytes, end - D::trailer_cb, 2, cb);
    PutLittleEndian(bytes, end - D::trailer_sig, 2, compute_signature(id, address));
    PutLittleEndian(bytes, end - D::trailer_bid, D::id_width, id);
    PutLittleEndian(bytes, end - D::trailer_crc, 4, PSTComputeCRC(bytes.data() + at, cb));
}

// First call (when the node is saved): file space and a place in the pending map; the bytes are
// written by the commit's call, or ahead of it once enough new blocks wait: the disk then writes
// them back while the work goes on, and the commit's sync waits only for what came last. Nothing
// names that space before the commit's header switch, and no space is handed out twice before
// it, so bytes written ahead change nothing a reader or a crash can see. A stored block never
// changes in place (a change gives it a new id and new space first, or goes to a copy), so bytes
// written ahead stay its bytes; sub-node and extended blocks go with the external ones, whose runs
// they would otherwise break into many small writes.
template <typename T>
void database_impl<T>::write_data_block(const std::shared_ptr<data_block>& block)
{
    refuse_if_failed();
    block->mark_stored();
    if (block->get_address() == 0) {
        const extended_block* extended = as_extended(block.get());
        const uint64_t cb = extended ? 8 + extended->child_count() * disk_layout<T>::id_width : block->get_total_size();
        if (cb > disk_layout<T>::max_block_data)
            throw can_not_resize("block larger than its maximum");
        block->set_storage(allocation_map()->allocate(disk_block_size(size_t(cb)), false), uint16_t(cb));
        m_pending_data_blocks[block->get_id()] = block;
        queue_write_ahead({block->get_address(), block, nullptr}, disk_block_size(size_t(cb)));
        return;
    }
    store_data_block(block);
}

template <typename T>
void database_impl<T>::queue_write_ahead(queued_block queued, uint64_t diskSize)
{
    // A file the commit refuses to write is not written ahead either.
    if constexpr (std::is_same_v<T, ost2013_type>)
        return;
    m_write_ahead.push_back(std::move(queued));
    m_write_ahead_bytes += diskSize;
    if (m_write_ahead_bytes >= write_ahead_stretch)
        write_ahead();
}

template <typename T>
void database_impl<T>::write_ahead()
{
    std::vector<placed_block> order;
    order.reserve(m_write_ahead.size());
    for (const queued_block& queued : m_write_ahead) {
        // A block changed since it was queued has left its space (and is queued again if saved).
        const block& b = queued.data ? static_cast<const block&>(*queued.data) : *queued.subnode;
        if (b.get_address() == queued.address && !b.written_ahead())
            order.push_back({queued.address, queued.data ? &queued.data : nullptr,
                             queued.subnode ? &queued.subnode : nullptr});
    }
    try {
        write_placed_blocks(order, true);
    } catch (const std::exception&) {
        // The commit writes what could not be written here, and reports it if it fails again.
    }
    m_write_ahead.clear();
    m_write_ahead_bytes = 0;
}

template <typename T>
bool database_impl<T>::append_stored_block(const std::shared_ptr<data_block>& block, std::vector<uint8_t>& out)
{
    if (!has_block(block->get_id()))
        return false;
    const size_t at = out.size();
    append_block_bytes(block, out);
    if (out.size() - at != block->get_disk_size())
        throw unexpected_block("block changed after it was given file space");
    seal_block(out, at, block->get_id(), block->get_address(), block->get_disk_size());
    return true;
}

template <typename T>
void database_impl<T>::store_data_block(const std::shared_ptr<data_block>& block)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(disk_block_size(block->get_disk_size()));
    if (append_stored_block(block, bytes))
        write_bytes_at(bytes, block->get_address());
}

namespace {

template <typename D>
std::vector<uint8_t> SubnodeBytes(const subnode_block& block)
{
    const auto* leaf = dynamic_cast<const subnode_leaf_block*>(&block);
    const size_t count = block.num_values();
    const size_t entry = leaf ? D::subnode_leaf_entry : D::subnode_nonleaf_entry;
    std::vector<uint8_t> bytes(D::subnode_header + count * entry, 0);
    bytes[0] = 2;
    bytes[1] = uint8_t(block.get_level());
    PutLittleEndian(bytes, 2, 2, count);
    for (size_t i = 0; i < count; ++i) {
        const size_t e = D::subnode_header + i * entry;
        if (leaf) {
            const SLENTRY_INFO& info = leaf->entries()[i].second;
            PutLittleEndian(bytes, e, D::id_width, info.nid);
            PutLittleEndian(bytes, e + D::id_width, D::id_width, info.data_bid);
            PutLittleEndian(bytes, e + 2 * D::id_width, D::id_width, info.subnode_bid);
        } else {
            const auto& nonleaf = dynamic_cast<const subnode_nonleaf_block&>(block);
            PutLittleEndian(bytes, e, D::id_width, nonleaf.entries()[i].first);
            PutLittleEndian(bytes, e + D::id_width, D::id_width, nonleaf.entries()[i].second);
        }
    }
    return bytes;
}

}  // namespace

template <typename T>
void database_impl<T>::write_subnode_block(const std::shared_ptr<subnode_block>& block)
{
    refuse_if_failed();
    block->mark_stored();
    if (block->get_address() == 0) {
        const size_t cb = SubnodeBytes<disk_layout<T>>(*block).size();
        if (cb > disk_layout<T>::max_block_data)
            throw can_not_resize("block larger than its maximum");
        block->set_storage(allocation_map()->allocate(disk_block_size(cb), false), uint16_t(cb));
        m_pending_subnode_blocks[block->get_id()] = block;
        queue_write_ahead({block->get_address(), nullptr, block}, disk_block_size(cb));
        return;
    }
    store_subnode_block(block);
}

template <typename T>
bool database_impl<T>::append_stored_block(const std::shared_ptr<subnode_block>& block, std::vector<uint8_t>& out)
{
    if (!has_block(block->get_id()))
        return false;
    const size_t at = out.size();
    const std::vector<uint8_t> bytes = SubnodeBytes<disk_layout<T>>(*block);
    if (bytes.size() != block->get_disk_size())
        throw unexpected_block("block changed after it was given file space");
    out.insert(out.end(), bytes.begin(), bytes.end());
    seal_block(out, at, block->get_id(), block->get_address(), block->get_disk_size());
    return true;
}

template <typename T>
void database_impl<T>::store_subnode_block(const std::shared_ptr<subnode_block>& block)
{
    std::vector<uint8_t> bytes;
    if (append_stored_block(block, bytes))
        write_bytes_at(bytes, block->get_address());
}

// --- Nodes ---

template <typename T>
std::shared_ptr<node_impl> database_impl<T>::create_node(node_id nid)
{
    refuse_if_failed();
    if (nbt_root_page()->lookup(nid))
        throw duplicate_key<unsigned int>(nid);
    NBTLEAFENTRY_INFO info;
    info.nid = nid;
    return std::make_shared<node_impl>(shared_from_this(), info);
}

template <typename T>
void database_impl<T>::delete_node(node_id nid)
{
    refuse_if_failed();
    const auto found = nbt_root_page()->lookup(nid);
    if (!found)
        throw key_not_found<unsigned int>(nid);
    auto doomed = std::make_shared<node_impl>(shared_from_this(), *found);
    doomed->drop_data();
    doomed->drop_subnodes();
    apply_node_changes({node_change{3, nid, {}}});
}

// --- Commit ---

template <typename T>
void database_impl<T>::release_unreferenced_blocks(std::vector<std::pair<uint64_t, uint64_t>>& freed)
{
    std::map<uint64_t, bool> released;
    for (const block_change& change : m_pending_block_changes) {
        // Removals made directly on the tree carry no count; they manage their space themselves.
        if (change.op != 1 && change.op != 2)
            continue;
        if (change.info.ref_count > 1)
            released.erase(change.bid);
        else
            released[change.bid] = true;
    }
    for (const auto& [bid, unused] : released) {
        (void)unused;
        if (const auto entry = bbt_root_page()->lookup(bid)) {
            if (entry->ref.address != 0)
                freed.emplace_back(entry->ref.address, disk_block_size(entry->stored_size));
            m_bbt_root = m_bbt_root->remove(bid);
            if (!m_bbt_root)
                m_bbt_root = std::make_shared<bbt_leaf_page>(shared_from_this(), block_reference{},
                                                             disk_layout<T>::bbt_leaf_max,
                                                             std::vector<std::pair<unsigned long long, BBTLEAFENTRY_INFO>>{});
            if (!m_bbt_root->is_modified())
                m_bbt_root->touch();
        }
        m_pending_data_blocks.erase(bid);
        m_pending_subnode_blocks.erase(bid);
    }
}

namespace {

size_t WritePage(db_context& db, const std::shared_ptr<nbt_page>& page)
{
    if (auto leaf = std::dynamic_pointer_cast<nbt_leaf_page>(page))
        return db.write_nbt_leaf_page(leaf);
    return db.write_nbt_nonleaf_page(std::dynamic_pointer_cast<nbt_nonleaf_page>(page));
}

size_t WritePage(db_context& db, const std::shared_ptr<bbt_page>& page)
{
    if (auto leaf = std::dynamic_pointer_cast<bbt_leaf_page>(page))
        return db.write_bbt_leaf_page(leaf);
    return db.write_bbt_nonleaf_page(std::dynamic_pointer_cast<bbt_nonleaf_page>(page));
}

}  // namespace

// Every changed page, the root included, goes to new space: the stored tree stays whole until
// the header names the new one.
template <typename T>
template <typename K, typename V>
void database_impl<T>::place_and_write(const std::shared_ptr<bt_page<K, V>>& page, unsigned depth,
                                       std::vector<std::pair<uint64_t, uint64_t>>& freed)
{
    if (!page->is_modified())
        return;
    if (depth > max_btree_level)
        throw database_corrupt("b-tree too deep");
    if (page->get_level() > 0) {
        auto nonleaf = std::dynamic_pointer_cast<bt_nonleaf_page<K, V>>(page);
        for (size_t i = 0; i < nonleaf->num_values(); ++i) {
            const auto& child = nonleaf->child_slot(i);
            if (child && child->is_modified()) {
                place_and_write<K, V>(child, depth + 1, freed);
                nonleaf->set_child_reference(i, {child->get_page_id(), child->get_address()});
            }
        }
    }
    if (page->get_replaced_address() != 0) {
        freed.emplace_back(page->get_replaced_address(), disk_layout<T>::page_size);
        page->clear_replaced_address();
    }
    page->set_address(allocation_map()->allocate(disk_layout<T>::page_size, true));
    WritePage(*this, page);
}

// In file order, the blocks that lie end to end go out in one write: a commit of thousands of
// small blocks would otherwise make a system call (and a page-cache walk) for each.
template <typename T>
void database_impl<T>::write_placed_blocks(std::vector<placed_block>& order, bool ahead)
{
    std::sort(order.begin(), order.end(),
              [](const placed_block& a, const placed_block& b) { return a.address < b.address; });
    const size_t runCapacity =
        std::min<size_t>(write_run_limit, order.size() * (disk_layout<T>::max_block_data + 64)) +
        disk_layout<T>::max_block_data + 64;
    // A run written ahead goes with its buffer: each run then takes one the worker is done with.
    std::vector<uint8_t> run;
    std::vector<block*> written;
    uint64_t runStart = 0;
    const auto flush = [&] {
        if (run.empty())
            return;
        m_unstarted_bytes += run.size();
        if (ahead && run.size() < run.capacity() / 4) {
            // A short run goes as a copy of its own size; the buffer stays for the next one.
            write_bytes_ahead(std::vector<uint8_t>(run.begin(), run.end()), runStart);
            run.clear();
        } else if (ahead) {
            // The run goes with the worker; reads of its bytes and the commit's sync wait for it.
            write_bytes_ahead(std::move(run), runStart);
            run = std::vector<uint8_t>();
        } else {
            write_bytes_at(run, runStart);
            run.clear();
        }
        for (block* b : written)
            b->set_written_ahead();
        written.clear();
        if (m_unstarted_bytes >= writeback_stretch) {
            m_file->start_writeback();
            m_unstarted_bytes = 0;
        }
    };
    for (const placed_block& placed : order) {
        if (!run.empty() && (runStart + run.size() != placed.address || run.size() >= write_run_limit))
            flush();
        if (run.empty()) {
            runStart = placed.address;
            if (run.capacity() == 0 && ahead)
                run = m_file->ahead_buffer();
            if (run.capacity() < runCapacity)
                run.reserve(runCapacity);
        }
        if (ahead) {
            // Whether the tree keeps the block is settled by the commit; its bytes are final.
            const size_t at = run.size();
            block* b = placed.data ? static_cast<block*>(placed.data->get()) : placed.subnode->get();
            if (placed.data) {
                append_block_bytes(*placed.data, run);
            } else {
                const std::vector<uint8_t> bytes = SubnodeBytes<disk_layout<T>>(**placed.subnode);
                run.insert(run.end(), bytes.begin(), bytes.end());
            }
            if (run.size() - at != b->get_disk_size())
                throw unexpected_block("block changed after it was given file space");
            seal_block(run, at, b->get_id(), placed.address, b->get_disk_size());
            written.push_back(b);
        } else if (placed.data) {
            append_stored_block(*placed.data, run);
        } else {
            append_stored_block(*placed.subnode, run);
        }
    }
    flush();
}

template <typename T>
void database_impl<T>::write_changes(std::vector<std::pair<uint64_t, uint64_t>>& freed)
{
    auto map = allocation_map();
    map->rebuild_if_invalid();
    // From here until the maps are written again the header says they cannot be trusted, so a
    // crash leads to a rebuild.
    map->begin_changes();
    // The blocks first: each is looked up in the block tree, whose pages on their paths are still
    // changed and so in memory. Once written, those pages are clean and every lookup would read
    // them back from the file. Nothing names the new bytes before the header switch either way.
    // The disk starts on the blocks while the rest are prepared: the sync below then waits for
    // the last stretch only, not for every byte of the commit.
    std::vector<placed_block> order;
    order.reserve(m_pending_data_blocks.size() + m_pending_subnode_blocks.size());
    for (const auto& [bid, block] : m_pending_data_blocks)
        if (!block->written_ahead())
            order.push_back({block->get_address(), &block, nullptr});
    for (const auto& [bid, block] : m_pending_subnode_blocks)
        if (!block->written_ahead())
            order.push_back({block->get_address(), nullptr, &block});
    write_placed_blocks(order, false);
    place_and_write<unsigned int, NBTLEAFENTRY_INFO>(nbt_root_page(), 0, freed);
    place_and_write<unsigned long long, BBTLEAFENTRY_INFO>(bbt_root_page(), 0, freed);
    m_file->sync();
    // The switch: one header write makes the new tree current.
    write_id_field(layout::BREFNBT, m_nbt_root->get_page_id());
    write_id_field(layout::BREFNBT + layout::id_width, m_nbt_root->get_address());
    write_id_field(layout::BREFBBT, m_bbt_root->get_page_id());
    write_id_field(layout::BREFBBT + layout::id_width, m_bbt_root->get_address());
    std::vector<uint8_t> header = m_header;
    header[layout::fAMapValid] = 0;
    write_header(header);
    m_file->sync();
    // Only now may space the stored tree used be handed out again.
    for (const auto& [position, size] : freed)
        map->free_range(position, size);
    freed.clear();
    // Synced inside, between the maps and their valid flag; the flag needs no sync of its own.
    map->write_pages(true);
    if (const auto nonleaf = std::dynamic_pointer_cast<nbt_nonleaf_page>(m_nbt_root))
        nonleaf->release_clean_children();
    if (const auto nonleaf = std::dynamic_pointer_cast<bbt_nonleaf_page>(m_bbt_root))
        nonleaf->release_clean_children();
}

template <typename T>
void database_impl<T>::write_changed_pages()
{
    refuse_if_failed();
    try {
        std::vector<std::pair<uint64_t, uint64_t>> freed;
        write_changes(freed);
    } catch (...) {
        m_failed = true;
        throw;
    }
}

template <typename T>
void database_impl<T>::commit(bool force)
{
    if (!force && m_pending_data_blocks.size() < pending_data_block_limit)
        return;
    if constexpr (std::is_same_v<T, ost2013_type>)
        throw std::runtime_error("OST Writing NOT supported.");
    refuse_if_failed();
    try {
        nbt_root_page();
        bbt_root_page();
        allocation_map()->rebuild_if_invalid();
        std::vector<std::pair<uint64_t, uint64_t>> freed;
        release_unreferenced_blocks(freed);
        write_changes(freed);
        std::vector<std::shared_ptr<extended_block>> written;
        for (const auto& [bid, block] : m_pending_data_blocks)
            if (block->is_internal())
                written.push_back(std::static_pointer_cast<extended_block>(block));
        m_pending_block_changes.clear();
        m_pending_data_blocks.clear();
        m_pending_subnode_blocks.clear();
        m_write_ahead.clear();
        m_write_ahead_bytes = 0;
        // Their children are in the file now; what no one else holds is read back when used.
        for (const auto& extended : written)
            extended->release_clean_children();
    } catch (...) {
        // The file holds the old or the new state, but memory matches neither any more.
        m_failed = true;
        throw;
    }
}

template class database_impl<unsigned int>;
template class database_impl<unsigned long long>;
template class database_impl<ost2013_type>;

}  // namespace pstsdk
