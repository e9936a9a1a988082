// A seekable input stream over one variable-size value: a heap item or a sub-node's data.
#pragma once

#include <cstdint>
#include <ios>
#include <memory>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream.hpp>

#include "pst/ndb/Node.h"

namespace pstsdk {

class heap_impl;

// Copies share the heap or node and keep their own position.
class hnid_stream_device {
public:
    using char_type = char;
    struct category : boost::iostreams::input_seekable, boost::iostreams::device_tag {};

    // Over heap item id of the heap.
    hnid_stream_device(uint32_t id, const std::shared_ptr<heap_impl>& heap);
    // Over the whole data of a node (a sub-node holding the value).
    explicit hnid_stream_device(const std::shared_ptr<node_impl>& n);

    // Up to n bytes from the position; -1 at the end of the value and for a read of 0 bytes.
    std::streamsize read(char* buffer, std::streamsize n);
    // Positions outside the value are clamped to its start or its end.
    std::streampos seek(std::streamoff off, std::ios_base::seekdir way);
    uint64_t size() const;

private:
    uint64_t m_pos = 0;
    uint32_t m_hid = 0;
    std::shared_ptr<heap_impl> m_heap;
    std::shared_ptr<node_impl> m_node;
    bool m_is_heap = false;
};

// A buffered, seekable input stream over a value (4,096 bytes at a time), for values read piece by
// piece: bodies, attachment data, the buckets of the named-property map.
inline constexpr std::streamsize hnid_stream_buffer_size = 4096;
class hnid_istream : public boost::iostreams::stream<hnid_stream_device> {
public:
    explicit hnid_istream(const hnid_stream_device& device)
        : boost::iostreams::stream<hnid_stream_device>(device, hnid_stream_buffer_size)
    {
    }
};

}  // namespace pstsdk
