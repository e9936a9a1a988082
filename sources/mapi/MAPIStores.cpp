#include "sources/mapi/MAPIStores.h"

#include <vector>

#include "core/log/GlobalLog.h"
#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"
#include "platform/mapi/MAPIMemory.h"
#include "sources/mapi/MAPIQueue.h"
#include "sources/mapi/MAPITags.h"

namespace DraveneMIMEEngineCommon {

namespace {

using DVPlatform::MAPIBufferPtr;
using DVPlatform::MAPIRowSetPtr;

constexpr ULONG kOpenStoreFlags = MDB_NO_DIALOG | MDB_WRITE | MDB_NO_MAIL;

std::string HexOf(const SBinary& bytes)
{
    std::string hex;
    if (bytes.cb && bytes.lpb)
        DraveneStringUtilities::BytesToHex(std::vector<uint8_t>(bytes.lpb, bytes.lpb + bytes.cb), hex);
    return hex;
}

bool HoldsBinary(const SPropValue& value, ULONG tag)
{
    return value.ulPropTag == tag && (value.Value.bin.cb == 0 || value.Value.bin.lpb);
}

// Opens an entry as a folder: OpenEntry hands out its object's own interface, asked here for the
// folder's.
template <typename Opener>
HRESULT OpenFolder(Opener* opener, const SBinary& entryId, ULONG flags, IMAPIFolder** folder)
{
    *folder = nullptr;
    ULONG type = 0;
    MAPIObjectPtr<IUnknown> object;
    const HRESULT result = opener->OpenEntry(entryId.cb, reinterpret_cast<const ENTRYID*>(entryId.lpb), nullptr,
                                             flags, &type, object.Receive());
    if (FAILED(result))
        return result;
    if (!object)
        return MAPI_E_CALL_FAILED;
    void* asFolder = nullptr;
    if (FAILED(object->QueryInterface(IID_IMAPIFolder, &asFolder)) || !asFolder)
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    *folder = static_cast<IMAPIFolder*>(asFolder);
    return S_OK;
}

struct DefaultFolderKind {
    ULONG tag;
    const char16_t* name;
    int classKind;
};

bool DefaultFolderOf(int assetKind, DefaultFolderKind& kind)
{
    switch (assetKind) {
    case 2: kind = {PR_ENTRYID, u"", 4}; return true;
    case 3: kind = {PR_IPM_CONTACT_ENTRYID, u"Contacts", 2}; return true;
    case 4: kind = {PR_IPM_APPOINTMENT_ENTRYID, u"Calendar", 1}; return true;
    case 5: kind = {PR_IPM_TASK_ENTRYID, u"Tasks", 6}; return true;
    case 6: kind = {PR_IPM_NOTE_ENTRYID, u"Notes", 5}; return true;
    case 7: kind = {PR_IPM_JOURNAL_ENTRYID, u"Journal", 3}; return true;
    default: return false;
    }
}

const char16_t* ContainerClassOf(int classKind)
{
    switch (classKind) {
    case 1: return u"IPF.Appointment";
    case 2: return u"IPF.Contact";
    case 3: return u"IPF.Journal";
    case 4: return u"IPF.Note";
    case 5: return u"IPF.StickyNote";
    case 6: return u"IPF.Task";
    default: return nullptr;
    }
}

int OpenIPMSubtreeHere(IMsgStore* store, ULONG flags, IMAPIFolder** folder)
{
    const SizedPropTagArray<2> tags {2, {PR_IPM_SUBTREE_ENTRYID, PR_DISPLAY_NAME_W}};
    ULONG count = 0;
    MAPIBufferPtr<SPropValue> values;
    // A missing display name makes this a warning, which is still success.
    if (FAILED(store->GetProps(tags.get(), MAPI_UNICODE, &count, values.Receive())) || !values || count < 1)
        return 2;
    if (!HoldsBinary(values.get()[0], PR_IPM_SUBTREE_ENTRYID))
        return 2;
    return FAILED(OpenFolder(store, values.get()[0].Value.bin, flags, folder)) ? 2 : 0;
}

int CreateFolderHere(IMAPIFolder* parent, const std::u16string& name, int classKind, IMAPIFolder** folder)
{
    const std::u16string folderName = name.empty() ? u"-- NO NAME --" : name;
    if (FAILED(parent->CreateFolder(FOLDER_GENERIC, folderName.c_str(), nullptr, nullptr, MAPI_UNICODE | OPEN_IF_EXISTS,
                                    folder)) ||
        !*folder)
        return 2;
    const char16_t* containerClass = ContainerClassOf(classKind);
    if (!containerClass)
        return 0;
    SPropValue value {};
    value.ulPropTag = PR_CONTAINER_CLASS_W;
    value.Value.lpszW = const_cast<char16_t*>(containerClass);
    MAPIBufferPtr<SPropProblemArray> problems;
    // The class only helps Outlook show the folder; the folder is made whether or not it sticks.
    (*folder)->SetProps(1, &value, problems.Receive());
    (*folder)->SaveChanges(KEEP_OPEN_READWRITE);
    return 0;
}

int OpenDefaultFolderHere(IMsgStore* store, int assetKind, bool create, IMAPIFolder** folder)
{
    DefaultFolderKind kind {};
    if (!DefaultFolderOf(assetKind, kind))
        return 0;
    ULONG inboxSize = 0;
    MAPIBufferPtr<ENTRYID> inboxId;
    MAPIBufferPtr<char16_t> explicitClass;
    if (FAILED(store->GetReceiveFolder(nullptr, MAPI_UNICODE, &inboxSize, inboxId.Receive(), explicitClass.Receive())) ||
        !inboxId || inboxSize == 0)
        return 2;
    MAPIObjectPtr<IMAPIFolder> top;
    if (OpenIPMSubtreeHere(store, MAPI_BEST_ACCESS, top.Receive()) != 0)
        return 2;
    MAPIObjectPtr<IMAPIFolder> inbox;
    const SBinary inboxEntry {inboxSize, reinterpret_cast<BYTE*>(inboxId.get())};
    if (FAILED(OpenFolder(top.get(), inboxEntry, MAPI_BEST_ACCESS, inbox.Receive())))
        return 2;

    const SizedPropTagArray<1> tags {1, {kind.tag}};
    ULONG count = 0;
    MAPIBufferPtr<SPropValue> values;
    if (FAILED(inbox->GetProps(tags.get(), MAPI_UNICODE, &count, values.Receive())) || !values || count < 1)
        return 2;
    const SPropValue& value = values.get()[0];
    if (PROP_TYPE(value.ulPropTag) != PT_ERROR) {
        if (!HoldsBinary(value, kind.tag))
            return 2;
        return FAILED(OpenFolder(store, value.Value.bin, MAPI_BEST_ACCESS, folder)) ? 2 : 0;
    }
    // The e-mail kind reads the Inbox's own entry id, which is never missing: nothing to make.
    if (!create || assetKind == 2)
        return 0;

    if (CreateFolderHere(top.get(), kind.name, kind.classKind, folder) != 0)
        return 2;
    const SizedPropTagArray<1> entryTag {1, {PR_ENTRYID}};
    MAPIBufferPtr<SPropValue> created;
    if (FAILED((*folder)->GetProps(entryTag.get(), MAPI_UNICODE, &count, created.Receive())) || !created || count < 1)
        return 2;
    if (!HoldsBinary(created.get()[0], PR_ENTRYID))
        return 0;
    // Outlook finds its default folders through these properties of the Inbox.
    SPropValue link = created.get()[0];
    link.ulPropTag = kind.tag;
    MAPIBufferPtr<SPropProblemArray> problems;
    if (FAILED(inbox->SetProps(1, &link, problems.Receive())))
        return 2;
    if (problems && problems->cProblem > 0)
        return 2;
    return 0;
}

}  // namespace

int EnumerateMessageStores(IMAPISession* session, std::vector<MAPIMessageStoreInfo>& stores,
                           std::vector<std::u16string>* skipped)
{
    if (!session)
        return 2;
    int result = 2;
    RunOnMAPIQueue([&] {
        MAPIObjectPtr<IMAPITable> table;
        if (FAILED(session->GetMsgStoresTable(0, table.Receive())) || !table)
            return;
        const SizedPropTagArray<2> columns {2, {PR_ENTRYID, PR_DISPLAY_NAME_W}};
        if (FAILED(table->SetColumns(columns.get(), 0)))
            return;
        for (;;) {
            MAPIRowSetPtr rows;
            if (FAILED(table->QueryRows(1, 0, rows.Receive())) || !rows)
                return;
            if (rows->cRows == 0)
                break;
            const SRow& row = rows->aRow[0];
            if (row.cValues < 2 || !row.lpProps)
                continue;
            const SPropValue& entry = row.lpProps[0];
            const SPropValue& name = row.lpProps[1];
            std::u16string displayName;
            if (name.ulPropTag == PR_DISPLAY_NAME_W && name.Value.lpszW)
                displayName = name.Value.lpszW;
            IMsgStore* store = nullptr;
            HRESULT opened = MAPI_E_INVALID_ENTRYID;
            if (HoldsBinary(entry, PR_ENTRYID))
                opened = session->OpenMsgStore(0, entry.Value.bin.cb, reinterpret_cast<const ENTRYID*>(entry.Value.bin.lpb),
                                               nullptr, kOpenStoreFlags, &store);
            if (SUCCEEDED(opened) && store) {
                stores.push_back(MAPIMessageStoreInfo {store, displayName});
                continue;
            }
            if (store)
                store->Release();
            // One store that will not open must not keep the others from their backup.
            const std::string named = displayName.empty()
                                          ? (HoldsBinary(entry, PR_ENTRYID) ? HexOf(entry.Value.bin) : std::string("(no entry id)"))
                                          : DraveneStringUtilities::WideToUTF8(displayName);
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: EnumerateMessageStores - [Error] The message store \"%s\" could not be opened [0x%08X]; "
                   "it is skipped.\n",
                   named.c_str(), static_cast<unsigned>(opened));
            if (skipped)
                skipped->push_back(displayName.empty() ? DraveneStringUtilities::UTF8ToWide(named) : displayName);
        }
        result = 0;
    });
    return result;
}

int OpenIPMSubtree(IMsgStore* store, ULONG flags, IMAPIFolder** folder)
{
    if (!folder)
        return 2;
    *folder = nullptr;
    if (!store)
        return 2;
    int result = 2;
    RunOnMAPIQueue([&] { result = OpenIPMSubtreeHere(store, flags, folder); });
    return result;
}

int OpenDefaultFolder(IMsgStore* store, int assetKind, bool create, IMAPIFolder** folder)
{
    if (!folder)
        return 2;
    *folder = nullptr;
    if (!store)
        return 2;
    int result = 2;
    RunOnMAPIQueue([&] { result = OpenDefaultFolderHere(store, assetKind, create, folder); });
    return result;
}

int CreateFolderWithClass(IMAPIFolder* parent, const std::u16string& name, int classKind, IMAPIFolder** folder)
{
    if (!folder)
        return 2;
    *folder = nullptr;
    if (!parent)
        return 2;
    int result = 2;
    RunOnMAPIQueue([&] { result = CreateFolderHere(parent, name, classKind, folder); });
    return result;
}

std::string GetEntryIdHex(IMAPIProp* object)
{
    if (!object)
        return {};
    const SizedPropTagArray<1> tags {1, {PR_ENTRYID}};
    ULONG count = 0;
    MAPIBufferPtr<SPropValue> values;
    if (FAILED(object->GetProps(tags.get(), MAPI_UNICODE, &count, values.Receive())) || !values || count < 1)
        return {};
    if (!HoldsBinary(values.get()[0], PR_ENTRYID))
        return {};
    return HexOf(values.get()[0].Value.bin);
}

}  // namespace DraveneMIMEEngineCommon
