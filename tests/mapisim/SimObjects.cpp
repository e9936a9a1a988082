/*
 * Implements the in-memory MAPI objects: messages, attachments, the address book, and the streams
 * and tables they hand out. PropObject does the property work on a map the derived class supplies,
 * laying computed values over stored ones. An open message or attachment edits its own copy, and
 * saving passes that copy one level up: an embedded message to its attachment, an attachment to
 * its message, a top-level message to the store. A change deep inside therefore reaches the store
 * only when each level is saved, innermost first. Provider::Current() supplies the code page and
 * the faults to simulate.
 */
#include "tests/mapisim/SimObjects.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>

#include "core/text/StringConversions.h"
#include "tests/mapisim/SimProvider.h"

namespace mapisim {

namespace {

// A stream never grows past this: a stand-in has no business holding more.
constexpr uint64_t kMaxStreamBytes = 1u << 30;

// Reference counting and the live-object count for every interface object.
template <typename Iface>
class Counted : public Iface {
public:
    Counted() { NoteObjectCreated(); }
    virtual ~Counted() { NoteObjectDestroyed(); }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

    // IUnknown is handled here for all objects, and Answers names the further interfaces of the
    // concrete class. A refused request leaves null in *object; a granted one adds a reference
    // that the caller must release.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return MAPI_E_INVALID_PARAMETER;
        *object = nullptr;
        if (!(iid == IID_IUnknown) && !Answers(iid))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<Iface*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // Kept in a local because refs_ is gone once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual bool Answers(const IID& iid) const = 0;

private:
    // Starts at 1, and that reference belongs to whoever asked for the object. The factories and
    // the Open and Create methods therefore hand out a new object without another AddRef; adding
    // one would leak it.
    std::atomic<ULONG> refs_ {1};
};

// Eight-bit text is converted through the provider's code page. A value that is not a single
// string, or that cannot be converted, gives an empty text instead of an error, so a display list
// is still built.
std::u16string DisplayText(const Value& v)
{
    if (v.type == PT_UNICODE)
        return v.text;
    Value converted;
    SCODE error = S_OK;
    if (v.type == PT_STRING8 && ConvertForRead(v, PT_UNICODE, Provider::Current().CodePage(), converted, error))
        return converted.text;
    return {};
}

// Unicode text leaves as UTF-16LE, while 8-bit text and binary data are passed on as the bytes
// they are stored in. ValueFromStream does the reverse when a stream is committed.
std::string StreamBytes(const Value& v)
{
    if (v.type == PT_UNICODE) {
        const std::vector<uint8_t> bytes = DraveneStringUtilities::WideToUTF16LEBytes(v.text);
        return std::string(bytes.begin(), bytes.end());
    }
    return v.bytes;
}

Value ValueFromStream(ULONG type, const std::string& bytes)
{
    Value v;
    v.type = type;
    // Clearing the lowest bit of the size cuts off an odd last byte, which cannot form a UTF-16
    // unit: of 5 bytes 4 are used, giving two units.
    if (type == PT_UNICODE)
        v.text = DraveneStringUtilities::UTF16LEBytesToWide(bytes.data(), bytes.size() & ~size_t(1));
    else
        v.bytes = bytes;
    return v;
}

// ---- Streams --------------------------------------------------------------------------------

class SimStream final : public Counted<IStream> {
public:
    // The stream edits its own copy of the bytes, and commit receives the whole buffer. Writes do
    // not reach the property before Commit, and a stream released without it discards them. The
    // owner reference matters because the commit callback holds a plain pointer to the owner,
    // which must outlive the stream.
    SimStream(std::string bytes, bool writable, std::function<void(const std::string&)> commit, IUnknown* owner)
        : bytes_(std::move(bytes)), writable_(writable), commit_(std::move(commit)), owner_(owner)
    {
        if (owner_)
            owner_->AddRef();
    }
    ~SimStream() override
    {
        if (owner_)
            owner_->Release();
    }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (!buffer && count)
            return MAPI_E_INVALID_PARAMETER;
        // Seek may have left the position past the end; then nothing is available and the read
        // succeeds with zero bytes. With 10 bytes and position 8, a request for 4 returns 2.
        const uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const ULONG n = static_cast<ULONG>(std::min<uint64_t>(count, available));
        if (n)
            std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (read)
            *read = n;
        return S_OK;
    }

    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!writable_)
            return MAPI_E_NO_ACCESS;
        if (!buffer && count)
            return MAPI_E_INVALID_PARAMETER;
        ULONG n = count;
        // A simulated short write takes fewer bytes than it was given and still returns S_OK, so a
        // caller has to look at `written` and send the rest.
        if (const auto& limit = Provider::Current().faults().shortStreamWrite)
            n = std::min(n, *limit);
        if (position_ + n > kMaxStreamBytes)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        // Writing past the end fills the gap with zero bytes: 2 bytes written at position 10 of a
        // 4-byte stream make it 12 bytes long, with bytes 4 to 9 zero. A write inside the existing
        // data overwrites it and leaves the length alone.
        if (position_ + n > bytes_.size())
            bytes_.resize(position_ + n);
        if (n)
            std::memcpy(bytes_.data() + position_, buffer, n);
        position_ += n;
        if (written)
            *written = n;
        return S_OK;
    }

    HRESULT Seek(int64_t move, ULONG origin, uint64_t* position) override
    {
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
        case STREAM_SEEK_END: base = static_cast<int64_t>(bytes_.size()); break;
        default: return MAPI_E_INVALID_PARAMETER;
        }
        // The target must lie between 0 and kMaxStreamBytes, and a refused move leaves the
        // position as it was. The upper bound is checked in unsigned arithmetic, so a huge forward
        // move cannot overflow. From the end of a 10-byte stream, a move of -3 gives position 7
        // and one of -11 is refused.
        if ((move < 0 && base + move < 0) || (move > 0 && static_cast<uint64_t>(base) + move > kMaxStreamBytes))
            return MAPI_E_INVALID_PARAMETER;
        position_ = static_cast<uint64_t>(base + move);
        if (position)
            *position = position_;
        return S_OK;
    }

    // May be called repeatedly; each call replaces the property with all the bytes written so far.
    // On a stream opened for reading it succeeds and changes nothing.
    HRESULT Commit(ULONG) override
    {
        if (writable_ && commit_)
            commit_(bytes_);
        return S_OK;
    }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IStream; }

private:
    std::string bytes_;
    uint64_t position_ = 0;
    bool writable_;
    std::function<void(const std::string&)> commit_;
    IUnknown* owner_;
};

// ---- Tables ---------------------------------------------------------------------------------

class SimTable final : public Counted<IMAPITable> {
public:
    // The rows are a snapshot: later edits of the message do not show in a table already handed
    // out. Until SetColumns is called, the columns are the union of the tags in all rows, sorted
    // and without duplicates. An id stored with two types in different rows therefore gives two
    // columns.
    explicit SimTable(std::vector<PropMap> rows) : rows_(std::move(rows))
    {
        for (const PropMap& row : rows_)
            for (const auto& [id, value] : row)
                columns_.push_back(PROP_TAG(value.type, id));
        std::sort(columns_.begin(), columns_.end());
        columns_.erase(std::unique(columns_.begin(), columns_.end()), columns_.end());
    }

    HRESULT SetColumns(const SPropTagArray* columns, ULONG) override
    {
        if (!columns)
            return MAPI_E_INVALID_PARAMETER;
        // The caller's order and duplicates are kept, since cells are matched to columns by
        // position. A tag that no row has is accepted and reads as an error cell.
        columns_.assign(columns->aulPropTag, columns->aulPropTag + columns->cValues);
        return S_OK;
    }

    HRESULT QueryRows(LONG rowCount, ULONG, SRowSet** rows) override
    {
        if (!rows)
            return MAPI_E_INVALID_PARAMETER;
        *rows = nullptr;
        if (rowCount <= 0)
            return MAPI_E_INVALID_PARAMETER;
        // At the end of the table the call still succeeds, with an empty row set, which is how a
        // reading loop knows to stop. With 5 rows and the cursor at 3, a request for 10 gives 2
        // rows and the next one gives 0.
        const size_t left = cursor_ < rows_.size() ? rows_.size() - cursor_ : 0;
        const auto count = static_cast<ULONG>(std::min<size_t>(static_cast<size_t>(rowCount), left));
        void* block = nullptr;
        if (SimAllocate(static_cast<ULONG>(CbNewSRowSet(count)), &block) != S_OK)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        std::memset(block, 0, CbNewSRowSet(count));
        auto* set = static_cast<SRowSet*>(block);
        const int codePage = Provider::Current().CodePage();
        for (ULONG r = 0; r < count; ++r) {
            const PropMap& row = rows_[cursor_ + r];
            std::vector<Cell> cells;
            for (ULONG tag : columns_)
                cells.push_back(CellOf(row, tag, codePage));
            SPropValue* values = PackCells(cells, SimAllocate);
            if (!values) {
                // Only the first r rows have their values by now, so the count is set to r before
                // the set is freed. The cursor has not moved, so the same rows can be asked for
                // again.
                set->cRows = r;
                NoteRowSet(set);
                SimFreeProws(set);
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            set->aRow[r].cValues = static_cast<ULONG>(cells.size());
            set->aRow[r].lpProps = values;
        }
        set->cRows = count;
        cursor_ += count;
        NoteRowSet(set);
        *rows = set;
        return S_OK;
    }

    HRESULT GetRowCount(ULONG, ULONG* count) override
    {
        if (!count)
            return MAPI_E_INVALID_PARAMETER;
        *count = static_cast<ULONG>(rows_.size());
        return S_OK;
    }

    HRESULT SortTable(const SSortOrderSet* order, ULONG) override
    {
        if (!order)
            return MAPI_E_INVALID_PARAMETER;
        const std::vector<SSortOrder> keys(order->aSort, order->aSort + order->cSorts);
        const int codePage = Provider::Current().CodePage();
        // The first key that tells two rows apart decides, and rows equal under all keys keep
        // their earlier order. Values are converted to the type named in the key before they are
        // compared, so rows that store the same property as 8-bit and as Unicode text sort
        // together.
        std::stable_sort(rows_.begin(), rows_.end(), [&](const PropMap& a, const PropMap& b) {
            for (const SSortOrder& key : keys) {
                Value va, vb;
                const bool hasA = KeyOf(a, key.ulPropTag, codePage, va);
                const bool hasB = KeyOf(b, key.ulPropTag, codePage, vb);
                int order = CompareValues(hasA ? &va : nullptr, hasB ? &vb : nullptr);
                if (key.ulOrder == TABLE_SORT_DESCEND)
                    order = -order;
                if (order != 0)
                    return order < 0;
            }
            return false;
        });
        // The old position means nothing in the new order, so reading starts again at the first
        // row.
        cursor_ = 0;
        return S_OK;
    }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IMAPITable; }

private:
    // A missing or inconvertible value becomes a cell of type PT_ERROR that keeps the property id
    // and carries the reason. The row thus has one cell for each column, and a caller can index
    // cells by column but must check the type first.
    static Cell CellOf(const PropMap& row, ULONG tag, int codePage)
    {
        const ULONG id = PROP_ID(tag);
        const auto found = row.find(id);
        if (found == row.end())
            return Cell {PROP_TAG(PT_ERROR, id), MakeError(MAPI_E_NOT_FOUND)};
        Value out;
        SCODE error = S_OK;
        if (!ConvertForRead(found->second, PROP_TYPE(tag), codePage, out, error))
            return Cell {PROP_TAG(PT_ERROR, id), MakeError(error)};
        return Cell {PROP_TAG(out.type, id), out};
    }

    // False both for a missing value and for one that does not convert to the key's type;
    // SortTable then passes null to the comparison, so the two cases sort alike.
    static bool KeyOf(const PropMap& row, ULONG tag, int codePage, Value& out)
    {
        const auto found = row.find(PROP_ID(tag));
        SCODE error = S_OK;
        return found != row.end() && ConvertForRead(found->second, PROP_TYPE(tag), codePage, out, error);
    }

    std::vector<PropMap> rows_;
    std::vector<ULONG> columns_;
    size_t cursor_ = 0;
};

// ---- Property objects -----------------------------------------------------------------------

template <typename Iface>
class PropObject : public Counted<Iface> {
public:
    // With a tag list, the answer has one cell per tag, in the order asked for. Without one, it
    // has one cell per property, in id order. MAPI_W_ERRORS_RETURNED is a success code: the array
    // is there, must be freed by the caller, and has PT_ERROR cells for what could not be read.
    HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count, SPropValue** values) override
    {
        if (!count || !values)
            return MAPI_E_INVALID_PARAMETER;
        *count = 0;
        *values = nullptr;
        if (const auto& fault = Provider::Current().faults().getPropsNullArray)
            return *fault;
        // The computed values stand over the stored ones; the stored map is read in place, as a
        // provider answers a few asked-for tags without copying the object.
        const PropMap& stored = Props();
        PropMap computed;
        AddComputed(computed);
        // The returned pointer leads into one of the two maps, so neither may be changed until the
        // cells have been built.
        auto lookup = [&](ULONG id) -> const Value* {
            if (const auto found = computed.find(id); found != computed.end())
                return &found->second;
            const auto found = stored.find(id);
            return found != stored.end() ? &found->second : nullptr;
        };
        const int codePage = Provider::Current().CodePage();
        std::vector<Cell> cells;
        // One cell for every tag asked for, or for every value: grown cell by cell, the moves of
        // the values already in it were a tenth of a converter's reading.
        cells.reserve(tags ? tags->cValues : stored.size() + computed.size());
        bool errors = false;
        auto addFound = [&](ULONG id, const Value* found, ULONG wanted) {
            Value out;
            SCODE error = MAPI_E_NOT_FOUND;
            // PT_OBJECT is not returned as a value and stays MAPI_E_NOT_FOUND, as does a missing
            // property; such contents are reached through OpenProperty.
            if (found && wanted != PT_OBJECT && ConvertForRead(*found, wanted, codePage, out, error)) {
                // The tag is built before the value is moved: braces evaluate their members from
                // left to right, so out.type is still intact when it is read.
                cells.push_back(Cell {PROP_TAG(out.type, id), std::move(out)});
                return;
            }
            cells.push_back(Cell {PROP_TAG(PT_ERROR, id), MakeError(error)});
            errors = true;
        };
        if (!tags) {
            // Both maps walked in id order, a computed value standing over a stored one: a merged
            // copy of the object's properties was most of the time of reading all of them.
            auto addInItsOwnType = [&](ULONG id, const Value& value) {
                ULONG wanted = value.type;
                const ULONG base = wanted & ~MV_FLAG;
                // Text is returned in the width the caller chose with MAPI_UNICODE, whatever width
                // it is stored in. The multi-value flag is taken off for the test and put back, so
                // a list of strings stays a list.
                if (base == PT_STRING8 || base == PT_UNICODE)
                    wanted = (wanted & MV_FLAG) | ((flags & MAPI_UNICODE) ? PT_UNICODE : PT_STRING8);
                addFound(id, &value, wanted);
            };
            auto s = stored.begin();
            auto c = computed.begin();
            while (s != stored.end() || c != computed.end()) {
                // With stored ids 1, 3, 5 and computed ids 3, 4, the walk gives 1, computed 3,
                // computed 4 and 5. On an equal id the stored iterator moves on too; otherwise the
                // property would appear twice.
                if (c == computed.end() || (s != stored.end() && s->first < c->first)) {
                    addInItsOwnType(s->first, s->second);
                    ++s;
                    continue;
                }
                if (s != stored.end() && s->first == c->first)
                    ++s;
                addInItsOwnType(c->first, c->second);
                ++c;
            }
        } else {
            for (ULONG k = 0; k < tags->cValues; ++k) {
                const ULONG id = PROP_ID(tags->aulPropTag[k]);
                addFound(id, lookup(id), PROP_TYPE(tags->aulPropTag[k]));
            }
        }
        SPropValue* packed = PackCells(cells, SimAllocate);
        if (!packed)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        *count = static_cast<ULONG>(cells.size());
        *values = packed;
        return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
    }

    HRESULT SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) override
    {
        if (problems)
            *problems = nullptr;
        if (count && !values)
            return MAPI_E_INVALID_PARAMETER;
        const auto& refusals = Provider::Current().faults().refuseSetProps;
        // A refusal that is not a warning fails the whole call, so it is looked for in all values
        // before the first one is written; the object is then unchanged.
        for (ULONG k = 0; k < count; ++k) {
            const auto refused = refusals.find(PROP_ID(values[k].ulPropTag));
            if (refused != refusals.end() && !refused->second.asWarning)
                return refused->second.code;
        }
        // From here on a bad value is only noted with its index, and the others are still set.
        // Setting PR_SUBJECT and PR_HASATTACH together on a message stores the subject, reports
        // index 1 as MAPI_E_COMPUTED and returns S_OK. A caller that passes no `problems` pointer
        // does not learn of it.
        std::vector<SPropProblem> found;
        for (ULONG k = 0; k < count; ++k) {
            const ULONG tag = values[k].ulPropTag;
            const auto refused = refusals.find(PROP_ID(tag));
            if (refused != refusals.end()) {
                found.push_back(SPropProblem {k, tag, refused->second.code});
                continue;
            }
            if (IsComputed(PROP_ID(tag))) {
                found.push_back(SPropProblem {k, tag, MAPI_E_COMPUTED});
                continue;
            }
            if (!KnownId(PROP_ID(tag))) {
                found.push_back(SPropProblem {k, tag, MAPI_E_INVALID_PARAMETER});
                continue;
            }
            Value value;
            SCODE error = S_OK;
            if (!FromPropValue(values[k], value, error)) {
                found.push_back(SPropProblem {k, tag, error});
                continue;
            }
            // The map is keyed by id without the type, so a value of another type replaces the old
            // one instead of standing beside it.
            Props()[PROP_ID(tag)] = std::move(value);
        }
        if (problems && !found.empty()) {
            void* block = nullptr;
            if (SimAllocate(static_cast<ULONG>(CbNewSPropProblemArray(static_cast<ULONG>(found.size()))), &block) != S_OK)
                return MAPI_E_NOT_ENOUGH_MEMORY;
            auto* array = static_cast<SPropProblemArray*>(block);
            array->cProblem = static_cast<ULONG>(found.size());
            std::copy(found.begin(), found.end(), array->aProblem);
            *problems = array;
        }
        return S_OK;
    }

    HRESULT GetIDsFromNames(ULONG count, MAPINAMEID** names, ULONG flags, SPropTagArray** tags) override
    {
        if (!tags)
            return MAPI_E_INVALID_PARAMETER;
        *tags = nullptr;
        // An object without a store, such as the address book, cannot map names to ids.
        Store* store = StoreOf();
        if (!store)
            return MAPI_E_NO_SUPPORT;
        // Listing every name of the store is not modelled.
        if (!names || count == 0)
            return MAPI_E_NO_SUPPORT;
        void* block = nullptr;
        if (SimAllocate(static_cast<ULONG>(CbNewSPropTagArray(count)), &block) != S_OK)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        auto* array = static_cast<SPropTagArray*>(block);
        array->cValues = count;
        bool errors = false;
        for (ULONG k = 0; k < count; ++k) {
            const MAPINAMEID* name = names[k];
            ULONG id = 0;
            if (name && name->lpguid && (name->ulKind == MNID_ID || (name->ulKind == MNID_STRING && name->Kind.lpwstrName))) {
                PropName key;
                key.guid = *name->lpguid;
                key.isString = name->ulKind == MNID_STRING;
                if (key.isString)
                    key.name = name->Kind.lpwstrName;
                else
                    key.id = name->Kind.lID;
                id = store->IdOfName(key, (flags & MAPI_CREATE) != 0);
            }
            // The result keeps one entry per name, so positions match the caller's list. A found
            // name has its id with PT_UNSPECIFIED, as a name says nothing about the value's type;
            // the caller adds the type. An invalid name, or an unknown one without MAPI_CREATE,
            // gives id 0 with PT_ERROR and turns the result into a warning.
            array->aulPropTag[k] = id ? PROP_TAG(PT_UNSPECIFIED, id) : PROP_TAG(PT_ERROR, 0);
            errors = errors || id == 0;
        }
        *tags = array;
        return errors ? MAPI_W_ERRORS_RETURNED : S_OK;
    }

    HRESULT SaveChanges(ULONG flags) override { return Save(flags); }

    HRESULT CopyTo(ULONG, const IID*, const SPropTagArray*, ULONG_PTR, void*, const IID*, void*, ULONG,
                   SPropProblemArray** problems) override
    {
        if (problems)
            *problems = nullptr;
        return MAPI_E_NO_SUPPORT;
    }

    // Only IStream is served here, and only for binary and single string properties; requests for
    // another interface go to OpenObject. MAPI_MODIFY alone needs an existing value and starts
    // from its contents, while MAPI_CREATE starts from an empty stream even when there is a value.
    // The old value stays in place until the stream is committed.
    HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG, ULONG flags, IUnknown** object) override
    {
        if (!object || !iid)
            return MAPI_E_INVALID_PARAMETER;
        *object = nullptr;
        // A fault registered under PR_NULL applies to all properties. Another one is matched by id
        // alone, so it also hits the same property opened with a different string type.
        if (const auto& fault = Provider::Current().faults().openProperty)
            if (fault->first == PR_NULL || PROP_ID(fault->first) == PROP_ID(tag))
                return fault->second;
        if (!(*iid == IID_IStream))
            return OpenObject(tag, iid, flags, object);
        const ULONG type = PROP_TYPE(tag);
        if (type != PT_BINARY && type != PT_STRING8 && type != PT_UNICODE)
            return MAPI_E_NO_SUPPORT;
        const ULONG id = PROP_ID(tag);
        const bool create = (flags & MAPI_CREATE) != 0;
        std::string content;
        if (!create) {
            PropMap computed;
            AddComputed(computed);
            const PropMap& stored = Props();
            const Value* found = nullptr;
            if (const auto at = computed.find(id); at != computed.end())
                found = &at->second;
            else if (const auto kept = stored.find(id); kept != stored.end())
                found = &kept->second;
            if (!found)
                return MAPI_E_NOT_FOUND;
            Value converted;
            SCODE error = S_OK;
            // The value is converted to the type in the requested tag, and Commit stores it back
            // under that type. Opening Unicode text as PT_STRING8 for writing therefore leaves an
            // 8-bit property behind.
            if (!ConvertForRead(*found, type, Provider::Current().CodePage(), converted, error))
                return error;
            content = StreamBytes(converted);
        }
        const bool writable = create || (flags & MAPI_MODIFY);
        // A computed property may be streamed for reading, but a committed write to it would be
        // hidden behind the computed value, so it is refused at once.
        if (writable && IsComputed(id))
            return MAPI_E_COMPUTED;
        if (!KnownId(id))
            return MAPI_E_INVALID_PARAMETER;
        *object = new SimStream(std::move(content), writable,
                                [this, id, type](const std::string& bytes) { Props()[id] = ValueFromStream(type, bytes); },
                                this);
        return S_OK;
    }

protected:
    // An id of the named range is known only once the store has given it to a name.
    bool KnownId(ULONG id) const
    {
        PropName name;
        return id < MAPI_NAMED_PROP_FIRST_ID || (StoreOf() && StoreOf()->NameOfId(id, name));
    }

    // The live map, not a copy: SetProps and stream commits write straight into it. AddComputed
    // supplies what is laid over it on reading, and IsComputed decides which ids refuse writing.
    // The two need not cover the same ids: a message computes PR_MESSAGE_FLAGS on reading and
    // still lets it be set.
    virtual PropMap& Props() = 0;
    virtual void AddComputed(PropMap&) const {}
    virtual bool IsComputed(ULONG) const { return false; }
    virtual Store* StoreOf() const { return nullptr; }
    virtual HRESULT Save(ULONG flags) = 0;
    virtual HRESULT OpenObject(ULONG, const IID*, ULONG, IUnknown**) { return MAPI_E_NO_SUPPORT; }
};

class SimAttach;

// Top-level messages have no parent and may have an entry id; embedded ones have the attachment
// they were opened from as parent and no entry id. Save and AddComputed choose their behaviour by
// that pointer.
class SimMessage final : public PropObject<IMessage> {
public:
    SimMessage(std::shared_ptr<Store> store, MessageData data, std::string entryId, SimAttach* parent);
    ~SimMessage() override;

    HRESULT GetAttachmentTable(ULONG, IMAPITable** table) override
    {
        if (!table)
            return MAPI_E_INVALID_PARAMETER;
        std::vector<PropMap> rows;
        for (const AttachmentData& attachment : data_.attachments) {
            PropMap row = attachment.props;
            // The data itself is left out, so listing attachments does not copy it; a reader opens
            // the attachment to get it. The number is added from its own field, because it is not
            // kept among the properties.
            row.erase(PROP_ID(PR_ATTACH_DATA_BIN));
            row[PROP_ID(PR_ATTACH_NUM)] = MakeLong(PT_LONG, attachment.number);
            rows.push_back(std::move(row));
        }
        *table = NewTable(std::move(rows));
        return S_OK;
    }

    HRESULT OpenAttach(ULONG number, const IID*, ULONG, IAttach** attachment) override;
    HRESULT CreateAttach(const IID*, ULONG, ULONG* number, IAttach** attachment) override;

    HRESULT GetRecipientTable(ULONG, IMAPITable** table) override
    {
        if (!table)
            return MAPI_E_INVALID_PARAMETER;
        std::vector<PropMap> rows;
        for (const RecipientData& recipient : data_.recipients) {
            PropMap row = recipient.props;
            row[PROP_ID(PR_ROWID)] = MakeLong(PT_LONG, recipient.rowId);
            rows.push_back(std::move(row));
        }
        *table = NewTable(std::move(rows));
        return S_OK;
    }

    HRESULT ModifyRecipients(ULONG flags, const ADRLIST* list) override
    {
        if (const auto& fault = Provider::Current().faults().modifyRecipients)
            return *fault;
        if (!list)
            return MAPI_E_INVALID_PARAMETER;
        // No mode bit means the entries replace the whole table; one bit adds, modifies or
        // removes, and a combination is refused.
        const ULONG mode = flags & (MODRECIP_ADD | MODRECIP_MODIFY | MODRECIP_REMOVE);
        if (mode != 0 && mode != MODRECIP_ADD && mode != MODRECIP_MODIFY && mode != MODRECIP_REMOVE)
            return MAPI_E_INVALID_PARAMETER;
        // Every entry is checked before the table changes: a bad one changes nothing.
        std::vector<std::pair<std::optional<ULONG>, PropMap>> entries;
        for (ULONG e = 0; e < list->cEntries; ++e) {
            const ADRENTRY& entry = list->aEntries[e];
            if (entry.cValues && !entry.rgPropVals)
                return MAPI_E_INVALID_PARAMETER;
            std::optional<ULONG> rowId;
            PropMap props;
            for (ULONG k = 0; k < entry.cValues; ++k) {
                const SPropValue& value = entry.rgPropVals[k];
                // The row id is taken out of the properties and kept apart. It selects the row for
                // modify and remove, which fail without it, and is ignored when rows are added or
                // replaced, since those get a new id.
                if (value.ulPropTag == PR_ROWID) {
                    rowId = value.Value.ul;
                    continue;
                }
                // Cells without a value are skipped, so a row read from a table can be handed back
                // even if some of its columns were not found.
                if (PROP_TYPE(value.ulPropTag) == PT_ERROR || PROP_TYPE(value.ulPropTag) == PT_NULL)
                    continue;
                Value stored;
                SCODE error = S_OK;
                if (!FromPropValue(value, stored, error) || !KnownId(PROP_ID(value.ulPropTag)))
                    return MAPI_E_INVALID_PARAMETER;
                props[PROP_ID(value.ulPropTag)] = std::move(stored);
            }
            if ((mode == MODRECIP_MODIFY || mode == MODRECIP_REMOVE) && !rowId)
                return MAPI_E_INVALID_PARAMETER;
            entries.emplace_back(rowId, std::move(props));
        }
        auto findRow = [this](ULONG rowId) {
            return std::find_if(data_.recipients.begin(), data_.recipients.end(),
                                [rowId](const RecipientData& r) { return r.rowId == rowId; });
        };
        // The ids are looked up before the first edit, so an unknown one fails the call with the
        // table untouched. Dereferencing entry.first is valid here, because entries without a row
        // id were refused above in these modes.
        if (mode == MODRECIP_MODIFY || mode == MODRECIP_REMOVE)
            for (const auto& entry : entries)
                if (findRow(*entry.first) == data_.recipients.end())
                    return MAPI_E_NOT_FOUND;
        if (mode == 0)
            data_.recipients.clear();
        for (auto& [rowId, props] : entries) {
            if (mode == MODRECIP_REMOVE) {
                data_.recipients.erase(findRow(*rowId));
            } else if (mode == MODRECIP_MODIFY) {
                // Modify replaces the whole property set of the row: what the entry leaves out is
                // gone. The row keeps its id and its place.
                findRow(*rowId)->props = std::move(props);
            } else {
                // The counter goes on after a replacement, so an old row id does not come to mean
                // another recipient. Replacing rows 0 and 1 by a single entry gives row 2.
                data_.recipients.push_back(RecipientData {data_.nextRowId++, std::move(props)});
            }
        }
        return S_OK;
    }

    const MessageData& Data() const { return data_; }
    Store* GetStore() const { return store_.get(); }
    const std::shared_ptr<Store>& SharedStore() const { return store_; }
    // Saving an attachment again replaces the entry with its number; the first save appends it.
    // The order is therefore that of first saving: if 0 and 1 are created and 1 is saved first,
    // the list is 1, 0.
    void StoreAttachment(const AttachmentData& attachment)
    {
        for (AttachmentData& existing : data_.attachments)
            if (existing.number == attachment.number) {
                existing = attachment;
                return;
            }
        data_.attachments.push_back(attachment);
    }
    // A number is used up when the attachment is created, even if that attachment is never saved.
    ULONG TakeAttachmentNumber() { return data_.nextAttachmentNumber++; }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IMAPIProp || iid == IID_IMessage; }
    PropMap& Props() override { return data_.props; }
    void AddComputed(PropMap& props) const override
    {
        AddComputedMessageProps(data_, props);
        // There is an entry id to show only for a top-level message that has one, so a new message
        // reads PR_ENTRYID as not found until its first save. Writing it is refused by IsComputed
        // in all cases.
        if (!parent_ && !entryId_.empty())
            props[PROP_ID(PR_ENTRYID)] = MakeBinary(entryId_);
    }
    bool IsComputed(ULONG id) const override { return IsComputedMessageProp(id) || id == PROP_ID(PR_ENTRYID); }
    Store* StoreOf() const override { return store_.get(); }
    HRESULT Save(ULONG flags) override;

private:
    std::shared_ptr<Store> store_;
    MessageData data_;
    std::string entryId_;
    SimAttach* parent_;
};

class SimAttach final : public PropObject<IAttach> {
public:
    // The reference keeps the message alive for as long as the attachment is open, since saving
    // and name lookup go through it.
    SimAttach(SimMessage* owner, AttachmentData data) : owner_(owner), data_(std::move(data)) { owner_->AddRef(); }
    ~SimAttach() override { owner_->Release(); }

    // Called when a message opened from this attachment is saved. It changes this open attachment
    // alone; the owning message sees the new contents after the attachment's own SaveChanges.
    void SetEmbedded(const MessageData& message) { data_.embedded = std::make_shared<MessageData>(CopyMessage(message)); }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IMAPIProp || iid == IID_IAttachment; }
    PropMap& Props() override { return data_.props; }
    void AddComputed(PropMap& props) const override { props[PROP_ID(PR_ATTACH_NUM)] = MakeLong(PT_LONG, data_.number); }
    bool IsComputed(ULONG id) const override { return id == PROP_ID(PR_ATTACH_NUM); }
    Store* StoreOf() const override { return owner_->GetStore(); }
    HRESULT Save(ULONG) override
    {
        // Copying the struct copies only the pointer to the embedded message, so that message is
        // cloned as well. Without this the saved attachment and the open one would share it.
        AttachmentData copy = data_;
        if (copy.embedded)
            copy.embedded = std::make_shared<MessageData>(CopyMessage(*copy.embedded));
        owner_->StoreAttachment(copy);
        return S_OK;
    }
    // With MAPI_CREATE the new message starts empty, and contents embedded earlier stay until it
    // is saved. Otherwise it opens on a deep copy, so its edits can be dropped by releasing it
    // unsaved. The new object refers back to this attachment and so keeps both it and the owning
    // message alive.
    HRESULT OpenObject(ULONG tag, const IID* iid, ULONG flags, IUnknown** object) override
    {
        if (PROP_ID(tag) != PROP_ID(PR_ATTACH_DATA_OBJ) || !(*iid == IID_IMessage))
            return MAPI_E_NO_SUPPORT;
        MessageData contents;
        if (!(flags & MAPI_CREATE)) {
            if (!data_.embedded)
                return MAPI_E_NOT_FOUND;
            contents = CopyMessage(*data_.embedded);
        }
        *object = new SimMessage(owner_->SharedStore(), std::move(contents), std::string(), this);
        return S_OK;
    }

private:
    SimMessage* owner_;
    AttachmentData data_;
};

// Defined after SimAttach, as is the destructor, because calling its AddRef and Release needs the
// complete class.
SimMessage::SimMessage(std::shared_ptr<Store> store, MessageData data, std::string entryId, SimAttach* parent)
    : store_(std::move(store)), data_(std::move(data)), entryId_(std::move(entryId)), parent_(parent)
{
    if (parent_)
        parent_->AddRef();
}

SimMessage::~SimMessage()
{
    if (parent_)
        parent_->Release();
}

HRESULT SimMessage::OpenAttach(ULONG number, const IID*, ULONG, IAttach** attachment)
{
    if (!attachment)
        return MAPI_E_INVALID_PARAMETER;
    *attachment = nullptr;
    for (const AttachmentData& existing : data_.attachments)
        if (existing.number == number) {
            // The attachment gets a copy, so two opens of the same number are independent and the
            // one saved last wins. An attachment that was created but not yet saved is not in the
            // list and gives MAPI_E_NOT_FOUND.
            AttachmentData copy = existing;
            if (copy.embedded)
                copy.embedded = std::make_shared<MessageData>(CopyMessage(*copy.embedded));
            *attachment = new SimAttach(this, std::move(copy));
            return S_OK;
        }
    return MAPI_E_NOT_FOUND;
}

HRESULT SimMessage::CreateAttach(const IID*, ULONG, ULONG* number, IAttach** attachment)
{
    if (!attachment)
        return MAPI_E_INVALID_PARAMETER;
    *attachment = nullptr;
    // Checked before a number is taken, so a simulated failure does not leave a gap in the
    // numbering.
    if (const auto& fault = Provider::Current().faults().createAttach)
        return *fault;
    AttachmentData data;
    data.number = TakeAttachmentNumber();
    if (number)
        *number = data.number;
    *attachment = new SimAttach(this, std::move(data));
    return S_OK;
}

HRESULT SimMessage::Save(ULONG)
{
    if (parent_) {
        parent_->SetEmbedded(data_);
        return S_OK;
    }
    // The entry id is made at the first save and kept in the object, so later saves go to the same
    // entry instead of making a second message.
    if (entryId_.empty())
        entryId_ = store_->NewEntryId();
    store_->Save(entryId_, data_);
    return S_OK;
}

// ---- Address book ---------------------------------------------------------------------------

class SimAddressBook final : public PropObject<IAddrBook> {
public:
    HRESULT CreateOneOff(const char16_t* displayName, const char16_t* addressType, const char16_t* address,
                         ULONG flags, ULONG* entryIdSize, ENTRYID** entryId) override
    {
        if (!entryIdSize || !entryId)
            return MAPI_E_INVALID_PARAMETER;
        *entryIdSize = 0;
        *entryId = nullptr;
        if (!displayName || !addressType || !address)
            return MAPI_E_INVALID_PARAMETER;
        // The strings are UTF-16 here; an 8-bit one-off is not built.
        if (!(flags & MAPI_UNICODE))
            return MAPI_E_BAD_CHARWIDTH;
        // The entry id is built as 4 zero bytes, the one-off UID, 2 zero bytes, the flags with the
        // low byte first, and then display name, address type and address in UTF-16LE, each ended
        // by a 2-byte zero. With the 16-byte UID the head takes 24 bytes; texts of 3, 4 and 5
        // units add 8, 10 and 12, which makes 54.
        std::string bytes(4, '\0');
        bytes.append(reinterpret_cast<const char*>(MAPI_ONE_OFF_UID), sizeof(MAPI_ONE_OFF_UID));
        const uint16_t oneOffFlags = MAPI_ONE_OFF_UNICODE | ((flags & MAPI_SEND_NO_RICH_INFO) ? MAPI_ONE_OFF_NO_RICH_INFO : 0);
        bytes.append(2, '\0');
        bytes.push_back(static_cast<char>(oneOffFlags & 0xFF));
        bytes.push_back(static_cast<char>(oneOffFlags >> 8));
        for (const char16_t* text : {displayName, addressType, address}) {
            const std::u16string value(text);
            const std::vector<uint8_t> utf16 = DraveneStringUtilities::WideToUTF16LEBytes(value);
            bytes.append(utf16.begin(), utf16.end());
            bytes.append(2, '\0');
        }
        void* block = nullptr;
        if (SimAllocate(static_cast<ULONG>(bytes.size()), &block) != S_OK)
            return MAPI_E_NOT_ENOUGH_MEMORY;
        std::memcpy(block, bytes.data(), bytes.size());
        *entryIdSize = static_cast<ULONG>(bytes.size());
        *entryId = static_cast<ENTRYID*>(block);
        return S_OK;
    }

protected:
    bool Answers(const IID& iid) const override { return iid == IID_IMAPIProp || iid == IID_IAddrBook; }
    PropMap& Props() override { return props_; }
    // Properties can be set on the address book, but they live only in this object: there is
    // nothing to save them to.
    HRESULT Save(ULONG) override { return MAPI_E_NO_SUPPORT; }

private:
    PropMap props_;
};

}  // namespace

// Returns a top-level message holding one reference for the caller. An empty entry id makes it an
// unsaved message that gets its id at the first save.
IMessage* NewMessageObject(std::shared_ptr<Store> store, MessageData data, std::string entryId)
{
    return new SimMessage(std::move(store), std::move(data), std::move(entryId), nullptr);
}

IAddrBook* NewAddressBook()
{
    return new SimAddressBook();
}

IStream* NewReadStream(std::string bytes)
{
    // Without a commit callback and an owner the stream stands alone: it owns its bytes, and
    // writing to it gives MAPI_E_NO_ACCESS.
    return new SimStream(std::move(bytes), false, nullptr, nullptr);
}

IMAPITable* NewTable(std::vector<PropMap> rows)
{
    return new SimTable(std::move(rows));
}

// The pointer leads to the live contents of the open message, unsaved edits included, and is valid
// only while the message is. Null, or an object that is not a SimMessage, gives null.
const MessageData* MessageContents(IMessage* message)
{
    auto* sim = dynamic_cast<SimMessage*>(message);
    return sim ? &sim->Data() : nullptr;
}

Store* MessageStore(IMessage* message)
{
    auto* sim = dynamic_cast<SimMessage*>(message);
    return sim ? sim->GetStore() : nullptr;
}

void AddComputedMessageProps(const MessageData& data, PropMap& props)
{
    const bool hasAttachments = !data.attachments.empty();
    props[PROP_ID(PR_HASATTACH)] = MakeBool(hasAttachments);
    const auto flags = data.props.find(PROP_ID(PR_MESSAGE_FLAGS));
    // The flags may be stored by the caller; only the attachment bit is worked out here. Stored
    // flags of 0x1 read as 0x11 with an attachment, and stored 0x11 reads as 0x1 without one. With
    // neither stored flags nor attachments the property is left out.
    if (flags != data.props.end() || hasAttachments) {
        int64_t value = flags != data.props.end() ? flags->second.i : 0;
        value = hasAttachments ? (value | MSGFLAG_HASATTACH) : (value & ~int64_t(MSGFLAG_HASATTACH));
        props[PROP_ID(PR_MESSAGE_FLAGS)] = MakeLong(PT_LONG, value);
    }
    const std::pair<ULONG, ULONG> lists[] = {{MAPI_TO, PR_DISPLAY_TO_W}, {MAPI_CC, PR_DISPLAY_CC_W}, {MAPI_BCC, PR_DISPLAY_BCC_W}};
    for (const auto& [type, tag] : lists) {
        std::u16string names;
        for (const RecipientData& recipient : data.recipients) {
            const auto kind = recipient.props.find(PROP_ID(PR_RECIPIENT_TYPE));
            // The top four bits of the recipient type can carry flags, so they are masked off
            // before the comparison: 0x10000001 still counts as MAPI_TO. A recipient without a
            // type appears in none of the three lists.
            if (kind == recipient.props.end() || (kind->second.i & 0x0FFFFFFF) != type)
                continue;
            const auto name = recipient.props.find(PROP_ID(PR_DISPLAY_NAME_W));
            if (!names.empty())
                names += u"; ";
            if (name != recipient.props.end())
                names += DisplayText(name->second);
        }
        // Written even when there is no such recipient, so the three lists read as empty text
        // instead of not found.
        props[PROP_ID(tag)] = MakeUnicode(names);
    }
}

// PR_MESSAGE_FLAGS is missing on purpose of the rule above: it must stay writable, because its
// other bits come from the stored value.
bool IsComputedMessageProp(ULONG id)
{
    return id == PROP_ID(PR_HASATTACH) || id == PROP_ID(PR_DISPLAY_TO_W) || id == PROP_ID(PR_DISPLAY_CC_W) ||
           id == PROP_ID(PR_DISPLAY_BCC_W);
}

MessageData CopyMessage(const MessageData& data)
{
    // This copies the embedded messages' pointers only. The loop then gives each attachment its
    // own clone, and the recursion does the same for messages nested further down.
    MessageData copy = data;
    for (AttachmentData& attachment : copy.attachments)
        if (attachment.embedded)
            attachment.embedded = std::make_shared<MessageData>(CopyMessage(*attachment.embedded));
    return copy;
}

}  // namespace mapisim
