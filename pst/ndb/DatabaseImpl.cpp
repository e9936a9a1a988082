#include "pst/ndb/DatabaseImpl.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "pst/ndb/Block.h"
#include "pst/ndb/Crc.h"
#include "pst/ndb/DatabaseErrors.h"
#include "pst/ndb/DiskLayout.h"
#include "pst/ndb/Encoding.h"
#include "pst/ndb/Exceptions.h"
#include "pst/ndb/Node.h"
#include "pst/ndb/Page.h"
#include "pst/ndb/SubnodeBlock.h"

namespace pstsdk {

namespace {

// Operations whose behaviour arrives with the node database reading and writing layers.
uint64_t ReadLittleEndian(const std::vector<uint8_t>& bytes, size_t offset, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= uint64_t(bytes[offset + i]) << (8 * i);
    return value;
}

void WriteLittleEndian(std::vector<uint8_t>& bytes, size_t offset, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

}  // namespace

template <typename T>
database_impl<T>::database_impl(const std::shared_ptr<file>& f) : m_file(f), m_header(layout::header_size)
{
    m_file->read(m_header, 0);

    if (!database_traits<T>::accepts_version(format_version()))
        throw invalid_format();

    const uint32_t partial = PSTComputeCRC(m_header.data() + header_crc_start, header_partial_crc_length);
    const uint32_t storedPartial = read_u32(header_partial_crc_offset);
    if (partial != storedPartial)
        throw crc_fail("header dwCRCPartial failure", 0, 0, partial, storedPartial);

    if constexpr (layout::has_full_crc) {
        const uint32_t full = PSTComputeCRC(m_header.data() + header_crc_start, header_full_crc_length);
        const uint32_t storedFull = read_u32(layout::dwCRCFull);
        if (full != storedFull)
            throw crc_fail("header dwCRCFull failure", 0, 0, full, storedFull);
    }

    // A file whose blocks the engine cannot decode is never read as plain bytes.
    const uint8_t crypt = crypt_method();
    if (crypt != crypt_none && crypt != crypt_permute && crypt != crypt_cyclic)
        throw unknown_crypt_method();
}

template <typename T>
database_impl<T>::~database_impl() = default;

template <typename T>
uint64_t database_impl<T>::read_id_field(size_t offset) const
{
    return ReadLittleEndian(m_header, offset, layout::id_width);
}

template <typename T>
void database_impl<T>::write_id_field(size_t offset, uint64_t value)
{
    WriteLittleEndian(m_header, offset, layout::id_width, value);
}

template <typename T>
uint32_t database_impl<T>::read_u32(size_t offset) const
{
    return uint32_t(ReadLittleEndian(m_header, offset, 4));
}

template <typename T>
void database_impl<T>::write_u32(size_t offset, uint32_t value)
{
    WriteLittleEndian(m_header, offset, 4, value);
}

template <typename T>
uint16_t database_impl<T>::format_version() const
{
    return uint16_t(ReadLittleEndian(m_header, layout::wVer, 2));
}

template <typename T>
uint16_t database_impl<T>::client_version() const
{
    return uint16_t(ReadLittleEndian(m_header, layout::wVerClient, 2));
}

template <typename T>
uint8_t database_impl<T>::crypt_method() const
{
    return m_header[layout::bCryptMethod];
}

template <typename T>
block_reference database_impl<T>::nbt_root_reference() const
{
    return {read_id_field(layout::BREFNBT), read_id_field(layout::BREFNBT + layout::id_width)};
}

template <typename T>
block_reference database_impl<T>::bbt_root_reference() const
{
    return {read_id_field(layout::BREFBBT), read_id_field(layout::BREFBBT + layout::id_width)};
}

template <typename T>
database_summary database_impl<T>::summary() const
{
    database_summary s;
    s.variant = database_traits<T>::name;
    s.format_version = format_version();
    s.client_version = client_version();
    s.crypt_method = crypt_method();
    s.nbt_root = nbt_root_reference();
    s.bbt_root = bbt_root_reference();
    s.allocation_root = allocation_root();
    return s;
}

template <typename T>
std::shared_ptr<node_impl> database_impl<T>::open_node(node_id nid)
{
    return std::make_shared<node_impl>(shared_from_this(), find_node_entry(nid));
}

template <typename T>
NBTLEAFENTRY_INFO database_impl<T>::find_node_entry(node_id nid)
{
    const auto found = nbt_root_page()->lookup(nid);
    if (!found)
        throw key_not_found<unsigned int>(nid);
    return *found;
}

template <typename T>
BBTLEAFENTRY_INFO database_impl<T>::find_block_entry(block_id bid)
{
    if (bid == 0)
        return {};
    const block_id cleared = bid & ~block_id(1);
    const auto found = bbt_root_page()->lookup(cleared);
    if (!found)
        throw key_not_found<unsigned long long>(cleared);
    return *found;
}

template <typename T>
bool database_impl<T>::has_node(node_id nid)
{
    try {
        find_node_entry(nid);
        return true;
    } catch (const key_not_found<unsigned int>&) {
        return false;
    }
}

template <typename T>
bool database_impl<T>::has_block(block_id bid)
{
    if (bid == 0)
        return true;
    try {
        find_block_entry(bid);
        return true;
    } catch (const key_not_found<unsigned long long>&) {
        return false;
    }
}

template <typename T>
std::shared_ptr<bbt_page> database_impl<T>::bbt_root_page()
{
    if (!m_bbt_root)
        m_bbt_root = load_bbt_page(bbt_root_reference());
    return m_bbt_root;
}

template <typename T>
std::shared_ptr<nbt_page> database_impl<T>::nbt_root_page()
{
    if (!m_nbt_root)
        m_nbt_root = load_nbt_page(nbt_root_reference());
    return m_nbt_root;
}

template <typename T>
uint64_t database_impl<T>::file_eof() const
{
    return read_id_field(layout::ibFileEof);
}

template <typename T>
std::vector<uint8_t> database_impl<T>::read_page_data(const block_reference& ref)
{
    using D = disk_layout<T>;
    if (!fits_before(ref.address, D::page_size, file_eof()))
        throw unexpected_page("nonsensical page location; past eof");
    std::vector<uint8_t> buffer;
    bool verified = false;
    if (const auto cached = m_page_cache_index.find(ref.address); cached != m_page_cache_index.end()) {
        m_page_cache.splice(m_page_cache.begin(), m_page_cache, cached->second);
        buffer = cached->second->second;
        verified = true;
    } else {
        buffer.resize(D::page_size);
        m_file->read(buffer, ref.address);
    }
    const uint8_t* p = buffer.data();
    if (read_le(p + D::page_bid, D::id_width) != ref.id)
        throw unexpected_page("wrong page id");
    if (p[D::ptype] != p[D::ptype_repeat])
        throw database_corrupt("ptype != ptype repeat?");
    const uint16_t signature = compute_signature(ref.id, ref.address);
    const uint16_t storedSignature = uint16_t(read_le(p + D::page_sig, 2));
    if (signature != storedSignature)
        throw sig_mismatch("page sig mismatch", ref.address, ref.id, signature, storedSignature);
    if (verified)
        return buffer;
    // A damaged page is never taken for a good one, although the readers of the format skip this.
    const uint32_t crc = PSTComputeCRC(p, D::page_crc_length);
    const uint32_t storedCrc = uint32_t(read_le(p + D::page_crc, 4));
    if (crc != storedCrc)
        throw crc_fail("page crc mismatch", ref.address, ref.id, crc, storedCrc);
    if (ref.address % cached_page_grid != 0)
        return buffer;
    m_page_cache.emplace_front(ref.address, buffer);
    m_page_cache_index[ref.address] = m_page_cache.begin();
    if (m_page_cache.size() > page_cache_capacity) {
        m_page_cache_index.erase(m_page_cache.back().first);
        m_page_cache.pop_back();
    }
    return buffer;
}

namespace {

// The entries of a B-tree page: their count bounded by the page's capacity and area, their keys
// strictly ascending and the level small, so that no lookup can run outside the page or forever.
template <typename D>
size_t CheckedPageEntryCount(const std::vector<uint8_t>& buffer, size_t entrySize, size_t capacity)
{
    const size_t count = size_t(read_le(buffer.data() + D::cEnt, D::count_width));
    if (count > capacity || count * entrySize > D::entries_area)
        throw database_corrupt("page entry count exceeds capacity");
    if (buffer[D::cLevel] > max_btree_level)
        throw database_corrupt("b-tree page level too deep");
    return count;
}

template <typename K, typename E>
void CheckAscending(const std::vector<std::pair<K, E>>& entries)
{
    for (size_t i = 1; i < entries.size(); ++i)
        if (!(entries[i - 1].first < entries[i].first))
            throw database_corrupt("b-tree keys out of order");
}

template <typename D, typename K, typename V>
std::shared_ptr<bt_page<K, V>> BuildNonLeafPage(const shared_db_ptr& db, const block_reference& ref,
                                                const std::vector<uint8_t>& buffer)
{
    const size_t count = CheckedPageEntryCount<D>(buffer, D::nonleaf_entry, D::nonleaf_max);
    std::vector<std::pair<K, block_reference>> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = buffer.data() + i * D::nonleaf_entry;
        const K key = K(read_le(e, std::min(D::id_width, sizeof(K))));
        entries.push_back({key, {read_le(e + D::id_width, D::id_width), read_le(e + 2 * D::id_width, D::id_width)}});
    }
    CheckAscending(entries);
    return std::make_shared<bt_nonleaf_page<K, V>>(db, ref, buffer[D::cLevel], D::nonleaf_max, std::move(entries));
}

}  // namespace

template <typename T>
std::shared_ptr<bbt_page> database_impl<T>::load_bbt_page(const block_reference& ref)
{
    using D = disk_layout<T>;
    const auto buffer = read_page_data(ref);
    if (buffer[D::ptype] != page_type_bbt)
        throw unexpected_page("page_type != page_type_bbt");
    if (buffer[D::cLevel] != 0)
        return BuildNonLeafPage<D, unsigned long long, BBTLEAFENTRY_INFO>(shared_from_this(), ref, buffer);
    const size_t count = CheckedPageEntryCount<D>(buffer, D::bbt_leaf_entry, D::bbt_leaf_max);
    std::vector<std::pair<unsigned long long, BBTLEAFENTRY_INFO>> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = buffer.data() + i * D::bbt_leaf_entry;
        BBTLEAFENTRY_INFO info;
        info.ref.id = read_le(e, D::id_width);
        info.ref.address = read_le(e + D::id_width, D::id_width);
        info.stored_size = uint16_t(read_le(e + 2 * D::id_width, 2));
        info.inflated_size = D::has_inflated_size ? uint16_t(read_le(e + 2 * D::id_width + 2, 2)) : info.stored_size;
        info.ref_count = uint16_t(read_le(e + D::bbt_cref, 2));
        entries.push_back({info.ref.id, info});
    }
    CheckAscending(entries);
    return std::make_shared<bt_leaf_page<unsigned long long, BBTLEAFENTRY_INFO>>(shared_from_this(), ref,
                                                                                 D::bbt_leaf_max, std::move(entries));
}

template <typename T>
std::shared_ptr<nbt_page> database_impl<T>::load_nbt_page(const block_reference& ref)
{
    using D = disk_layout<T>;
    const auto buffer = read_page_data(ref);
    if (buffer[D::ptype] != page_type_nbt)
        throw unexpected_page("page_type != page_type_nbt");
    if (buffer[D::cLevel] != 0)
        return BuildNonLeafPage<D, unsigned int, NBTLEAFENTRY_INFO>(shared_from_this(), ref, buffer);
    const size_t count = CheckedPageEntryCount<D>(buffer, D::nbt_leaf_entry, D::nbt_leaf_max);
    std::vector<std::pair<unsigned int, NBTLEAFENTRY_INFO>> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = buffer.data() + i * D::nbt_leaf_entry;
        NBTLEAFENTRY_INFO info;
        info.nid = uint32_t(read_le(e, 4));
        info.data_bid = read_le(e + D::id_width, D::id_width);
        info.subnode_bid = read_le(e + 2 * D::id_width, D::id_width);
        info.parent_nid = uint32_t(read_le(e + D::nbt_parent, 4));
        entries.push_back({info.nid, info});
    }
    CheckAscending(entries);
    return std::make_shared<bt_leaf_page<unsigned int, NBTLEAFENTRY_INFO>>(shared_from_this(), ref, D::nbt_leaf_max,
                                                                           std::move(entries));
}

std::shared_ptr<bt_page<unsigned int, NBTLEAFENTRY_INFO>> load_child_page(db_context& db, const block_reference& ref,
                                                                          const unsigned int*)
{
    return db.load_nbt_page(ref);
}

std::shared_ptr<bt_page<unsigned long long, BBTLEAFENTRY_INFO>> load_child_page(db_context& db,
                                                                                const block_reference& ref,
                                                                                const unsigned long long*)
{
    return db.load_bbt_page(ref);
}

template <typename T>
std::vector<uint8_t> database_impl<T>::read_block_data(const BBTLEAFENTRY_INFO& info)
{
    using D = disk_layout<T>;
    if (info.stored_size > D::max_block_data || info.inflated_size > D::max_block_data)
        throw unexpected_block("nonsensical block size");
    const uint64_t aligned = disk_block_size(info.stored_size);
    if (!fits_before(info.ref.address, aligned, file_eof()))
        throw unexpected_block("nonsensical block location; past eof");
    std::vector<uint8_t> buffer(aligned);
    m_file->read(buffer, info.ref.address);
    const uint8_t* t = buffer.data() + aligned;
    if (read_le(t - D::trailer_bid, D::id_width) != info.ref.id)
        throw unexpected_block("wrong block id");
    if (read_le(t - D::trailer_cb, 2) != info.stored_size)
        throw unexpected_block("wrong block size");
    const uint16_t signature = compute_signature(info.ref.id, info.ref.address);
    const uint16_t storedSignature = uint16_t(read_le(t - D::trailer_sig, 2));
    if (signature != storedSignature)
        throw sig_mismatch("block sig mismatch", info.ref.address, info.ref.id, signature, storedSignature);
    const uint32_t crc = PSTComputeCRC(buffer.data(), info.stored_size);
    const uint32_t storedCrc = uint32_t(read_le(t - D::trailer_crc, 4));
    if (crc != storedCrc)
        throw crc_fail("block crc mismatch", info.ref.address, info.ref.id, crc, storedCrc);
    buffer.resize(info.stored_size);
    if (info.inflated_size == info.stored_size)
        return buffer;
    // Only a stream that inflates to exactly the stated size is data; anything else is damage.
    std::vector<uint8_t> inflated(info.inflated_size);
    uLongf produced = info.inflated_size;
    uLong consumed = info.stored_size;
    const int result = uncompress2(inflated.data(), &produced, buffer.data(), &consumed);
    if (result != Z_OK || produced != info.inflated_size)
        throw database_corrupt("block inflate failed");
    return inflated;
}

template <typename T>
std::shared_ptr<extended_block> database_impl<T>::make_extended_block(const shared_db_ptr& db,
                                                                      const BBTLEAFENTRY_INFO& info,
                                                                      const std::vector<uint8_t>& bytes)
{
    using D = disk_layout<T>;
    if (bytes.size() < 8)
        throw unexpected_block("extended block expected, size mismatched");
    if (bytes[0] != 1)
        throw unexpected_block("extended block expected");
    const uint16_t level = bytes[1];
    if (level != 1 && level != 2)
        throw unexpected_block("extended block level invalid");
    const size_t count = std::min<size_t>(size_t(read_le(bytes.data() + 2, 2)), (bytes.size() - 8) / D::id_width);
    const uint64_t total = read_le(bytes.data() + 4, 4);
    const uint64_t childMax = level == 1 ? D::max_block_data : uint64_t(D::max_block_data) * D::max_extended_children;
    if (total > count * childMax)
        throw unexpected_block("extended block total size exceeds its children");
    std::vector<uint64_t> ids(count);
    for (size_t i = 0; i < count; ++i)
        ids[i] = read_le(bytes.data() + 8 + i * D::id_width, D::id_width);
    return std::make_shared<extended_block>(db, info.ref.id, info.ref.address, info.stored_size, total, level, childMax,
                                            level == 1 ? 1 : D::max_extended_children, D::max_extended_children,
                                            std::move(ids));
}

template <typename T>
std::shared_ptr<data_block> database_impl<T>::load_data_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi)
{
    if (const auto pending = m_pending_data_blocks.find(bi.ref.id); pending != m_pending_data_blocks.end())
        return pending->second;
    if ((bi.ref.id & 2) != 0)
        return make_extended_block(db, bi, read_block_data(bi));
    return load_external_block(db, bi);
}

template <typename T>
std::shared_ptr<data_block> database_impl<T>::load_data_block_by_id(const shared_db_ptr& db, block_id bid)
{
    return load_data_block(db, find_block_entry(bid));
}

template <typename T>
std::shared_ptr<extended_block> database_impl<T>::load_extended_block(const shared_db_ptr& db,
                                                                      const BBTLEAFENTRY_INFO& bi)
{
    if ((bi.ref.id & 2) == 0)
        throw unexpected_block("internal bid expected");
    if (const auto pending = m_pending_data_blocks.find(bi.ref.id); pending != m_pending_data_blocks.end())
        if (auto extended = std::dynamic_pointer_cast<extended_block>(pending->second))
            return extended;
    return make_extended_block(db, bi, read_block_data(bi));
}

template <typename T>
std::shared_ptr<extended_block> database_impl<T>::load_extended_block_by_id(const shared_db_ptr& db, block_id bid)
{
    return load_extended_block(db, find_block_entry(bid));
}

template <typename T>
std::shared_ptr<external_block> database_impl<T>::load_external_block(const shared_db_ptr& db,
                                                                      const BBTLEAFENTRY_INFO& bi)
{
    using D = disk_layout<T>;
    if (bi.ref.id == 0)
        return std::make_shared<external_block>(db, 0, 0, 0, D::max_block_data, std::vector<uint8_t>{});
    if ((bi.ref.id & 2) != 0)
        throw unexpected_block("External BID expected");
    if (const auto pending = m_pending_data_blocks.find(bi.ref.id); pending != m_pending_data_blocks.end())
        if (auto external = std::dynamic_pointer_cast<external_block>(pending->second))
            return external;
    std::vector<uint8_t> bytes = read_block_data(bi);
    if (crypt_method() == crypt_permute)
        permute_decode(bytes.data(), bytes.size());
    else if (crypt_method() == crypt_cyclic)
        cyclic_code(bytes.data(), bytes.size(), uint32_t(bi.ref.id));
    return std::make_shared<external_block>(db, bi.ref.id, bi.ref.address, bi.stored_size, D::max_block_data,
                                            std::move(bytes));
}

template <typename T>
std::shared_ptr<external_block> database_impl<T>::load_external_block_by_id(const shared_db_ptr& db, block_id bid)
{
    return load_external_block(db, find_block_entry(bid));
}

template <typename T>
std::shared_ptr<block> database_impl<T>::load_block(const shared_db_ptr& db, const BBTLEAFENTRY_INFO& bi)
{
    try {
        return load_data_block(db, bi);
    } catch (const unexpected_block&) {
        return load_subnode_block(db, bi);
    }
}

template <typename T>
std::shared_ptr<block> database_impl<T>::load_block_by_id(const shared_db_ptr& db, block_id bid)
{
    return load_block(db, find_block_entry(bid));
}

// wantedLevel: -1 any kind, 0 a leaf, 1 a non-leaf.
template <typename T>
std::shared_ptr<subnode_block> database_impl<T>::make_subnode_block(const shared_db_ptr& db,
                                                                    const BBTLEAFENTRY_INFO& info,
                                                                    const std::vector<uint8_t>& bytes,
                                                                    int wantedLevel)
{
    using D = disk_layout<T>;
    if (bytes.size() < D::subnode_header)
        throw unexpected_block("buffer.size() < offsetof(disk::sub_leaf_block<T>, entry)");
    if (bytes[0] != 2)
        throw unexpected_block("sub-node block expected");
    const bool leaf = bytes[1] == 0;
    if (wantedLevel == 0 && !leaf)
        throw unexpected_block("psub->level != 0");
    if (wantedLevel == 1 && leaf)
        throw unexpected_block("psub->level == 1");
    const size_t entrySize = leaf ? D::subnode_leaf_entry : D::subnode_nonleaf_entry;
    // Only whole entries inside the block's data count; the trailer never holds entries.
    const size_t count =
        std::min<size_t>(size_t(read_le(bytes.data() + 2, 2)), (bytes.size() - D::subnode_header) / entrySize);
    const uint8_t* e = bytes.data() + D::subnode_header;
    if (leaf) {
        std::vector<std::pair<unsigned int, SLENTRY_INFO>> entries(count);
        for (size_t i = 0; i < count; ++i, e += entrySize) {
            SLENTRY_INFO s;
            s.nid = uint32_t(read_le(e, 4));
            s.data_bid = read_le(e + D::id_width, D::id_width);
            s.subnode_bid = read_le(e + 2 * D::id_width, D::id_width);
            entries[i] = {s.nid, s};
        }
        return std::make_shared<subnode_leaf_block>(db, info.ref.id, info.ref.address, info.stored_size,
                                                    D::subnode_leaf_max, std::move(entries));
    }
    std::vector<std::pair<unsigned int, uint64_t>> entries(count);
    for (size_t i = 0; i < count; ++i, e += entrySize)
        entries[i] = {uint32_t(read_le(e, 4)), read_le(e + D::id_width, D::id_width)};
    return std::make_shared<subnode_nonleaf_block>(db, info.ref.id, info.ref.address, info.stored_size,
                                                   D::subnode_nonleaf_max, std::move(entries));
}

template <typename T>
std::shared_ptr<subnode_block> database_impl<T>::load_subnode_block(const shared_db_ptr& db,
                                                                    const BBTLEAFENTRY_INFO& bi)
{
    using D = disk_layout<T>;
    if (bi.ref.id == 0)
        return std::make_shared<subnode_leaf_block>(db, 0, 0, 0, D::subnode_leaf_max,
                                                    std::vector<std::pair<unsigned int, SLENTRY_INFO>>{});
    if (const auto pending = m_pending_subnode_blocks.find(bi.ref.id); pending != m_pending_subnode_blocks.end())
        return pending->second;
    return make_subnode_block(db, bi, read_block_data(bi), -1);
}

template <typename T>
std::shared_ptr<subnode_block> database_impl<T>::load_subnode_block_by_id(const shared_db_ptr& db, block_id bid)
{
    return load_subnode_block(db, find_block_entry(bid));
}

template <typename T>
std::shared_ptr<subnode_leaf_block> database_impl<T>::load_subnode_leaf_block(const shared_db_ptr& db,
                                                                              const BBTLEAFENTRY_INFO& bi)
{
    if (const auto pending = m_pending_subnode_blocks.find(bi.ref.id); pending != m_pending_subnode_blocks.end())
        if (auto leaf = std::dynamic_pointer_cast<subnode_leaf_block>(pending->second))
            return leaf;
    return std::static_pointer_cast<subnode_leaf_block>(make_subnode_block(db, bi, read_block_data(bi), 0));
}

template <typename T>
std::shared_ptr<subnode_leaf_block> database_impl<T>::load_subnode_leaf_block_by_id(const shared_db_ptr& db,
                                                                                    block_id bid)
{
    return load_subnode_leaf_block(db, find_block_entry(bid));
}

template <typename T>
std::shared_ptr<subnode_nonleaf_block> database_impl<T>::load_subnode_nonleaf_block(const shared_db_ptr& db,
                                                                                    const BBTLEAFENTRY_INFO& bi)
{
    return std::static_pointer_cast<subnode_nonleaf_block>(make_subnode_block(db, bi, read_block_data(bi), 1));
}

template <typename T>
std::shared_ptr<subnode_nonleaf_block> database_impl<T>::load_subnode_nonleaf_block_by_id(const shared_db_ptr& db,
                                                                                          block_id bid)
{
    return load_subnode_nonleaf_block(db, find_block_entry(bid));
}

template <typename T>
std::shared_ptr<subnode_block> database_impl<T>::read_subnode_block(block_id bid)
{
    const shared_db_ptr self = shared_from_this();
    return load_subnode_block_by_id(self, bid);
}


namespace {

// The largest value a header counter of the given width holds.
constexpr uint64_t CounterLimit(size_t width)
{
    return width >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * width)) - 1;
}

// Node ids keep the type in their low five bits, so an index takes the other 27.
constexpr uint32_t kMaxNodeIndex = 0x07FFFFFF;

}  // namespace

// A counter that would wrap hands out ids the file already uses, so it stops instead.
template <typename T>
uint64_t database_impl<T>::allocate_block_id(bool internal)
{
    refuse_if_failed();
    uint64_t next = read_id_field(layout::bidNextB);
    if (!m_block_counter_checked) {
        // The counter is the file's word only: a damaged or foreign header may name an id that
        // blocks already use (or 0, "no block"), and a new block under it would take the place
        // of a stored one. New ids start above every id the block tree holds.
        const uint64_t largest = largest_block_id();
        const uint64_t floor = (largest | 3) + 1;
        if (largest >= CounterLimit(layout::id_width) - 4)
            throw std::overflow_error("block id counter exhausted");
        next = std::max(next, floor);
        m_block_counter_checked = true;
    }
    if (next > CounterLimit(layout::id_width) - 4)
        throw std::overflow_error("block id counter exhausted");
    write_id_field(layout::bidNextB, next + 4);
    return internal ? (next | 2) : next;
}

// The block tree's keys are in order: its largest id is the last key of its last leaf.
template <typename T>
uint64_t database_impl<T>::largest_block_id()
{
    std::shared_ptr<bt_page<unsigned long long, BBTLEAFENTRY_INFO>> page = bbt_root_page();
    uint64_t largest = 0;
    for (unsigned depth = 0; page && page->num_values() > 0; ++depth) {
        if (depth > max_btree_level)
            throw database_corrupt("b-tree too deep");
        const size_t last = page->num_values() - 1;
        largest = std::max<uint64_t>(largest, page->get_key(last));
        if (page->get_level() == 0)
            break;
        const auto nonleaf = std::dynamic_pointer_cast<bbt_nonleaf_page>(page);
        if (!nonleaf)
            throw database_corrupt("b-tree page kind mismatch");
        page = std::dynamic_pointer_cast<bt_page<unsigned long long, BBTLEAFENTRY_INFO>>(nonleaf->get_child(last));
    }
    return largest;
}

template <typename T>
uint64_t database_impl<T>::allocate_page_id()
{
    const uint64_t next = read_id_field(layout::bidNextP);
    if (next >= CounterLimit(layout::id_width))
        throw std::overflow_error("page id counter exhausted");
    write_id_field(layout::bidNextP, next + 1);
    return next;
}

// The counter moves past a claimed index, so a later allocate_node_id never hands out the same id.
template <typename T>
node_id database_impl<T>::claim_node_id(uint16_t type, uint32_t index)
{
    if (index > kMaxNodeIndex)
        throw std::invalid_argument("node index out of range");
    const size_t counter = layout::rgnid + 4 * size_t(type & 0x1F);
    const uint32_t current = read_u32(counter);
    if (current >= kMaxNodeIndex)
        throw std::overflow_error("node id counter exhausted");
    write_u32(counter, std::max(current + 1, index));
    return (index << 5) | (type & 0x1F);
}

template <typename T>
node_id database_impl<T>::allocate_node_id(uint16_t type)
{
    const size_t counter = layout::rgnid + 4 * size_t(type & 0x1F);
    const uint32_t current = read_u32(counter);
    if (current >= kMaxNodeIndex)
        throw std::overflow_error("node id counter exhausted");
    const uint32_t index = current + 1;
    write_u32(counter, index);
    return (index << 5) | (type & 0x1F);
}

template <typename T>
size_t database_impl<T>::read_bytes_at(std::vector<uint8_t>& buffer, uint64_t location)
{
    return m_file->read(buffer, location);
}

template <typename T>
size_t database_impl<T>::write_bytes_at(const std::vector<uint8_t>& buffer, uint64_t location)
{
    forget_cached_pages(location, buffer.size());
    return m_file->write(buffer, location);
}

template <typename T>
void database_impl<T>::write_bytes_ahead(std::vector<uint8_t> bytes, uint64_t location)
{
    forget_cached_pages(location, bytes.size());
    m_file->write_ahead(std::move(bytes), location);
}

template <typename T>
void database_impl<T>::forget_cached_pages(uint64_t location, uint64_t size)
{
    // Only pages the write overlaps leave the cache: a commit writes thousands of blocks between
    // its lookups, and emptying the cache on each would read the same pages again every time.
    // The cache holds only pages on the 512-byte grid, so the grid positions the write touches
    // are all there is to look up.
    constexpr uint64_t unit = cached_page_grid;
    const uint64_t pageSize = disk_layout<T>::page_size;
    const uint64_t first = location >= pageSize ? (location - pageSize + unit) / unit * unit : 0;
    if ((location + size - first) / unit > m_page_cache.size()) {
        for (auto it = m_page_cache.begin(); it != m_page_cache.end();) {
            if (it->first + pageSize > location && it->first < location + size) {
                m_page_cache_index.erase(it->first);
                it = m_page_cache.erase(it);
            } else {
                ++it;
            }
        }
    } else {
        for (uint64_t at = first; at < location + size; at += unit) {
            if (const auto cached = m_page_cache_index.find(at); cached != m_page_cache_index.end()) {
                m_page_cache.erase(cached->second);
                m_page_cache_index.erase(cached);
            }
        }
    }
}

template <typename T>
allocation_root_info database_impl<T>::allocation_root() const
{
    allocation_root_info info;
    info.fAMapValid = m_header[layout::fAMapValid];
    info.ibAMapLast = read_id_field(layout::ibAMapLast);
    info.ibFileEof = read_id_field(layout::ibFileEof);
    info.cbAMapFree = read_id_field(layout::cbAMapFree);
    info.cbPMapFree = read_id_field(layout::cbPMapFree);
    return info;
}

template <typename T>
void database_impl<T>::set_allocation_fields(std::vector<uint8_t>& header, const allocation_root_info& info)
{
    header[layout::fAMapValid] = uint8_t(info.fAMapValid);
    WriteLittleEndian(header, layout::ibAMapLast, layout::id_width, info.ibAMapLast);
    WriteLittleEndian(header, layout::ibFileEof, layout::id_width, info.ibFileEof);
    WriteLittleEndian(header, layout::cbAMapFree, layout::id_width, info.cbAMapFree);
    WriteLittleEndian(header, layout::cbPMapFree, layout::id_width, info.cbPMapFree);
}

template <typename T>
void database_impl<T>::update_allocation_root(const allocation_root_info& info)
{
    // Only the allocation fields of the on-disk header change here; the other in-memory header
    // changes reach the file at commit.
    std::vector<uint8_t> scratch(layout::header_size);
    m_file->read(scratch, 0);
    set_allocation_fields(m_header, info);
    set_allocation_fields(scratch, info);
    write_header(scratch);
}

template <typename T>
void database_impl<T>::stage_allocation_root(const allocation_root_info& info)
{
    set_allocation_fields(m_header, info);
}

template <typename T>
void database_impl<T>::write_header(std::vector<uint8_t>& header)
{
    if constexpr (std::is_same_v<T, ost2013_type>) {
        throw std::runtime_error("OST Writing NOT supported.");
    } else {
        WriteLittleEndian(header, header_partial_crc_offset, 4,
                          PSTComputeCRC(header.data() + header_crc_start, header_partial_crc_length));
        if constexpr (layout::has_full_crc)
            WriteLittleEndian(header, layout::dwCRCFull, 4,
                              PSTComputeCRC(header.data() + header_crc_start, header_full_crc_length));
        m_file->write(header, 0);
    }
}

template <typename T>
void database_impl<T>::discard_changes()
{
    m_bbt_root.reset();
    m_nbt_root.reset();
    m_page_cache.clear();
    m_page_cache_index.clear();
    m_pending_block_changes.clear();
    m_pending_data_blocks.clear();
    m_pending_subnode_blocks.clear();
    m_write_ahead.clear();
    m_write_ahead_bytes = 0;
}

template <typename T>
size_t database_impl<T>::disk_block_size(size_t size) const
{
    const size_t alignment = layout::block_alignment;
    return (size + layout::block_trailer_size + alignment - 1) & ~(alignment - 1);
}

template <typename T>
void database_impl<T>::reserved_hook_first()
{
}

template <typename T>
void database_impl<T>::reserved_hook_second()
{
}

template <typename T>
bool database_impl<T>::pending_blocks_over_limit() const
{
    return m_pending_data_blocks.size() >= pending_data_block_limit;
}

template <typename T>
DraveneStringUtilities::TextEncodingRef database_impl<T>::text_encoding() const
{
    return m_text_encoding;
}

template <typename T>
void database_impl<T>::set_text_encoding(DraveneStringUtilities::TextEncodingRef encoding)
{
    m_text_encoding = std::move(encoding);
}

template class database_impl<unsigned int>;
template class database_impl<unsigned long long>;
template class database_impl<ost2013_type>;

database_summary summarize_database(const shared_db_ptr& db)
{
    if (auto ansi = std::dynamic_pointer_cast<database_impl<unsigned int>>(db))
        return ansi->summary();
    if (auto unicode = std::dynamic_pointer_cast<database_impl<unsigned long long>>(db))
        return unicode->summary();
    if (auto ost = std::dynamic_pointer_cast<database_impl<ost2013_type>>(db))
        return ost->summary();
    throw std::invalid_argument("invalid database");
}

}  // namespace pstsdk
