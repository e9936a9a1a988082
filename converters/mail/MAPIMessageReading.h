// Small owners and readers over the MAPI objects the message converters walk: a held interface,
// one GetProps answer read by position, and a property read whole as a stream.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/WideString.h"
#include "platform/mapi/MAPIInterfaces.h"
#include "platform/mapi/MAPIMemory.h"

namespace DraveneMIMEEngineCommon::mapiread {

// One reference to an interface, released when the owner goes.
template <typename T>
class Held {
public:
    Held() = default;
    ~Held()
    {
        if (object_)
            object_->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T** Receive() { return &object_; }
    // For calls that hand out an IUnknown.
    IUnknown** ReceiveUnknown() { return reinterpret_cast<IUnknown**>(&object_); }

private:
    T* object_ = nullptr;
};

// A tag array of a fixed length, laid out as SPropTagArray.
template <size_t N>
struct TagList {
    ULONG count = N;
    std::array<ULONG, N> tags;
    const SPropTagArray* get() const { return reinterpret_cast<const SPropTagArray*>(this); }
};

// The values of one GetProps call, by the position of their tag in the request. A value counts
// as present only when it came back with the tag asked for (an error value never does).
class PropSet {
public:
    // False when the call gave no array.
    bool Read(IMAPIProp* object, const SPropTagArray* tags);
    // Over a table row, which the caller keeps alive.
    void Over(const SPropValue* values, ULONG count, const SPropTagArray* tags);

    bool Has(size_t index) const;
    DVWString Text(size_t index) const;
    int32_t Long(size_t index, int32_t fallback = 0) const;
    bool Bool(size_t index) const;
    // Unix seconds of a PT_SYSTIME value.
    int64_t Time(size_t index) const;
    std::string Bytes(size_t index) const;
    std::string Text8(size_t index) const;
    // The value itself when present, for the types the accessors above do not read.
    const SPropValue* Value(size_t index) const;
    // The texts of a PT_MV_UNICODE value; empty when absent.
    std::vector<DVWString> Texts(size_t index) const;

private:
    DVPlatform::MAPIBufferPtr<SPropValue> owned_;
    const SPropValue* values_ = nullptr;
    ULONG count_ = 0;
    const SPropTagArray* tags_ = nullptr;
};

// One named property to resolve: a numeric id, or a string name when `name` is set.
struct NamedProp {
    const GUID* set;
    LONG id;
    const char16_t* name;
    ULONG type;
};

// A GetProps request of plain tags followed by named properties resolved on the object, so that
// every value of an item comes back from one call. A name the object does not know is left out
// of the request and reads as absent.
class PropRequest {
public:
    explicit PropRequest(std::vector<ULONG> plainTags);
    // GetIDsFromNames with flags 0 (nothing is created). False when the call gave no tag array;
    // `result` receives what the call answered.
    bool Resolve(IMAPIProp* object, const std::vector<NamedProp>& names, HRESULT& result);
    const SPropTagArray* get() const { return reinterpret_cast<const SPropTagArray*>(storage_.data()); }
    // The request position of plain tag `index`, and of named property `name` (npos when unresolved).
    size_t Plain(size_t index) const { return index; }
    size_t Named(size_t name) const { return name < named_.size() ? named_[name] : npos; }
    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    std::vector<ULONG> storage_;  // count, then the tags
    size_t plainCount_ = 0;
    std::vector<size_t> named_;
};

// Walks the message's attachment table in order with the given columns and opens each attachment
// whose row `accept` takes, handing it to `use`. True when the table cannot be read (nothing to
// walk) or every accepted attachment was used; false, with `openFailed` logged, when one could not
// be opened, and false when `use` answered false.
bool ForEachAttachment(IMessage* message, const SPropTagArray* columns, const std::function<bool(const PropSet&)>& accept,
                       const std::function<bool(IAttach*)>& use, const char* openFailed);

enum class StreamRead { Read, Missing, Failed };
// The property's whole value, from its start. Missing when the property does not exist; Failed
// when it cannot be opened or a read fails part way.
StreamRead ReadPropStream(IMAPIProp* object, ULONG tag, std::string& bytes);

}  // namespace DraveneMIMEEngineCommon::mapiread
