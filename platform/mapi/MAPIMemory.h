// Owners of the memory that MAPI hands out, so that every path frees it: a buffer from
// MAPIAllocateBuffer (a property value array, an entry id, a tag array), a row set from
// IMAPITable::QueryRows, and the one-off address that the message converters build.
#pragma once

#include <string>

#include "platform/mapi/MAPILibrary.h"

namespace DVPlatform {

// Owns one MAPIAllocateBuffer block; frees it with MAPIFreeBuffer. Receive() hands out the slot
// for a call's out parameter, freeing what was held before.
template <typename T = void>
class MAPIBufferPtr {
public:
    MAPIBufferPtr() = default;
    explicit MAPIBufferPtr(T* buffer) : buffer_(buffer) {}
    ~MAPIBufferPtr() { reset(); }
    MAPIBufferPtr(const MAPIBufferPtr&) = delete;
    MAPIBufferPtr& operator=(const MAPIBufferPtr&) = delete;
    MAPIBufferPtr(MAPIBufferPtr&& other) noexcept : buffer_(other.release()) {}
    MAPIBufferPtr& operator=(MAPIBufferPtr&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    T* get() const { return buffer_; }
    T* operator->() const { return buffer_; }
    explicit operator bool() const { return buffer_ != nullptr; }
    T** Receive()
    {
        reset();
        return &buffer_;
    }
    T* release()
    {
        T* buffer = buffer_;
        buffer_ = nullptr;
        return buffer;
    }
    void reset(T* buffer = nullptr)
    {
        if (buffer_ && buffer_ != buffer)
            Mapi().MAPIFreeBuffer(buffer_);
        buffer_ = buffer;
    }

private:
    T* buffer_ = nullptr;
};

// Owns one row set; frees it with FreeProws.
class MAPIRowSetPtr {
public:
    MAPIRowSetPtr() = default;
    explicit MAPIRowSetPtr(SRowSet* rows) : rows_(rows) {}
    ~MAPIRowSetPtr() { reset(); }
    MAPIRowSetPtr(const MAPIRowSetPtr&) = delete;
    MAPIRowSetPtr& operator=(const MAPIRowSetPtr&) = delete;
    MAPIRowSetPtr(MAPIRowSetPtr&& other) noexcept : rows_(other.release()) {}
    MAPIRowSetPtr& operator=(MAPIRowSetPtr&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    SRowSet* get() const { return rows_; }
    SRowSet* operator->() const { return rows_; }
    explicit operator bool() const { return rows_ != nullptr; }
    SRowSet** Receive()
    {
        reset();
        return &rows_;
    }
    SRowSet* release()
    {
        SRowSet* rows = rows_;
        rows_ = nullptr;
        return rows;
    }
    void reset(SRowSet* rows = nullptr)
    {
        if (rows_ && rows_ != rows)
            Mapi().FreeProws(rows_);
        rows_ = rows;
    }

private:
    SRowSet* rows_ = nullptr;
};

// A one-off address as the message converters build it. The entry id bytes live in a
// MAPIAllocateBuffer block that the record owns: a copy gets a block of its own.
struct MAPIEntryInfo {
    ULONG entryIdSize = 0;
    BYTE* entryId = nullptr;
    std::u16string displayName;
    std::u16string emailAddress;
    std::u16string addressType;

    MAPIEntryInfo() = default;
    MAPIEntryInfo(const MAPIEntryInfo& other);
    MAPIEntryInfo& operator=(const MAPIEntryInfo& other);
    ~MAPIEntryInfo();

    // Takes over `bytes` (a MAPIAllocateBuffer block of `size` bytes), freeing the bytes held.
    void AdoptEntryId(ULONG size, BYTE* bytes);
};

}  // namespace DVPlatform
