// What the tests of the in-memory MAPI share: a fixture that installs the provider and checks at
// the end that nothing it handed out is still alive, and small builders of MAPI's structures.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mapi/MAPIMemory.h"
#include "tests/mapisim/SimProvider.h"

namespace mapisimtest {

using DVPlatform::MAPIBufferPtr;
using DVPlatform::MAPIRowSetPtr;

// A tag array that lives as long as the object.
class TagArray {
public:
    TagArray(std::initializer_list<ULONG> tags) : storage_(tags.size() + 1)
    {
        storage_[0] = static_cast<ULONG>(tags.size());
        std::copy(tags.begin(), tags.end(), storage_.begin() + 1);
    }
    const SPropTagArray* get() const { return reinterpret_cast<const SPropTagArray*>(storage_.data()); }

private:
    std::vector<ULONG> storage_;
};

inline SPropValue Long(ULONG tag, LONG value)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.l = value;
    return v;
}

inline SPropValue Bool(ULONG tag, bool value)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.b = value ? 1 : 0;
    return v;
}

inline SPropValue Unicode(ULONG tag, const char16_t* text)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.lpszW = const_cast<char16_t*>(text);
    return v;
}

inline SPropValue String8(ULONG tag, const char* text)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.lpszA = const_cast<char*>(text);
    return v;
}

inline SPropValue Binary(ULONG tag, const std::string& bytes)
{
    SPropValue v {};
    v.ulPropTag = tag;
    v.Value.bin.cb = static_cast<ULONG>(bytes.size());
    v.Value.bin.lpb = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return v;
}

// Holds one interface reference and releases it.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* object) : object_(object) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T** out()
    {
        reset();
        return &object_;
    }
    void reset()
    {
        if (object_)
            object_->Release();
        object_ = nullptr;
    }

private:
    T* object_ = nullptr;
};

// The result of one GetProps call.
struct Read {
    HRESULT hr = S_OK;
    ULONG count = 0;
    MAPIBufferPtr<SPropValue> values;
    const SPropValue& operator[](ULONG k) const { return values.get()[k]; }
};

inline std::unique_ptr<Read> GetProps(IMAPIProp* object, const TagArray& tags, ULONG flags = MAPI_UNICODE)
{
    auto read = std::make_unique<Read>();
    read->hr = object->GetProps(tags.get(), flags, &read->count, read->values.Receive());
    return read;
}

inline HRESULT SetProps(IMAPIProp* object, std::vector<SPropValue> values)
{
    return object->SetProps(static_cast<ULONG>(values.size()), values.data(), nullptr);
}

inline std::string Bytes(const SBinary& bin)
{
    return std::string(reinterpret_cast<const char*>(bin.lpb), bin.cb);
}

// Installs the in-memory MAPI with one store; every test must end with nothing alive.
class SimTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        store.reset();
        EXPECT_EQ(provider.LeakReport(), "");
    }

    IMessage* NewMessage() { return store->CreateMessage(store); }

    // Adds a recipient of the given type to `message`.
    void AddRecipient(IMessage* message, const char16_t* name, ULONG type)
    {
        SPropValue props[] = {Unicode(PR_DISPLAY_NAME_W, name), Long(PR_RECIPIENT_TYPE, static_cast<LONG>(type))};
        ADRLIST list {1, {{0, 2, props}}};
        ASSERT_EQ(message->ModifyRecipients(MODRECIP_ADD, &list), S_OK);
    }

    // Adds a saved by-value attachment holding `bytes`.
    void AddAttachment(IMessage* message, const std::string& bytes, const char16_t* name)
    {
        Ref<IAttach> attachment;
        ULONG number = 0;
        ASSERT_EQ(message->CreateAttach(nullptr, 0, &number, attachment.out()), S_OK);
        ASSERT_EQ(SetProps(attachment.get(), {Long(PR_ATTACH_METHOD, ATTACH_BY_VALUE), Binary(PR_ATTACH_DATA_BIN, bytes),
                                              Unicode(PR_ATTACH_LONG_FILENAME_W, name)}),
                  S_OK);
        ASSERT_EQ(attachment->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    }

    mapisim::Provider provider;
    std::shared_ptr<mapisim::Store> store = provider.CreateStore();
};

}  // namespace mapisimtest
