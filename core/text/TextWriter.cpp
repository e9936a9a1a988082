#include "core/text/TextWriter.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace DraveneStringUtilities {

namespace {

// The room of a new buffer, which most cards and events fit in; a buffer that grew past
// kLargestBufferKept (a card with a photo) is let go when it comes back.
constexpr size_t kStartRoom = 1024;
constexpr size_t kLargestBufferKept = 64 * 1024;

struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
};

// The buffers given back on this thread. Writers nest, each with a buffer of its own.
std::vector<Buffer>& ReturnedBuffers()
{
    thread_local std::vector<Buffer> returned;
    return returned;
}

}  // namespace

TextWriter::TextWriter()
{
    auto& returned = ReturnedBuffers();
    if (returned.empty()) {
        data_ = new char[kStartRoom];
        room_ = kStartRoom;
        return;
    }
    data_ = returned.back().bytes.release();
    room_ = returned.back().size;
    returned.pop_back();
}

TextWriter::~TextWriter()
{
    std::unique_ptr<char[]> bytes(data_);
    if (room_ <= kLargestBufferKept)
        ReturnedBuffers().push_back({std::move(bytes), room_});
}

void TextWriter::Grow(size_t size)
{
    const size_t room = std::max(room_ * 2, used_ + size + kQuickBytes);
    std::unique_ptr<char[]> bytes(new char[room]);
    std::memcpy(bytes.get(), data_, used_);
    delete[] data_;
    data_ = bytes.release();
    room_ = room;
}

void TextWriter::AppendSlowly(const char* piece, size_t size)
{
    Reserve(size);
    if (size != 0)
        std::memcpy(data_ + used_, piece, size);
    used_ += size;
}

void TextWriter::AppendCopies(size_t count, char c)
{
    Reserve(count);
    std::memset(data_ + used_, c, count);
    used_ += count;
}

void TextWriter::AppendOwn(size_t at, size_t size)
{
    Reserve(size);
    std::memcpy(data_ + used_, data_ + at, size);
    used_ += size;
}

}  // namespace DraveneStringUtilities
