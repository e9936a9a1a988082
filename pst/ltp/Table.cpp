#include "pst/ltp/Table.h"

#include <algorithm>
#include <stdexcept>

namespace pstsdk {

namespace {

constexpr node_id kGustTableNode = 0x730;

}  // namespace

const_table_row_iter table_impl::begin() const
{
    return const_table_row_iter(0, shared_from_this());
}

const_table_row_iter table_impl::end() const
{
    return const_table_row_iter(size(), shared_from_this());
}

template <typename K, typename V>
basic_table<K, V>::basic_table(const node& n)
{
    const auto heap = std::make_shared<heap_impl>(n, heap_sig_tc);
    construct(heap, heap->read_all(heap->get_root_id()));
}

template <typename K, typename V>
basic_table<K, V>::basic_table(const std::shared_ptr<heap_impl>& heap, const std::vector<uint8_t>& header)
{
    if (heap->get_client_signature() != heap_sig_tc)
        throw sig_mismatch("invalid client_sig", 0, heap->get_node()->get_id(), heap->get_client_signature(),
                           heap_sig_tc);
    construct(heap, header);
}

template <typename K, typename V>
void basic_table<K, V>::construct(const std::shared_ptr<heap_impl>& heap, const std::vector<uint8_t>& header)
{
    if (header.size() < table_header_size)
        throw std::runtime_error("unable to construct table");
    if (header[0] != heap_sig_tc)
        throw sig_mismatch("heap_sig_tc expected", 0, heap->get_node()->get_id(), header[0], heap_sig_tc);
    const size_t columns = std::min<size_t>(header[1], (header.size() - table_header_size) / 8);
    m_row_index = open_bth<unsigned int, K>(heap, uint32_t(read_le(header.data() + 10, 4)));
    for (size_t i = 0; i < columns; ++i) {
        const uint8_t* d = header.data() + table_header_size + 8 * i;
        column_description c{uint32_t(read_le(d, 4)), uint16_t(read_le(d + 4, 2)), d[6], d[7]};
        m_columns[c.tag >> 16] = c;
    }
    for (size_t i = 0; i < 4; ++i)
        m_offsets[i] = uint16_t(read_le(header.data() + 2 + 2 * i, 2));
    const auto [end4, end2, end1, endBitmap] = m_offsets;
    if (!(end4 <= end2 && end2 <= end1 && end1 < endBitmap) || size_t(endBitmap - end1) * 8 < columns)
        throw std::runtime_error("Invalid size offsets in TCINFO");
    // A row wider than a block would give zero rows per block; each cell lies in its own region
    // of the row and its bit inside the bitmap, so no read leaves the row.
    if (endBitmap > disk_layout<V>::max_block_data)
        throw database_corrupt("table row wider than a block");
    for (const auto& [id, c] : m_columns) {
        size_t regionStart = 0;
        size_t regionEnd = 0;
        switch (c.cbData) {
        case 8:
        case 4: regionEnd = end4; break;
        case 2: regionStart = end4; regionEnd = end2; break;
        case 1: regionStart = end2; regionEnd = end1; break;
        default: throw database_corrupt("get_cell_value: invalid cell size");
        }
        if (c.ibData < regionStart || size_t(c.ibData) + c.cbData > regionEnd ||
            size_t(c.iBit) >= size_t(endBitmap - end1) * 8)
            throw database_corrupt("table column outside its row region");
    }
    const uint32_t rows = uint32_t(read_le(header.data() + 14, 4));
    if (is_subnode_id(rows))
        m_row_node = heap->get_node()->lookup_subnode(rows);
    else if (rows != 0)
        m_row_bytes = heap->read_all(rows);
}

template <typename K, typename V>
uint64_t basic_table<K, V>::rows_per_block() const
{
    if (!m_row_node)
        return size();
    return disk_layout<V>::max_block_data / m_offsets[3];
}

template <typename K, typename V>
uint64_t basic_table<K, V>::size() const
{
    const uint64_t width = m_offsets[3];
    if (!m_row_node)
        return m_row_bytes.size() / width;
    const uint64_t blocks = m_row_node->get_page_count();
    if (blocks == 0)
        return 0;
    try {
        return (blocks - 1) * rows_per_block() + m_row_node->page_size(blocks - 1) / width;
    } catch (const std::exception&) {
        // The last row block cannot be read: the matrix's stated size still counts the rows, so
        // that those of the other blocks are read and its own are named.
        return m_row_node->size() / width;
    }
}

template <typename K, typename V>
uint64_t basic_table<K, V>::read_cell(uint64_t row, size_t offset, size_t width) const
{
    if (row >= size())
        throw std::out_of_range("row >= size()");
    const uint64_t rowWidth = m_offsets[3];
    if (!m_row_node)
        return read_le(m_row_bytes.data() + row * rowWidth + offset, width);
    const uint64_t perBlock = rows_per_block();
    const auto page = m_row_node->load_data_block()->get_page(row / perBlock);
    const uint64_t at = offset + rowWidth * (row % perBlock);
    if (at >= page->data().size())
        throw std::out_of_range("offset >= size()");
    if (at + width > page->data().size())
        throw std::out_of_range("sizeof(T) + offset >= size()");
    return read_le(page->data().data() + at, width);
}

template <typename K, typename V>
uint64_t basic_table<K, V>::lookup_row(uint32_t rowId) const
{
    const auto found = m_row_index->lookup(rowId);
    if (!found)
        throw key_not_found<unsigned int>(rowId);
    return *found;
}

template <typename K, typename V>
bool basic_table<K, V>::prop_exists(uint64_t row, uint32_t tag) const
{
    const auto column = m_columns.find(tag >> 16);
    if (column == m_columns.end() || !prop_types_read_alike(uint16_t(tag), uint16_t(column->second.tag)))
        return false;
    const uint8_t bit = column->second.iBit;
    const uint64_t bits = read_cell(row, m_offsets[2] + bit / 8, 1);
    return (bits & (0x80u >> (bit % 8))) != 0;
}

template <typename K, typename V>
uint64_t basic_table<K, V>::get_cell_value(uint64_t row, uint32_t tag) const
{
    if (!prop_exists(row, tag))
        throw key_not_found<unsigned int>(tag);
    const column_description& c = m_columns.find(tag >> 16)->second;
    return read_cell(row, c.ibData, c.cbData);
}

template <typename K, typename V>
std::vector<uint8_t> basic_table<K, V>::read_prop(uint64_t row, uint32_t tag) const
{
    const uint32_t h = uint32_t(get_cell_value(row, tag));
    if (is_subnode_id(h))
        return get_node()->lookup_subnode(h)->read_all();
    return m_row_index->get_heap()->read_all(h);
}

template <typename K, typename V>
uint64_t basic_table<K, V>::prop_size(uint64_t row, uint32_t tag) const
{
    const uint32_t h = uint32_t(get_cell_value(row, tag));
    if (is_subnode_id(h))
        return get_node()->lookup_subnode(h)->size();
    return m_row_index->get_heap()->allocation_size(h);
}

template <typename K, typename V>
hnid_stream_device basic_table<K, V>::open_prop_stream(uint64_t row, uint32_t tag)
{
    const uint32_t h = uint32_t(get_cell_value(row, tag));
    if (is_subnode_id(h))
        return hnid_stream_device(get_node()->lookup_subnode(h));
    return m_row_index->get_heap()->open_stream(h);
}

template <typename K, typename V>
std::vector<uint32_t> basic_table<K, V>::get_prop_list() const
{
    std::vector<uint32_t> tags;
    tags.reserve(m_columns.size());
    for (const auto& [id, c] : m_columns)
        tags.push_back(c.tag);
    return tags;
}

template <typename K, typename V>
uint16_t basic_table<K, V>::get_prop_type(uint32_t tag) const
{
    const auto column = m_columns.find(tag >> 16);
    if (column == m_columns.end())
        throw key_not_found<unsigned int>(tag);
    return uint16_t(column->second.tag & 0xFFFF);
}

template <typename K, typename V>
uint32_t basic_table<K, V>::get_row_id(uint64_t row) const
{
    try {
        return uint32_t(read_cell(row, 0, 4));
    } catch (const std::exception&) {
        // A row block that fails its check or cannot be read leaves its rows named in the row
        // index, which lies in the table's heap: what a row stands for (a message, a sub-folder)
        // is then still found in its own node.
        if (const auto id = row_id_from_index(row))
            return *id;
        throw;
    }
}

template <typename K, typename V>
std::optional<uint32_t> basic_table<K, V>::row_id_from_index(uint64_t row) const
{
    if (row >= size())
        return std::nullopt;
    // Each level of the index lies one below its parent's, so the walk ends.
    std::vector<std::shared_ptr<bth_node<unsigned int, K>>> pending{m_row_index};
    while (!pending.empty()) {
        const auto n = std::move(pending.back());
        pending.pop_back();
        if (const auto leaf = std::dynamic_pointer_cast<bth_leaf_node<unsigned int, K>>(n)) {
            for (size_t i = 0; i < leaf->num_values(); ++i)
                if (uint64_t(leaf->get_value(i)) == row)
                    return leaf->get_key(i);
            continue;
        }
        const auto nonleaf = std::static_pointer_cast<bth_nonleaf_node<unsigned int, K>>(n);
        for (size_t i = 0; i < nonleaf->num_values(); ++i)
            pending.push_back(nonleaf->get_child_node(i));
    }
    return std::nullopt;
}

template <typename K, typename V>
bool basic_table<K, V>::has_column(uint32_t tag) const
{
    return m_columns.count(tag >> 16) != 0;
}

template class basic_table<unsigned short, unsigned int>;
template class basic_table<unsigned int, unsigned long long>;
template class basic_table<unsigned int, ost2013_type>;

std::shared_ptr<table_impl> make_table(const node& n)
{
    if (n->get_id() == kGustTableNode)
        throw not_implemented("gust table");
    const auto heap = std::make_shared<heap_impl>(n, std::nullopt);
    const heap_id root = heap->get_root_id();
    if (root == 0)
        return nullptr;
    const auto header = heap->read_all(root);
    if (header.size() >= 14)
        heap->read_all(uint32_t(read_le(header.data() + 10, 4)));
    const uint16_t version = n->get_db()->format_version();
    if (version <= 15)
        return std::make_shared<basic_table<unsigned short, unsigned int>>(heap, header);
    if (version >= 36)
        return std::make_shared<basic_table<unsigned int, ost2013_type>>(heap, header);
    return std::make_shared<basic_table<unsigned int, unsigned long long>>(heap, header);
}

std::shared_ptr<table_impl> open_table(const node& n)
{
    auto table = make_table(n);
    if (!table)
        throw std::runtime_error("unable to construct table for node");
    return table;
}

DraveneStringUtilities::TextEncodingRef const_table_row::get_text_encoding() const
{
    return m_table->get_node()->get_db()->text_encoding();
}

std::vector<uint32_t> const_table_row::list_prop_tags() const
{
    std::vector<uint32_t> tags;
    for (const uint32_t tag : m_table->get_prop_list())
        if (m_table->prop_exists(m_row, tag))
            tags.push_back(tag);
    return tags;
}

}  // namespace pstsdk
