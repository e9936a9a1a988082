// In-memory data over a shared container: a growable byte vector, a narrow string, or a fixed
// byte array of N bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "streams/DataStream.h"
#include "streams/LockedData.h"
#include "streams/StreamLock.h"

namespace DraveneMIMEEngineCommon {

namespace detail {
template <class C>
struct IsFixedArray : std::false_type {};
template <class E, std::size_t N>
struct IsFixedArray<std::array<E, N>> : std::true_type {};
}  // namespace detail

template <class Container>
class DVContainerData : public DVDataReadWrite {
    static_assert(sizeof(typename Container::value_type) == 1, "a container of bytes");
    static constexpr bool kFixed = detail::IsFixedArray<Container>::value;

public:
    using ContainerType = Container;

    // Reads and writes that very container; its owner sees every write.
    explicit DVContainerData(std::shared_ptr<Container> data) : data_(std::move(data)) {}

    DVContainerData() : data_(std::make_shared<Container>()) {}

    // Reads the whole source into a new container. Takes the source's lock.
    explicit DVContainerData(const std::shared_ptr<DVDataStreamIn>& source)
        requires(!kFixed)
        : data_(std::make_shared<Container>())
    {
        if (auto handle = LockDataStream(source))
            ReadAll(*handle);
    }

    // The same through a handle whose lock the caller already holds.
    explicit DVContainerData(const LockedData<DVDataStreamIn>& source)
        requires(!kFixed)
        : data_(std::make_shared<Container>())
    {
        if (source)
            ReadAll(*source);
    }

    void Lock() override { lock_.Lock(); }
    void Unlock() override { lock_.Unlock(); }

    uint64_t GetSize_UnLocked() override { return Length(); }

    uint64_t Read_UnLocked(void* buffer, uint64_t count) override
    {
        const uint64_t length = Length();
        if (position_ >= length)
            return 0;
        const uint64_t n = std::min(length - position_, count);
        std::memcpy(buffer, data_->data() + position_, n);
        position_ += n;
        return n;
    }

    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override
    {
        if constexpr (kFixed) {
            const uint64_t room = position_ < Length() ? Length() - position_ : 0;
            count = std::min(count, room);
        } else if (position_ + count > Length()) {
            data_->resize(position_ + count);
        }
        if (count > 0)
            std::memcpy(data_->data() + position_, bytes, count);
        position_ += count;
        return count;
    }

    bool Flush_UnLocked() override { return true; }

    uint64_t Seek_UnLocked(int64_t offset, int origin) override
    {
        int64_t base;
        switch (origin) {
        case DVSeekBegin: base = 0; break;
        case DVSeekCurrent: base = static_cast<int64_t>(position_); break;
        case DVSeekEnd: base = static_cast<int64_t>(Length()); break;
        default: return position_;
        }
        int64_t target = 0;
        if (__builtin_add_overflow(base, offset, &target))
            target = offset < 0 ? 0 : INT64_MAX;
        uint64_t position = target < 0 ? 0 : static_cast<uint64_t>(target);
        if constexpr (kFixed) {
            position = std::min<uint64_t>(position, Length());
        } else if (position > Length()) {
            data_->resize(position);
        }
        position_ = position;
        return position_;
    }

    const std::shared_ptr<Container>& Data() const { return data_; }
    uint64_t Position() const { return position_; }

private:
    uint64_t Length() const { return static_cast<uint64_t>(data_->size()); }

    // Reads until the announced size is reached or a read returns 0, and keeps exactly what was
    // read: a short read must not leave zero bytes behind in an item body.
    void ReadAll(DVDataStreamIn& source)
    {
        constexpr uint64_t kPiece = 1024;
        // A size can come from a file's own header (a decompressor's declared content size):
        // memory beyond this first block follows the bytes that really arrive.
        constexpr uint64_t kFirstBlock = uint64_t(16) << 20;
        const uint64_t announced = source.GetSize_UnLocked();
        uint64_t filled = 0;
        if (announced != 0) {
            data_->resize(std::min(announced, kFirstBlock));
            while (filled < announced) {
                if (filled == Length())
                    data_->resize(std::min(announced, Length() * 2));
                uint64_t got = source.Read_UnLocked(data_->data() + filled, Length() - filled);
                if (got == 0)
                    break;
                filled += got;
            }
            data_->resize(filled);
            if (filled < announced)
                return;
        }
        char piece[kPiece];
        uint64_t got;
        while ((got = source.Read_UnLocked(piece, kPiece)) > 0)
            data_->insert(data_->end(), piece, piece + got);
    }

    std::shared_ptr<Container> data_;
    uint64_t position_ = 0;
    DVStreamLock lock_;
};

using DVByteVectorData = DVContainerData<std::vector<uint8_t>>;
using DVStringData = DVContainerData<std::string>;
template <std::size_t N>
using DVFixedArrayData = DVContainerData<std::array<uint8_t, N>>;

}  // namespace DraveneMIMEEngineCommon
