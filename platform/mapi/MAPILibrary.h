// The eight functions of the MAPI32 library that the program calls, as one table that a stand-in
// can replace. The host has no MAPI32: its own table answers as a machine without Outlook does,
// MAPIInitialize, logon and profile administration fail, while the memory functions work so that
// memory owners behave the same everywhere.
#pragma once

#include <cstdint>

#include "platform/mapi/MAPIInterfaces.h"

namespace DVPlatform {

struct MAPIFunctions {
    HRESULT (*MAPILogonEx)(ULONG_PTR uiParam, const char16_t* profileName, const char16_t* password,
                           ULONG flags, IMAPISession** session);
    HRESULT (*MAPIAllocateBuffer)(ULONG size, void** buffer);
    ULONG (*MAPIFreeBuffer)(void* buffer);
    HRESULT (*MAPIAdminProfiles)(ULONG flags, IProfAdmin** admin);
    HRESULT (*MAPIInitialize)(MAPIINIT_0* init);
    void (*MAPIUninitialize)();
    void (*FreeProws)(SRowSet* rows);
    HRESULT (*WrapCompressedRTFStream)(IStream* compressed, ULONG flags, IStream** uncompressed);
};

// The table every caller goes through. Each call through it is counted, then passed on to the
// table installed (the host's unless a stand-in was installed).
const MAPIFunctions& Mapi();

// Installs `functions` (null puts the host's back) and returns the table it replaces. The table
// must outlive its installation.
const MAPIFunctions* InstallMapiFunctions(const MAPIFunctions* functions);

// The host's own table.
const MAPIFunctions& HostMapiFunctions();

// How many calls went through Mapi() in this process.
uint64_t MapiCallCount();

}  // namespace DVPlatform
