// Table contexts: rows of fixed-width cells under typed columns, in a node's heap (and, for large
// tables, in a sub-node holding the row matrix); one row seen as a property object; row iterators.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "pst/ltp/PropertyObject.h"

namespace pstsdk {

class const_table_row_iter;

// The table header item before its column descriptors.
inline constexpr size_t table_header_size = 22;

// One cell of a row to write: a fixed-size value, or with bytes a variable-size one.
struct table_cell {
    uint32_t tag = 0;
    uint64_t value = 0;
    std::optional<std::vector<uint8_t>> bytes;
};

class table_impl : public std::enable_shared_from_this<table_impl> {
public:
    virtual ~table_impl() = default;
    virtual uint64_t lookup_row(uint32_t rowId) const = 0;
    virtual const node& get_node() const = 0;
    virtual node& get_node() = 0;
    virtual uint64_t get_cell_value(uint64_t row, uint32_t tag) const = 0;
    virtual std::vector<uint8_t> read_prop(uint64_t row, uint32_t tag) const = 0;
    virtual hnid_stream_device open_prop_stream(uint64_t row, uint32_t tag) = 0;
    virtual std::vector<uint32_t> get_prop_list() const = 0;
    virtual uint16_t get_prop_type(uint32_t tag) const = 0;
    virtual uint32_t get_row_id(uint64_t row) const = 0;
    virtual uint64_t size() const = 0;
    virtual bool prop_exists(uint64_t row, uint32_t tag) const = 0;
    virtual uint64_t prop_size(uint64_t row, uint32_t tag) const = 0;
    virtual void save() { throw not_implemented("not implemented"); }
    // Saves the table into the node holding it without saving that node, for a caller that
    // saves it next.
    virtual void save_into_owner() { save(); }
    virtual uint64_t add_row(uint32_t) { throw not_implemented("not implemented"); }
    virtual void add_column(uint32_t) { throw not_implemented("not implemented"); }
    virtual void delete_row(uint64_t) { throw not_implemented("not implemented"); }
    virtual void delete_cell_value(uint64_t, uint32_t) { throw not_implemented("not implemented"); }
    virtual void set_cell_value(uint64_t, uint32_t, uint64_t) { throw not_implemented("not implemented"); }
    virtual void write_prop(uint64_t, uint32_t, const std::vector<uint8_t>&) { throw not_implemented("not implemented"); }
    // The cells in their order, as set_cell_value (value) and write_prop (bytes) one after
    // another would leave them, with the row read and written once.
    virtual void write_cells(uint64_t, const std::vector<table_cell>&) { throw not_implemented("not implemented"); }
    virtual bool has_column(uint32_t tag) const = 0;

    const_table_row_iter begin() const;
    const_table_row_iter end() const;
};

// The 8-byte column descriptor as stored.
struct column_description {
    uint32_t tag = 0;
    uint16_t ibData = 0;
    uint8_t cbData = 0;
    uint8_t iBit = 0;
};

// K: the row number in the row index (16-bit ANSI, 32-bit otherwise); V: the database variant,
// which sets the data-block payload that row blocks fill.
template <typename K, typename V>
class basic_table : public table_impl {
public:
    explicit basic_table(const node& n);
    basic_table(const std::shared_ptr<heap_impl>& heap, const std::vector<uint8_t>& header);

    uint64_t lookup_row(uint32_t rowId) const override;
    const node& get_node() const override { return m_row_index->get_heap()->get_node(); }
    node& get_node() override { return const_cast<node&>(m_row_index->get_heap()->get_node()); }
    uint64_t get_cell_value(uint64_t row, uint32_t tag) const override;
    std::vector<uint8_t> read_prop(uint64_t row, uint32_t tag) const override;
    hnid_stream_device open_prop_stream(uint64_t row, uint32_t tag) override;
    std::vector<uint32_t> get_prop_list() const override;
    uint16_t get_prop_type(uint32_t tag) const override;
    // The row's own id cell; where the row's block cannot be read, the id the row index gives it.
    uint32_t get_row_id(uint64_t row) const override;
    uint64_t size() const override;
    bool prop_exists(uint64_t row, uint32_t tag) const override;
    uint64_t prop_size(uint64_t row, uint32_t tag) const override;
    bool has_column(uint32_t tag) const override;

    // Writing (TableWrite.cpp). Changes stay in the node's memory until save; the row matrix and
    // values of 3,580 bytes or more live in sub-nodes.
    void save() override;
    void save_into_owner() override;
    // std::length_error past the row numbers the variant's row index can hold (65,536 in ANSI).
    uint64_t add_row(uint32_t rowId) override;
    // Takes the lowest bitmap bit no column uses; refuses a 256th column (std::length_error).
    void add_column(uint32_t tag) override;
    void delete_row(uint64_t row) override;
    void delete_cell_value(uint64_t row, uint32_t tag) override;
    void set_cell_value(uint64_t row, uint32_t tag, uint64_t value) override;
    // UTF-16LE text into a PT_STRING8 column goes through the file's text encoding; an empty value
    // is stored as empty. The cell's earlier value is released.
    void write_prop(uint64_t row, uint32_t tag, const std::vector<uint8_t>& bytes) override;
    void write_cells(uint64_t row, const std::vector<table_cell>& cells) override;

private:
    std::vector<uint8_t> read_header() const;
    void write_header(std::vector<uint8_t> header);
    const column_description& column_for(uint32_t tag) const;
    // Where a row starts: the page of the matrix's data and the byte in it.
    std::pair<uint64_t, uint64_t> row_position(uint64_t row) const;
    std::vector<uint8_t> read_row(uint64_t row) const;
    void write_row_bytes(uint64_t row, uint64_t offset, const std::vector<uint8_t>& bytes);
    // A fixed-size value and its existence bit put into the bytes of one row.
    void fill_cell(std::vector<uint8_t>& rowBytes, uint32_t tag, uint64_t value) const;
    std::vector<uint8_t> read_matrix() const;
    // The whole matrix in a (possibly new) row width: heap item below 3,580 bytes, else sub-node.
    void store_matrix(const std::vector<uint8_t>& matrix, uint64_t width);
    void release_value(uint32_t hnid);
    // A variable-size value put where it goes (heap or sub-node), the value the row's cell held
    // released; the cell's new content.
    uint32_t store_value(const std::vector<uint8_t>& rowBytes, uint32_t tag, const std::vector<uint8_t>& bytes);
    void construct(const std::shared_ptr<heap_impl>& heap, const std::vector<uint8_t>& header);
    uint64_t rows_per_block() const;
    // The width bytes at a byte offset of a row, little-endian.
    uint64_t read_cell(uint64_t row, size_t offset, size_t width) const;
    // The row id the row index gives the row number; empty when it names none.
    std::optional<uint32_t> row_id_from_index(uint64_t row) const;

    std::shared_ptr<bth_node<unsigned int, K>> m_row_index;
    std::vector<uint8_t> m_row_bytes;
    std::shared_ptr<node_impl> m_row_node;
    std::map<uint32_t, column_description> m_columns;
    std::array<uint16_t, 4> m_offsets{};
};

// Empty when the table header item is empty; node 0x730 is refused ("gust table").
std::shared_ptr<table_impl> make_table(const node& n);
// As make_table; std::runtime_error "unable to construct table for node" instead of empty.
std::shared_ptr<table_impl> open_table(const node& n);

class const_table_row : public const_property_object {
public:
    const_table_row(uint64_t row, const std::shared_ptr<table_impl>& table) : m_row(row), m_table(table) {}

    DraveneStringUtilities::TextEncodingRef get_text_encoding() const override;
    std::vector<uint32_t> list_prop_tags() const override;
    uint16_t get_prop_type(uint32_t tag) const override { return m_table->get_prop_type(tag); }
    bool prop_exists(uint32_t tag) const override { return m_table->prop_exists(m_row, tag); }
    uint64_t get_prop_size(uint32_t tag) const override { return m_table->prop_size(m_row, tag); }
    hnid_stream_device open_prop_stream(uint32_t tag) override { return m_table->open_prop_stream(m_row, tag); }
    uint64_t read_1byte_value(uint32_t tag) const override { return m_table->get_cell_value(m_row, tag); }
    uint64_t read_2byte_value(uint32_t tag) const override { return m_table->get_cell_value(m_row, tag); }
    uint64_t read_4byte_value(uint32_t tag) const override { return m_table->get_cell_value(m_row, tag); }
    uint64_t read_8byte_value(uint32_t tag) const override { return m_table->get_cell_value(m_row, tag); }
    std::vector<uint8_t> read_variable_value(uint32_t tag) const override { return m_table->read_prop(m_row, tag); }

    uint64_t get_row() const { return m_row; }
    uint32_t get_row_id() const { return m_table->get_row_id(m_row); }

private:
    uint64_t m_row = 0;
    std::shared_ptr<table_impl> m_table;
};

class const_table_row_iter {
public:
    const_table_row_iter() = default;
    const_table_row_iter(uint64_t row, const std::shared_ptr<const table_impl>& table) : m_row(row), m_table(table) {}

    const_table_row operator*() const
    {
        return const_table_row(m_row, std::const_pointer_cast<table_impl>(m_table));
    }
    const_table_row_iter& operator++()
    {
        ++m_row;
        return *this;
    }
    bool operator==(const const_table_row_iter& other) const { return m_row == other.m_row && m_table == other.m_table; }
    bool operator!=(const const_table_row_iter& other) const { return !(*this == other); }
    uint64_t get_row() const { return m_row; }
    const std::shared_ptr<const table_impl>& get_table() const { return m_table; }

private:
    uint64_t m_row = 0;
    std::shared_ptr<const table_impl> m_table;
};

extern template class basic_table<unsigned short, unsigned int>;
extern template class basic_table<unsigned int, unsigned long long>;
extern template class basic_table<unsigned int, ost2013_type>;

}  // namespace pstsdk
