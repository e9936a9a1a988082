// The in-memory MAPI that tests install in place of the host's: MAPI's memory functions with live
// counts, stores of messages with their named properties, an address book, and switches that make
// chosen calls fail. One provider is installed at a time; it puts the previous table back when it
// goes. What it reproduces, and from which reading, is written down in README.md beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mapi/MAPILibrary.h"
#include "tests/mapisim/SimMessageData.h"
#include "tests/mapisim/SimValue.h"

namespace mapisim {

class Store;

// Calls that a test makes fail. Each applies until it is cleared.
struct Faults {
    // SetProps refuses these tags (matched by property id): as a warning, the call succeeds and
    // reports the tag in its problem array; as an error, the call fails and nothing is set.
    struct Refusal {
        SCODE code = MAPI_E_NO_ACCESS;
        bool asWarning = true;
    };
    std::map<ULONG, Refusal> refuseSetProps;
    std::optional<HRESULT> modifyRecipients;
    std::optional<HRESULT> createAttach;
    // OpenProperty fails for this tag (any tag when the tag is PR_NULL).
    std::optional<std::pair<ULONG, HRESULT>> openProperty;
    // IStream::Write stores at most this many bytes per call and reports what it stored.
    std::optional<ULONG> shortStreamWrite;
    // GetProps hands out no array and returns this code.
    std::optional<HRESULT> getPropsNullArray;
};

class Provider {
public:
    // Installs the provider's functions as the process's MAPI.
    Provider();
    // Puts the previous functions back. Objects still alive are reported by LeakReport, not freed.
    ~Provider();
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    // The provider installed now; there must be one.
    static Provider& Current();

    // The code page of PT_STRING8 text (1252 unless set).
    void SetCodePage(int codePage) { codePage_ = codePage; }
    int CodePage() const { return codePage_; }

    Faults& faults() { return faults_; }

    // A new, empty message store.
    std::shared_ptr<Store> CreateStore();
    // The address book (one reference for the caller).
    IAddrBook* OpenAddressBook();

    // What is alive now: interface objects, MAPIAllocateBuffer blocks (row sets included) and
    // row sets not yet given to FreeProws; frees of blocks the provider never gave out.
    size_t LiveObjects() const;
    size_t LiveBuffers() const;
    size_t LiveRowSets() const;
    size_t ForeignFrees() const;
    // Empty when nothing is alive; otherwise a line naming each count.
    std::string LeakReport() const;
    // The MAPIInitialize calls not yet balanced by MAPIUninitialize.
    int Initializations() const;

private:
    const DVPlatform::MAPIFunctions* previous_ = nullptr;
    int codePage_ = 1252;
    Faults faults_;
    uint64_t storeCount_ = 0;
};

// While set, MAPILogonEx and MAPIAdminProfiles answer through these (the fake Outlook of
// SimOutlook.h sets them); unset, they answer MAPI_E_NO_SUPPORT.
struct ProfileServices {
    std::function<HRESULT(const char16_t* profileName, ULONG flags, IMAPISession** session)> logon;
    std::function<HRESULT(ULONG flags, IProfAdmin** admin)> adminProfiles;
};
void SetProfileServices(ProfileServices services);

// The provider's memory, also for the objects that hand it out.
HRESULT SimAllocate(ULONG size, void** buffer);
ULONG SimFree(void* buffer);
void SimFreeProws(SRowSet* rows);
// Registers a row set built by a table so that FreeProws finds it.
void NoteRowSet(SRowSet* rows);
// Interface objects count themselves.
void NoteObjectCreated();
void NoteObjectDestroyed();

// A named property: its set and either a number or a name.
struct PropName {
    GUID guid {};
    bool isString = false;
    LONG id = 0;
    std::u16string name;
    bool operator<(const PropName& other) const;
};

// A message store: its named-property registry, its saved messages and their entry ids.
class Store {
public:
    explicit Store(uint64_t number);

    // The id of a name; 0 when unknown and `create` is false or the range is used up. PS_MAPI
    // numbers are the plain ids they name.
    ULONG IdOfName(const PropName& name, bool create);
    // Whether `count` more names fit in the named range.
    bool HasRoomForNames(size_t count) const { return nextNamedId_ + count <= 0xFFFF; }
    // The name of a named id; false when the id has none.
    bool NameOfId(ULONG id, PropName& name) const;

    // A new, unsaved top-level message (one reference for the caller).
    IMessage* CreateMessage(std::shared_ptr<Store> self);
    // Opens a saved message by entry id; null when there is none.
    IMessage* OpenMessage(std::shared_ptr<Store> self, const std::string& entryId);
    size_t MessageCount() const { return messages_.size(); }

    // Entry ids of `size` bytes from now on (at least 16): the extra bytes go before the
    // message's number, as in Exchange's long ids where the store's identity comes first.
    void SetEntryIdSize(size_t size) { entryIdSize_ = size; }

    // For the message objects.
    std::string NewEntryId();
    void Save(const std::string& entryId, const MessageData& data);

private:
    uint64_t number_;
    uint32_t nextMessage_ = 1;
    size_t entryIdSize_ = 16;
    ULONG nextNamedId_ = MAPI_NAMED_PROP_FIRST_ID;
    std::map<PropName, ULONG> ids_;
    std::map<ULONG, PropName> names_;
    std::map<std::string, std::shared_ptr<MessageData>> messages_;
};

}  // namespace mapisim
