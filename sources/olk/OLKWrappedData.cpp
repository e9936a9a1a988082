#include "sources/olk/OLKWrappedData.h"

#include <algorithm>
#include <cstring>

#include "core/text/StringConversions.h"
#include "sources/olk/OLKPropertyData.h"
#include "streams/CacheData.h"
#include "streams/SubDataReadable.h"

namespace olkintp {

using namespace DraveneMIMEEngineCommon;

namespace {

// Values are read in steps of this size, so a declared length never sizes a buffer by itself.
constexpr uint64_t kOLKReadChunk = 64 * 1024;

template <class T>
bool ReadOLKInteger(const OLKWrappedData& data, T& out)
{
    uint8_t bytes[sizeof(T)];
    const uint64_t got = data.Read(bytes, sizeof(T));
    if (got == 0)
        return false;
    if (data.swapBytes)
        std::reverse(bytes, bytes + got);
    // The bytes land in the output's low-order end, as a read into the variable would.
    using U = std::make_unsigned_t<T>;
    U value = static_cast<U>(out);
    for (uint64_t i = 0; i < got; ++i) {
        value &= static_cast<U>(~(static_cast<U>(0xFF) << (8 * i)));
        value |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    }
    out = static_cast<T>(value);
    return true;
}

// The same filling from bytes already in memory. Kept apart from the stream reader, whose loop
// the compiler lays out better on its own: every value of a record is read through it.
template <class T>
void IntegerFromMemory(const uint8_t* bytes, size_t count, bool swapBytes, T& out)
{
    uint8_t copy[sizeof(T)];
    const size_t got = std::min(count, sizeof(T));
    std::memcpy(copy, bytes, got);
    if (swapBytes)
        std::reverse(copy, copy + got);
    using U = std::make_unsigned_t<T>;
    U value = static_cast<U>(out);
    for (size_t i = 0; i < got; ++i) {
        value &= static_cast<U>(~(static_cast<U>(0xFF) << (8 * i)));
        value |= static_cast<U>(static_cast<U>(copy[i]) << (8 * i));
    }
    out = static_cast<T>(value);
}

// Appends up to n bytes, growing only by what was read.
uint64_t AppendOLKBytes(const OLKWrappedData& data, uint64_t n, std::string& out)
{
    uint64_t total = 0;
    while (total < n) {
        const uint64_t step = std::min(kOLKReadChunk, n - total);
        const size_t before = out.size();
        out.resize(before + step);
        const uint64_t got = data.Read(out.data() + before, step);
        out.resize(before + got);
        total += got;
        if (got < step)
            break;
    }
    return total;
}

}  // namespace

uint64_t OLKWrappedData::Size() const
{
    return handle ? handle->GetSize_UnLocked() : 0;
}

uint64_t OLKWrappedData::Position() const
{
    return DVDataLock<DVLockable>::Seek(handle, 0, DVSeekCurrent);
}

uint64_t OLKWrappedData::Seek(int64_t offset, int origin) const
{
    // Kept inside [0, size]: a growable stream (an in-memory container) would grow when sought past
    // its end, by as much as an offset from the file says. Windows and inline values clamp by
    // themselves, and asking a file stream for its size costs a system call.
    auto* stream = handle.data.get();
    if (dynamic_cast<DVSubDataReadable*>(stream) != nullptr ||
        dynamic_cast<OLKPropertyData::PropertyInlineData*>(stream) != nullptr)
        return DVDataLock<DVLockable>::Seek(handle, offset, origin);
    const int64_t size = static_cast<int64_t>(std::min<uint64_t>(Size(), INT64_MAX));
    int64_t base = 0;
    if (origin == DVSeekCurrent)
        base = static_cast<int64_t>(std::min<uint64_t>(Position(), static_cast<uint64_t>(size)));
    else if (origin == DVSeekEnd)
        base = size;
    else if (origin != DVSeekBegin)
        return Position();
    int64_t target;
    if (offset > 0)
        target = offset > size - base ? size : base + offset;
    else
        target = offset < -base ? 0 : base + offset;
    return DVDataLock<DVLockable>::Seek(handle, target, DVSeekBegin);
}

uint64_t OLKWrappedData::Read(void* buffer, uint64_t count) const
{
    return handle ? handle->Read_UnLocked(buffer, count) : 0;
}

OLKWrappedDataPtr MakeOLKWrappedData(OLKStreamHandle handle, bool swapBytes)
{
    auto data = std::make_shared<OLKWrappedData>();
    data->handle = std::move(handle);
    data->swapBytes = swapBytes;
    return data;
}

OLKWrappedDataPtr MakeOLKSubData(const OLKWrappedData& data, uint64_t offset, uint64_t length)
{
    return MakeOLKWrappedData(MakeSubDataHandle(data.handle, offset, length), data.swapBytes);
}

void OLKIntegerFromBytes(const uint8_t* bytes, size_t count, bool swapBytes, uint16_t& out)
{
    IntegerFromMemory(bytes, count, swapBytes, out);
}

void OLKIntegerFromBytes(const uint8_t* bytes, size_t count, bool swapBytes, uint32_t& out)
{
    IntegerFromMemory(bytes, count, swapBytes, out);
}

bool OLKStreamReadUInt8(const OLKWrappedData& data, uint8_t& out)
{
    return ReadOLKInteger(data, out);
}

bool OLKStreamReadUInt16(const OLKWrappedData& data, uint16_t& out)
{
    return ReadOLKInteger(data, out);
}

bool OLKStreamReadUInt32(const OLKWrappedData& data, uint32_t& out)
{
    return ReadOLKInteger(data, out);
}

bool OLKStreamReadInt32(const OLKWrappedData& data, int32_t& out)
{
    return ReadOLKInteger(data, out);
}

bool OLKStreamReadUInt64(const OLKWrappedData& data, uint64_t& out)
{
    return ReadOLKInteger(data, out);
}

bool OLKStreamReadString(const OLKWrappedData& data, uint64_t n, std::string& out)
{
    const uint64_t size = data.Size();
    if (size == 0)
        return false;
    const uint64_t position = std::min(data.Position(), size);
    std::string text;
    const uint64_t got = AppendOLKBytes(data, std::min(size - position, n), text);
    out = std::move(text);
    return got > 0;
}

bool OLKStreamReadWideString(const OLKWrappedData& data, uint64_t n, std::u16string& out)
{
    const uint64_t size = data.Size();
    const uint64_t position = std::min(data.Position(), size);
    n = std::min(n, size - position);
    out.clear();
    uint16_t unit = 0;
    if (!OLKStreamReadUInt16(data, unit))
        return false;
    if (unit == 0xFFFF) {
        // A marker without room after it is the empty text.
        if (n < 2)
            return true;
        std::string utf8;
        if (AppendOLKBytes(data, n - 2, utf8) > 0)
            out = DraveneStringUtilities::UTF8ToUTF16(utf8);
        return true;
    }
    out.push_back(static_cast<char16_t>(unit));
    uint64_t consumed = 2;
    std::string bytes;
    while (consumed + 2 <= n) {
        const uint64_t step = std::min(kOLKReadChunk, (n - consumed) & ~uint64_t(1));
        bytes.resize(step);
        const uint64_t got = data.Read(bytes.data(), step);
        for (uint64_t i = 0; i + 1 < got; i += 2) {
            const uint8_t a = static_cast<uint8_t>(bytes[i]);
            const uint8_t b = static_cast<uint8_t>(bytes[i + 1]);
            out.push_back(static_cast<char16_t>(data.swapBytes ? (a << 8) | b : (b << 8) | a));
        }
        consumed += got;
        if (got < step) {
            // The big-endian reader keeps every whole unit; the other drops a short tail read.
            if (!data.swapBytes)
                out.resize(1);
            break;
        }
    }
    return true;
}

bool OLKReadWideText(const OLKWrappedData& data, std::u16string& out)
{
    data.Seek(0, DVSeekBegin);
    return OLKStreamReadWideString(data, data.Size(), out);
}

bool OLKReadNarrowText(const OLKWrappedData& data, std::string& out)
{
    data.Seek(0, DVSeekBegin);
    return OLKStreamReadString(data, data.Size(), out);
}

bool ResetCacheData(const OLKStreamHandle& handle)
{
    auto* cache = dynamic_cast<DVCacheData*>(handle.data.get());
    if (cache == nullptr)
        return false;
    cache->Reset_UnLocked();
    return true;
}

}  // namespace olkintp
