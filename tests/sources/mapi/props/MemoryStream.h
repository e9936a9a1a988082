// A MAPI stream over bytes in memory whose reads can be made short and whose seek or reads can be
// made to fail, for the writers that copy MAPI streams.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/mapi/MAPIInterfaces.h"

namespace mapipropstest {

class MemoryStream final : public IStream {
public:
    // The stream starts away from its beginning, as a stream that was read before does.
    explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)), position_(std::min<size_t>(5, bytes_.size())) {}
    virtual ~MemoryStream() = default;

    // Each read delivers at most this many bytes.
    ULONG readLimit = 0xFFFFFFFFu;
    bool failSeek = false;
    // Reads fail once this many bytes were delivered.
    size_t failReadsAfter = std::string::npos;
    int reads = 0;

    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        ++reads;
        if (position_ >= failReadsAfter)
            return MAPI_E_CALL_FAILED;
        const size_t n = std::min<size_t>({count, readLimit, bytes_.size() - position_});
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return MAPI_E_NO_ACCESS; }
    HRESULT Seek(int64_t move, ULONG origin, uint64_t* position) override
    {
        if (failSeek || origin != STREAM_SEEK_SET || move < 0)
            return MAPI_E_CALL_FAILED;
        position_ = std::min<size_t>(static_cast<size_t>(move), bytes_.size());
        if (position)
            *position = position_;
        return S_OK;
    }
    HRESULT Commit(ULONG) override { return S_OK; }

private:
    std::string bytes_;
    size_t position_;
};

// UTF-16LE bytes of a text.
inline std::string LE(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace mapipropstest
