#include "sources/mapi/MAPIProfiles.h"

#include <functional>
#include <vector>

#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"
#include "platform/mapi/MAPIMemory.h"
#include "sources/mapi/MAPIQueue.h"
#include "sources/mapi/MAPITags.h"

namespace DraveneMIMEEngineCommon {

namespace {

using DVPlatform::MAPIBufferPtr;
using DVPlatform::MAPIRowSetPtr;

// The 8-bit form of the profile's display name: the profile table's names are 8-bit.
constexpr ULONG kDisplayNameA = CHANGE_PROP_TYPE(PR_DISPLAY_NAME_W, PT_STRING8);
// AdminServices without any user interface.
constexpr ULONG kServiceUiNone = 0x00000008;
constexpr ULONG kLogonFlags = MAPI_UNICODE | MAPI_BG_SESSION | MAPI_PASSWORD_UI | MAPI_NO_MAIL | MAPI_EXTENDED |
                              MAPI_EXPLICIT_PROFILE | MAPI_NEW_SESSION;

// The id of the profile `name`: empty when its section or search key cannot be read.
std::string ProfileId(IProfAdmin* admin, const char* name)
{
    MAPIObjectPtr<IMsgServiceAdmin> services;
    if (FAILED(admin->AdminServices(name, nullptr, 0, kServiceUiNone, services.Receive())) || !services)
        return {};
    MAPIObjectPtr<IProfSect> section;
    if (FAILED(services->OpenProfileSection(&MUID_PROFILE_INSTANCE, nullptr, 0, section.Receive())) || !section)
        return {};
    const SizedPropTagArray<1> tags {1, {PR_SEARCH_KEY}};
    ULONG count = 0;
    MAPIBufferPtr<SPropValue> values;
    // A warning is success too: the value's own type tells whether the key came back.
    if (FAILED(section->GetProps(tags.get(), 0, &count, values.Receive())) || !values || count < 1)
        return {};
    const SPropValue& key = values.get()[0];
    if (key.ulPropTag != PR_SEARCH_KEY || (key.Value.bin.cb && !key.Value.bin.lpb))
        return {};
    std::string id;
    DraveneStringUtilities::BytesToHex(std::vector<uint8_t>(key.Value.bin.lpb, key.Value.bin.lpb + key.Value.bin.cb), id);
    return id;
}

// Walks the profile table row by row, handing each profile that has an id to `visit` until it
// answers true. The table's columns are set here, never taken on trust from the provider.
void WalkProfiles(const std::function<bool(const char* name, const std::string& id, bool isDefault)>& visit)
{
    MAPIObjectPtr<IProfAdmin> admin;
    if (FAILED(DVPlatform::Mapi().MAPIAdminProfiles(0, admin.Receive())) || !admin)
        return;
    MAPIObjectPtr<IMAPITable> table;
    if (FAILED(admin->GetProfileTable(0, table.Receive())) || !table)
        return;
    const SizedPropTagArray<2> columns {2, {kDisplayNameA, PR_DEFAULT_PROFILE}};
    if (FAILED(table->SetColumns(columns.get(), 0)))
        return;
    for (;;) {
        MAPIRowSetPtr rows;
        if (FAILED(table->QueryRows(1, 0, rows.Receive())) || !rows || rows->cRows == 0)
            return;
        const SRow& row = rows->aRow[0];
        if (row.cValues < 2 || !row.lpProps)
            continue;
        const SPropValue& name = row.lpProps[0];
        const SPropValue& isDefault = row.lpProps[1];
        if (name.ulPropTag != kDisplayNameA || !name.Value.lpszA)
            continue;
        const std::string id = ProfileId(admin.get(), name.Value.lpszA);
        if (id.empty())
            continue;
        if (visit(name.Value.lpszA, id, isDefault.ulPropTag == PR_DEFAULT_PROFILE && isDefault.Value.b != 0))
            return;
    }
}

}  // namespace

void EnumerateProfiles(std::vector<MAPIProfileInfo>& profiles)
{
    RunOnMAPIQueue([&profiles] {
        WalkProfiles([&profiles](const char* name, const std::string& id, bool isDefault) {
            profiles.push_back(MAPIProfileInfo {DraveneStringUtilities::UTF8ToWide(name), id, isDefault});
            return false;
        });
    });
}

IMAPISession* LogonToProfileById(const std::string& id)
{
    IMAPISession* session = nullptr;
    RunOnMAPIQueue([&] {
        WalkProfiles([&](const char* name, const std::string& profileId, bool) {
            if (profileId != id)
                return false;
            const std::u16string wideName = DraveneStringUtilities::UTF8ToWide(name);
            IMAPISession* logon = nullptr;
            if (SUCCEEDED(DVPlatform::Mapi().MAPILogonEx(0, wideName.c_str(), u"", kLogonFlags, &logon)) && logon) {
                session = logon;
                return true;
            }
            if (logon)
                logon->Release();
            return false;
        });
    });
    return session;
}

}  // namespace DraveneMIMEEngineCommon
