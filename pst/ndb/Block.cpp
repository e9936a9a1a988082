#include "pst/ndb/Block.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace pstsdk {

void block::touch()
{
    std::lock_guard<null_lock> guard(m_lock);
    if (m_modified)
        return;
    const shared_db_ptr db = get_db();
    const uint64_t id = db->allocate_block_id(is_internal());
    m_modified = true;
    m_address = 0;
    m_disk_size = 0;
    m_written_ahead = false;
    if (m_id != 0)
        m_original_id = m_id;
    m_id = id;
}

size_t data_block::write(const uint8_t*, uint64_t, uint64_t, std::shared_ptr<data_block>&)
{
    throw not_implemented("not implemented");
}

void data_block::resize(uint64_t, std::shared_ptr<data_block>&, bool)
{
    throw not_implemented("not implemented");
}

namespace {

void RefuseHugeStream(uint64_t size)
{
    if (size > max_data_stream_size)
        throw can_not_resize("size >= 2 GiB");
}

}  // namespace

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

external_block::external_block(const external_block& other, copy_tag)
    : data_block(other.get_db(), 0, 0, 0, other.m_total_size), m_max_size(other.m_max_size), m_data(other.m_data)
{
    become_copy_of(other);
}

// Another owner besides the caller keeps its bytes: the change goes to a copy.
size_t external_block::write(const uint8_t* buffer, uint64_t size, uint64_t offset, std::shared_ptr<data_block>& result)
{
    auto self = shared_from_this();
    if (self.use_count() > 2)
        return std::make_shared<external_block>(*this, copy_tag{})->write(buffer, size, offset, result);
    touch();
    size = offset >= m_total_size ? 0 : std::min(size, m_total_size - offset);
    if (size > 0)
        std::memcpy(m_data.data() + offset, buffer, size_t(size));
    result = self;
    return size_t(size);
}

void external_block::resize(uint64_t size, std::shared_ptr<data_block>& result, bool collapse)
{
    RefuseHugeStream(size);
    auto self = shared_from_this();
    if (self.use_count() > 2)
        return std::make_shared<external_block>(*this, copy_tag{})->resize(size, result, true);
    (void)collapse;
    touch();
    m_data.resize(size_t(std::min(size, m_max_size)), 0);
    m_total_size = m_data.size();
    if (m_max_size >= size) {
        result = self;
        return;
    }
    const shared_db_ptr db = get_db();
    auto wrapper = db->new_extended_block_level1(db, self);
    wrapper->resize(size, result, true);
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

extended_block::extended_block(const extended_block& other, copy_tag)
    : data_block(other.get_db(), 0, 0, 0, other.m_total_size),
      m_child_max_size(other.m_child_max_size),
      m_child_page_count(other.m_child_page_count),
      m_max_child_count(other.m_max_child_count),
      m_level(other.m_level),
      m_child_ids(other.m_child_ids),
      m_child_blocks(other.m_child_blocks),
      m_child_offsets(other.m_child_offsets),
      m_child_first_pages(other.m_child_first_pages),
      m_page_count(other.m_page_count),
      m_page_count_known(other.m_page_count_known)
{
    become_copy_of(other);
}

extended_block::extended_block(const shared_db_ptr& db, uint16_t level, uint64_t maxChildSize,
                               uint64_t childPageCount, uint64_t maxChildCount, const std::shared_ptr<data_block>& child)
    : data_block(db, 0, 0, 0, child->get_total_size()),
      m_child_max_size(maxChildSize),
      m_child_page_count(childPageCount),
      m_max_child_count(maxChildCount),
      m_level(level),
      m_child_ids{0},
      m_child_blocks{child}
{
}

size_t extended_block::write(const uint8_t* buffer, uint64_t size, uint64_t offset, std::shared_ptr<data_block>& result)
{
    auto self = shared_from_this();
    if (self.use_count() > 2)
        return std::make_shared<extended_block>(*this, copy_tag{})->write(buffer, size, offset, result);
    touch();
    result = self;
    size = offset >= m_total_size ? 0 : std::min(size, m_total_size - offset);
    // Children are placed by their sizes, as reading places them. Each child is changed through
    // its own slot, so a child no one else holds changes in place and a shared one is copied.
    // Writing changes no child's size, so the placement found so far still holds: a write near
    // the end of a long table starts at its own child instead of loading every child before it.
    uint64_t written = 0;
    size_t k = 0;
    if (!m_child_offsets.empty()) {
        const auto it = std::upper_bound(m_child_offsets.begin(), m_child_offsets.end(), offset);
        k = size_t(it - m_child_offsets.begin()) - 1;
    }
    while (written < size && k < m_child_ids.size()) {
        place_children_through(k);
        get_child_block_ptr(k, true);
        std::shared_ptr<data_block>& slot = m_child_blocks[k];
        const uint64_t start = m_child_offsets[k];
        const uint64_t end = start + slot->get_total_size();
        if (offset < end) {
            const size_t n = slot->write(buffer + written, size - written, offset - start, slot);
            m_child_ids[k] = slot->get_id();
            if (n == 0)
                break;
            written += n;
            offset += n;
        }
        if (offset >= end)
            ++k;
    }
    return size_t(written);
}

void extended_block::resize(uint64_t size, std::shared_ptr<data_block>& result, bool collapse)
{
    RefuseHugeStream(size);
    const uint64_t wanted = (size + m_child_max_size - 1) / m_child_max_size;
    const size_t d = size_t(std::min<uint64_t>(m_max_child_count, wanted));
    if (d < 2 && collapse) {
        // The tree gives way to its first child.
        auto first = get_child_block(0);
        first->resize(size, result, true);
        return;
    }
    auto self = shared_from_this();
    if (self.use_count() > 2)
        return std::make_shared<extended_block>(*this, copy_tag{})->resize(size, result, true);
    touch();
    const size_t n = m_child_ids.size();
    // Only the last child before and the last after change size; the children in front of them
    // keep their places, so growing a long table does not load all of it again to place them.
    const size_t kept = std::min(n, d);
    if (m_child_offsets.size() > kept) {
        m_child_offsets.resize(kept);
        m_child_first_pages.resize(kept);
    }
    m_page_count_known = false;
    m_child_ids.resize(d, 0);
    m_child_blocks.resize(d);
    if (n < d && n > 0) {
        // A partly filled last child becomes full before children are added after it.
        get_child_block_ptr(n - 1, true);
        m_child_blocks[n - 1]->resize(m_child_max_size, m_child_blocks[n - 1], true);
        m_child_ids[n - 1] = m_child_blocks[n - 1]->get_id();
    }
    if (d == 0)
        throw std::out_of_range("index >= m_child_blocks.size()");
    get_child_block_ptr(d - 1, true);
    m_child_blocks[d - 1]->resize(size - (d - 1) * m_child_max_size, m_child_blocks[d - 1], m_level == 1);
    m_child_ids[d - 1] = m_child_blocks[d - 1]->get_id();
    if (get_max_size() >= size) {
        m_total_size = size;
        result = self;
        return;
    }
    m_total_size = get_max_size();
    if (m_level == 2)
        throw can_not_resize("size > max_size");
    const shared_db_ptr db = get_db();
    auto wrapper = db->new_extended_block_level2(db, self);
    wrapper->resize(size, result, true);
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
        const shared_db_ptr db = get_db();
        if (id == 0) {
            // A stored tree names every child; a changed tree creates its new children full-size
            // on first use.
            if (!m_modified)
                throw database_corrupt("extended block child missing");
            if (m_level == 1)
                m_child_blocks[index] = db->new_external_block(db, size_t(m_child_max_size));
            else
                m_child_blocks[index] = db->new_extended_block(db, size_t(m_child_max_size));
            m_child_ids[index] = m_child_blocks[index]->get_id();
        } else if (m_level == 1) {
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

void extended_block::release_clean_children()
{
    for (size_t k = 0; k < m_child_blocks.size(); ++k) {
        std::shared_ptr<data_block>& child = m_child_blocks[k];
        if (!child || child->is_modified() || child->get_id() == 0 || child->get_id() != m_child_ids[k])
            continue;
        if (child.use_count() == 1) {
            child.reset();
            continue;
        }
        if (const auto extended = std::dynamic_pointer_cast<extended_block>(child))
            extended->release_clean_children();
    }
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
