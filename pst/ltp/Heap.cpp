#include "pst/ltp/Heap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "pst/ltp/HnidStream.h"
#include "pst/ndb/DiskLayout.h"

namespace pstsdk {

namespace {

size_t HeapPageHeaderSize(uint64_t page)
{
    if (page == 0)
        return 12;
    if (page >= 8 && (page - 8) % 128 == 0)
        return 66;
    return 2;
}

}  // namespace

heap_impl::heap_impl(const node& n, std::optional<uint8_t> clientSignature) : m_node(n)
{
    const uint64_t first = m_node->size() == 0 ? 0 : m_node->page_size(0);
    if (first == 0)
        throw std::out_of_range("offset >= size()");
    if (first < 12)
        throw std::out_of_range("sizeof(T) + offset >= size()");
    const uint8_t signature = m_node->read<uint8_t>(0, 2);
    if (signature != heap_sig)
        throw sig_mismatch("invalid heap_sig", 0, m_node->get_id(), signature, heap_sig);
    if (clientSignature) {
        const uint8_t client = m_node->read<uint8_t>(0, 3);
        if (client != *clientSignature)
            throw sig_mismatch("invalid client_sig", 0, m_node->get_id(), client, *clientSignature);
    }
    m_ost2013 = m_node->get_db()->format_version() >= 36;
    check_page_maps();
}

void heap_impl::check_page_maps()
{
    const auto data = m_node->load_data_block();
    const uint64_t pages = data->get_page_count();
    m_page_maps.reserve(size_t(std::min<uint64_t>(pages, 1024)));
    for (uint64_t p = 0; p < pages; ++p) {
        const auto& bytes = data->get_page(p)->data();
        const size_t header = HeapPageHeaderSize(p);
        if (bytes.size() < header)
            throw database_corrupt("heap page shorter than its header");
        page_map map;
        map.offset = uint16_t(read_le(bytes.data(), 2));
        if (size_t(map.offset) + 4 > bytes.size())
            throw database_corrupt("heap page map outside the page");
        const size_t count = size_t(read_le(bytes.data() + map.offset, 2));
        if (size_t(map.offset) + 4 + 2 * (count + 1) > bytes.size())
            throw database_corrupt("heap page map outside the page");
        map.allocs.resize(count + 1);
        for (size_t k = 0; k <= count; ++k)
            map.allocs[k] = uint16_t(read_le(bytes.data() + map.offset + 4 + 2 * k, 2));
        if (map.allocs[0] < header || map.allocs[count] > map.offset ||
            !std::is_sorted(map.allocs.begin(), map.allocs.end()))
            throw database_corrupt("heap allocations out of order or outside the page");
        m_page_maps.push_back(std::move(map));
    }
}

uint8_t heap_impl::get_client_signature()
{
    return m_node->read<uint8_t>(0, 3);
}

heap_id heap_impl::get_root_id()
{
    return m_node->read<uint32_t>(0, 4);
}

uint64_t heap_impl::get_page_index(heap_id id) const
{
    return m_ost2013 ? (id >> 19) : (id >> 16);
}

const heap_impl::page_map& heap_impl::map_for(heap_id id, size_t& index) const
{
    const uint64_t page = get_page_index(id);
    if (page >= m_page_maps.size())
        throw std::length_error("page_map_offset > node size");
    const page_map& map = m_page_maps[size_t(page)];
    index = size_t(((id >> 5) - 1) & 0x7FF);
    if (index >= map.allocs.size() - 1)
        throw std::length_error("index > num_allocs");
    return map;
}

uint64_t heap_impl::allocation_size(heap_id id) const
{
    if (id == 0)
        return 0;
    size_t index = 0;
    const page_map& map = map_for(id, index);
    return uint64_t(map.allocs[index + 1] - map.allocs[index]);
}

size_t heap_impl::read(std::vector<uint8_t>& buffer, heap_id id, uint64_t offset) const
{
    const uint64_t s = allocation_size(id);
    if (s < buffer.size())
        throw std::length_error("buffer.size() > size()");
    if (s < offset)
        throw std::length_error("offset > size()");
    if (s < buffer.size() + offset)
        throw std::length_error("size + offset > size()");
    if (s == 0 || buffer.empty())
        return 0;
    size_t index = 0;
    const page_map& map = map_for(id, index);
    const auto page = m_node->load_data_block()->get_page(get_page_index(id));
    std::memcpy(buffer.data(), page->data().data() + map.allocs[index] + offset, buffer.size());
    return buffer.size();
}

std::vector<uint8_t> heap_impl::read_all(heap_id id) const
{
    std::vector<uint8_t> buffer(size_t(allocation_size(id)));
    read(buffer, id, 0);
    return buffer;
}

hnid_stream_device heap_impl::open_stream(heap_id id)
{
    return hnid_stream_device(id, shared_from_this());
}

hnid_stream_device::hnid_stream_device(uint32_t id, const std::shared_ptr<heap_impl>& heap)
    : m_hid(id), m_heap(heap), m_is_heap(true)
{
}

hnid_stream_device::hnid_stream_device(const std::shared_ptr<node_impl>& n) : m_node(n), m_is_heap(false) {}

uint64_t hnid_stream_device::size() const
{
    if (m_is_heap)
        return m_hid == 0 || !m_heap ? 0 : m_heap->allocation_size(m_hid);
    return m_node->size();
}

std::streamsize hnid_stream_device::read(char* buffer, std::streamsize n)
{
    const uint64_t total = size();
    if (n <= 0 || m_pos >= total)
        return -1;
    const uint64_t count = std::min<uint64_t>(uint64_t(n), total - m_pos);
    size_t got = 0;
    if (m_is_heap) {
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        got = m_heap->read(bytes, m_hid, m_pos);
        std::memcpy(buffer, bytes.data(), got);
    } else {
        got = m_node->read_linear(reinterpret_cast<uint8_t*>(buffer), count, m_pos);
    }
    if (got == 0)
        throw database_corrupt("value shorter than its stated size");
    m_pos += got;
    return std::streamsize(got);
}

std::streampos hnid_stream_device::seek(std::streamoff off, std::ios_base::seekdir way)
{
    const int64_t total = int64_t(size());
    int64_t base = 0;
    if (way == std::ios_base::cur)
        base = int64_t(m_pos);
    else if (way == std::ios_base::end)
        base = total;
    // Saturating: a caller's offset may be anything.
    int64_t target = 0;
    if (__builtin_add_overflow(base, int64_t(off), &target))
        target = off < 0 ? 0 : total;
    m_pos = uint64_t(std::clamp<int64_t>(target, 0, total));
    return std::streampos(std::streamoff(m_pos));
}

}  // namespace pstsdk
