/*
 * Serves MAPI's process-wide functions from memory and keeps the books that let a test find leaks.
 * A Provider claims the single slot, swaps in the table of Sim functions and restores the old
 * table when destroyed. Blocks, row sets and objects are counted in process-wide state, not in the
 * Provider, so what outlives one provider still shows in the counts of the next. Logon and profile
 * administration go to callbacks set through SetProfileServices. Store keeps named-property ids
 * and saved messages, which are opened and saved by entry id.
 */
#include "tests/mapisim/SimProvider.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "assets/mime/CompressedRTF.h"
#include "core/text/CodePageRegistry.h"
#include "tests/mapisim/SimObjects.h"

namespace mapisim {

namespace {

std::atomic<Provider*> current {nullptr};
std::atomic<size_t> liveObjects {0};
std::atomic<int> initializations {0};

struct Memory {
    std::mutex lock;
    std::unordered_set<void*> buffers;
    std::unordered_set<SRowSet*> rowSets;
    size_t foreignFrees = 0;
};

Memory& TheMemory()
{
    static Memory memory;
    return memory;
}

std::mutex profileServicesLock;

ProfileServices& TheProfileServices()
{
    static ProfileServices services;
    return services;
}

HRESULT SimLogonEx(ULONG_PTR, const char16_t* profileName, const char16_t*, ULONG flags, IMAPISession** session)
{
    if (session)
        *session = nullptr;
    std::function<HRESULT(const char16_t*, ULONG, IMAPISession**)> logon;
    {
        // The callback is copied under the lock and called after its release: it may then call
        // SetProfileServices itself without deadlock, and replacing the services cannot destroy a
        // function that is still running.
        std::lock_guard<std::mutex> hold(profileServicesLock);
        logon = TheProfileServices().logon;
    }
    return logon ? logon(profileName, flags, session) : MAPI_E_NO_SUPPORT;
}

HRESULT SimAdminProfiles(ULONG flags, IProfAdmin** admin)
{
    if (admin)
        *admin = nullptr;
    std::function<HRESULT(ULONG, IProfAdmin**)> adminProfiles;
    {
        std::lock_guard<std::mutex> hold(profileServicesLock);
        adminProfiles = TheProfileServices().adminProfiles;
    }
    return adminProfiles ? adminProfiles(flags, admin) : MAPI_E_NO_SUPPORT;
}

HRESULT SimInitialize(MAPIINIT_0*)
{
    ++initializations;
    return S_OK;
}

void SimUninitialize()
{
    --initializations;
}

// The whole compressed stream is read and decoded at once; what cannot be decoded fails here
// rather than on the first read.
HRESULT SimWrapCompressedRTFStream(IStream* compressed, ULONG flags, IStream** uncompressed)
{
    if (!uncompressed)
        return MAPI_E_INVALID_PARAMETER;
    *uncompressed = nullptr;
    if (!compressed)
        return MAPI_E_INVALID_PARAMETER;
    // Writing through the wrapper (compressing) is not modelled.
    if (flags & MAPI_MODIFY)
        return MAPI_E_NO_SUPPORT;
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (;;) {
        ULONG read = 0;
        if (FAILED(compressed->Read(chunk, sizeof(chunk), &read)))
            return MAPI_E_CALL_FAILED;
        if (read == 0)
            break;
        // Caps the compressed input at 64 MiB (67,108,864 bytes), checked before the chunk is
        // added, so an endless stream cannot exhaust memory.
        if (bytes.size() + read > (64u << 20))
            return MAPI_E_NOT_ENOUGH_MEMORY;
        bytes.insert(bytes.end(), chunk, chunk + read);
    }
    std::vector<uint8_t> rtf;
    std::vector<DraveneMIMEEngineCommon::RTFPicture> pictures;
    try {
        DraveneMIMEEngineCommon::DecompressRTF(bytes, rtf, pictures);
    } catch (const std::string&) {
        return MAPI_E_CALL_FAILED;
    }
    *uncompressed = NewReadStream(std::string(rtf.begin(), rtf.end()));
    return S_OK;
}

// Filled by position, so the order must follow the members of MAPIFunctions.
const DVPlatform::MAPIFunctions kSimFunctions {SimLogonEx,       SimAllocate,      SimFree,
                                               SimAdminProfiles, SimInitialize,    SimUninitialize,
                                               SimFreeProws,     SimWrapCompressedRTFStream};

}  // namespace

HRESULT SimAllocate(ULONG size, void** buffer)
{
    if (!buffer)
        return MAPI_E_INVALID_PARAMETER;
    *buffer = nullptr;
    // malloc(0) may return null, which would read as out of memory; asking for one byte gives an
    // empty request its own block to free.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return MAPI_E_NOT_ENOUGH_MEMORY;
    Memory& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    memory.buffers.insert(block);
    *buffer = block;
    return S_OK;
}

// The block leaves the set before it is freed. The other way round, another thread could get the
// same address from malloc and register it, and this call would then erase that new entry.
ULONG SimFree(void* buffer)
{
    if (!buffer)
        return 0;
    Memory& memory = TheMemory();
    {
        std::lock_guard<std::mutex> guard(memory.lock);
        // A block this provider never gave out (or gave out and took back) is counted, not freed.
        if (memory.buffers.erase(buffer) == 0) {
            ++memory.foreignFrees;
            return 0;
        }
    }
    std::free(buffer);
    return 0;
}

void SimFreeProws(SRowSet* rows)
{
    if (!rows)
        return;
    Memory& memory = TheMemory();
    {
        std::lock_guard<std::mutex> guard(memory.lock);
        if (memory.rowSets.erase(rows) == 0) {
            ++memory.foreignFrees;
            return;
        }
    }
    // Runs after the lock is dropped because SimFree takes the same non-recursive mutex. SimFree
    // ignores a null lpProps. The row set itself goes last, since the loop still reads it.
    for (ULONG r = 0; r < rows->cRows; ++r)
        SimFree(rows->aRow[r].lpProps);
    SimFree(rows);
}

void SetProfileServices(ProfileServices services)
{
    std::lock_guard<std::mutex> hold(profileServicesLock);
    TheProfileServices() = std::move(services);
}

void NoteRowSet(SRowSet* rows)
{
    Memory& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    memory.rowSets.insert(rows);
}

void NoteObjectCreated()
{
    ++liveObjects;
}

void NoteObjectDestroyed()
{
    --liveObjects;
}

Provider::Provider()
{
    DraveneStringUtilities::BuildCodePageRegistry();
    Provider* expected = nullptr;
    // Claims the slot in one atomic step and throws before the function table is touched, so a
    // failed second provider leaves the first one working.
    if (!current.compare_exchange_strong(expected, this))
        throw std::logic_error("another in-memory MAPI is installed");
    previous_ = DVPlatform::InstallMapiFunctions(&kSimFunctions);
    Memory& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    memory.foreignFrees = 0;
}

Provider::~Provider()
{
    // The table goes back before the slot is released; otherwise a new provider could install its
    // table in between and have it overwritten here.
    DVPlatform::InstallMapiFunctions(previous_);
    current.store(nullptr);
}

Provider& Provider::Current()
{
    Provider* provider = current.load();
    if (!provider)
        throw std::logic_error("no in-memory MAPI is installed");
    return *provider;
}

std::shared_ptr<Store> Provider::CreateStore()
{
    return std::make_shared<Store>(++storeCount_);
}

IAddrBook* Provider::OpenAddressBook()
{
    return NewAddressBook();
}

size_t Provider::LiveObjects() const
{
    return liveObjects.load();
}

size_t Provider::LiveBuffers() const
{
    Memory& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    return memory.buffers.size();
}

size_t Provider::LiveRowSets() const
{
    Memory& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    return memory.rowSets.size();
}

size_t Provider::ForeignFrees() const
{
    Memory& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    return memory.foreignFrees;
}

std::string Provider::LeakReport() const
{
    std::string report;
    // Zero counts are skipped and the rest joined by commas, for example "2 live MAPI objects, 1
    // live row sets".
    auto note = [&report](const char* what, size_t count) {
        if (count)
            report += (report.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    note("live MAPI objects", LiveObjects());
    note("live MAPI buffers", LiveBuffers());
    note("live row sets", LiveRowSets());
    note("frees of unknown blocks", ForeignFrees());
    return report;
}

int Provider::Initializations() const
{
    return initializations.load();
}

// ---- Stores ---------------------------------------------------------------------------------

bool PropName::operator<(const PropName& other) const
{
    // Orders names for the registry's map: GUID bytes first, then numbers before strings, then the
    // number or text itself. The byte order of GUIDs means nothing beyond being consistent.
    const int order = std::memcmp(&guid, &other.guid, sizeof(GUID));
    if (order != 0)
        return order < 0;
    if (isString != other.isString)
        return !isString;
    return isString ? name < other.name : id < other.id;
}

Store::Store(uint64_t number) : number_(number) {}

ULONG Store::IdOfName(const PropName& name, bool create)
{
    // Numbers in PS_MAPI from 1 up to the start of the named range are returned as they are and
    // not registered, so NameOfId finds no name for them; other numbers give 0.
    if (!name.isString && name.guid == PS_MAPI)
        return (name.id > 0 && name.id < LONG(MAPI_NAMED_PROP_FIRST_ID)) ? ULONG(name.id) : 0;
    const auto found = ids_.find(name);
    if (found != ids_.end())
        return found->second;
    // 0xFFFF is not a property id: the range ends at 0xFFFE.
    if (!create || nextNamedId_ > 0xFFFE)
        return 0;
    // Both maps are written together so that lookups in either direction agree. Ids rise and are
    // not reused.
    const ULONG id = nextNamedId_++;
    ids_[name] = id;
    names_[id] = name;
    return id;
}

bool Store::NameOfId(ULONG id, PropName& name) const
{
    const auto found = names_.find(id);
    if (found == names_.end())
        return false;
    name = found->second;
    return true;
}

IMessage* Store::CreateMessage(std::shared_ptr<Store> self)
{
    return NewMessageObject(std::move(self), MessageData {}, std::string());
}

IMessage* Store::OpenMessage(std::shared_ptr<Store> self, const std::string& entryId)
{
    const auto found = messages_.find(entryId);
    if (found == messages_.end())
        return nullptr;
    // The object is given a copy rather than the stored entry, along with the id it was saved
    // under. `self` must own this same store.
    return NewMessageObject(std::move(self), CopyMessage(*found->second), entryId);
}

// Numbers are written low byte first. With store 1, message 1 and a size of 20, the id is four
// zero bytes, 01 and seven zeros, A0 A1 A2 A3, then 01 00 00 00. At the default size of 16 the
// filler loop does not run.
std::string Store::NewEntryId()
{
    // Four flag bytes, the store's number, the message's number.
    std::string id(4, '\0');
    for (int k = 0; k < 8; ++k)
        id.push_back(static_cast<char>(number_ >> (8 * k)));
    for (size_t k = 16; k < entryIdSize_; ++k)
        id.push_back(static_cast<char>(0xA0 + k % 16));
    for (int k = 0; k < 4; ++k)
        id.push_back(static_cast<char>(nextMessage_ >> (8 * k)));
    ++nextMessage_;
    return id;
}

void Store::Save(const std::string& entryId, const MessageData& data)
{
    messages_[entryId] = std::make_shared<MessageData>(CopyMessage(data));
}

}  // namespace mapisim
