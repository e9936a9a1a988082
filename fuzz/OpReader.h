// The operation stream of the model-checking fuzz targets: little-endian numbers taken from the
// input's front; bytes past its end read as zero.
#pragma once

#include <cstddef>
#include <cstdint>

class OpReader {
public:
    OpReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint32_t take(size_t bytes)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < bytes && at_ < size_; ++i)
            value |= uint32_t(data_[at_++]) << (8 * i);
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
