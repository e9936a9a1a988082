// Table contexts changed: rows added and deleted, columns added, cells and variable-size values
// written, the table saved.
#include <algorithm>
#include <stdexcept>

#include "core/text/StringConversions.h"
#include "pst/ltp/Table.h"

namespace pstsdk {

namespace {

constexpr uint32_t kRowIdTag = 0x67F20003;
constexpr uint32_t kRowVersionTag = 0x67F30003;
constexpr size_t kMaxColumns = 255;

uint8_t ColumnWidth(uint16_t type)
{
    switch (type) {
    case 0x000B: return 1;
    case 0x0002: return 2;
    case 0x0003: case 0x0004: case 0x000A: case 0x000D: case 0x001E: case 0x001F: case 0x0048: case 0x0102:
    case 0x1002: case 0x1003: case 0x1004: case 0x1005: case 0x1006: case 0x1007: case 0x1014: case 0x101E:
    case 0x101F: case 0x1040: case 0x1048: case 0x1102:
        return 4;
    case 0x0005: case 0x0006: case 0x0007: case 0x0014: case 0x0040: return 8;
    default: throw std::invalid_argument("invalid type");
    }
}

}  // namespace

template <typename K, typename V>
std::vector<uint8_t> basic_table<K, V>::read_header() const
{
    const auto& heap = m_row_index->get_heap();
    return heap->read_all(heap->get_root_id());
}

template <typename K, typename V>
void basic_table<K, V>::write_header(std::vector<uint8_t> header)
{
    const auto& heap = m_row_index->get_heap();
    const heap_id root = heap->get_root_id();
    const heap_id moved = heap->reallocate_filled(root, header.size(), 0, header);
    if (moved != root)
        heap->set_root_id(moved);
}

template <typename K, typename V>
const column_description& basic_table<K, V>::column_for(uint32_t tag) const
{
    const auto found = m_columns.find(tag >> 16);
    if (found == m_columns.end())
        throw key_not_found<unsigned int>(tag);
    return found->second;
}

template <typename K, typename V>
std::pair<uint64_t, uint64_t> basic_table<K, V>::row_position(uint64_t row) const
{
    const uint64_t perBlock = rows_per_block();
    return {row / perBlock, (row % perBlock) * m_offsets[3]};
}

template <typename K, typename V>
std::vector<uint8_t> basic_table<K, V>::read_row(uint64_t row) const
{
    const uint64_t width = m_offsets[3];
    if (!m_row_node)
        return std::vector<uint8_t>(m_row_bytes.begin() + long(row * width), m_row_bytes.begin() + long((row + 1) * width));
    const auto [page, at] = row_position(row);
    const auto block = m_row_node->load_data_block()->get_page(page);
    if (at + width > block->data().size())
        throw std::out_of_range("sizeof(T) + offset >= size()");
    return std::vector<uint8_t>(block->data().begin() + long(at), block->data().begin() + long(at + width));
}

template <typename K, typename V>
void basic_table<K, V>::write_row_bytes(uint64_t row, uint64_t offset, const std::vector<uint8_t>& bytes)
{
    if (row >= size())
        throw std::out_of_range("row >= size()");
    if (!m_row_node) {
        // Only the changed cells go to the heap: the rest of the matrix there is what it holds.
        const uint64_t at = row * m_offsets[3] + offset;
        std::copy(bytes.begin(), bytes.end(), m_row_bytes.begin() + long(at));
        const auto& heap = m_row_index->get_heap();
        std::vector<uint8_t> rows(4);
        heap->read(rows, heap->get_root_id(), 14);
        heap->write(bytes, uint32_t(read_le(rows.data(), 4)), at);
        return;
    }
    const auto [page, at] = row_position(row);
    m_row_node->write(bytes, page, int32_t(at + offset));
}

template <typename K, typename V>
std::vector<uint8_t> basic_table<K, V>::read_matrix() const
{
    if (!m_row_node)
        return m_row_bytes;
    const uint64_t rows = size();
    std::vector<uint8_t> matrix;
    matrix.reserve(size_t(rows * m_offsets[3]));
    for (uint64_t r = 0; r < rows; ++r) {
        const auto bytes = read_row(r);
        matrix.insert(matrix.end(), bytes.begin(), bytes.end());
    }
    return matrix;
}

template <typename K, typename V>
void basic_table<K, V>::store_matrix(const std::vector<uint8_t>& matrix, uint64_t width)
{
    const auto& heap = m_row_index->get_heap();
    std::vector<uint8_t> header = read_header();
    const uint32_t oldRows = uint32_t(read_le(header.data() + 14, 4));
    if (!m_row_node && matrix.size() < max_heap_allocation) {
        const heap_id item = oldRows == 0 ? (matrix.empty() ? 0 : heap->allocate_filled(matrix))
                                          : heap->reallocate_filled(oldRows, matrix.size(), 0, matrix);
        m_row_bytes = matrix;
        if (item != oldRows) {
            write_le(header.data() + 14, 4, item);
            write_header(header);
        }
        return;
    }
    if (!m_row_node) {
        // The matrix moves into a sub-node for good.
        const node_id id = get_node()->get_db()->allocate_node_id(0x1F);
        m_row_node = get_node()->create_subnode(id);
        heap->free(oldRows);
        m_row_bytes.clear();
        write_le(header.data() + 14, 4, id);
        write_header(header);
    }
    // Rows never straddle blocks: each block but the last is full, its tail past the last whole
    // row unused.
    const uint64_t block = disk_layout<V>::max_block_data;
    const uint64_t perBlock = block / width;
    const uint64_t rows = matrix.size() / width;
    m_row_node->resize(rows == 0 ? 0 : ((rows - 1) / perBlock) * block + ((rows - 1) % perBlock + 1) * width);
    for (uint64_t k = 0; k * perBlock < rows; ++k) {
        const uint64_t first = k * perBlock;
        const uint64_t count = std::min(perBlock, rows - first);
        const std::vector<uint8_t> part(matrix.begin() + long(first * width), matrix.begin() + long((first + count) * width));
        m_row_node->write(part, k, 0);
    }
    get_node()->save_subnode(m_row_node);
}

template <typename K, typename V>
void basic_table<K, V>::release_value(uint32_t hnid)
{
    if (hnid == 0)
        return;
    if (is_subnode_id(hnid)) {
        if (get_node()->load_subnode_block()->lookup(hnid))
            get_node()->delete_subnode(hnid);
        return;
    }
    m_row_index->get_heap()->free(hnid);
}

template <typename K, typename V>
void basic_table<K, V>::fill_cell(std::vector<uint8_t>& rowBytes, uint32_t tag, uint64_t value) const
{
    const auto found = m_columns.find(tag >> 16);
    if (found == m_columns.end())
        throw std::invalid_argument("invalid prop_tag");
    const column_description& c = found->second;
    if (c.cbData != 1 && c.cbData != 2 && c.cbData != 4 && c.cbData != 8)
        throw std::invalid_argument("invalid val");
    const size_t bitAt = size_t(m_offsets[2] + c.iBit / 8);
    if (size_t(c.ibData) + c.cbData > rowBytes.size() || bitAt >= rowBytes.size())
        throw std::out_of_range("sizeof(T) + offset >= size()");
    write_le(rowBytes.data() + c.ibData, c.cbData, value);
    rowBytes[bitAt] = uint8_t(rowBytes[bitAt] | (0x80u >> (c.iBit % 8)));
}

template <typename K, typename V>
void basic_table<K, V>::set_cell_value(uint64_t row, uint32_t tag, uint64_t value)
{
    if (row >= size())
        throw std::out_of_range("row >= size()");
    // The cell and its existence bit lie in the same row: the row is written back once, not
    // once per change, and the bytes around them go back as they were.
    std::vector<uint8_t> bytes = read_row(row);
    fill_cell(bytes, tag, value);
    write_row_bytes(row, 0, bytes);
}

template <typename K, typename V>
void basic_table<K, V>::delete_cell_value(uint64_t row, uint32_t tag)
{
    if (row >= size())
        throw std::out_of_range("row >= size()");
    const column_description& c = column_for(tag);
    std::vector<uint8_t> bits(1, uint8_t(read_cell(row, m_offsets[2] + c.iBit / 8, 1) & ~(0x80u >> (c.iBit % 8))));
    write_row_bytes(row, m_offsets[2] + c.iBit / 8, bits);
}

template <typename K, typename V>
uint32_t basic_table<K, V>::store_value(const std::vector<uint8_t>& rowBytes, uint32_t tag, const std::vector<uint8_t>& bytes)
{
    const column_description& c = column_for(tag);
    if (c.cbData != 4)
        throw std::invalid_argument("invalid prop_tag");
    std::vector<uint8_t> value = bytes;
    if ((c.tag & 0xFFFF) == prop_type_string) {
        // One rule with property values: 8-bit text in the file's text encoding.
        auto encoding = get_node()->get_db()->text_encoding();
        if (!encoding)
            encoding = DraveneStringUtilities::EncodingForCodePage(1252);
        value = encode_8bit_text(DraveneStringUtilities::UTF16LEBytesToWide(bytes.data(), bytes.size()), encoding);
    }
    const size_t bitAt = size_t(m_offsets[2] + c.iBit / 8);
    if (size_t(c.ibData) + 4 > rowBytes.size() || bitAt >= rowBytes.size())
        throw std::out_of_range("sizeof(T) + offset >= size()");
    if ((rowBytes[bitAt] & (0x80u >> (c.iBit % 8))) != 0)
        release_value(uint32_t(read_le(rowBytes.data() + c.ibData, 4)));
    uint32_t hnid = 0;
    if (value.size() >= max_heap_allocation) {
        hnid = get_node()->get_db()->allocate_node_id(0x1F);
        const auto sub = get_node()->create_subnode(hnid);
        sub->resize(value.size());
        sub->write(value, 0, 0);
        get_node()->save_subnode(sub);
    } else if (!value.empty()) {
        hnid = m_row_index->get_heap()->allocate_filled(value);
    }
    return hnid;
}

template <typename K, typename V>
void basic_table<K, V>::write_prop(uint64_t row, uint32_t tag, const std::vector<uint8_t>& bytes)
{
    if (row >= size())
        throw std::out_of_range("row >= size()");
    // The value's place (heap or sub-node) is apart from the row's bytes: the row is read and
    // written back once around it.
    std::vector<uint8_t> rowBytes = read_row(row);
    fill_cell(rowBytes, tag, store_value(rowBytes, tag, bytes));
    write_row_bytes(row, 0, rowBytes);
}

template <typename K, typename V>
void basic_table<K, V>::write_cells(uint64_t row, const std::vector<table_cell>& cells)
{
    if (row >= size())
        throw std::out_of_range("row >= size()");
    std::vector<uint8_t> rowBytes = read_row(row);
    for (const table_cell& cell : cells)
        fill_cell(rowBytes, cell.tag, cell.bytes ? store_value(rowBytes, cell.tag, *cell.bytes) : cell.value);
    write_row_bytes(row, 0, rowBytes);
}

template <typename K, typename V>
uint64_t basic_table<K, V>::add_row(uint32_t rowId)
{
    if (m_row_index->lookup(rowId))
        throw duplicate_key<unsigned int>(rowId);
    // Every row names itself in its row id cell; without that column no row can be added.
    if (!has_column(kRowIdTag) || m_columns.at(kRowIdTag >> 16).cbData != 4)
        throw std::invalid_argument("invalid prop_tag");
    const uint64_t row = size();
    if (row > uint64_t(K(~K(0))))
        throw std::length_error("table has no room for another row");
    const uint64_t width = m_offsets[3];
    // The new row is written once, with its row id (and version) already in it.
    std::vector<uint8_t> fresh(width, 0);
    fill_cell(fresh, kRowIdTag, rowId);
    if (has_column(kRowVersionTag))
        fill_cell(fresh, kRowVersionTag, 0);
    m_row_index = m_row_index->insert(rowId, K(row));
    if (!m_row_node) {
        std::vector<uint8_t> matrix;
        matrix.reserve(m_row_bytes.size() + width);
        matrix = m_row_bytes;
        matrix.insert(matrix.end(), fresh.begin(), fresh.end());
        store_matrix(matrix, width);
    } else {
        const auto [page, at] = row_position(row);
        m_row_node->resize(page * disk_layout<V>::max_block_data + at + width);
        m_row_node->write(fresh, page, int32_t(at));
    }
    return row;
}

template <typename K, typename V>
void basic_table<K, V>::add_column(uint32_t tag)
{
    if (has_column(tag))
        throw duplicate_key<unsigned int>(tag);
    const uint8_t w = ColumnWidth(uint16_t(tag & 0xFFFF));
    if (m_columns.size() >= kMaxColumns)
        throw std::length_error("table has no room for another column");
    // The lowest bit no column uses: a bit equal to the column count may belong to another.
    std::vector<bool> used(kMaxColumns + 1, false);
    for (const auto& [id, c] : m_columns)
        used[c.iBit] = true;
    const uint8_t bit = uint8_t(std::find(used.begin(), used.end(), false) - used.begin());

    const std::vector<uint8_t> oldMatrix = read_matrix();
    const auto old = m_offsets;
    const uint64_t oldWidth = old[3];
    const uint64_t rows = oldWidth == 0 ? 0 : oldMatrix.size() / oldWidth;
    const uint64_t grow = uint64_t(bit) / 8 >= uint64_t(old[3] - old[2]) ? 1 : 0;
    uint16_t at = 0;
    auto offsets = old;
    if (w >= 4) {
        at = old[0];
        for (auto& o : offsets)
            o = uint16_t(o + w);
    } else if (w == 2) {
        at = old[1];
        offsets[1] = uint16_t(offsets[1] + 2);
        offsets[2] = uint16_t(offsets[2] + 2);
        offsets[3] = uint16_t(offsets[3] + 2);
    } else {
        at = old[2];
        offsets[2] = uint16_t(offsets[2] + 1);
        offsets[3] = uint16_t(offsets[3] + 1);
    }
    offsets[3] = uint16_t(offsets[3] + grow);
    if (offsets[3] > disk_layout<V>::max_block_data)
        throw std::length_error("table row wider than a block");

    const uint64_t newWidth = offsets[3];
    std::vector<uint8_t> matrix;
    matrix.reserve(size_t(rows * newWidth));
    for (uint64_t r = 0; r < rows; ++r) {
        const auto begin = oldMatrix.begin() + long(r * oldWidth);
        matrix.insert(matrix.end(), begin, begin + at);
        matrix.insert(matrix.end(), w, 0);
        matrix.insert(matrix.end(), begin + at, begin + long(oldWidth));
        if (grow)
            matrix.push_back(0);
        matrix[size_t(r * newWidth + offsets[2] + bit / 8)] &= uint8_t(~(0x80u >> (bit % 8)));
    }
    for (auto& [id, c] : m_columns)
        if (c.ibData >= at)
            c.ibData = uint16_t(c.ibData + w);
    m_columns[tag >> 16] = column_description{tag, at, w, bit};
    m_offsets = offsets;
    store_matrix(matrix, newWidth);

    std::vector<uint8_t> header = read_header();
    header.resize(table_header_size);
    header[1] = uint8_t(m_columns.size());
    for (size_t i = 0; i < 4; ++i)
        write_le(header.data() + 2 + 2 * i, 2, m_offsets[i]);
    for (const auto& [id, c] : m_columns) {
        uint8_t d[8];
        write_le(d, 4, c.tag);
        write_le(d + 4, 2, c.ibData);
        d[6] = c.cbData;
        d[7] = c.iBit;
        header.insert(header.end(), d, d + 8);
    }
    write_header(header);
}

template <typename K, typename V>
void basic_table<K, V>::delete_row(uint64_t row)
{
    const uint64_t rows = size();
    if (row >= rows)
        throw std::out_of_range("row >= size()");
    m_row_index = m_row_index->remove(get_row_id(row));
    for (uint64_t i = row + 1; i < rows; ++i)
        m_row_index = m_row_index->modify(get_row_id(i), K(i - 1));
    const uint64_t width = m_offsets[3];
    if (!m_row_node) {
        std::vector<uint8_t> matrix = m_row_bytes;
        matrix.erase(matrix.begin() + long(row * width), matrix.begin() + long((row + 1) * width));
        store_matrix(matrix, width);
        return;
    }
    // Later rows move up one place, across block boundaries, and the data loses the last row.
    for (uint64_t i = row + 1; i < rows; ++i) {
        const auto bytes = read_row(i);
        const auto [page, at] = row_position(i - 1);
        m_row_node->write(bytes, page, int32_t(at));
    }
    const uint64_t left = rows - 1;
    const uint64_t perBlock = rows_per_block();
    m_row_node->resize(left == 0 ? 0 : ((left - 1) / perBlock) * disk_layout<V>::max_block_data + ((left - 1) % perBlock + 1) * width);
}

template <typename K, typename V>
void basic_table<K, V>::save()
{
    if (m_row_node)
        get_node()->save_subnode(m_row_node);
    get_node()->save();
}

template <typename K, typename V>
void basic_table<K, V>::save_into_owner()
{
    if (m_row_node)
        get_node()->save_subnode(m_row_node);
    get_node()->save_into_owner();
}

#define VELMOOR_TABLE_WRITES(K, V)                                                                  \
    template void basic_table<K, V>::save();                                                        \
    template void basic_table<K, V>::save_into_owner();                                             \
    template uint64_t basic_table<K, V>::add_row(uint32_t);                                         \
    template void basic_table<K, V>::add_column(uint32_t);                                          \
    template void basic_table<K, V>::delete_row(uint64_t);                                          \
    template void basic_table<K, V>::delete_cell_value(uint64_t, uint32_t);                         \
    template void basic_table<K, V>::set_cell_value(uint64_t, uint32_t, uint64_t);                  \
    template void basic_table<K, V>::write_prop(uint64_t, uint32_t, const std::vector<uint8_t>&);    \
    template void basic_table<K, V>::write_cells(uint64_t, const std::vector<table_cell>&);          \
    template uint32_t basic_table<K, V>::store_value(const std::vector<uint8_t>&, uint32_t, const std::vector<uint8_t>&); \
    /* the helpers too: an optimiser that keeps a call out of line needs them defined */              \
    template std::vector<uint8_t> basic_table<K, V>::read_header() const;                            \
    template void basic_table<K, V>::write_header(std::vector<uint8_t>);                             \
    template const column_description& basic_table<K, V>::column_for(uint32_t) const;                \
    template std::pair<uint64_t, uint64_t> basic_table<K, V>::row_position(uint64_t) const;          \
    template std::vector<uint8_t> basic_table<K, V>::read_row(uint64_t) const;                       \
    template void basic_table<K, V>::write_row_bytes(uint64_t, uint64_t, const std::vector<uint8_t>&); \
    template void basic_table<K, V>::fill_cell(std::vector<uint8_t>&, uint32_t, uint64_t) const;      \
    template std::vector<uint8_t> basic_table<K, V>::read_matrix() const;                            \
    template void basic_table<K, V>::store_matrix(const std::vector<uint8_t>&, uint64_t);            \
    template void basic_table<K, V>::release_value(uint32_t);

VELMOOR_TABLE_WRITES(unsigned short, unsigned int)
VELMOOR_TABLE_WRITES(unsigned int, unsigned long long)
VELMOOR_TABLE_WRITES(unsigned int, ost2013_type)

#undef VELMOOR_TABLE_WRITES

}  // namespace pstsdk
