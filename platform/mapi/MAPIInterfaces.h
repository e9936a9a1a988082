// The Extended MAPI interfaces, with only the methods this program calls. Each is an abstract
// class in the global namespace under MAPI's own name, so that the forward declarations of the
// asset interfaces name these types. Reference counting follows COM: a method that hands out an
// interface hands out one reference, which the receiver releases.
#pragma once

#include "platform/mapi/MAPIDefs.h"

struct IMAPIAdviseSink;

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IStream : IUnknown {
    virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;
    // `origin` is one of the STREAM_SEEK_… values; the new position goes to `position` when given.
    virtual HRESULT Seek(int64_t move, ULONG origin, uint64_t* position) = 0;
    virtual HRESULT Commit(ULONG flags) = 0;

protected:
    ~IStream() = default;
};

struct IMAPIProp : IUnknown {
    // A null tag array asks for every property. The array comes back in one MAPIAllocateBuffer
    // block; properties that cannot be given come back as PT_ERROR values.
    virtual HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count,
                             SPropValue** values) = 0;
    virtual HRESULT SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) = 0;
    virtual HRESULT GetIDsFromNames(ULONG count, MAPINAMEID** names, ULONG flags,
                                    SPropTagArray** tags) = 0;
    virtual HRESULT SaveChanges(ULONG flags) = 0;
    virtual HRESULT CopyTo(ULONG excludeCount, const IID* excludeInterfaces, const SPropTagArray* excludeProps,
                           ULONG_PTR uiParam, void* progress, const IID* destinationInterface,
                           void* destination, ULONG flags, SPropProblemArray** problems) = 0;
    virtual HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG interfaceOptions, ULONG flags,
                                 IUnknown** object) = 0;

protected:
    ~IMAPIProp() = default;
};

struct IMAPITable : IUnknown {
    virtual HRESULT SetColumns(const SPropTagArray* columns, ULONG flags) = 0;
    virtual HRESULT QueryRows(LONG rowCount, ULONG flags, SRowSet** rows) = 0;
    virtual HRESULT GetRowCount(ULONG flags, ULONG* count) = 0;
    virtual HRESULT SortTable(const SSortOrderSet* sortOrder, ULONG flags) = 0;

protected:
    ~IMAPITable() = default;
};

struct IAttach : IMAPIProp {
protected:
    ~IAttach() = default;
};

struct IMessage : IMAPIProp {
    virtual HRESULT GetAttachmentTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT OpenAttach(ULONG attachmentNumber, const IID* iid, ULONG flags, IAttach** attachment) = 0;
    virtual HRESULT CreateAttach(const IID* iid, ULONG flags, ULONG* attachmentNumber, IAttach** attachment) = 0;
    virtual HRESULT GetRecipientTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT ModifyRecipients(ULONG flags, const ADRLIST* recipients) = 0;

protected:
    ~IMessage() = default;
};

struct IMAPIContainer : IMAPIProp {
    virtual HRESULT GetContentsTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT GetHierarchyTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT OpenEntry(ULONG entryIdSize, const ENTRYID* entryId, const IID* iid, ULONG flags,
                              ULONG* objectType, IUnknown** object) = 0;

protected:
    ~IMAPIContainer() = default;
};

struct IMAPIFolder : IMAPIContainer {
    virtual HRESULT CreateMessage(const IID* iid, ULONG flags, IMessage** message) = 0;
    virtual HRESULT CreateFolder(ULONG folderType, const char16_t* name, const char16_t* comment,
                                 const IID* iid, ULONG flags, IMAPIFolder** folder) = 0;

protected:
    ~IMAPIFolder() = default;
};

struct IMsgStore : IMAPIProp {
    virtual HRESULT Advise(ULONG entryIdSize, const ENTRYID* entryId, ULONG eventMask,
                           IMAPIAdviseSink* sink, ULONG* connection) = 0;
    virtual HRESULT Unadvise(ULONG connection) = 0;
    virtual HRESULT OpenEntry(ULONG entryIdSize, const ENTRYID* entryId, const IID* iid, ULONG flags,
                              ULONG* objectType, IUnknown** object) = 0;
    // The entry id and the explicit class come back in MAPIAllocateBuffer blocks.
    virtual HRESULT GetReceiveFolder(const char16_t* messageClass, ULONG flags, ULONG* entryIdSize,
                                     ENTRYID** entryId, char16_t** explicitClass) = 0;
    virtual HRESULT StoreLogoff(ULONG* flags) = 0;

protected:
    ~IMsgStore() = default;
};

struct IAddrBook : IMAPIProp {
    // The entry id comes back in a MAPIAllocateBuffer block.
    virtual HRESULT CreateOneOff(const char16_t* displayName, const char16_t* addressType,
                                 const char16_t* address, ULONG flags, ULONG* entryIdSize,
                                 ENTRYID** entryId) = 0;

protected:
    ~IAddrBook() = default;
};

struct IMAPISession : IUnknown {
    virtual HRESULT GetMsgStoresTable(ULONG flags, IMAPITable** table) = 0;
    virtual HRESULT OpenMsgStore(ULONG_PTR uiParam, ULONG entryIdSize, const ENTRYID* entryId,
                                 const IID* iid, ULONG flags, IMsgStore** store) = 0;
    virtual HRESULT OpenEntry(ULONG entryIdSize, const ENTRYID* entryId, const IID* iid, ULONG flags,
                              ULONG* objectType, IUnknown** object) = 0;
    virtual HRESULT OpenAddressBook(ULONG_PTR uiParam, const IID* iid, ULONG flags, IAddrBook** addressBook) = 0;
    virtual HRESULT Logoff(ULONG_PTR uiParam, ULONG flags, ULONG reserved) = 0;

protected:
    ~IMAPISession() = default;
};

struct IProfSect : IMAPIProp {
protected:
    ~IProfSect() = default;
};

struct IMsgServiceAdmin : IUnknown {
    virtual HRESULT OpenProfileSection(const MAPIUID* uid, const IID* iid, ULONG flags, IProfSect** section) = 0;

protected:
    ~IMsgServiceAdmin() = default;
};

struct IProfAdmin : IUnknown {
    virtual HRESULT GetProfileTable(ULONG flags, IMAPITable** table) = 0;
    // The profile name is the 8-bit text of the profile table.
    virtual HRESULT AdminServices(const char* profileName, const char* password, ULONG_PTR uiParam,
                                  ULONG flags, IMsgServiceAdmin** admin) = 0;

protected:
    ~IProfAdmin() = default;
};

// Implemented by the program: MAPI calls it on a thread of its own choosing.
struct IMAPIAdviseSink : IUnknown {
    virtual ULONG OnNotify(ULONG count, NOTIFICATION* notifications) = 0;

protected:
    ~IMAPIAdviseSink() = default;
};
