#include "platform/mapi/MAPILibrary.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace DVPlatform {

namespace {

std::atomic<uint64_t> mapiCalls {0};
std::atomic<const MAPIFunctions*> installed {nullptr};

// ---- The host: no MAPI32 --------------------------------------------------------------------

HRESULT HostLogonEx(ULONG_PTR, const char16_t*, const char16_t*, ULONG, IMAPISession** session)
{
    if (session)
        *session = nullptr;
    return MAPI_E_NOT_INITIALIZED;
}

// The block starts with its size so that MAPIFreeBuffer could check it; the caller's memory
// follows, aligned for any value.
constexpr size_t kHostBlockHeader = alignof(std::max_align_t);

HRESULT HostAllocateBuffer(ULONG size, void** buffer)
{
    if (!buffer)
        return MAPI_E_INVALID_PARAMETER;
    *buffer = nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(kHostBlockHeader + size));
    if (!block)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    std::memcpy(block, &size, sizeof(size));
    *buffer = block + kHostBlockHeader;
    return S_OK;
}

ULONG HostFreeBuffer(void* buffer)
{
    if (buffer)
        std::free(static_cast<unsigned char*>(buffer) - kHostBlockHeader);
    return 0;
}

HRESULT HostAdminProfiles(ULONG, IProfAdmin** admin)
{
    if (admin)
        *admin = nullptr;
    return MAPI_E_NOT_INITIALIZED;
}

HRESULT HostInitialize(MAPIINIT_0*)
{
    return MAPI_E_NOT_INITIALIZED;
}

void HostUninitialize() {}

void HostFreeProws(SRowSet* rows)
{
    if (!rows)
        return;
    for (ULONG i = 0; i < rows->cRows; ++i)
        HostFreeBuffer(rows->aRow[i].lpProps);
    HostFreeBuffer(rows);
}

HRESULT HostWrapCompressedRTFStream(IStream*, ULONG, IStream** uncompressed)
{
    if (uncompressed)
        *uncompressed = nullptr;
    return MAPI_E_NOT_INITIALIZED;
}

const MAPIFunctions kHost {HostLogonEx,      HostAllocateBuffer, HostFreeBuffer, HostAdminProfiles,
                          HostInitialize,   HostUninitialize,   HostFreeProws,  HostWrapCompressedRTFStream};

// ---- Counting front ---------------------------------------------------------------------------

const MAPIFunctions& Current()
{
    ++mapiCalls;
    const MAPIFunctions* functions = installed.load();
    return functions ? *functions : kHost;
}

const MAPIFunctions kFront {
    [](ULONG_PTR ui, const char16_t* profile, const char16_t* password, ULONG flags, IMAPISession** session) {
        return Current().MAPILogonEx(ui, profile, password, flags, session);
    },
    [](ULONG size, void** buffer) { return Current().MAPIAllocateBuffer(size, buffer); },
    [](void* buffer) { return Current().MAPIFreeBuffer(buffer); },
    [](ULONG flags, IProfAdmin** admin) { return Current().MAPIAdminProfiles(flags, admin); },
    [](MAPIINIT_0* init) { return Current().MAPIInitialize(init); },
    []() { Current().MAPIUninitialize(); },
    [](SRowSet* rows) { Current().FreeProws(rows); },
    [](IStream* compressed, ULONG flags, IStream** uncompressed) {
        return Current().WrapCompressedRTFStream(compressed, flags, uncompressed);
    },
};

}  // namespace

const MAPIFunctions& Mapi()
{
    return kFront;
}

const MAPIFunctions* InstallMapiFunctions(const MAPIFunctions* functions)
{
    const MAPIFunctions* previous = installed.exchange(functions);
    return previous ? previous : &kHost;
}

const MAPIFunctions& HostMapiFunctions()
{
    return kHost;
}

uint64_t MapiCallCount()
{
    return mapiCalls.load();
}

}  // namespace DVPlatform
