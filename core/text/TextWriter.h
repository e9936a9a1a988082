// Text put together from many short pieces, as the lines of a card or an event and their values
// are: a piece of up to 32 bytes goes in with two 16-byte moves in line, where std::string's
// append made two calls for it, the second a copy that branched on the piece's size. The writer
// writes into a buffer the thread lends it, which keeps its room from one card or event to the
// next (a std::string grown to make room clears it first, and that cost as much as the copies).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/EndedText.h"
#include "core/text/ScratchText.h"

namespace DraveneStringUtilities {

class TextWriter {
public:
    // Empty at the start.
    TextWriter();
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    size_t Size() const { return used_; }
    // The text so far: valid until the next write.
    std::string_view Text() const { return {data_, used_}; }

    [[gnu::always_inline]] void Append(const char* piece, size_t size)
    {
        // A size known here (a line's head) is copied as it is, in a move or two.
        if (__builtin_constant_p(size) && size <= kQuickBytes) {
            Reserve(size);
            std::memcpy(data_ + used_, piece, size);
            used_ += size;
            return;
        }
#if defined(__SSE2__)
        // Only a piece of one byte or more is sure to have its first byte readable, which the page
        // check counts from: an empty one may point past the end of what it was cut from.
        if (size - 1 < kQuickBytes && room_ - used_ >= kQuickBytes && CanReadAhead(piece, kQuickBytes)) {
            // The bytes after the piece's go in too, over the room, and the next piece over them.
            char* to = data_ + used_;
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), high);
            used_ += size;
            return;
        }
#endif
        AppendSlowly(piece, size);
    }
    [[gnu::always_inline]] void Append(std::string_view piece) { Append(piece.data(), piece.size()); }
    // `count` copies of `c`: the few separators of a structured value, in one store in line.
    [[gnu::always_inline]] void Append(size_t count, char c)
    {
#if defined(__SSE2__)
        if (count <= 16 && room_ - used_ >= 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(data_ + used_), _mm_set1_epi8(c));
            used_ += count;
            return;
        }
#endif
        AppendCopies(count, c);
    }
    [[gnu::always_inline]] void PushBack(char c)
    {
        if (used_ == room_)
            Grow(1);
        data_[used_++] = c;
    }
    // The `size` bytes from `at` of the text itself, again at its end.
    void AppendOwn(size_t at, size_t size);
    // Room for `size` more bytes, to be written at the pointer answered, which the text then ends
    // after.
    [[gnu::always_inline]] char* Extend(size_t size)
    {
        Reserve(size);
        char* to = data_ + used_;
        used_ += size;
        return to;
    }
    [[gnu::always_inline]] void Reserve(size_t size)
    {
        if (room_ - used_ < size)
            Grow(size);
    }
    // Takes back the text after its first `size` bytes (not more than it holds).
    void Resize(size_t size) { used_ = size; }

    // For a writer of a string: what `write` appends to the empty string it is given goes in
    // here.
    template <class Write>
    void AppendWritten(Write&& write)
    {
        ScratchText lease;
        write(lease.Text());
        Append(lease.Text());
    }

private:
    static constexpr size_t kQuickBytes = 32;

    void AppendSlowly(const char* piece, size_t size);
    void AppendCopies(size_t count, char c);
    void Grow(size_t size);

    char* data_ = nullptr;
    size_t used_ = 0;
    size_t room_ = 0;
};

// Generic writers of text call these for either kind of output.
inline void AppendPiece(std::string& out, const char* piece, size_t size)
{
    out.append(piece, size);
}
[[gnu::always_inline]] inline void AppendPiece(TextWriter& out, const char* piece, size_t size)
{
    out.Append(piece, size);
}
inline void AppendByte(std::string& out, char c)
{
    out.push_back(c);
}
[[gnu::always_inline]] inline void AppendByte(TextWriter& out, char c)
{
    out.PushBack(c);
}
inline size_t TextSize(const std::string& out)
{
    return out.size();
}
inline size_t TextSize(const TextWriter& out)
{
    return out.Size();
}
inline void ReserveMore(std::string& out, size_t size)
{
    out.reserve(out.size() + size);
}
inline void ReserveMore(TextWriter& out, size_t size)
{
    out.Reserve(size);
}

}  // namespace DraveneStringUtilities
