// Walks the bytes of a recurrence blob. Once a read runs past the end the cursor is spent: every
// later read gives 0 or nothing, so no field is ever taken from the bytes meant for another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DraveneMIMEEngineCommon {

class RecurrenceBlobCursor {
public:
    RecurrenceBlobCursor(const uint8_t* data, size_t length) : data_(data), length_(length) {}

    size_t Position() const { return position_; }
    size_t Remaining() const { return length_ - position_; }
    // True once a read did not fit, or after Stop.
    bool Spent() const { return spent_; }
    // Gives up on the rest of the bytes (they contradict themselves).
    void Stop() { spent_ = true; }

    template <typename T>
    T Read()
    {
        if (spent_ || Remaining() < sizeof(T)) {
            spent_ = true;
            return T{};
        }
        uint64_t value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<uint64_t>(data_[position_ + i]) << (8 * i);
        position_ += sizeof(T);
        return static_cast<T>(value);
    }

    std::vector<uint8_t> ReadBytes(size_t count)
    {
        if (!Fits(count, 1))
            return {};
        std::vector<uint8_t> bytes(data_ + position_, data_ + position_ + count);
        position_ += count;
        return bytes;
    }

    std::string ReadText(size_t count)
    {
        if (!Fits(count, 1))
            return {};
        std::string text(reinterpret_cast<const char*>(data_ + position_), count);
        position_ += count;
        return text;
    }

    std::u16string ReadWideText(size_t units)
    {
        if (!Fits(units, 2))
            return {};
        std::u16string text(units, u'\0');
        for (size_t i = 0; i < units; ++i)
            text[i] = static_cast<char16_t>(data_[position_ + 2 * i] | (data_[position_ + 2 * i + 1] << 8));
        position_ += units * 2;
        return text;
    }

    // Every entry of a list whose count came from the bytes: the list is only allocated once the
    // bytes are known to hold all of it.
    std::vector<uint32_t> ReadDates(uint32_t count)
    {
        if (!Fits(count, 4))
            return {};
        std::vector<uint32_t> dates(count);
        for (uint32_t& date : dates)
            date = Read<uint32_t>();
        return dates;
    }

    // True when `count` items of `width` bytes remain; otherwise the cursor is spent.
    bool Fits(size_t count, size_t width)
    {
        if (spent_ || count > Remaining() / width) {
            spent_ = true;
            return false;
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t length_;
    size_t position_ = 0;
    bool spent_ = false;
};

}  // namespace DraveneMIMEEngineCommon
