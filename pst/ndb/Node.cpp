#include "pst/ndb/Node.h"

#include <algorithm>

namespace pstsdk {

node_impl::node_impl(const shared_db_ptr& db, const NBTLEAFENTRY_INFO& info)
    : m_id(info.nid),
      m_original_data_id(info.data_bid),
      m_original_subnode_id(info.subnode_bid),
      m_original_parent_id(info.parent_nid),
      m_parent_id(info.parent_nid),
      m_db(db)
{
}

node_impl::node_impl(const std::shared_ptr<node_impl>& container, const SLENTRY_INFO& info)
    : m_id(info.nid),
      m_original_data_id(info.data_bid),
      m_original_subnode_id(info.subnode_bid),
      m_container(container),
      m_db(container->m_db)
{
}

node_impl::node_impl(const node_impl& other)
    : std::enable_shared_from_this<node_impl>(),
      m_id(other.m_id),
      m_original_data_id(other.m_original_data_id),
      m_original_subnode_id(other.m_original_subnode_id),
      m_original_parent_id(other.m_original_parent_id),
      m_data(other.m_data),
      m_subnodes(other.m_subnodes),
      m_parent_id(other.m_parent_id),
      m_container(other.m_container),
      m_db(other.m_db)
{
}

const std::shared_ptr<data_block>& node_impl::load_data_block()
{
    if (!m_data)
        m_data = m_db->load_data_block_by_id(m_db, m_original_data_id);
    return m_data;
}

std::shared_ptr<subnode_block> node_impl::load_subnode_block()
{
    if (!m_subnodes)
        m_subnodes = m_db->load_subnode_block_by_id(m_db, m_original_subnode_id);
    return m_subnodes;
}

uint64_t node_impl::size()
{
    return load_data_block()->get_total_size();
}

uint64_t node_impl::get_page_count()
{
    return load_data_block()->get_page_count();
}

uint64_t node_impl::page_size(uint64_t page)
{
    return load_data_block()->get_page(page)->get_total_size();
}

size_t node_impl::read(std::vector<uint8_t>& buffer, uint64_t page, int32_t offset)
{
    const auto p = load_data_block()->get_page(page);
    if (buffer.empty())
        return 0;
    if (offset < 0 || uint64_t(offset) >= p->get_total_size())
        throw std::out_of_range("offset >= size()");
    return p->read(buffer.data(), buffer.size(), uint64_t(offset));
}

size_t node_impl::read_linear(uint8_t* buffer, uint64_t size, uint64_t offset)
{
    return load_data_block()->read(buffer, size, offset);
}

std::vector<uint8_t> node_impl::read_all()
{
    const auto data = load_data_block();
    const uint64_t total = data->get_total_size();
    if (total > max_in_memory_value)
        throw std::length_error("value too large to read into memory");
    // Memory grows with the bytes the blocks really hold, never by the stated size alone.
    std::vector<uint8_t> out;
    out.reserve(size_t(std::min<uint64_t>(total, 1u << 20)));
    const uint64_t pages = data->get_page_count();
    for (uint64_t i = 0; i < pages; ++i) {
        const auto& bytes = data->get_page(i)->data();
        if (bytes.size() > total - out.size())
            throw database_corrupt("node data larger than its stated size");
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    if (out.size() != total)
        throw database_corrupt("node data smaller than its stated size");
    return out;
}

std::shared_ptr<node_impl> node_impl::lookup_subnode(node_id id)
{
    if (auto found = find_subnode(id))
        return found;
    throw key_not_found<unsigned int>(id);
}

std::shared_ptr<node_impl> node_impl::find_subnode(node_id id)
{
    const auto entry = load_subnode_block()->lookup(id);
    if (!entry)
        return nullptr;
    return std::make_shared<node_impl>(shared_from_this(), *entry);
}

subnode_iterator node_impl::subnode_begin()
{
    return subnode_iterator(load_subnode_block(), false);
}

subnode_iterator node_impl::subnode_end()
{
    return subnode_iterator(load_subnode_block(), true);
}

}  // namespace pstsdk
