/*
 * Keeps a fake Outlook in memory and answers the MAPI calls made on it. All state sits in one
 * OutlookModel behind one recursive lock; sessions, stores and folders carry just a shared pointer
 * to it plus an index or entry id, and look their data up anew in a call. Control runs from the
 * profile services, which the Outlook constructor registers, through logon to session, store,
 * folder and message. The control API at the end changes the same model, and its outside changes
 * also post an event to the notifier. A profile has to exist before its stores, and a store before
 * its folders and messages.
 */
#include "tests/mapisim/SimOutlook.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "core/text/HexAndUrl.h"
#include "core/text/StringConversions.h"
#include "core/threads/WorkerQueue.h"
#include "platform/HostPath.h"
#include "platform/LocalMachineRegistry.h"
#include "tests/mapisim/SimJson.h"
#include "tests/mapisim/SimNotifier.h"
#include "tests/mapisim/SimObjects.h"
#include "tests/mapisim/SimProvider.h"

namespace mapisim {

// ---- The model ----------------------------------------------------------------------------------

struct FolderNode {
    // Equals the node's key in StoreModel::folders, in the long-term form.
    std::string id;  // entry id bytes
    // Empty for the root folder alone; any other node is listed in the children of this parent.
    std::string parent;
    // What was set on the folder. Entry id, object type and content count are not kept here:
    // OutlookFolder::Snapshot works them out on each read.
    PropMap props;
    // Entry ids in order of creation. Each must also be a key of StoreModel::folders, because the
    // readers look children up with at(), which throws on an unknown id.
    std::vector<std::string> children;
};

// Where a saved message lives, and when it last changed (a FILETIME of the fake clock).
struct MessagePlace {
    // The folder's long-term entry id. It is compared byte for byte, so a short-term form stored
    // here would match no folder.
    std::string folder;
    uint64_t modified = 0;
};

// One store, with message contents and folder membership kept apart: `messages` holds what a
// message contains, `places` says which folder shows it. Taking an entry out of `places` is enough
// to make a message disappear from tables and from OpenEntry, although its contents stay in
// `messages`.
struct StoreModel {
    // The store's index in OutlookModel::stores plus one. It is written into the entry ids of the
    // store and its folders, which keeps ids of different stores apart.
    uint32_t number = 0;
    // The saved messages' contents and named properties.
    std::shared_ptr<Store> messages;
    // Keyed by the message's raw entry id bytes. The map is ordered, so contents tables and
    // MessagesIn list messages by id bytes, not by time.
    std::map<std::string, MessagePlace> places;
    std::string id;
    std::u16string name;
    std::map<std::string, FolderNode> folders;
    // The fixed chain of folders made by AddStore: `top` lies below `root`, and `inbox` below
    // `top`.
    std::string root;
    std::string top;
    std::string inbox;
    // Counts up and is not wound back when a folder vanishes, so the id of a vanished folder
    // cannot come to name a new one.
    uint32_t nextFolder = 1;
    // When set, IMAPISession::OpenMsgStore returns this code for the store on every call, unlike
    // the entries of OutlookModel::failures, which run out.
    std::optional<HRESULT> openFault;
    // The store hands out short-term ids only, in tables and notifications.
    bool shortTermOnly = false;
};

// One mail profile. Sessions and admin objects refer to it by its index, so a rename does not cut
// them off.
struct ProfileModel {
    std::string name;
    bool isDefault = false;
    // Raw bytes as AddProfile received them; unlike the entry ids of the control API, this is not
    // hex text.
    std::string searchKey;
    // When false, AdminServices refuses the profile with MAPI_E_NO_ACCESS, while the profile table
    // still lists it.
    bool administrable = true;
    // Indices into OutlookModel::stores, not pointers, since that vector may move its elements
    // when a store is added.
    std::vector<size_t> stores;
};

// The state that the control API and the interface objects share. Every object holds a shared
// pointer to it, so the model lives until the Outlook object and the last interface object are
// gone.
struct OutlookModel {
    // Recursive because methods that hold it call others that take it again: CreateMessageOutside
    // calls AddMessage, which calls Tick, and creating any interface object counts it under the
    // same lock.
    mutable std::recursive_mutex lock;
    // Profiles and stores are appended and not removed, which is what lets objects keep plain
    // indices.
    std::vector<ProfileModel> profiles;
    std::vector<StoreModel> stores;
    // Planned failures by operation: the code to return and how many more calls it is for. Entries
    // are erased when the number reaches zero.
    std::map<Op, std::pair<HRESULT, int>> failures;
    bool reversedColumns = false;
    bool strict = false;
    // What NoteThread recorded since SetStrictThreads was last called, in order of the calls.
    std::vector<std::string> offQueue;
    // Counts logons that handed out a session; refused ones are left out.
    size_t logons = 0;
    bool longTermIdsInTables = true;
    bool modificationTimesInTables = true;
    // Shortens just the parent ids in change events. StoreModel::shortTermOnly goes further and
    // covers the ids of the objects and of table rows too.
    bool shortTermParents = false;
    // Reset by the destructor of Outlook while the model may live on through objects still held,
    // so Advise and Unadvise belong to the lifetime of the Outlook object.
    std::unique_ptr<Notifier> notifier = std::make_unique<Notifier>();
    // The fake clock: 2024-01-01T00:00:00Z as a FILETIME, one second further per change.
    uint64_t clock = 133485408000000000ull;

    // Moves the clock on and returns the new time. A FILETIME counts units of 100 ns, so
    // 10,000,000 of them make one second: the first call returns 133485408010000000. No two
    // changes share a time, which gives the changes a strict order.
    uint64_t Tick()
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        clock += 10000000ull;
        return clock;
    }

    // Whether the next call of `op` fails, and with what.
    bool Fail(Op op, HRESULT& code)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        const auto found = failures.find(op);
        // An operation without a plan goes through without `code` being touched.
        if (found == failures.end() || found->second.second <= 0)
            return false;
        // Read before the countdown, as erasing the entry makes `found` invalid. With a plan of
        // {code, 2}, the first call leaves 1, the second reaches 0 and erases the entry, and the
        // third goes through.
        code = found->second.first;
        if (--found->second.second == 0)
            failures.erase(found);
        return true;
    }

    // Living objects by interface name. Names whose count is back at zero are taken out, so a test
    // for leaks can compare with an empty map.
    std::map<std::string, long> live;

    // Adds `change` (+1 from the constructor, -1 from the destructor of OutlookObject). operator[]
    // starts an unknown name at 0.
    void Count(const char* iface, long change)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if ((live[iface] += change) == 0)
            live.erase(iface);
    }

    // Logons, opens and final releases belong on the MAPI task queue.
    void NoteThread(const std::string& what)
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        // Merely records the call, and only in strict mode; the call itself goes on as usual. The
        // test looks at the current thread, so this must run on the caller's own thread.
        if (strict && !DraveneCommon::MAPITaskQueue().IsCurrentWorker())
            offQueue.push_back(what);
    }

    // Returns a reference into `stores` without locking: the caller must hold the lock for as long
    // as it uses the reference, and must not add a store meanwhile, since that may move the
    // elements.
    StoreModel& StoreAt(size_t store)
    {
        if (store >= stores.size())
            throw std::out_of_range("no such fake store");
        return stores[store];
    }
    // Throws on an unknown store or folder. Several callers drop the result and use the call as a
    // check, so that a bad parent id stops them before they have changed anything. Takes a raw
    // long-term id and, like StoreAt, expects the lock to be held.
    FolderNode& FolderAt(size_t store, const std::string& id)
    {
        StoreModel& model = StoreAt(store);
        const auto found = model.folders.find(id);
        if (found == model.folders.end())
            throw std::out_of_range("no such fake folder");
        return found->second;
    }
};

namespace {

// A property tag has the property id in its upper 16 bits and the type in the lower 16. Property
// maps are keyed by the id alone, so these tags go through PROP_ID before use.
constexpr ULONG kLongTermEntryIdFromTable = 0x66700102;
constexpr ULONG kLastModificationTime = 0x30080040;
constexpr ULONG kParentEntryId = 0x0E090102;

// The control API takes and returns entry ids as hex text, while the model works with raw bytes.
// Hex and Unhex are used at that border; mixing the two forms leads to lookups that find nothing.
std::string Hex(const std::string& bytes)
{
    std::string hex;
    DraveneStringUtilities::BytesToHex(std::vector<uint8_t>(bytes.begin(), bytes.end()), hex);
    return hex;
}

std::string Unhex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    DraveneStringUtilities::HexToBytes(hex, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Appends four bytes, lowest first: 0x0102 becomes 02 01 00 00.
void PutNumber(std::string& bytes, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<char>(value >> (8 * k)));
}

// Long-term entry ids: four zero flag bytes, a kind mark, the store's number, the folder's.
std::string StoreEntryIdBytes(uint32_t store)
{
    // Twelve bytes in all, the size that the "SIMS" checks ask for. Store 1 gives four zeros,
    // "SIMS", 01 00 00 00.
    std::string id(4, '\0');
    id += "SIMS";
    PutNumber(id, store);
    return id;
}

// Sixteen bytes: the store's number makes the id unique across stores, the folder's number within
// one. The inbox of the first store, its third folder, ends in 01 00 00 00 03 00 00 00.
std::string FolderEntryIdBytes(uint32_t store, uint32_t folder)
{
    std::string id(4, '\0');
    id += "SIMF";
    PutNumber(id, store);
    PutNumber(id, folder);
    return id;
}

// The size is tested first, so the two comparisons cannot start beyond the end of a short id. A
// short-term id fails because its first byte is not zero; callers that accept one must run
// LongTermOf before.
bool LooksLikeEntryId(const std::string& id, const char* mark, size_t size)
{
    return id.size() == size && id.compare(0, 4, std::string(4, '\0')) == 0 && id.compare(4, 4, mark) == 0;
}

// A short-term entry id: the long-term one with its first flag byte set. OpenEntry takes both.
std::string ShortTermOf(const std::string& id)
{
    // An empty id stays empty. Notify relies on this, since events without an old id or old parent
    // pass through here as well.
    std::string shortTerm = id;
    if (!shortTerm.empty())
        shortTerm[0] = '\x01';
    return shortTerm;
}

// Undoes ShortTermOf for ids that begin with 01 00 00 00; anything else, including ids too short
// to have four flag bytes, comes back unchanged and is left to later checks to refuse.
std::string LongTermOf(const std::string& id)
{
    if (id.size() >= 4 && id[0] == '\x01' && id.compare(1, 3, std::string(3, '\0')) == 0)
        return std::string(1, '\0') + id.substr(1);
    return id;
}

// Copies the caller's id into a string with its size given explicitly, because the ids begin with
// zero bytes and would otherwise end at once. A null pointer or size 0 gives an empty string,
// which matches no id shape.
std::string Bytes(ULONG size, const ENTRYID* id)
{
    if (!id || size == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(id), size);
}

// Reference counting, the live-object count and, for the objects that MAPI opens, a note of a
// final release made off the MAPI task queue.
template <typename Iface>
class OutlookObject : public Iface {
public:
    // `iface` names the interface for the per-interface counts; `kind`, when given, marks an
    // object whose final release belongs on the MAPI task queue.
    OutlookObject(std::shared_ptr<OutlookModel> model, const char* iface, const char* kind)
        : model_(std::move(model)), iface_(iface), kind_(kind)
    {
        NoteObjectCreated();
        // Runs after model_ is set, as the count lives in the model. Objects must be made through
        // `new` and given up through Release, or the count does not come back to zero.
        model_->Count(iface_, +1);
    }
    // Virtual because Release deletes through this base class. model_ is a member and so is still
    // alive during the body, even when this object holds the last reference to the model.
    virtual ~OutlookObject()
    {
        model_->Count(iface_, -1);
        NoteObjectDestroyed();
    }
    OutlookObject(const OutlookObject&) = delete;
    OutlookObject& operator=(const OutlookObject&) = delete;

    // Clears the result before any check, so a refused interface leaves null behind. Success adds
    // a reference, which the caller must release.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return MAPI_E_INVALID_PARAMETER;
        *object = nullptr;
        // IID_IUnknown is answered here for every object; Answers need not list it.
        if (!(iid == IID_IUnknown) && !Answers(iid))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Iface*>(this);
        return S_OK;
    }
    // An object starts with one reference. Code that makes one with `new` passes that reference to
    // its caller and therefore does not call AddRef.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The new count is kept in a local, as after `delete this` no member may be read.
        const ULONG left = --refs_;
        if (left == 0) {
            // Noted before the deletion: the name and the model are reached through members.
            // Objects with a null kind, such as tables and profile objects, may be released on any
            // thread without a note.
            if (kind_)
                model_->NoteThread(std::string("release ") + kind_);
            delete this;
        }
        return left;
    }

protected:
    // Lists the interface ids that the object answers to besides IUnknown. QueryInterface returns
    // the same Iface pointer for all of them, so a class may name just Iface itself and its bases.
    virtual bool Answers(const IID& iid) const = 0;
    OutlookModel& Model() const { return *model_; }
    const std::shared_ptr<OutlookModel>& SharedModel() const { return model_; }

private:
    std::shared_ptr<OutlookModel> model_;
    // Neither name is copied: both must point to text that outlives the object, as the string
    // literals passed here do.
    const char* iface_;
    const char* kind_;
    std::atomic<ULONG> refs_ {1};
};

// A table over rows, with the failures FailNext asks for on QueryRows.
class OutlookTable final : public OutlookObject<IMAPITable> {
public:
    // Takes the rows by value, so the table is a snapshot that later changes of the model do not
    // reach. An empty `columns` leaves the columns as NewTable sets them.
    OutlookTable(std::shared_ptr<OutlookModel> model, std::vector<PropMap> rows, const std::vector<ULONG>& columns)
        : OutlookObject(std::move(model), "IMAPITable", nullptr), inner_(NewTable(std::move(rows)))
    {
        if (!columns.empty()) {
            // Builds the layout of an SPropTagArray in plain ULONGs, the count first and then the
            // tags: columns {A, B} become {2, A, B}. This avoids the fixed array size in the
            // declared struct.
            std::vector<ULONG> array(columns.size() + 1);
            array[0] = static_cast<ULONG>(columns.size());
            std::copy(columns.begin(), columns.end(), array.begin() + 1);
            inner_->SetColumns(reinterpret_cast<const SPropTagArray*>(array.data()), 0);
        }
    }
    // The table owns the one reference that NewTable returned.
    ~OutlookTable() override { inner_->Release(); }

    HRESULT SetColumns(const SPropTagArray* columns, ULONG flags) override { return inner_->SetColumns(columns, flags); }
    // A planned failure is used up before the inner table is touched, so its position does not
    // move and a repeated call continues with the same rows.
    HRESULT QueryRows(LONG count, ULONG flags, SRowSet** rows) override
    {
        HRESULT code = S_OK;
        if (Model().Fail(Op::QueryRows, code)) {
            if (rows)
                *rows = nullptr;
            return code;
        }
        return inner_->QueryRows(count, flags, rows);
    }
    HRESULT GetRowCount(ULONG flags, ULONG* count) override { return inner_->GetRowCount(flags, count); }
    HRESULT SortTable(const SSortOrderSet* order, ULONG flags) override { return inner_->SortTable(order, flags); }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IMAPITable; }

private:
    // The table that does the work; an owned reference, hence neither copied nor shared.
    IMAPITable* inner_;
};

// Properties kept in the model: GetProps answers from a snapshot taken under the model's lock.
template <typename Iface>
class OutlookProps : public OutlookObject<Iface> {
public:
    using OutlookObject<Iface>::OutlookObject;

    // Answers each asked tag in its own place. A property that is absent or cannot be converted
    // becomes a PT_ERROR cell holding the error, and the call still succeeds, with
    // MAPI_W_ERRORS_RETURNED. Asking for two tags of which one is absent gives count 2, so callers
    // must check the tag of each value and not just the result.
    HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count, SPropValue** values) override
    {
        if (!count || !values)
            return MAPI_E_INVALID_PARAMETER;
        *count = 0;
        *values = nullptr;
        HRESULT code = S_OK;
        // After the outputs are cleared, so a planned failure leaves count 0 and a null pointer.
        // The `this->` is needed because the base class depends on the template parameter.
        if (this->Model().Fail(Op::GetProps, code))
            return code;
        PropMap all;
        {
            // Held just while the properties are copied; conversion and allocation then work on
            // the copy, and other threads can use the model.
            std::lock_guard<std::recursive_mutex> hold(this->Model().lock);
            all = Snapshot();
        }
        const int codePage = Provider::Current().CodePage();
        std::vector<Cell> cells;
        bool errors = false;
        auto add = [&](ULONG id, ULONG wanted) {
            const auto found = all.find(id);
            Value out;
            // Stays at this value when the id is not in the snapshot; for a property that is
            // there, ConvertForRead gets it as its output for the reason.
            SCODE error = MAPI_E_NOT_FOUND;
            if (found != all.end() && ConvertForRead(found->second, wanted, codePage, out, error)) {
                cells.push_back(Cell {PROP_TAG(out.type, id), std::move(out)});
                return;
            }
            cells.push_back(Cell {PROP_TAG(PT_ERROR, id), MakeError(error)});
            errors = true;
        };
        // Without tags every property is returned in its stored type, apart from texts, whose
        // width the MAPI_UNICODE flag decides.
        if (!tags) {
            for (const auto& [id, value] : all) {
                ULONG wanted = value.type;
                // The multi-value bit is taken off for the comparison and put back afterwards, so
                // a list of texts changes its width and stays a list.
                if ((wanted & ~MV_FLAG) == PT_STRING8 || (wanted & ~MV_FLAG) == PT_UNICODE)
                    wanted = (wanted & MV_FLAG) | ((flags & MAPI_UNICODE) ? PT_UNICODE : PT_STRING8);
                add(id, wanted);
            }
        } else {
            // With tags given, the type in each tag says what the caller wants, and `flags` plays
            // no part.
            for (ULONG k = 0; k < tags->cValues; ++k)
                add(PROP_ID(tags->aulPropTag[k]), PROP_TYPE(tags->aulPropTag[k]));
        }
        // Packs all values into memory from SimAllocate; the caller frees the returned array with
        // one call.
        SPropValue* packed = PackCells(cells, SimAllocate);
        if (!packed)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        *count = static_cast<ULONG>(cells.size());
        *values = packed;
        return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
    }

    // Treats each value on its own: refused ones are collected as problems, the rest are stored,
    // and the result is S_OK either way. A caller that passes no `problems` pointer does not learn
    // of refusals.
    HRESULT SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) override
    {
        if (problems)
            *problems = nullptr;
        if (count && !values)
            return MAPI_E_INVALID_PARAMETER;
        std::vector<SPropProblem> found;
        {
            std::lock_guard<std::recursive_mutex> hold(this->Model().lock);
            for (ULONG k = 0; k < count; ++k) {
                Value value;
                SCODE error = S_OK;
                // Tested before the conversion, so a computed property is reported as
                // MAPI_E_COMPUTED whatever its value looks like. The first field of a problem is
                // the position in the caller's array.
                if (Computed(PROP_ID(values[k].ulPropTag))) {
                    found.push_back(SPropProblem {k, values[k].ulPropTag, MAPI_E_COMPUTED});
                    continue;
                }
                if (!FromPropValue(values[k], value, error)) {
                    found.push_back(SPropProblem {k, values[k].ulPropTag, error});
                    continue;
                }
                // Stored under the id alone: setting a property again with another type replaces
                // the earlier value.
                Put(PROP_ID(values[k].ulPropTag), std::move(value));
            }
        }
        // With no refusals the pointer stays null, so null means that every value was taken.
        if (problems && !found.empty()) {
            void* block = nullptr;
            if (SimAllocate(static_cast<ULONG>(CbNewSPropProblemArray(static_cast<ULONG>(found.size()))), &block) != S_OK)
                return MAPI_E_NOT_ENOUGH_MEMORY;
            // CbNewSPropProblemArray counted room for all entries beyond the declared struct,
            // which is why the copy may run over aProblem.
            auto* array = static_cast<SPropProblemArray*>(block);
            array->cProblem = static_cast<ULONG>(found.size());
            std::copy(found.begin(), found.end(), array->aProblem);
            *problems = array;
        }
        return S_OK;
    }

    // These objects have no named properties. Like CopyTo and OpenProperty below, the call clears
    // its output first, so a caller that releases or frees it in any case meets null.
    HRESULT GetIDsFromNames(ULONG, MAPINAMEID**, ULONG, SPropTagArray** tags) override
    {
        if (tags)
            *tags = nullptr;
        return MAPI_E_NO_SUPPORT;
    }

    // Folders and stores take property changes at once: saving has nothing left to write.
    HRESULT SaveChanges(ULONG) override
    {
        HRESULT code = S_OK;
        // The call exists for its planned failure. One that fires does not undo earlier SetProps
        // calls, as those took effect at once.
        return this->Model().Fail(Op::SaveChanges, code) ? code : S_OK;
    }

    HRESULT CopyTo(ULONG, const IID*, const SPropTagArray*, ULONG_PTR, void*, const IID*, void*, ULONG,
                   SPropProblemArray** problems) override
    {
        if (problems)
            *problems = nullptr;
        return MAPI_E_NO_SUPPORT;
    }

    HRESULT OpenProperty(ULONG, const IID*, ULONG, ULONG, IUnknown** object) override
    {
        if (object)
            *object = nullptr;
        return MAPI_E_NO_SUPPORT;
    }

protected:
    // Called under the model's lock.
    virtual PropMap Snapshot() const = 0;
    // The defaults make an object read-only: Computed refuses every property, so SetProps does not
    // get as far as Put. A class that accepts writes has to override both.
    virtual void Put(ULONG, Value) {}
    virtual bool Computed(ULONG) const { return true; }
};

// ---- Profiles ---------------------------------------------------------------------------------

class OutlookProfSect final : public OutlookProps<IProfSect> {
public:
    OutlookProfSect(std::shared_ptr<OutlookModel> model, size_t profile)
        : OutlookProps(std::move(model), "IProfSect", nullptr), profile_(profile)
    {
    }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IMAPIProp || iid == IID_IProfSect; }
    PropMap Snapshot() const override
    {
        PropMap props;
        // An index without a profile gives no properties, and the search key then reads as not
        // found.
        if (profile_ < Model().profiles.size())
            props[PROP_ID(PR_SEARCH_KEY)] = MakeBinary(Model().profiles[profile_].searchKey);
        return props;
    }

private:
    size_t profile_;
};

// Admin object of a single profile, reached by AdminServices; its one use is to open the section
// that holds the profile's search key.
class OutlookServiceAdmin final : public OutlookObject<IMsgServiceAdmin> {
public:
    OutlookServiceAdmin(std::shared_ptr<OutlookModel> model, size_t profile)
        : OutlookObject(std::move(model), "IMsgServiceAdmin", nullptr), profile_(profile)
    {
    }

    HRESULT OpenProfileSection(const MAPIUID* uid, const IID*, ULONG, IProfSect** section) override
    {
        if (!section || !uid)
            return MAPI_E_INVALID_PARAMETER;
        *section = nullptr;
        // Just the section with the profile's own properties exists. `section` is already null
        // here, so the refusal leaves nothing to release.
        if (!(*uid == MUID_PROFILE_INSTANCE))
            return MAPI_E_NOT_FOUND;
        *section = new OutlookProfSect(SharedModel(), profile_);
        return S_OK;
    }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IMsgServiceAdmin; }

private:
    size_t profile_;
};

// Lists the profiles and opens one for administration. It holds no list of its own, so each table
// shows the profiles as they are at the call.
class OutlookProfAdmin final : public OutlookObject<IProfAdmin> {
public:
    explicit OutlookProfAdmin(std::shared_ptr<OutlookModel> model) : OutlookObject(std::move(model), "IProfAdmin", nullptr) {}

    HRESULT GetProfileTable(ULONG, IMAPITable** table) override
    {
        if (!table)
            return MAPI_E_INVALID_PARAMETER;
        std::vector<PropMap> rows;
        bool reversed = false;
        {
            std::lock_guard<std::recursive_mutex> hold(Model().lock);
            for (const ProfileModel& profile : Model().profiles) {
                PropMap row;
                Value name;
                // The name is stored as 8-bit text although the tag in the next line is the
                // Unicode one: the map key is the id alone, and the type travels with the value.
                name.type = PT_STRING8;
                name.bytes = profile.name;
                row[PROP_ID(PR_DISPLAY_NAME_W)] = name;
                row[PROP_ID(PR_DEFAULT_PROFILE)] = MakeBool(profile.isDefault);
                rows.push_back(std::move(row));
            }
            reversed = Model().reversedColumns;
        }
        // The column asks for the same 8-bit type that the rows hold, so callers get the name
        // under the PT_STRING8 tag.
        const ULONG nameTag = CHANGE_PROP_TYPE(PR_DISPLAY_NAME_W, PT_STRING8);
        // Reversal swaps the two columns and leaves the values alone. A caller that looks cells up
        // by tag sees no difference, one that counts positions gets the default mark where it
        // expects the name.
        const std::vector<ULONG> columns = reversed ? std::vector<ULONG> {PR_DEFAULT_PROFILE, nameTag}
                                                    : std::vector<ULONG> {nameTag, PR_DEFAULT_PROFILE};
        *table = new OutlookTable(SharedModel(), std::move(rows), columns);
        return S_OK;
    }

    // Finds the profile by its exact name, the first one if several share it, and returns an admin
    // object bound to its index.
    HRESULT AdminServices(const char* profileName, const char*, ULONG_PTR, ULONG, IMsgServiceAdmin** admin) override
    {
        if (!admin || !profileName)
            return MAPI_E_INVALID_PARAMETER;
        *admin = nullptr;
        std::lock_guard<std::recursive_mutex> hold(Model().lock);
        for (size_t k = 0; k < Model().profiles.size(); ++k) {
            const ProfileModel& profile = Model().profiles[k];
            if (profile.name != profileName)
                continue;
            // Ends the search: a profile that may not be administered is reported as no access,
            // not as not found.
            if (!profile.administrable)
                return MAPI_E_NO_ACCESS;
            *admin = new OutlookServiceAdmin(SharedModel(), k);
            return S_OK;
        }
        return MAPI_E_NOT_FOUND;
    }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IProfAdmin; }
};

// ---- Stores and folders -------------------------------------------------------------------------

// The entry id a saved message received from its store; empty before its first save.
std::string SavedEntryId(IMessage* message)
{
    // The declared struct has room for exactly one tag, so it can be filled in directly.
    const SPropTagArray tags {1, {PR_ENTRYID}};
    ULONG count = 0;
    SPropValue* values = nullptr;
    std::string id;
    // Before the first save the provider has no entry id to give, and the single value comes back
    // with another tag than PR_ENTRYID. Comparing the full tag therefore keeps an error code from
    // being read as a binary.
    if (SUCCEEDED(message->GetProps(&tags, 0, &count, &values)) && values && count == 1 &&
        values[0].ulPropTag == PR_ENTRYID)
        id.assign(reinterpret_cast<const char*>(values[0].Value.bin.lpb), values[0].Value.bin.cb);
    SimFree(values);
    return id;
}

// A message of a folder: the in-memory MAPI's message, which the store keeps, and its place in
// the folder, which only a save gives it. Released unsaved, it leaves nothing behind.
class OutlookMessage final : public OutlookObject<IMessage> {
public:
    // Takes over the caller's reference to `inner` and releases it in the destructor, so callers
    // must not release it themselves. The model hears of the message at the first SaveChanges.
    OutlookMessage(std::shared_ptr<OutlookModel> model, size_t store, std::string folder, IMessage* inner)
        : OutlookObject(std::move(model), "IMessage", "message"), store_(store), folder_(std::move(folder)), inner_(inner)
    {
    }
    ~OutlookMessage() override { inner_->Release(); }

    HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count, SPropValue** values) override
    {
        HRESULT code = S_OK;
        // The planned failure is checked here since the inner message knows nothing of this model.
        // The outputs are cleared by hand, as the inner call that would fill them is skipped.
        if (Model().Fail(Op::GetProps, code)) {
            if (count)
                *count = 0;
            if (values)
                *values = nullptr;
            return code;
        }
        return inner_->GetProps(tags, flags, count, values);
    }
    HRESULT SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) override
    {
        return inner_->SetProps(count, values, problems);
    }
    HRESULT GetIDsFromNames(ULONG count, MAPINAMEID** names, ULONG flags, SPropTagArray** tags) override
    {
        return inner_->GetIDsFromNames(count, names, flags, tags);
    }
    HRESULT SaveChanges(ULONG flags) override
    {
        HRESULT code = S_OK;
        // Comes before the inner save, so a planned failure leaves neither saved contents nor a
        // place in the folder, and the caller can try again.
        if (Model().Fail(Op::SaveChanges, code))
            return code;
        const HRESULT saved = inner_->SaveChanges(flags);
        if (FAILED(saved))
            return saved;
        // Read after the save, because the first save is what gives the message its id.
        const std::string id = SavedEntryId(inner_);
        std::lock_guard<std::recursive_mutex> hold(Model().lock);
        // Every save writes the place again, with the folder this object was opened in and a new
        // time. No change event is posted for it; events come from the outside changes of the
        // control API.
        Model().StoreAt(store_).places[id] = MessagePlace {folder_, Model().Tick()};
        return saved;
    }
    // Copies the properties, recipients and attachments (embedded messages excepted) into
    // another message, as a copy of an item into another folder does.
    HRESULT CopyTo(ULONG, const IID*, const SPropTagArray* excludeProps, ULONG_PTR, void*, const IID* destinationInterface,
                   void* destination, ULONG, SPropProblemArray** problems) override
    {
        if (problems)
            *problems = nullptr;
        // The destination arrives as a bare pointer, and the interface id is the one proof of what
        // it points to. Any id but IID_IMessage is refused, since the cast below would be wrong
        // for it.
        if (!destination || !destinationInterface || !(*destinationInterface == IID_IMessage))
            return MAPI_E_INVALID_PARAMETER;
        auto* target = static_cast<IMessage*>(destination);
        // Compares ids and ignores types, so an exclusion works whether the caller wrote the
        // Unicode or the 8-bit form of a tag.
        auto excluded = [excludeProps](ULONG tag) {
            if (excludeProps)
                for (ULONG k = 0; k < excludeProps->cValues; ++k)
                    if (PROP_ID(excludeProps->aulPropTag[k]) == PROP_ID(tag))
                        return true;
            return false;
        };
        // The three parts run in turn and the first failure ends the copy, leaving the target with
        // what it has received so far. The target is not saved here: until the caller calls its
        // SaveChanges, the copy has no place in a folder.
        if (!CopyProps(inner_, target, excluded))
            return MAPI_E_CALL_FAILED;
        // Recipients and attachments are excluded as a whole through these two property ids, which
        // is why they are not treated in CopyProps.
        if (!excluded(PROP_TAG(PT_OBJECT, 0x0E12)) && !CopyRecipients(target))
            return MAPI_E_CALL_FAILED;
        if (!excluded(PROP_TAG(PT_OBJECT, 0x0E13)) && !CopyAttachments(target))
            return MAPI_E_CALL_FAILED;
        return S_OK;
    }
    HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG options, ULONG flags, IUnknown** object) override
    {
        return inner_->OpenProperty(tag, iid, options, flags, object);
    }
    // The tables of a message come straight from the inner object, so failures planned for
    // QueryRows do not reach them.
    HRESULT GetAttachmentTable(ULONG flags, IMAPITable** table) override { return inner_->GetAttachmentTable(flags, table); }
    HRESULT OpenAttach(ULONG number, const IID* iid, ULONG flags, IAttach** attachment) override
    {
        return inner_->OpenAttach(number, iid, flags, attachment);
    }
    HRESULT CreateAttach(const IID* iid, ULONG flags, ULONG* number, IAttach** attachment) override
    {
        return inner_->CreateAttach(iid, flags, number, attachment);
    }
    HRESULT GetRecipientTable(ULONG flags, IMAPITable** table) override { return inner_->GetRecipientTable(flags, table); }
    HRESULT ModifyRecipients(ULONG flags, const ADRLIST* recipients) override
    {
        return inner_->ModifyRecipients(flags, recipients);
    }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IMAPIProp || iid == IID_IMessage; }

private:
    // Every property of `from` that is not excluded and that the target may set.
    template <typename Excluded>
    static bool CopyProps(IMAPIProp* from, IMAPIProp* to, const Excluded& excluded)
    {
        ULONG count = 0;
        SPropValue* values = nullptr;
        // Null tags ask for everything, and MAPI_UNICODE keeps texts from being narrowed to the
        // code page on the way.
        if (FAILED(from->GetProps(nullptr, MAPI_UNICODE, &count, &values)) || !values)
            return false;
        // Shallow copies: texts and binaries still point into `values`, which must therefore live
        // until SetProps has returned.
        std::vector<SPropValue> kept;
        // Error cells carry no value to copy, and the entry id belongs to the source alone; the
        // target receives its own when it is saved.
        for (ULONG k = 0; k < count; ++k)
            if (PROP_TYPE(values[k].ulPropTag) != PT_ERROR && values[k].ulPropTag != PR_ENTRYID &&
                !excluded(values[k].ulPropTag))
                kept.push_back(values[k]);
        SPropProblemArray* refused = nullptr;
        // Computed properties of the target come back as problems: the target works them out.
        const HRESULT result = to->SetProps(static_cast<ULONG>(kept.size()), kept.data(), &refused);
        SimFree(refused);
        SimFree(values);
        return SUCCEEDED(result);
    }

    // Reads all recipient rows of the inner message and passes them on as one list. It bypasses
    // this class's own methods, so no planned failure is used up.
    bool CopyRecipients(IMessage* target)
    {
        IMAPITable* table = nullptr;
        if (FAILED(inner_->GetRecipientTable(0, &table)) || !table)
            return false;
        SRowSet* rows = nullptr;
        // A count larger than any real table, so that one call returns all rows.
        const HRESULT queried = table->QueryRows(0x7FFFFFFF, 0, &rows);
        // The rows stay valid after the table is gone and are freed on their own below.
        table->Release();
        if (FAILED(queried) || !rows)
            return false;
        // The list lives in a local block and its entries borrow the property arrays of the rows.
        // Hence the rows are freed after ModifyRecipients and the entries are not freed at all.
        std::vector<unsigned char> block(CbNewADRLIST(rows->cRows));
        auto* list = reinterpret_cast<ADRLIST*>(block.data());
        list->cEntries = rows->cRows;
        for (ULONG r = 0; r < rows->cRows; ++r)
            list->aEntries[r] = ADRENTRY {0, rows->aRow[r].cValues, rows->aRow[r].lpProps};
        const HRESULT result = target->ModifyRecipients(0, list);
        SimFreeProws(rows);
        return SUCCEEDED(result);
    }

    // Copies each attachment through its properties: open the source, create one in the target,
    // copy, save.
    bool CopyAttachments(IMessage* target)
    {
        IMAPITable* table = nullptr;
        if (FAILED(inner_->GetAttachmentTable(0, &table)) || !table)
            return false;
        // With the number as the only column, lpProps[0] below is certain to be PR_ATTACH_NUM.
        const SPropTagArray column {1, {PR_ATTACH_NUM}};
        SRowSet* rows = nullptr;
        const bool listed = SUCCEEDED(table->SetColumns(&column, 0)) && SUCCEEDED(table->QueryRows(0x7FFFFFFF, 0, &rows));
        table->Release();
        if (!listed || !rows)
            return false;
        bool copied = true;
        for (ULONG r = 0; r < rows->cRows && copied; ++r) {
            IAttach* from = nullptr;
            IAttach* to = nullptr;
            ULONG number = 0;
            // Each step runs only if the ones before it succeeded. The number is excluded from the
            // copy because the target has just assigned its own, and the attachment's SaveChanges
            // is what adds it to the target.
            copied = SUCCEEDED(inner_->OpenAttach(rows->aRow[r].lpProps[0].Value.ul, nullptr, 0, &from)) && from &&
                     SUCCEEDED(target->CreateAttach(nullptr, 0, &number, &to)) && to &&
                     CopyProps(from, to, [](ULONG tag) { return PROP_ID(tag) == PROP_ID(PR_ATTACH_NUM); }) &&
                     SUCCEEDED(to->SaveChanges(0));
            // Both are released whether the chain went through or stopped halfway; whichever was
            // not reached is still null.
            if (from)
                from->Release();
            if (to)
                to->Release();
        }
        SimFreeProws(rows);
        return copied;
    }

    // The store and folder that a save files the message under. They are fixed at construction:
    // moving the message from outside does not change an object that is already open.
    size_t store_;
    std::string folder_;
    IMessage* inner_;
};

class OutlookFolder;

// Opens an entry of one of `stores`: a folder, or the store itself.
HRESULT OpenOutlookEntry(const std::shared_ptr<OutlookModel>& model, const std::vector<size_t>& stores, ULONG size,
                         const ENTRYID* entryId, ULONG* objectType, IUnknown** object);

// A folder seen through its store index and id, with no pointer to the node. If the folder
// vanishes while the object is open, the methods find no node: reads come back empty, writes are
// dropped and the table of subfolders answers MAPI_E_NOT_FOUND.
class OutlookFolder final : public OutlookProps<IMAPIFolder> {
public:
    OutlookFolder(std::shared_ptr<OutlookModel> model, size_t store, std::string id)
        : OutlookProps(std::move(model), "IMAPIFolder", "folder"), store_(store), id_(std::move(id))
    {
    }

    // Builds one row for each place that names this folder, out of the message's stored properties
    // and the ids and times that the model knows.
    HRESULT GetContentsTable(ULONG, IMAPITable** table) override
    {
        if (!table)
            return MAPI_E_INVALID_PARAMETER;
        std::vector<PropMap> rows;
        {
            std::lock_guard<std::recursive_mutex> hold(Model().lock);
            StoreModel& store = Model().StoreAt(store_);
            for (const auto& [id, place] : store.places) {
                if (place.folder != id_)
                    continue;
                // Opened straight from the store's messages and released again in the same pass,
                // so the count of living objects per interface is not affected.
                IMessage* message = store.messages->OpenMessage(store.messages, id);
                if (!message)
                    continue;
                PropMap row;
                // Copies the properties before the release, since the contents belong to the
                // message object.
                if (const MessageData* data = MessageContents(message))
                    row = data->props;
                message->Release();
                // Four settings shape a row. By default PR_ENTRYID and the long-term column hold
                // the same bytes; with shortTermOnly the first turns into the short-term form and
                // the second is left out, so the long-term id can no longer be read from the
                // table.
                row[PROP_ID(PR_ENTRYID)] = MakeBinary(store.shortTermOnly ? ShortTermOf(id) : id);
                if (Model().longTermIdsInTables && !store.shortTermOnly)
                    row[PROP_ID(kLongTermEntryIdFromTable)] = MakeBinary(id);
                // Stays in the long-term form whatever the switches say; SetShortTermParentIds
                // concerns events, not tables.
                row[PROP_ID(kParentEntryId)] = MakeBinary(id_);
                if (Model().modificationTimesInTables)
                    row[PROP_ID(kLastModificationTime)] = MakeLong(PT_SYSTIME, static_cast<int64_t>(place.modified));
                rows.push_back(std::move(row));
            }
        }
        *table = new OutlookTable(SharedModel(), std::move(rows), {});
        return S_OK;
    }

    HRESULT GetHierarchyTable(ULONG, IMAPITable** table) override
    {
        if (!table)
            return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        std::vector<PropMap> rows;
        {
            std::lock_guard<std::recursive_mutex> hold(Model().lock);
            const StoreModel& store = Model().StoreAt(store_);
            const auto self = store.folders.find(id_);
            if (self == store.folders.end())
                return MAPI_E_NOT_FOUND;
            // Direct children only, in order of creation; a caller that wants the whole tree opens
            // each child in turn.
            for (const std::string& child : self->second.children) {
                PropMap row = store.folders.at(child).props;
                row[PROP_ID(PR_ENTRYID)] = MakeBinary(store.shortTermOnly ? ShortTermOf(child) : child);
                rows.push_back(std::move(row));
            }
        }
        *table = new OutlookTable(SharedModel(), std::move(rows), {});
        return S_OK;
    }

    HRESULT OpenEntry(ULONG size, const ENTRYID* entryId, const IID*, ULONG, ULONG* objectType, IUnknown** object) override
    {
        // Looks in this folder's own store alone, while IMAPISession::OpenEntry goes through all
        // stores of the profile.
        return OpenOutlookEntry(SharedModel(), {store_}, size, entryId, objectType, object);
    }

    // Makes an unsaved message bound to this folder. The folder's contents do not change until
    // that message is saved, and releasing it before then leaves them as they were.
    HRESULT CreateMessage(const IID*, ULONG, IMessage** message) override
    {
        if (!message)
            return MAPI_E_INVALID_PARAMETER;
        *message = nullptr;
        HRESULT code = S_OK;
        if (Model().Fail(Op::CreateMessage, code))
            return code;
        std::lock_guard<std::recursive_mutex> hold(Model().lock);
        StoreModel& store = Model().StoreAt(store_);
        *message = new OutlookMessage(SharedModel(), store_, id_, store.messages->CreateMessage(store.messages));
        return S_OK;
    }

    HRESULT CreateFolder(ULONG folderType, const char16_t* name, const char16_t*, const IID*, ULONG flags,
                         IMAPIFolder** folder) override
    {
        if (!folder || !name)
            return MAPI_E_INVALID_PARAMETER;
        *folder = nullptr;
        if (folderType != FOLDER_GENERIC)
            return MAPI_E_NO_SUPPORT;
        // The name is read as UTF-16, so a caller that does not say so with MAPI_UNICODE is
        // refused.
        if (!(flags & MAPI_UNICODE))
            return MAPI_E_BAD_CHARWIDTH;
        Model().NoteThread("create folder");
        std::lock_guard<std::recursive_mutex> hold(Model().lock);
        StoreModel& store = Model().StoreAt(store_);
        const auto self = store.folders.find(id_);
        if (self == store.folders.end())
            return MAPI_E_NOT_FOUND;
        // Names are unique among siblings for callers of this method, compared exactly: "Inbox"
        // and "inbox" can stand side by side. An existing name is opened with OPEN_IF_EXISTS and
        // is a collision without it.
        for (const std::string& child : self->second.children) {
            const auto existing = store.folders.at(child).props.find(PROP_ID(PR_DISPLAY_NAME_W));
            if (existing != store.folders.at(child).props.end() && existing->second.text == name) {
                if (!(flags & OPEN_IF_EXISTS))
                    return MAPI_E_COLLISION;
                *folder = new OutlookFolder(SharedModel(), store_, child);
                return S_OK;
            }
        }
        const std::string id = AddFolderNode(store, id_, name, {});
        *folder = new OutlookFolder(SharedModel(), store_, id);
        return S_OK;
    }

    // Makes a folder node below `parent` (under the model's lock).
    static std::string AddFolderNode(StoreModel& store, const std::string& parent, const std::u16string& name,
                                     const std::u16string& containerClass)
    {
        // Does not check the name, so the control API can place two folders of the same name side
        // by side. An empty `parent` makes a root; any other must be in store.folders, or at()
        // throws.
        FolderNode node;
        // In a new store the calls of AddStore use up 1 for the root, 2 for the top and 3 for the
        // inbox; the first folder added later gets 4.
        node.id = FolderEntryIdBytes(store.number, store.nextFolder++);
        node.parent = parent;
        node.props[PROP_ID(PR_DISPLAY_NAME_W)] = MakeUnicode(name);
        // Without a class the property is left out, so a reader gets "not found" and not an empty
        // text.
        if (!containerClass.empty())
            node.props[PROP_ID(PR_CONTAINER_CLASS_W)] = MakeUnicode(containerClass);
        // Copied out because the node is moved away in the next line.
        const std::string id = node.id;
        store.folders[id] = std::move(node);
        if (!parent.empty())
            store.folders.at(parent).children.push_back(id);
        return id;
    }

protected:
    bool Answers(const IID& iid) const override
    {
        return iid == IID_IMAPIProp || iid == IID_IMAPIContainer || iid == IID_IMAPIFolder;
    }
    // Lays the computed properties over the stored ones, so they win over a stored value of the
    // same id. A vanished folder gives an empty map, and each asked tag then reads as not found.
    PropMap Snapshot() const override
    {
        const StoreModel& store = Model().StoreAt(store_);
        const auto self = store.folders.find(id_);
        if (self == store.folders.end())
            return {};
        PropMap props = self->second.props;
        props[PROP_ID(PR_ENTRYID)] = MakeBinary(id_);
        props[PROP_ID(PR_OBJECT_TYPE)] = MakeLong(PT_LONG, MAPI_FOLDER);
        // PR_CONTENT_COUNT: the saved messages of the folder.
        LONG contents = 0;
        // Counted anew over all places of the store at each read, so there is no counter to keep
        // in step when messages are saved, moved or deleted.
        for (const auto& entry : store.places)
            contents += entry.second.folder == id_ ? 1 : 0;
        props[PROP_ID(kContentCount)] = MakeLong(PT_LONG, contents);
        return props;
    }
    // Called by SetProps with the lock held. Writes to the node itself, so other open objects of
    // the same folder see the value at their next read.
    void Put(ULONG id, Value value) override
    {
        StoreModel& store = Model().StoreAt(store_);
        const auto self = store.folders.find(id_);
        if (self != store.folders.end())
            self->second.props[id] = std::move(value);
    }
    // Must name exactly the properties that Snapshot works out. One left out here could be set
    // without an error, yet reads would go on showing the computed value.
    bool Computed(ULONG id) const override
    {
        return id == PROP_ID(PR_ENTRYID) || id == PROP_ID(PR_OBJECT_TYPE) || id == PROP_ID(kContentCount);
    }

private:
    static constexpr ULONG kContentCount = 0x36020003;

    size_t store_;
    std::string id_;
};

// One store of the model. It overrides neither Put nor Computed, so SetProps refuses every
// property with MAPI_E_COMPUTED.
class OutlookMsgStore final : public OutlookProps<IMsgStore> {
public:
    OutlookMsgStore(std::shared_ptr<OutlookModel> model, size_t store)
        : OutlookProps(std::move(model), "IMsgStore", "store"), store_(store)
    {
    }

    HRESULT Advise(ULONG size, const ENTRYID* entryId, ULONG eventMask, IMAPIAdviseSink* sink, ULONG* connection) override
    {
        if (connection)
            *connection = 0;
        HRESULT code = S_OK;
        // Looked at before the arguments: a planned failure is used up even by a call that passes
        // no sink.
        if (Model().Fail(Op::Advise, code))
            return code;
        if (!sink || !connection)
            return MAPI_E_INVALID_PARAMETER;
        *connection = Model().notifier->Advise(store_, Bytes(size, entryId), eventMask, sink);
        return S_OK;
    }
    HRESULT Unadvise(ULONG connection) override
    {
        return Model().notifier->Unadvise(connection) ? S_OK : MAPI_E_NOT_FOUND;
    }

    HRESULT OpenEntry(ULONG size, const ENTRYID* entryId, const IID*, ULONG, ULONG* objectType, IUnknown** object) override
    {
        return OpenOutlookEntry(SharedModel(), {store_}, size, entryId, objectType, object);
    }

    // Answers with the store's inbox for any message class; the class asked for is not looked at.
    HRESULT GetReceiveFolder(const char16_t*, ULONG, ULONG* entryIdSize, ENTRYID** entryId, char16_t** explicitClass) override
    {
        if (!entryIdSize || !entryId)
            return MAPI_E_INVALID_PARAMETER;
        *entryIdSize = 0;
        *entryId = nullptr;
        if (explicitClass)
            *explicitClass = nullptr;
        // Copied under the lock, so that the allocation below can run without it.
        std::string inbox;
        {
            std::lock_guard<std::recursive_mutex> hold(Model().lock);
            inbox = Model().StoreAt(store_).inbox;
        }
        void* block = nullptr;
        // The caller owns this block and the text below, each allocated on its own and to be freed
        // on its own.
        if (SimAllocate(static_cast<ULONG>(inbox.size()), &block) != S_OK)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        std::memcpy(block, inbox.data(), inbox.size());
        *entryIdSize = static_cast<ULONG>(inbox.size());
        *entryId = static_cast<ENTRYID*>(block);
        if (explicitClass) {
            // The default message class: the empty text.
            void* text = nullptr;
            // If this small allocation fails, the call still succeeds with the inbox id, and
            // explicitClass stays null.
            if (SimAllocate(sizeof(char16_t), &text) == S_OK) {
                *static_cast<char16_t*>(text) = 0;
                *explicitClass = static_cast<char16_t*>(text);
            }
        }
        return S_OK;
    }

    // Nothing is ended here: advise connections stay until Unadvise, and the object until its last
    // Release.
    HRESULT StoreLogoff(ULONG* flags) override
    {
        if (flags)
            *flags = 0;
        return S_OK;
    }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IMAPIProp || iid == IID_IMsgStore; }
    PropMap Snapshot() const override
    {
        const StoreModel& store = Model().StoreAt(store_);
        PropMap props;
        props[PROP_ID(PR_ENTRYID)] = MakeBinary(store.id);
        props[PROP_ID(PR_DISPLAY_NAME_W)] = MakeUnicode(store.name);
        // Points to `top`, not to `root`: callers that start from this property do not see the
        // root above it.
        props[PROP_ID(PR_IPM_SUBTREE_ENTRYID)] = MakeBinary(store.top);
        props[PROP_ID(PR_OBJECT_TYPE)] = MakeLong(PT_LONG, MAPI_STORE);
        return props;
    }

private:
    size_t store_;
};

// Tells the kind of entry by size and mark: 12 bytes with "SIMS" are a store, 16 with zero flags
// and a mark other than "SIMF" a message, 16 with "SIMF" a folder. Any other shape is
// MAPI_E_INVALID_ENTRYID, while a well-formed id that none of `stores` knows is MAPI_E_NOT_FOUND.
// On success the caller owns the new object, whose type is in objectType.
HRESULT OpenOutlookEntry(const std::shared_ptr<OutlookModel>& model, const std::vector<size_t>& stores, ULONG size,
                         const ENTRYID* entryId, ULONG* objectType, IUnknown** object)
{
    if (!object)
        return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    if (objectType)
        *objectType = 0;
    model->NoteThread("open entry");
    HRESULT code = S_OK;
    // Both outputs are already cleared, so a planned failure looks like any other failure to the
    // caller.
    if (model->Fail(Op::OpenEntry, code))
        return code;
    // Brought to the long-term form first, since the maps are keyed by it. An id from a table or
    // event of a short-term store, 01 00 00 00 and the rest, thus opens the same entry.
    const std::string id = LongTermOf(Bytes(size, entryId));
    std::lock_guard<std::recursive_mutex> hold(model->lock);
    if (LooksLikeEntryId(id, "SIMS", 12)) {
        for (size_t store : stores)
            if (model->StoreAt(store).id == id) {
                *object = static_cast<IMsgStore*>(new OutlookMsgStore(model, store));
                if (objectType)
                    *objectType = MAPI_STORE;
                return S_OK;
            }
        return MAPI_E_NOT_FOUND;
    }
    // Message ids are made by the provider and have no mark of their own here, so they are
    // recognised by not being a folder's. Without the last condition a folder id would end in this
    // branch and be reported as not found.
    if (id.size() == 16 && id.compare(0, 4, std::string(4, '\0')) == 0 && id.compare(4, 4, "SIMF") != 0) {
        // A message: only one that a folder holds opens; a vanished one is not found.
        for (size_t index : stores) {
            StoreModel& store = model->StoreAt(index);
            // The place decides, not the contents: DeleteMessage leaves the contents with the
            // store, and opening by contents alone would bring deleted messages back.
            const auto place = store.places.find(id);
            if (place == store.places.end())
                continue;
            IMessage* inner = store.messages->OpenMessage(store.messages, id);
            if (!inner)
                return MAPI_E_NOT_FOUND;
            *object = static_cast<IMessage*>(new OutlookMessage(model, index, place->second.folder, inner));
            if (objectType)
                *objectType = MAPI_MESSAGE;
            return S_OK;
        }
        return MAPI_E_NOT_FOUND;
    }
    if (!LooksLikeEntryId(id, "SIMF", 16))
        return MAPI_E_INVALID_ENTRYID;
    // The store's number is part of the folder id, so at most one store can match and the order of
    // `stores` does not matter.
    for (size_t store : stores)
        if (model->StoreAt(store).folders.count(id)) {
            *object = static_cast<IMAPIFolder*>(new OutlookFolder(model, store, id));
            if (objectType)
                *objectType = MAPI_FOLDER;
            return S_OK;
        }
    return MAPI_E_NOT_FOUND;
}

// What a logon returns: the view of one profile, limited to the stores listed in it.
class OutlookSession final : public OutlookObject<IMAPISession> {
public:
    OutlookSession(std::shared_ptr<OutlookModel> model, size_t profile)
        : OutlookObject(std::move(model), "IMAPISession", "session"), profile_(profile)
    {
    }

    HRESULT GetMsgStoresTable(ULONG, IMAPITable** table) override
    {
        if (!table)
            return MAPI_E_INVALID_PARAMETER;
        std::vector<PropMap> rows;
        {
            std::lock_guard<std::recursive_mutex> hold(Model().lock);
            // Stores with an open fault are listed as well; the fault shows when the store is
            // opened.
            for (size_t index : Stores()) {
                const StoreModel& store = Model().StoreAt(index);
                PropMap row;
                row[PROP_ID(PR_ENTRYID)] = MakeBinary(store.id);
                row[PROP_ID(PR_DISPLAY_NAME_W)] = MakeUnicode(store.name);
                rows.push_back(std::move(row));
            }
        }
        *table = new OutlookTable(SharedModel(), std::move(rows), {});
        return S_OK;
    }

    HRESULT OpenMsgStore(ULONG_PTR, ULONG size, const ENTRYID* entryId, const IID*, ULONG, IMsgStore** store) override
    {
        if (!store)
            return MAPI_E_INVALID_PARAMETER;
        *store = nullptr;
        Model().NoteThread("open store");
        HRESULT code = S_OK;
        if (Model().Fail(Op::OpenStore, code))
            return code;
        const std::string id = Bytes(size, entryId);
        std::lock_guard<std::recursive_mutex> hold(Model().lock);
        // The id is tested as it was passed, without LongTermOf, so the short-term form of a store
        // id is invalid here although OpenEntry takes it.
        if (!LooksLikeEntryId(id, "SIMS", 12))
            return MAPI_E_INVALID_ENTRYID;
        for (size_t index : Stores()) {
            const StoreModel& model = Model().StoreAt(index);
            // A store of another profile has a well-formed id too; it is passed over in Stores()
            // and ends as MAPI_E_NOT_FOUND.
            if (model.id != id)
                continue;
            // Checked after the match, so the fault hits this store alone and the profile's other
            // stores still open.
            if (model.openFault)
                return *model.openFault;
            *store = new OutlookMsgStore(SharedModel(), index);
            return S_OK;
        }
        return MAPI_E_NOT_FOUND;
    }

    HRESULT OpenEntry(ULONG size, const ENTRYID* entryId, const IID*, ULONG, ULONG* objectType, IUnknown** object) override
    {
        // The list is copied under the lock and the lock given back; OpenOutlookEntry takes it
        // again when it needs it.
        std::vector<size_t> stores;
        {
            std::lock_guard<std::recursive_mutex> hold(Model().lock);
            stores = Stores();
        }
        return OpenOutlookEntry(SharedModel(), stores, size, entryId, objectType, object);
    }

    HRESULT OpenAddressBook(ULONG_PTR, const IID*, ULONG, IAddrBook** addressBook) override
    {
        if (!addressBook)
            return MAPI_E_INVALID_PARAMETER;
        *addressBook = NewAddressBook();
        return S_OK;
    }

    // Changes no state: objects opened through the session stay usable, and LogonCount does not go
    // down.
    HRESULT Logoff(ULONG_PTR, ULONG, ULONG) override { return S_OK; }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IMAPISession; }

private:
    // Returns a copy and does not lock, so the caller must hold the lock. An index without a
    // profile gives an empty list.
    std::vector<size_t> Stores() const
    {
        return profile_ < Model().profiles.size() ? Model().profiles[profile_].stores : std::vector<size_t> {};
    }

    size_t profile_;
};

// The bytes of an OUTLOOK.exe of the given machine: a DOS header pointing at a PE header.
std::string ProgramBytes(uint16_t machine)
{
    // The DOS part: 0x80 zero bytes, of which the first two and the offset field are then filled
    // in.
    std::string bytes(0x80, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The four bytes at 0x3C hold the offset of the PE header, lowest byte first. 0x80 fits the
    // first byte and the other three stay zero, so the signature has to follow right after these
    // 0x80 bytes.
    bytes[0x3C] = static_cast<char>(0x80);
    // The length is given because the signature ends in two zero bytes, which a plain literal
    // would lose.
    bytes += std::string("PE\0\0", 4);
    // The machine field follows the signature, low byte first: 0x8664 is written as 64 86.
    bytes.push_back(static_cast<char>(machine & 0xFF));
    bytes.push_back(static_cast<char>(machine >> 8));
    // Zeros in place of the remaining headers, so a reader that takes in more than the machine
    // field does not run into the end of the file; the whole comes to 0x17E bytes.
    bytes.append(0xF8, '\0');
    return bytes;
}

// Numbers the Outlook objects of this process. With the process id it keeps the install folders of
// several objects, and of test programs running side by side, apart.
std::atomic<unsigned> outlookCount {0};

}  // namespace

// ---- The control API ----------------------------------------------------------------------------

Outlook::Outlook() : model_(std::make_shared<OutlookModel>())
{
    Provider::Current();
    installFolder_ = std::filesystem::temp_directory_path() /
                     ("velmoor-fake-outlook-" + std::to_string(::getpid()) + "-" + std::to_string(++outlookCount));
    std::filesystem::create_directories(installFolder_);
    SetInstall(Install::SixtyFourBit);
    // The callbacks hold the model weakly, so their registration does not keep it alive. Once it
    // is gone they answer MAPI_E_NOT_INITIALIZED.
    std::weak_ptr<OutlookModel> weak = model_;
    ProfileServices services;
    services.adminProfiles = [weak](ULONG, IProfAdmin** admin) -> HRESULT {
        const auto model = weak.lock();
        if (!model || !admin)
            return MAPI_E_NOT_INITIALIZED;
        *admin = new OutlookProfAdmin(model);
        return S_OK;
    };
    services.logon = [weak](const char16_t* profileName, ULONG flags, IMAPISession** session) -> HRESULT {
        const auto model = weak.lock();
        if (!model || !session)
            return MAPI_E_NOT_INITIALIZED;
        // Thread note and planned failure come before the checks of name and flags, so a refused
        // logon is noted and uses up a failure too.
        model->NoteThread("logon");
        HRESULT code = S_OK;
        if (model->Fail(Op::Logon, code))
            return code;
        // A logon must name its profile: there is no fallback to the default one, even if a
        // profile is marked as such.
        if (!profileName || !(flags & MAPI_EXPLICIT_PROFILE))
            return MAPI_E_NO_SUPPORT;
        // Profile names are kept as narrow text and compared as UTF-8, so AddProfile has to
        // receive names beyond ASCII in UTF-8.
        const std::string name = DraveneStringUtilities::WideToUTF8(profileName);
        std::lock_guard<std::recursive_mutex> hold(model->lock);
        for (size_t k = 0; k < model->profiles.size(); ++k)
            if (model->profiles[k].name == name) {
                // Reached by the first profile of that name alone. A later one with the same name
                // cannot be logged on to.
                ++model->logons;
                *session = new OutlookSession(model, k);
                return S_OK;
            }
        return MAPI_E_NOT_FOUND;
    };
    SetProfileServices(std::move(services));
}

Outlook::~Outlook()
{
    // Taken away first, so no new logon can start while the rest is torn down.
    SetProfileServices({});
    // Ended explicitly because the model itself may outlive this object through interface objects
    // that are still held.
    model_->notifier.reset();
    DVPlatform::InstallLocalMachineReader(nullptr);
    // A destructor must not throw, so the removal reports into an error code, which is dropped; at
    // worst the folder stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(installFolder_, ignored);
}

// Sets what a lookup of the installed Outlook finds. A program file is written first where the
// case needs one, then a registry reader is installed that leads to it. Each call replaces the
// reader of the call before, so the setting can be changed in the middle of a test.
void Outlook::SetInstall(Install install)
{
    if (install == Install::None) {
        DVPlatform::InstallLocalMachineReader(nullptr);
        return;
    }
    // Stays empty for Install::EmptyValue: the registry value then exists but holds no path, which
    // differs from Install::None, where no reader is installed.
    std::u16string value;
    if (install != Install::EmptyValue) {
        const std::filesystem::path program = installFolder_ / "OUTLOOK.EXE";
        // 0x014C and 0x8664 are the PE machine numbers for 32-bit x86 and x64. Other choices get a
        // file with no header at all, so the path is found and the program's kind cannot be read
        // from it.
        const std::string bytes = install == Install::ThirtyTwoBit   ? ProgramBytes(0x014C)
                                  : install == Install::SixtyFourBit ? ProgramBytes(0x8664)
                                                                     : std::string("not a program at all\n");
        // Truncated because repeated calls write to the same path. The stream is a temporary and
        // closes at the end of the statement, so the file is complete before the reader that
        // points to it is installed.
        std::ofstream(program, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        value = DVPlatform::FromHostPath(program.string());
    }
    // The path is captured by value, as the reader lives on after this method returns.
    DVPlatform::InstallLocalMachineReader([value](DVPlatform::WStringView subKey, DVPlatform::WStringView name,
                                                  std::vector<uint8_t>& data, uint32_t* type) {
        // Answers for this key's unnamed default value alone; any other key or name is absent.
        if (subKey != u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\OUTLOOK.exe" || !name.empty())
            return DVPlatform::HostStoreStatus::Absent;
        // Appends the text as UTF-16 with the low byte first and a two-byte zero at the end: "C"
        // gives 43 00 00 00. An empty value is therefore two zero bytes, not zero bytes of data.
        for (char16_t unit : value) {
            data.push_back(static_cast<uint8_t>(unit & 0xFF));
            data.push_back(static_cast<uint8_t>(unit >> 8));
        }
        data.push_back(0);
        data.push_back(0);
        // 1 is REG_SZ, the type of a plain registry text.
        if (type)
            *type = 1;
        return DVPlatform::HostStoreStatus::Found;
    });
}

// Returns the index that the other calls take for this profile. Neither the name nor the default
// mark is checked against existing profiles, so a test can set up duplicates or several defaults.
size_t Outlook::AddProfile(const std::string& name, bool isDefault, const std::string& searchKey)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    ProfileModel profile;
    profile.name = name;
    profile.isDefault = isDefault;
    profile.searchKey = searchKey;
    model_->profiles.push_back(std::move(profile));
    return model_->profiles.size() - 1;
}

// Throws std::out_of_range for an unknown profile. Sessions already open keep working, while a
// logon under the old name now fails.
void Outlook::RenameProfile(size_t profile, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    model_->profiles.at(profile).name = name;
}

void Outlook::SetAdministrable(size_t profile, bool administrable)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    model_->profiles.at(profile).administrable = administrable;
}

size_t Outlook::AddStore(size_t profile, const std::u16string& displayName)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    // Looked up first, so an unknown profile throws before a store is made. The reference stays
    // valid through the push_back below, which grows `stores` and not `profiles`.
    ProfileModel& owner = model_->profiles.at(profile);
    StoreModel store;
    // The first store gets 1 although its index is 0; the number goes into the ids, the index is
    // what this method returns.
    store.number = static_cast<uint32_t>(model_->stores.size() + 1);
    store.id = StoreEntryIdBytes(store.number);
    store.messages = Provider::Current().CreateStore();
    store.name = displayName;
    // From the top down, since each folder needs its parent's id. The store is still a local here
    // and joins the model complete.
    store.root = OutlookFolder::AddFolderNode(store, {}, u"", {});
    store.top = OutlookFolder::AddFolderNode(store, store.root, u"Top of Information Store", {});
    store.inbox = OutlookFolder::AddFolderNode(store, store.top, u"Inbox", u"IPF.Note");
    model_->stores.push_back(std::move(store));
    owner.stores.push_back(model_->stores.size() - 1);
    return model_->stores.size() - 1;
}

// Adds a folder without telling anyone; CreateFolderOutside does the same and posts the event. An
// empty parent id means the top folder, not the root.
std::string Outlook::AddFolder(size_t store, const std::string& parentEntryId, const std::u16string& name,
                               const std::u16string& containerClass)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    StoreModel& model = model_->StoreAt(store);
    const std::string parent = parentEntryId.empty() ? model.top : Unhex(parentEntryId);
    // Called for its check: an unknown parent throws here, before a node is made and a folder
    // number used up.
    model_->FolderAt(store, parent);
    return Hex(OutlookFolder::AddFolderNode(model, parent, name, containerClass));
}

// Writes straight into the node, past the test for computed properties. The value is stored as a
// binary whatever type the tag names, since the tag gives just the id.
void Outlook::SetFolderBinary(size_t store, const std::string& folderEntryId, ULONG tag, const std::string& hexBytes)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    model_->FolderAt(store, Unhex(folderEntryId)).props[PROP_ID(tag)] = MakeBinary(Unhex(hexBytes));
}

// Makes and saves a message directly in the folder. It uses the store's own message objects and
// not an OutlookMessage, so planned failures are not used up and no thread is noted. No event is
// posted.
std::string Outlook::AddMessage(size_t store, const std::string& folderEntryId, const std::u16string& subject,
                               const std::u16string& messageClass)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    StoreModel& model = model_->StoreAt(store);
    const std::string folder = Unhex(folderEntryId);
    model_->FolderAt(store, folder);
    IMessage* message = model.messages->CreateMessage(model.messages);
    SPropValue values[2] {};
    values[0].ulPropTag = PR_SUBJECT_W;
    // The MAPI struct has no const pointer. Both texts belong to the caller's strings, which live
    // through the SetProps call.
    values[0].Value.lpszW = const_cast<char16_t*>(subject.c_str());
    values[1].ulPropTag = PR_MESSAGE_CLASS_W;
    values[1].Value.lpszW = const_cast<char16_t*>(messageClass.c_str());
    message->SetProps(2, values, nullptr);
    message->SaveChanges(0);
    // Read while the message is still held, since it is the message that carries the id.
    const std::string id = SavedEntryId(message);
    message->Release();
    // Makes the message visible: until this line it is saved but stands in no folder.
    model.places[id] = MessagePlace {folder, model_->Tick()};
    return Hex(id);
}

// Like AddMessage, with the contents read from JSON. If they cannot be loaded, the result is empty
// and no place is made; `error` is handed to LoadMessage to take the reason.
std::string Outlook::LoadMessageInto(size_t store, const std::string& folderEntryId, const std::string& json,
                                     std::string& error)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    StoreModel& model = model_->StoreAt(store);
    const std::string folder = Unhex(folderEntryId);
    model_->FolderAt(store, folder);
    IMessage* message = mapisim::LoadMessage(model.messages, json, error);
    if (!message)
        return {};
    const std::string id = SavedEntryId(message);
    message->Release();
    model.places[id] = MessagePlace {folder, model_->Tick()};
    return Hex(id);
}

// Removes a message or a whole folder tree without an event, so a client learns of it by failing
// to open the entry. An id that names neither changes nothing.
void Outlook::Vanish(size_t store, const std::string& entryId)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    StoreModel& model = model_->StoreAt(store);
    const std::string id = Unhex(entryId);
    // Tried as a message first; a hit ends the work. Otherwise the id is taken for a folder's.
    if (model.places.erase(id))
        return;
    // A folder vanishes with everything below it.
    std::vector<std::string> pending {id};
    while (!pending.empty()) {
        // A copy, because pop_back destroys the element and the inserts below may move the others.
        const std::string folder = pending.back();
        pending.pop_back();
        const auto node = model.folders.find(folder);
        if (node == model.folders.end())
            continue;
        // The children are queued before the node that lists them is erased. For A with child B
        // the loop handles A, then B, whose parent is gone by then.
        pending.insert(pending.end(), node->second.children.begin(), node->second.children.end());
        // Takes the folder out of its parent's list, where a dead id would make the at() calls of
        // the tables throw. For folders further down the parent has already been erased, and there
        // is nothing to correct.
        if (const auto parent = model.folders.find(node->second.parent); parent != model.folders.end())
            std::erase(parent->second.children, folder);
        // erase returns the next position, which keeps the loop valid while it removes entries.
        for (auto place = model.places.begin(); place != model.places.end();)
            place = place->second.folder == folder ? model.places.erase(place) : std::next(place);
        model.folders.erase(node);
    }
}

// Lists by id bytes. An unknown folder gives an empty list and no exception, unlike an unknown
// store.
std::vector<std::string> Outlook::MessagesIn(size_t store, const std::string& folderEntryId) const
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    const std::string folder = Unhex(folderEntryId);
    std::vector<std::string> found;
    for (const auto& [id, place] : model_->StoreAt(store).places)
        if (place.folder == folder)
            found.push_back(Hex(id));
    return found;
}

std::string Outlook::DumpSavedMessage(size_t store, const std::string& entryId) const
{
    // The shared pointer is copied under the lock and keeps the messages alive, so opening and
    // dumping can run without it.
    std::shared_ptr<Store> messages;
    {
        std::lock_guard<std::recursive_mutex> hold(model_->lock);
        messages = model_->StoreAt(store).messages;
    }
    // Goes by contents and does not ask `places`, so a message that was deleted from its folder
    // can still be dumped. An id without contents gives an empty string.
    IMessage* message = messages->OpenMessage(messages, Unhex(entryId));
    if (!message)
        return {};
    const std::string json = DumpMessage(message);
    message->Release();
    return json;
}

// ---- Outside changes ------------------------------------------------------------------------------

namespace {

// Posts one change of `store` to the advise connections (under the model's lock).
void Notify(OutlookModel& model, size_t store, ChangeEvent event)
{
    // Either switch shortens the parents; the object's own ids are shortened by the store's switch
    // alone. The event is a copy, so the ids in the model keep their long-term form.
    if (model.shortTermParents || model.StoreAt(store).shortTermOnly) {
        event.parent = ShortTermOf(event.parent);
        event.oldParent = ShortTermOf(event.oldParent);
    }
    if (model.StoreAt(store).shortTermOnly) {
        event.id = ShortTermOf(event.id);
        event.oldId = ShortTermOf(event.oldId);
    }
    model.notifier->Post(store, event);
}

// Returns a copy of the saved contents that can be changed and stored again. Throws if the store
// has none under the id, which stops the caller before it posts an event.
MessageData SavedContents(StoreModel& store, const std::string& id)
{
    IMessage* message = store.messages->OpenMessage(store.messages, id);
    if (!message)
        throw std::out_of_range("no such fake message");
    // Copied before the release, because MessageContents points into the message object.
    MessageData data = CopyMessage(*MessageContents(message));
    message->Release();
    return data;
}

}  // namespace

std::string Outlook::CreateMessageOutside(size_t store, const std::string& folderEntryId, const std::u16string& subject,
                                          const std::u16string& messageClass)
{
    // Held over both the change and the post, so events are posted in the order in which the
    // changes were made.
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    const std::string id = AddMessage(store, folderEntryId, subject, messageClass);
    Notify(*model_, store, ChangeEvent {fnevObjectCreated, MAPI_MESSAGE, Unhex(id), Unhex(folderEntryId), {}, {}, {}});
    return id;
}

// Posts fnevNewMail and no fnevObjectCreated with it; a client that listens just for created
// objects does not hear of this message. The event also carries the message class, which the other
// events leave empty.
std::string Outlook::NewMail(size_t store, const std::string& folderEntryId, const std::u16string& subject)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    const std::string id = AddMessage(store, folderEntryId, subject, u"IPM.Note");
    Notify(*model_, store, ChangeEvent {fnevNewMail, MAPI_MESSAGE, Unhex(id), Unhex(folderEntryId), {}, {}, u"IPM.Note"});
    return id;
}

void Outlook::ModifyMessage(size_t store, const std::string& entryId, const std::u16string& subject)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    StoreModel& model = model_->StoreAt(store);
    const std::string id = Unhex(entryId);
    // Throws for a message that is in no folder. The reference stays valid below, as nothing is
    // put into or taken out of `places` before its last use.
    MessagePlace& place = model.places.at(id);
    // Loads the full contents and changes one property, so the rest of the message is written back
    // as it was.
    MessageData data = SavedContents(model, id);
    data.props[PROP_ID(PR_SUBJECT_W)] = MakeUnicode(subject);
    model.messages->Save(id, data);
    // Must follow the save and precede the event, so that a client reacting to the event finds
    // both the new subject and the new time.
    place.modified = model_->Tick();
    Notify(*model_, store, ChangeEvent {fnevObjectModified, MAPI_MESSAGE, id, place.folder, {}, {}, {}});
}

void Outlook::DeleteMessage(size_t store, const std::string& entryId)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    StoreModel& model = model_->StoreAt(store);
    const std::string id = Unhex(entryId);
    // Copied before the erase that destroys it; the event needs it afterwards.
    const std::string parent = model.places.at(id).folder;
    model.places.erase(id);
    Notify(*model_, store, ChangeEvent {fnevObjectDeleted, MAPI_MESSAGE, id, parent, {}, {}, {}});
}

// With keepId the message just changes its folder; without it the contents are saved under a new
// id and the old id stops opening. Returns the id that is valid afterwards.
std::string Outlook::MoveMessage(size_t store, const std::string& entryId, const std::string& toFolderEntryId,
                                 bool keepId)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    StoreModel& model = model_->StoreAt(store);
    const std::string id = Unhex(entryId);
    const std::string to = Unhex(toFolderEntryId);
    model_->FolderAt(store, to);
    // A copy, since both ways below overwrite or erase the entry it comes from.
    const std::string from = model.places.at(id).folder;
    std::string newId = id;
    if (!keepId) {
        newId = model.messages->NewEntryId();
        model.messages->Save(newId, SavedContents(model, id));
        model.places.erase(id);
    }
    // With keepId this replaces the existing entry, otherwise it adds the one for the new id. Both
    // ways set a new modification time.
    model.places[newId] = MessagePlace {to, model_->Tick()};
    // New id and folder come first, then the old ones. With keepId the two ids are equal and only
    // the folders tell of the move.
    Notify(*model_, store, ChangeEvent {fnevObjectMoved, MAPI_MESSAGE, newId, to, id, from, {}});
    return Hex(newId);
}

// Leaves the original and its modification time alone. The event has the layout of a move: the
// copy first, then the original and its folder.
std::string Outlook::CopyMessageTo(size_t store, const std::string& entryId, const std::string& toFolderEntryId)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    StoreModel& model = model_->StoreAt(store);
    const std::string id = Unhex(entryId);
    const std::string to = Unhex(toFolderEntryId);
    model_->FolderAt(store, to);
    const std::string from = model.places.at(id).folder;
    const std::string copy = model.messages->NewEntryId();
    model.messages->Save(copy, SavedContents(model, id));
    model.places[copy] = MessagePlace {to, model_->Tick()};
    Notify(*model_, store, ChangeEvent {fnevObjectCopied, MAPI_MESSAGE, copy, to, id, from, {}});
    return Hex(copy);
}

std::string Outlook::CreateFolderOutside(size_t store, const std::string& parentEntryId, const std::u16string& name)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    const std::string id = AddFolder(store, parentEntryId, name);
    // Worked out a second time for the event, by the same rule as in AddFolder, which returns no
    // more than the new folder's id.
    const std::string parent = parentEntryId.empty() ? model_->StoreAt(store).top : Unhex(parentEntryId);
    Notify(*model_, store, ChangeEvent {fnevObjectCreated, MAPI_FOLDER, Unhex(id), parent, {}, {}, {}});
    return id;
}

// Changes the display name and keeps the id, so open objects and stored ids go on working. The new
// name is not compared with those of the siblings.
void Outlook::RenameFolder(size_t store, const std::string& folderEntryId, const std::u16string& name)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    FolderNode& node = model_->FolderAt(store, Unhex(folderEntryId));
    node.props[PROP_ID(PR_DISPLAY_NAME_W)] = MakeUnicode(name);
    Notify(*model_, store, ChangeEvent {fnevObjectModified, MAPI_FOLDER, node.id, node.parent, {}, {}, {}});
}

void Outlook::DeleteFolder(size_t store, const std::string& folderEntryId)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    // A copy and not a reference: Vanish erases the node, and the event still needs its id and
    // parent.
    const FolderNode node = model_->FolderAt(store, Unhex(folderEntryId));
    Vanish(store, folderEntryId);
    // One event for the folder itself; the messages and folders that went with it get none.
    Notify(*model_, store, ChangeEvent {fnevObjectDeleted, MAPI_FOLDER, node.id, node.parent, {}, {}, {}});
}

void Outlook::Pause()
{
    model_->notifier->Pause();
}

void Outlook::Resume()
{
    model_->notifier->Resume();
}

void Outlook::DropNext(int count)
{
    model_->notifier->DropNext(count);
}

// Waits without holding the model's lock, so a sink that is called on another thread meanwhile can
// use the model.
bool Outlook::WaitIdle()
{
    return model_->notifier->WaitIdle();
}

std::thread::id Outlook::DeliveryThread() const
{
    return model_->notifier->DeliveryThread();
}

// A copy of the counts. An interface with no living object does not appear, so after a full
// release the map is empty.
std::map<std::string, long> Outlook::LiveObjectsByInterface() const
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    return model_->live;
}

size_t Outlook::LiveConnections() const
{
    return model_->notifier->Connections();
}

// Acts on tables and events made from now on; tables already handed out keep their rows. The
// control API goes on returning long-term ids.
void Outlook::SetShortTermIdsOnly(size_t store, bool shortTermOnly)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    model_->StoreAt(store).shortTermOnly = shortTermOnly;
}

void Outlook::SetShortTermParentIds(bool shortTerm)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    model_->shortTermParents = shortTerm;
}

void Outlook::SetModificationTimesInTables(bool present)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    model_->modificationTimesInTables = present;
}

// Has no effect on a store set to short-term ids, whose tables leave the column out in any case.
void Outlook::SetLongTermIdsInTables(bool present)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    model_->longTermIdsInTables = present;
}

std::string Outlook::StoreEntryId(size_t store) const
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    return Hex(model_->StoreAt(store).id);
}

std::string Outlook::TopEntryId(size_t store) const
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    return Hex(model_->StoreAt(store).top);
}

std::string Outlook::InboxEntryId(size_t store) const
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    return Hex(model_->StoreAt(store).inbox);
}

// Looks at direct children alone and returns every match, since AddFolder allows equal names; a
// test can thus tell one folder from an accidental second one.
std::vector<std::string> Outlook::FoldersNamed(size_t store, const std::string& parentEntryId,
                                               const std::u16string& name) const
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    const StoreModel& model = model_->StoreAt(store);
    std::vector<std::string> found;
    for (const std::string& child : model_->FolderAt(store, Unhex(parentEntryId)).children) {
        const auto display = model.folders.at(child).props.find(PROP_ID(PR_DISPLAY_NAME_W));
        if (display != model.folders.at(child).props.end() && display->second.text == name)
            found.push_back(Hex(child));
    }
    return found;
}

// Gives the stored value or null. Properties computed in Snapshot, such as the content count, are
// not found unless they were stored as well. The pointer leads into the model and outlives the
// lock: use it before the folder is removed, and expect it to show later writes.
const Value* Outlook::FolderProp(size_t store, const std::string& folderEntryId, ULONG tag) const
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    const FolderNode& node = model_->FolderAt(store, Unhex(folderEntryId));
    const auto found = node.props.find(PROP_ID(tag));
    return found == node.props.end() ? nullptr : &found->second;
}

size_t Outlook::LogonCount() const
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    return model_->logons;
}

// Plans the next `times` calls of one operation to fail, counted over all objects together. A new
// plan replaces the old one, and zero or less cancels it. With 2 for Op::Logon, two logons fail
// and the third succeeds.
void Outlook::FailNext(Op op, HRESULT code, int times)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    if (times <= 0)
        model_->failures.erase(op);
    else
        model_->failures[op] = {code, times};
}

// Stays in force and is not counted down. It acts on OpenMsgStore and leaves the store's row in
// the stores table.
void Outlook::FailStoreOpen(size_t store, HRESULT code)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    model_->StoreAt(store).openFault = code;
}

void Outlook::SetProfileColumnsReversed(bool reversed)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    model_->reversedColumns = reversed;
}

// Clears the record when switching off too, so OffQueueCalls has to be read before strict mode is
// ended.
void Outlook::SetStrictThreads(bool strict)
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    model_->strict = strict;
    model_->offQueue.clear();
}

std::vector<std::string> Outlook::OffQueueCalls() const
{
    std::lock_guard<std::recursive_mutex> hold(model_->lock);
    return model_->offQueue;
}

}  // namespace mapisim
