#include "pst/ndb/Block.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace pstsdk {

size_t data_block::write(const uint8_t*, uint64_t, uint64_t, std::shared_ptr<data_block>&)
{
    throw not_implemented("not implemented");
}

void data_block::resize(uint64_t, std::shared_ptr<data_block>&, bool)
{
    throw not_implemented("not implemented");
}

external_block::external_block(const shared_db_ptr& db, uint64_t id, uint64_t address, uint16_t diskSize,
                               uint64_t maxSize, std::vector<uint8_t> data)
    : data_block(db, id, address, diskSize, data.size()), m_max_size(maxSize), m_data(std::move(data))
{
}

size_t external_block::read(uint8_t* buffer, uint64_t size, uint64_t offset)
{
    if (offset >= m_data.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(size, m_data.size() - offset);
    std::memcpy(buffer, m_data.data() + offset, n);
    return size_t(n);
}

std::shared_ptr<external_block> external_block::get_page(uint64_t index)
{
    if (index > 0)
        throw std::out_of_range("index > 0");
    return shared_from_this();
}

extended_block::extended_block(const shared_db_ptr& db, uint64_t id, uint64_t address, uint16_t diskSize,
                               uint64_t totalSize, uint16_t level, uint64_t maxChildSize, uint64_t childPageCount,
                               uint64_t maxChildCount, std::vector<uint64_t> childIds)
    : data_block(db, id, address, diskSize, totalSize),
      m_child_max_size(maxChildSize),
      m_child_page_count(childPageCount),
      m_max_child_count(maxChildCount),
      m_level(level),
      m_child_ids(std::move(childIds)),
      m_child_blocks(m_child_ids.size())
{
}

std::shared_ptr<data_block> extended_block::get_child_block(size_t index)
{
    return get_child_block_ptr(index, true);
}

std::shared_ptr<data_block> extended_block::get_child_block_ptr(size_t index, bool load)
{
    if (index >= m_child_blocks.size())
        throw std::out_of_range("index >= m_child_blocks.size()");
    if (!m_child_blocks[index] && load) {
        const uint64_t id = m_child_ids[index];
        // A stored tree names every child; children of a new tree come with the writing side.
        if (id == 0)
            throw database_corrupt("extended block child missing");
        const shared_db_ptr db = get_db();
        if (m_level == 1) {
            m_child_blocks[index] = db->load_external_block_by_id(db, id);
        } else {
            auto child = db->load_extended_block_by_id(db, id);
            if (child->get_level() != 1)
                throw database_corrupt("extended block child level mismatch");
            m_child_blocks[index] = std::move(child);
        }
    }
    return m_child_blocks[index];
}

void extended_block::place_children_through(size_t index)
{
    while (m_child_offsets.size() <= index && m_child_offsets.size() < m_child_ids.size()) {
        const size_t k = m_child_offsets.size();
        uint64_t offset = 0;
        uint64_t firstPage = 0;
        if (k > 0) {
            const auto previous = get_child_block(k - 1);
            offset = m_child_offsets[k - 1] + previous->get_total_size();
            firstPage = m_child_first_pages[k - 1] + previous->get_page_count();
        }
        if (offset > m_total_size)
            throw database_corrupt("extended block children exceed its total size");
        m_child_offsets.push_back(offset);
        m_child_first_pages.push_back(firstPage);
    }
}

size_t extended_block::read(uint8_t* buffer, uint64_t size, uint64_t offset)
{
    if (offset >= m_total_size)
        return 0;
    size = std::min(size, m_total_size - offset);
    size_t k = 0;
    if (!m_child_offsets.empty()) {
        const auto it = std::upper_bound(m_child_offsets.begin(), m_child_offsets.end(), offset);
        k = size_t(it - m_child_offsets.begin()) - 1;
    }
    uint64_t copied = 0;
    while (copied < size && k < m_child_ids.size()) {
        place_children_through(k);
        const auto child = get_child_block(k);
        const uint64_t start = m_child_offsets[k];
        const uint64_t end = start + child->get_total_size();
        if (offset < end) {
            const size_t n = child->read(buffer + copied, size - copied, offset - start);
            if (n == 0)
                break;
            copied += n;
            offset += n;
        }
        if (offset >= end)
            ++k;
    }
    return size_t(copied);
}

uint64_t extended_block::get_page_count()
{
    if (m_level == 1)
        return m_child_ids.size();
    if (!m_page_count_known) {
        uint64_t count = 0;
        for (size_t k = 0; k < m_child_ids.size(); ++k)
            count += get_child_block(k)->get_page_count();
        m_page_count = count;
        m_page_count_known = true;
    }
    return m_page_count;
}

std::shared_ptr<external_block> extended_block::get_page(uint64_t index)
{
    if (m_level == 1) {
        if (index >= m_child_ids.size())
            throw std::out_of_range("index >= m_child_blocks.size()");
        return get_child_block(size_t(index))->get_page(0);
    }
    size_t k = 0;
    if (!m_child_first_pages.empty()) {
        const auto it = std::upper_bound(m_child_first_pages.begin(), m_child_first_pages.end(), index);
        k = size_t(it - m_child_first_pages.begin()) - 1;
    }
    for (; k < m_child_ids.size(); ++k) {
        place_children_through(k);
        const auto child = get_child_block(k);
        const uint64_t first = m_child_first_pages[k];
        if (index < first + child->get_page_count())
            return child->get_page(index - first);
    }
    throw std::out_of_range("index >= m_child_blocks.size()");
}

}  // namespace pstsdk
