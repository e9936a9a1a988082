#include "pst/ltp/Heap.h"

#include <algorithm>
#include <bit>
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
    open_checked(clientSignature);
}

heap_impl::heap_impl(const node& n, uint8_t clientSignature, create_if_empty_t) : m_node(n)
{
    if (m_node->size() == 0) {
        // Header with the page map right behind it: no items, no root.
        std::vector<uint8_t> empty(18, 0);
        empty[0] = 12;
        empty[2] = heap_sig;
        empty[3] = clientSignature;
        empty[16] = 12;
        m_node->resize(empty.size());
        m_node->write(empty, 0, 0);
    }
    open_checked(clientSignature);
}

void heap_impl::open_checked(std::optional<uint8_t> clientSignature)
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
        map.free_count = uint16_t(read_le(bytes.data() + map.offset + 2, 2));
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

namespace {

// Lower bounds of free bytes for the fill levels 0 to 14; below the last, level 15.
constexpr uint16_t kFillLevelBounds[15] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768, 512, 256, 128, 64, 32, 16, 8};

// Item numbers have 11 bits.
constexpr size_t kMaxItemsPerPage = 2047;

uint64_t RoundEven(uint64_t v)
{
    return v + (v & 1);
}

uint64_t MapSize(size_t entries)
{
    return 4 + 2 * uint64_t(entries);
}

void PutLe16(std::vector<uint8_t>& bytes, size_t at, uint16_t v)
{
    bytes[at] = uint8_t(v);
    bytes[at + 1] = uint8_t(v >> 8);
}

bool IsBitmapPage(uint64_t page)
{
    return page >= 8 && (page - 8) % 128 == 0;
}

}  // namespace

namespace {

// Kept from one page store to the next, for every heap of the thread: a message's properties,
// its tables' rows and its attachments' properties are written one by one, each a store or two,
// and new vectors for each were a good share of the write. A store never starts another.
std::vector<uint8_t>& TailBuffer()
{
    thread_local std::vector<uint8_t> tail;
    return tail;
}

std::vector<uint8_t>& HeaderBuffer()
{
    thread_local std::vector<uint8_t> header;
    return header;
}

}  // namespace

// Room for the padding byte and the map that follow the bytes, so that adding the map does not
// copy them once more.
std::vector<uint8_t>& heap_impl::page_tail(const uint8_t* first, const uint8_t* last, size_t grow, size_t mapEntries)
{
    std::vector<uint8_t>& tail = TailBuffer();
    tail.reserve(size_t(last - first) + grow + 1 + size_t(MapSize(mapEntries)));
    tail.assign(first, last);
    return tail;
}

uint8_t heap_impl::compute_fill_level(uint64_t freeBytes)
{
    for (uint8_t level = 0; level < 15; ++level)
        if (freeBytes >= kFillLevelBounds[level])
            return level;
    return 15;
}

uint64_t heap_impl::page_capacity() const
{
    // A page's capacity is the file's block size, the same for every page and for the heap's
    // life; every allocation asks for it, and looking it up walks the node's block tree.
    if (m_page_capacity == 0)
        m_page_capacity = m_node->load_data_block()->get_page(0)->get_max_size();
    return m_page_capacity;
}

uint64_t heap_impl::page_used(uint64_t page) const
{
    const page_map& map = m_page_maps.at(size_t(page));
    return RoundEven(map.allocs.back()) + MapSize(map.allocs.size());
}

uint64_t heap_impl::page_free_space(uint64_t page) const
{
    const uint64_t used = page_used(page);
    const uint64_t capacity = page_capacity();
    return used >= capacity ? 0 : capacity - used;
}

uint8_t heap_impl::stored_fill_level(uint64_t page)
{
    uint8_t byte = 0;
    if (page < 8) {
        byte = m_node->read<uint8_t>(0, int32_t(8 + page / 2));
    } else {
        const uint64_t bitmap = 8 + 128 * ((page - 8) / 128);
        byte = m_node->load_data_block()->get_page(bitmap)->data().at(size_t(2 + (page - bitmap) / 2));
    }
    return page % 2 == 0 ? (byte & 0x0F) : (byte >> 4);
}

void heap_impl::check_map_position(uint64_t page) const
{
    const page_map& map = m_page_maps.at(size_t(page));
    if (map.offset != RoundEven(map.allocs.back()))
        throw std::runtime_error("heap page map does not follow last heap item");
}

void heap_impl::set_root_id(heap_id id)
{
    m_node->write<uint32_t>(id, 0, 4);
}

size_t heap_impl::write(const std::vector<uint8_t>& buffer, heap_id id, uint64_t offset)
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
    const uint64_t page = get_page_index(id);
    check_map_position(page);
    return m_node->write(buffer, page, int32_t(map.allocs[index] + offset));
}

// The free space is taken from the page maps, not from the stored fill levels: a file written
// elsewhere may hold levels that promise more room than the page has.
uint64_t heap_impl::find_free_page(uint64_t needed)
{
    const uint64_t pages = m_page_maps.size();
    for (uint64_t p = 0; p < pages; ++p) {
        if (m_page_maps[size_t(p)].allocs.size() - 1 < kMaxItemsPerPage && page_free_space(p) >= needed &&
            m_page_maps[size_t(p)].offset == RoundEven(m_page_maps[size_t(p)].allocs.back()))
            return p;
    }
    // Page indexes have 16 bits.
    if (pages >= 0xFFFF)
        throw std::length_error("heap has no room for another page");
    const uint64_t capacity = page_capacity();
    const bool bitmap = IsBitmapPage(pages);
    const uint16_t header = bitmap ? 66 : 2;
    std::vector<uint8_t> fresh(header + 6, 0);
    PutLe16(fresh, 0, header);
    PutLe16(fresh, header + 4, header);
    m_node->resize(pages * capacity + fresh.size());
    m_node->write(fresh, pages, 0);
    page_map map;
    map.offset = header;
    map.allocs = {header};
    m_page_maps.push_back(map);
    std::vector<uint8_t> body(fresh.begin(), fresh.begin() + header);
    set_fill_level(pages, compute_fill_level(capacity - fresh.size()), body);
    m_node->write(body, pages, 0);
    return pages;
}

void heap_impl::set_fill_level(uint64_t page, uint8_t level, std::vector<uint8_t>& body)
{
    const auto setNibble = [page, level](uint8_t& byte) {
        byte = page % 2 == 0 ? uint8_t((byte & 0xF0) | level) : uint8_t((byte & 0x0F) | (level << 4));
    };
    if (page == 0) {
        setNibble(body.at(8));
        return;
    }
    if (IsBitmapPage(page)) {
        setNibble(body.at(2));
        return;
    }
    const uint64_t holder = page < 8 ? 0 : 8 + 128 * ((page - 8) / 128);
    const size_t at = page < 8 ? size_t(8 + page / 2) : size_t(2 + (page - holder) / 2);
    uint8_t byte = m_node->load_data_block()->get_page(holder)->data().at(at);
    setNibble(byte);
    m_node->write(&byte, 1, holder, int32_t(at));
}

void heap_impl::store_page(uint64_t page, size_t from, std::vector<uint8_t>& tail, page_map map)
{
    // Items move only from `from` on: the bytes before it stay as the block holds them, so only
    // the header, the moved items and the map are written, not the whole page on every change.
    const size_t headerSize = HeapPageHeaderSize(page);
    if (from < headerSize)
        throw std::logic_error("heap items inside the page header");
    const uint64_t offset = RoundEven(from + tail.size());
    const size_t mapAt = size_t(offset) - from;
    tail.resize(mapAt + size_t(MapSize(map.allocs.size())), 0);
    PutLe16(tail, mapAt, uint16_t(map.allocs.size() - 1));
    PutLe16(tail, mapAt + 2, map.free_count);
    // The map is rewritten on every change of the page: on a little-endian host its entries are
    // already in the stored byte order.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(tail.data() + mapAt + 4, map.allocs.data(), 2 * map.allocs.size());
    } else {
        for (size_t k = 0; k < map.allocs.size(); ++k)
            PutLe16(tail, mapAt + 4 + 2 * k, map.allocs[k]);
    }
    const uint64_t used = from + tail.size();
    const uint64_t capacity = page_capacity();
    if (used > capacity)
        throw std::logic_error("heap page over its capacity");
    const auto& bytes = m_node->load_data_block()->get_page(page)->data();
    if (bytes.size() < headerSize)
        throw database_corrupt("heap page shorter than its header");
    std::vector<uint8_t>& header = HeaderBuffer();
    header.assign(bytes.begin(), bytes.begin() + long(headerSize));
    PutLe16(header, 0, uint16_t(offset));
    set_fill_level(page, compute_fill_level(capacity - used), header);
    if (page + 1 == m_page_maps.size())
        m_node->resize(page * capacity + used);
    m_node->write(header.data(), header.size(), page, 0);
    m_node->write(tail.data(), tail.size(), page, int32_t(from));
    map.offset = uint16_t(offset);
    m_page_maps[size_t(page)] = std::move(map);
}

heap_id heap_impl::allocate(size_t size)
{
    return allocate_filled(std::vector<uint8_t>(size, 0));
}

heap_id heap_impl::allocate_filled(const std::vector<uint8_t>& bytes)
{
    const size_t size = bytes.size();
    if (size > max_heap_allocation)
        throw std::invalid_argument("size exceeding max heap allocation size");
    // The item, its map entry and at most one padding byte.
    const uint64_t page = find_free_page(size + 3);
    page_map map = m_page_maps[size_t(page)];
    const uint16_t start = map.allocs.back();
    map.allocs.push_back(uint16_t(start + size));
    const heap_id id = heap_id((map.allocs.size() - 1) << 5) | heap_id(page << 16);
    store_page(page, start, page_tail(bytes.data(), bytes.data() + bytes.size(), 0, map.allocs.size()), std::move(map));
    return id;
}

void heap_impl::free(heap_id id)
{
    const uint64_t s = allocation_size(id);
    if (s == 0)
        return;
    size_t index = 0;
    page_map map = map_for(id, index);
    const uint64_t page = get_page_index(id);
    check_map_position(page);
    const auto& bytes = m_node->load_data_block()->get_page(page)->data();
    const size_t start = map.allocs[index];
    std::vector<uint8_t>& tail = page_tail(bytes.data() + start + s, bytes.data() + map.allocs.back(), 0, map.allocs.size());
    for (size_t k = index + 1; k < map.allocs.size(); ++k)
        map.allocs[k] = uint16_t(map.allocs[k] - s);
    map.free_count = uint16_t(map.free_count + 1);
    store_page(page, start, tail, std::move(map));
}

heap_id heap_impl::reallocate(heap_id id, size_t size)
{
    return reallocate_filled(id, size, 0, {});
}

heap_id heap_impl::reallocate_filled(heap_id id, size_t size, uint64_t offset, const std::vector<uint8_t>& bytes)
{
    if (size > max_heap_allocation)
        throw std::invalid_argument("size exceeding max heap allocation size");
    if (offset > size || bytes.size() > size - offset)
        throw std::length_error("size + offset > size()");
    const uint64_t s = allocation_size(id);
    if (size == s) {
        write(bytes, id, offset);
        return id;
    }
    if (size == 0) {
        free(id);
        return 0;
    }
    const auto fresh = [&] {
        std::vector<uint8_t> content(size, 0);
        std::copy(bytes.begin(), bytes.end(), content.begin() + long(offset));
        return allocate_filled(content);
    };
    if (s == 0)
        return fresh();
    size_t index = 0;
    page_map map = map_for(id, index);
    const uint64_t page = get_page_index(id);
    check_map_position(page);
    if (size > s) {
        const uint64_t grown = RoundEven(map.allocs.back() + (size - s)) + MapSize(map.allocs.size());
        if (grown > page_capacity()) {
            free(id);
            return fresh();
        }
    }
    const auto& stored = m_node->load_data_block()->get_page(page)->data();
    const size_t start = map.allocs[index];
    std::vector<uint8_t>& tail = page_tail(stored.data() + start, stored.data() + map.allocs.back(),
                                           size - std::min<size_t>(size, s), map.allocs.size());
    if (size > s)
        tail.insert(tail.begin() + long(s), size - s, 0);
    else
        tail.erase(tail.begin() + long(size), tail.begin() + long(s));
    std::copy(bytes.begin(), bytes.end(), tail.begin() + long(offset));
    for (size_t k = index + 1; k < map.allocs.size(); ++k)
        map.allocs[k] = uint16_t(int64_t(map.allocs[k]) + int64_t(size) - int64_t(s));
    store_page(page, start, tail, std::move(map));
    return id;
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
