// The writing half of the database: map pages read and built, pages serialised with their
// trailers, the two B-trees changed in memory, and the allocation map.
#include <stdexcept>

#include "pst/ndb/AllocationMap.h"
#include "pst/ndb/AllocationPages.h"
#include "pst/ndb/Block.h"
#include "pst/ndb/Crc.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/DiskLayout.h"
#include "pst/ndb/Exceptions.h"
#include "pst/ndb/Node.h"
#include "pst/ndb/Page.h"
#include "pst/ndb/SubnodeBlock.h"

namespace pstsdk {

namespace {

enum map_page_type : uint8_t {
    page_type_fmap = 0x82,
    page_type_pmap = 0x83,
    page_type_amap = 0x84,
    page_type_fpmap = 0x85,
    page_type_dlist = 0x86,
};

void PutLittleEndian(std::vector<uint8_t>& bytes, size_t offset, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

template <typename T>
allocation_constants ConstantsOf()
{
    if constexpr (std::is_same_v<T, unsigned int>)
        return ansi_allocation_constants();
    else if constexpr (std::is_same_v<T, unsigned long long>)
        return unicode_allocation_constants();
    else
        return ost2013_allocation_constants();
}

// The trailer of a page: type twice, signature, id and the CRC of everything in front of it.
template <typename D>
void FinishPage(std::vector<uint8_t>& buffer, uint8_t type, const block_reference& ref, uint16_t signature)
{
    buffer[D::ptype] = type;
    buffer[D::ptype_repeat] = type;
    PutLittleEndian(buffer, D::page_sig, 2, signature);
    PutLittleEndian(buffer, D::page_bid, D::id_width, ref.id);
    PutLittleEndian(buffer, D::page_crc, 4, PSTComputeCRC(buffer.data(), D::page_crc_length));
}

template <typename D>
void PutFrame(std::vector<uint8_t>& buffer, size_t count, size_t capacity, size_t entrySize, uint16_t level)
{
    PutLittleEndian(buffer, D::cEnt, D::count_width, count);
    PutLittleEndian(buffer, D::cEnt + D::count_width, D::count_width, capacity);
    buffer[D::cEnt + 2 * D::count_width] = uint8_t(entrySize);
    buffer[D::cLevel] = uint8_t(level);
}

template <typename D, typename K, typename V>
std::vector<uint8_t> NonLeafPageBytes(const bt_nonleaf_page<K, V>& page)
{
    std::vector<uint8_t> buffer(D::page_size, 0);
    const auto& entries = page.entries();
    if (entries.size() > D::nonleaf_max)
        throw unexpected_page("nonsensical page data");
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t e = i * D::nonleaf_entry;
        PutLittleEndian(buffer, e, D::id_width, uint64_t(entries[i].first));
        PutLittleEndian(buffer, e + D::id_width, D::id_width, entries[i].second.id);
        PutLittleEndian(buffer, e + 2 * D::id_width, D::id_width, entries[i].second.address);
    }
    PutFrame<D>(buffer, entries.size(), D::nonleaf_max, D::nonleaf_entry, page.get_level());
    return buffer;
}

}  // namespace

template <typename T>
size_t database_impl<T>::write_page_bytes(const block_reference& ref, const std::vector<uint8_t>& bytes)
{
    using D = disk_layout<T>;
    if (!fits_before(ref.address, D::page_size, file_eof()))
        throw unexpected_page("nonsensical page location; past eof");
    const bool aligned = std::is_same_v<T, ost2013_type>
                             ? ref.address >= 1024 && (ref.address - 1024) % D::page_size == 0
                             : ref.address % D::page_size == 0;
    if (!aligned)
        throw unexpected_page("nonsensical page location; not sector aligned");
    if (bytes.size() != D::page_size)
        throw unexpected_page("nonsensical page data");
    return write_bytes_at(bytes, ref.address);
}

// --- Map pages ---

template <typename T>
std::shared_ptr<amap_page> database_impl<T>::load_amap_page(const block_reference& ref)
{
    using D = disk_layout<T>;
    const auto buffer = read_page_data(ref);
    if (buffer[D::ptype] != page_type_amap)
        throw unexpected_page("page_type != page_type_amap");
    const allocation_constants c = ConstantsOf<T>();
    const size_t offset = c.map_content_offset;
    std::vector<uint8_t> bitmap(buffer.begin() + long(offset), buffer.begin() + long(offset + c.amap_read_bytes));
    return std::make_shared<amap_page>(shared_from_this(), ref, c, std::move(bitmap));
}

template <typename T>
std::shared_ptr<amap_page> database_impl<T>::new_amap_page(const block_reference& ref)
{
    return std::make_shared<amap_page>(shared_from_this(), ref, ConstantsOf<T>());
}

template <typename T>
std::shared_ptr<dlist_page> database_impl<T>::load_dlist_page()
{
    using D = disk_layout<T>;
    std::vector<uint8_t> buffer;
    try {
        buffer = read_page_data({dlist_position, dlist_position});
    } catch (const crc_fail&) {
        throw unexpected_page("page_type != page_type_dlist");
    }
    if (buffer[D::ptype] != page_type_dlist)
        throw unexpected_page("page_type != page_type_dlist");
    const allocation_constants c = ConstantsOf<T>();
    const uint64_t amapLast = allocation_root().ibAMapLast;
    const uint64_t pages = amapLast < first_amap_position ? 1 : (amapLast - first_amap_position) / c.section_size + 1;
    return parse_dlist_page(shared_from_this(), buffer.data(), D::page_crc_length, pages);
}

template <typename T>
std::shared_ptr<dlist_page> database_impl<T>::new_dlist_page()
{
    return std::make_shared<dlist_page>(shared_from_this(), 0, 0);
}

// --- Page writers ---

template <typename T>
size_t database_impl<T>::write_bbt_nonleaf_page(const std::shared_ptr<bbt_nonleaf_page>& page)
{
    using D = disk_layout<T>;
    const block_reference ref{page->get_page_id(), page->get_address()};
    auto buffer = NonLeafPageBytes<D>(*page);
    FinishPage<D>(buffer, page_type_bbt, ref, compute_signature(ref.id, ref.address));
    const size_t written = write_page_bytes(ref, buffer);
    page->clear_modified();
    return written;
}

template <typename T>
size_t database_impl<T>::write_nbt_nonleaf_page(const std::shared_ptr<nbt_nonleaf_page>& page)
{
    using D = disk_layout<T>;
    const block_reference ref{page->get_page_id(), page->get_address()};
    auto buffer = NonLeafPageBytes<D>(*page);
    FinishPage<D>(buffer, page_type_nbt, ref, compute_signature(ref.id, ref.address));
    const size_t written = write_page_bytes(ref, buffer);
    page->clear_modified();
    return written;
}

template <typename T>
size_t database_impl<T>::write_bbt_leaf_page(const std::shared_ptr<bbt_leaf_page>& page)
{
    using D = disk_layout<T>;
    const block_reference ref{page->get_page_id(), page->get_address()};
    std::vector<uint8_t> buffer(D::page_size, 0);
    const auto& entries = page->entries();
    if (entries.size() > D::bbt_leaf_max)
        throw unexpected_page("nonsensical page data");
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t e = i * D::bbt_leaf_entry;
        const BBTLEAFENTRY_INFO& info = entries[i].second;
        PutLittleEndian(buffer, e, D::id_width, info.ref.id);
        PutLittleEndian(buffer, e + D::id_width, D::id_width, info.ref.address);
        PutLittleEndian(buffer, e + 2 * D::id_width, 2, info.stored_size);
        if constexpr (D::has_inflated_size)
            PutLittleEndian(buffer, e + 2 * D::id_width + 2, 2, info.inflated_size);
        PutLittleEndian(buffer, e + D::bbt_cref, 2, info.ref_count);
    }
    PutFrame<D>(buffer, entries.size(), D::bbt_leaf_max, D::bbt_leaf_entry, 0);
    FinishPage<D>(buffer, page_type_bbt, ref, compute_signature(ref.id, ref.address));
    const size_t written = write_page_bytes(ref, buffer);
    page->clear_modified();
    return written;
}

template <typename T>
size_t database_impl<T>::write_nbt_leaf_page(const std::shared_ptr<nbt_leaf_page>& page)
{
    using D = disk_layout<T>;
    const block_reference ref{page->get_page_id(), page->get_address()};
    std::vector<uint8_t> buffer(D::page_size, 0);
    const auto& entries = page->entries();
    if (entries.size() > D::nbt_leaf_max)
        throw unexpected_page("nonsensical page data");
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t e = i * D::nbt_leaf_entry;
        const NBTLEAFENTRY_INFO& info = entries[i].second;
        PutLittleEndian(buffer, e, D::id_width, info.nid);
        PutLittleEndian(buffer, e + D::id_width, D::id_width, info.data_bid);
        PutLittleEndian(buffer, e + 2 * D::id_width, D::id_width, info.subnode_bid);
        PutLittleEndian(buffer, e + D::nbt_parent, 4, info.parent_nid);
    }
    PutFrame<D>(buffer, entries.size(), D::nbt_leaf_max, D::nbt_leaf_entry, 0);
    FinishPage<D>(buffer, page_type_nbt, ref, compute_signature(ref.id, ref.address));
    const size_t written = write_page_bytes(ref, buffer);
    page->clear_modified();
    return written;
}

namespace {

template <typename D>
std::vector<uint8_t> MapPageBytes(const std::vector<uint8_t>& content, size_t dataArea, uint8_t type,
                                  const block_reference& ref)
{
    if (content.size() < amap_bitmap_bytes || content.size() > dataArea)
        throw unexpected_page("nonsensical page data");
    std::vector<uint8_t> buffer(D::page_size, 0);
    std::copy(content.begin(), content.end(), buffer.begin() + long(dataArea - content.size()));
    FinishPage<D>(buffer, type, ref, 0);
    return buffer;
}

}  // namespace

template <typename T>
size_t database_impl<T>::write_amap_page(const std::shared_ptr<amap_page>& page)
{
    using D = disk_layout<T>;
    const block_reference ref{page->get_page_id(), page->get_address()};
    return write_page_bytes(ref, MapPageBytes<D>(page->bitmap(), D::page_crc_length, page_type_amap, ref));
}

template <typename T>
size_t database_impl<T>::write_pmap_page(const std::shared_ptr<pmap_page>& page)
{
    using D = disk_layout<T>;
    const block_reference ref{page->get_page_id(), page->get_address()};
    return write_page_bytes(ref, MapPageBytes<D>(pmap_page::content(), D::page_crc_length, page_type_pmap, ref));
}

template <typename T>
size_t database_impl<T>::write_fmap_page(const std::shared_ptr<fmap_page>& page)
{
    using D = disk_layout<T>;
    const block_reference ref{page->get_page_id(), page->get_address()};
    return write_page_bytes(ref, MapPageBytes<D>(fmap_page::content(), D::page_crc_length, page_type_fmap, ref));
}

template <typename T>
size_t database_impl<T>::write_fpmap_page(const std::shared_ptr<fpmap_page>& page)
{
    using D = disk_layout<T>;
    const block_reference ref{page->get_page_id(), page->get_address()};
    return write_page_bytes(ref, MapPageBytes<D>(fpmap_page::content(), D::page_crc_length, page_type_fpmap, ref));
}

template <typename T>
size_t database_impl<T>::write_dlist_page(const std::shared_ptr<dlist_page>& page)
{
    using D = disk_layout<T>;
    const block_reference ref{dlist_position, dlist_position};
    std::vector<uint8_t> buffer(D::page_size, 0);
    const auto entries = page->entries_descending();
    const size_t count = std::min(entries.size(), dlist_max_written_entries);
    buffer[0] = page->flags();
    buffer[1] = uint8_t(count);
    PutLittleEndian(buffer, 4, 4, page->current_page());
    for (size_t i = 0; i < count; ++i)
        PutLittleEndian(buffer, 8 + 4 * i, 4, (uint64_t(entries[i].first) << 20) | entries[i].second);
    FinishPage<D>(buffer, page_type_dlist, ref, 0);
    return write_page_bytes(ref, buffer);
}

// --- B-tree changes ---

namespace {

template <typename K, typename V>
std::shared_ptr<bt_page<K, V>> NewRoot(const shared_db_ptr& db, const std::vector<std::shared_ptr<bt_page<K, V>>>& children,
                                       uint64_t capacity)
{
    if (children.empty())
        throw std::invalid_argument("no child pages");
    std::vector<std::pair<K, block_reference>> entries;
    for (const auto& child : children)
        entries.push_back({child->get_key(0), {child->get_page_id(), child->get_address()}});
    auto root = std::make_shared<bt_nonleaf_page<K, V>>(db, uint16_t(children.back()->get_level() + 1), capacity,
                                                        std::move(entries), children);
    root->touch();
    return root;
}

// A tree whose last key was removed keeps an empty leaf as its root, so it can be used and
// written like any other.
template <typename K, typename V>
std::shared_ptr<bt_page<K, V>> EmptyLeaf(const shared_db_ptr& db, uint64_t capacity)
{
    auto leaf = std::make_shared<bt_leaf_page<K, V>>(db, block_reference{}, capacity, std::vector<std::pair<K, V>>{});
    leaf->touch();
    return leaf;
}

}  // namespace

template <typename T>
std::shared_ptr<nbt_page> database_impl<T>::new_nbt_nonleaf_page(const std::vector<std::shared_ptr<nbt_page>>& children)
{
    return NewRoot<unsigned int, NBTLEAFENTRY_INFO>(shared_from_this(), children, disk_layout<T>::nonleaf_max);
}

template <typename T>
std::shared_ptr<bbt_page> database_impl<T>::new_bbt_nonleaf_page(const std::vector<std::shared_ptr<bbt_page>>& children)
{
    return NewRoot<unsigned long long, BBTLEAFENTRY_INFO>(shared_from_this(), children, disk_layout<T>::nonleaf_max);
}

template <typename T>
void database_impl<T>::apply_block_changes(const std::vector<block_change>& changes)
{
    refuse_if_failed();
    bbt_root_page();
    for (const block_change& change : changes)
        if (change.op != 0)
            m_pending_block_changes.push_back(change);
    for (const block_change& change : changes) {
        switch (change.op) {
        case 1: {
            if (m_bbt_root->lookup(change.bid))
                throw duplicate_key<unsigned long long>(change.bid);
            auto [page, sibling] = m_bbt_root->insert(change.bid, change.info);
            m_bbt_root = sibling ? new_bbt_nonleaf_page({page, sibling}) : page;
            break;
        }
        case 2:
            m_bbt_root = m_bbt_root->modify(change.bid, change.info);
            break;
        case 3:
            m_bbt_root = m_bbt_root->remove(change.bid);
            if (!m_bbt_root)
                m_bbt_root = EmptyLeaf<unsigned long long, BBTLEAFENTRY_INFO>(shared_from_this(),
                                                                              disk_layout<T>::bbt_leaf_max);
            break;
        default:
            break;
        }
    }
}

template <typename T>
void database_impl<T>::apply_node_changes(const std::vector<node_change>& changes)
{
    refuse_if_failed();
    nbt_root_page();
    for (const node_change& change : changes) {
        switch (change.op) {
        case 1: {
            if (m_nbt_root->lookup(change.nid))
                throw duplicate_key<unsigned int>(change.nid);
            auto [page, sibling] = m_nbt_root->insert(change.nid, change.info);
            m_nbt_root = sibling ? new_nbt_nonleaf_page({page, sibling}) : page;
            break;
        }
        case 2:
            m_nbt_root = m_nbt_root->modify(change.nid, change.info);
            break;
        case 3:
            m_nbt_root = m_nbt_root->remove(change.nid);
            if (!m_nbt_root)
                m_nbt_root = EmptyLeaf<unsigned int, NBTLEAFENTRY_INFO>(shared_from_this(), disk_layout<T>::nbt_leaf_max);
            break;
        default:
            break;
        }
    }
}

template <typename T>
node_change database_impl<T>::make_node_change(const NBTLEAFENTRY_INFO& info, bool remove)
{
    node_change change;
    change.info = info;
    const auto found = nbt_root_page()->lookup(info.nid);
    if (!found) {
        change.op = 1;
        change.nid = info.nid;
        return change;
    }
    change.nid = found->nid;
    change.op = remove ? 3 : 2;
    if (!remove && found->data_bid == info.data_bid && found->subnode_bid == info.subnode_bid &&
        found->parent_nid == info.parent_nid)
        change.op = 0;
    return change;
}

template <typename T>
block_change database_impl<T>::make_block_change(const BBTLEAFENTRY_INFO& info, bool decrement)
{
    block_change change;
    const auto found = bbt_root_page()->lookup(info.ref.id);
    // A release of an id the tree does not hold names a block that was never stored: nothing to
    // lower, and nothing to insert.
    if (!found && decrement)
        return change;
    if (!found) {
        change.op = 1;
        change.bid = info.ref.id;
        change.info = info;
        return change;
    }
    change.op = 2;
    change.bid = found->ref.id;
    change.info = *found;
    change.info.ref_count = uint16_t(decrement ? found->ref_count - 1 : found->ref_count + 1);
    return change;
}

// --- Allocation ---

template <typename T>
std::shared_ptr<pstsdk::allocation_map> database_impl<T>::allocation_map()
{
    if (!m_allocation_map)
        m_allocation_map = std::make_shared<pstsdk::allocation_map>(shared_from_this(), ConstantsOf<T>());
    return m_allocation_map;
}

template class database_impl<unsigned int>;
template class database_impl<unsigned long long>;
template class database_impl<ost2013_type>;

}  // namespace pstsdk
