#include "platform/mapi/MAPILibrary.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace DVPlatform {

namespace {

std::atomic<uint64_t> mapiTableCalls {0};
std::atomic<const MAPIFunctions*> installedMapiFunctions {nullptr};

// ---- The host: no MAPI32 --------------------------------------------------------------------

HRESULT HostMapiLogonEx(ULONG_PTR, const char16_t*, const char16_t*, ULONG, IMAPISession** session)
{
    if (session)
        *session = nullptr;
    return MAPI_E_NOT_INITIALIZED;
}

// The block starts with its size so that MAPIFreeBuffer could check it; the caller's memory
// follows, aligned for any value.
constexpr size_t kHostMapiBlockHeader = alignof(std::max_align_t);

HRESULT HostMapiAllocateBuffer(ULONG size, void** buffer)
{
    if (!buffer)
        return MAPI_E_INVALID_PARAMETER;
    *buffer = nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHostMapiBlockHeader + size));
    if (!block)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    std::memcpy(block, &size, sizeof(size));
    *buffer = block + kHostMapiBlockHeader;
    return S_OK;
}

ULONG HostMapiFreeBuffer(void* buffer)
{
    if (buffer)
        std::free(static_cast<unsigned char*>(buffer) - kHostMapiBlockHeader);
    return 0;
}

HRESULT HostMapiAdminProfiles(ULONG, IProfAdmin** admin)
{
    if (admin)
        *admin = nullptr;
    return MAPI_E_NOT_INITIALIZED;
}

HRESULT HostMapiInitialize(MAPIINIT_0*)
{
    return MAPI_E_NOT_INITIALIZED;
}

void HostMapiUninitialize() {}

void HostMapiFreeProws(SRowSet* rows)
{
    if (!rows)
        return;
    for (ULONG i = 0; i < rows->cRows; ++i)
        HostMapiFreeBuffer(rows->aRow[i].lpProps);
    HostMapiFreeBuffer(rows);
}

HRESULT HostMapiWrapCompressedRTFStream(IStream*, ULONG, IStream** uncompressed)
{
    if (uncompressed)
        *uncompressed = nullptr;
    return MAPI_E_NOT_INITIALIZED;
}

const MAPIFunctions kHostMapiFunctions {HostMapiLogonEx,       HostMapiAllocateBuffer, HostMapiFreeBuffer,
                                        HostMapiAdminProfiles, HostMapiInitialize,     HostMapiUninitialize,
                                        HostMapiFreeProws,     HostMapiWrapCompressedRTFStream};

// ---- Counting front ---------------------------------------------------------------------------

const MAPIFunctions& CurrentMapiFunctions()
{
    ++mapiTableCalls;
    const MAPIFunctions* functions = installedMapiFunctions.load();
    return functions ? *functions : kHostMapiFunctions;
}

const MAPIFunctions kCountingMapiFunctions {
    [](ULONG_PTR ui, const char16_t* profile, const char16_t* password, ULONG flags, IMAPISession** session) {
        return CurrentMapiFunctions().MAPILogonEx(ui, profile, password, flags, session);
    },
    [](ULONG size, void** buffer) { return CurrentMapiFunctions().MAPIAllocateBuffer(size, buffer); },
    [](void* buffer) { return CurrentMapiFunctions().MAPIFreeBuffer(buffer); },
    [](ULONG flags, IProfAdmin** admin) { return CurrentMapiFunctions().MAPIAdminProfiles(flags, admin); },
    [](MAPIINIT_0* init) { return CurrentMapiFunctions().MAPIInitialize(init); },
    []() { CurrentMapiFunctions().MAPIUninitialize(); },
    [](SRowSet* rows) { CurrentMapiFunctions().FreeProws(rows); },
    [](IStream* compressed, ULONG flags, IStream** uncompressed) {
        return CurrentMapiFunctions().WrapCompressedRTFStream(compressed, flags, uncompressed);
    },
};

}  // namespace

const MAPIFunctions& Mapi()
{
    return kCountingMapiFunctions;
}

const MAPIFunctions* InstallMapiFunctions(const MAPIFunctions* functions)
{
    const MAPIFunctions* previous = installedMapiFunctions.exchange(functions);
    return previous ? previous : &kHostMapiFunctions;
}

const MAPIFunctions& HostMapiFunctions()
{
    return kHostMapiFunctions;
}

uint64_t MapiCallCount()
{
    return mapiTableCalls.load();
}

}  // namespace DVPlatform
