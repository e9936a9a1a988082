// A seekable input stream over one variable-size value: a heap item or a sub-node's data.
#pragma once

#include <cstdint>
#include <ios>
#include <memory>

#include "pst/ndb/Node.h"

namespace pstsdk {

class heap_impl;

class hnid_stream_device {
public:
    // Over heap item id of the heap.
    hnid_stream_device(uint32_t id, const std::shared_ptr<heap_impl>& heap);
    // Over the whole data of a node (a sub-node holding the value).
    explicit hnid_stream_device(const std::shared_ptr<node_impl>& n);

    // Up to n bytes from the position; -1 at the end.
    std::streamsize read(char* buffer, std::streamsize n);
    std::streampos seek(std::streamoff off, std::ios_base::seekdir way);
    uint64_t size() const;

private:
    uint64_t m_pos = 0;
    uint32_t m_hid = 0;
    std::shared_ptr<heap_impl> m_heap;
    std::shared_ptr<node_impl> m_node;
    bool m_is_heap = false;
};

}  // namespace pstsdk
