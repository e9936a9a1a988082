// A byte-order-aware view on a locked stream, and the typed readers of record values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "streams/DataStream.h"
#include "streams/LockedData.h"

namespace olkintp {

using OLKStreamHandle = DraveneMIMEEngineCommon::LockedData<DraveneMIMEEngineCommon::DVDataReadable>;

// Every value, nested record and list entry of one record file shares that file's byte order:
// swapBytes is set for the big-endian 2011 layout.
struct OLKWrappedData {
    OLKStreamHandle handle;
    bool swapBytes = false;

    uint64_t Size() const;
    uint64_t Position() const;
    uint64_t Seek(int64_t offset, int origin) const;
    uint64_t Read(void* buffer, uint64_t count) const;
};

using OLKWrappedDataPtr = std::shared_ptr<OLKWrappedData>;

OLKWrappedDataPtr MakeOLKWrappedData(OLKStreamHandle handle, bool swapBytes);

// A window [offset, offset + length) of the same stream, lock holder and byte order.
OLKWrappedDataPtr MakeOLKSubData(const OLKWrappedData& data, uint64_t offset, uint64_t length);

// Each reads its width at the current position. False only when no byte at all was read; a short
// read fills the low bytes of the output and leaves the rest of the caller's value.
bool OLKStreamReadUInt8(const OLKWrappedData& data, uint8_t& out);
bool OLKStreamReadUInt16(const OLKWrappedData& data, uint16_t& out);
bool OLKStreamReadUInt32(const OLKWrappedData& data, uint32_t& out);
bool OLKStreamReadInt32(const OLKWrappedData& data, int32_t& out);
bool OLKStreamReadUInt64(const OLKWrappedData& data, uint64_t& out);

// The same integers from `count` bytes already read (at most the width), as a read of them gives.
void OLKIntegerFromBytes(const uint8_t* bytes, size_t count, bool swapBytes, uint16_t& out);
void OLKIntegerFromBytes(const uint8_t* bytes, size_t count, bool swapBytes, uint32_t& out);

// Up to n bytes from the current position. False (out untouched) for an empty stream.
bool OLKStreamReadString(const OLKWrappedData& data, uint64_t n, std::string& out);
// Up to n bytes of UTF-16 in the stream's byte order, or of UTF-8 after a 0xFFFF marker.
bool OLKStreamReadWideString(const OLKWrappedData& data, uint64_t n, std::u16string& out);

// Rewinds and reads the whole value.
bool OLKReadWideText(const OLKWrappedData& data, std::u16string& out);
bool OLKReadNarrowText(const OLKWrappedData& data, std::string& out);

// Discards the cached bytes when the handle's stream is a block cache.
bool ResetCacheData(const OLKStreamHandle& handle);

}  // namespace olkintp
