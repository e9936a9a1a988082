#include "converters/mail/MAPIMessageReading.h"

#include "core/time/EpochConversions.h"

namespace DraveneMIMEEngineCommon::mapiread {

bool PropSet::Read(IMAPIProp* object, const SPropTagArray* tags)
{
    tags_ = tags;
    count_ = 0;
    values_ = nullptr;
    if (!object)
        return false;
    ULONG count = 0;
    const HRESULT hr = object->GetProps(tags, MAPI_UNICODE, &count, owned_.Receive());
    if (FAILED(hr) || !owned_)
        return false;
    values_ = owned_.get();
    count_ = count;
    return true;
}

void PropSet::Over(const SPropValue* values, ULONG count, const SPropTagArray* tags)
{
    owned_.reset();
    values_ = values;
    count_ = values ? count : 0;
    tags_ = tags;
}

bool PropSet::Has(size_t index) const
{
    // An answer shorter than the request, or one holding another tag, is taken as absent.
    return values_ && tags_ && index < count_ && index < tags_->cValues &&
           values_[index].ulPropTag == tags_->aulPropTag[index];
}

DVWString PropSet::Text(size_t index) const
{
    if (!Has(index))
        return {};
    const SPropValue& v = values_[index];
    if (PROP_TYPE(v.ulPropTag) == PT_UNICODE && v.Value.lpszW)
        return DVWString(v.Value.lpszW);
    if (PROP_TYPE(v.ulPropTag) == PT_STRING8 && v.Value.lpszA) {
        DVWString out;
        for (const char* c = v.Value.lpszA; *c; ++c)
            out += char16_t(static_cast<unsigned char>(*c));
        return out;
    }
    return {};
}

std::string PropSet::Text8(size_t index) const
{
    if (!Has(index) || PROP_TYPE(values_[index].ulPropTag) != PT_STRING8 || !values_[index].Value.lpszA)
        return {};
    return values_[index].Value.lpszA;
}

int32_t PropSet::Long(size_t index, int32_t fallback) const
{
    return Has(index) && PROP_TYPE(values_[index].ulPropTag) == PT_LONG ? int32_t(values_[index].Value.l) : fallback;
}

bool PropSet::Bool(size_t index) const
{
    return Has(index) && PROP_TYPE(values_[index].ulPropTag) == PT_BOOLEAN && values_[index].Value.b != 0;
}

int64_t PropSet::Time(size_t index) const
{
    if (!Has(index) || PROP_TYPE(values_[index].ulPropTag) != PT_SYSTIME)
        return 0;
    Utilities::DVFileTime ft;
    ft.dwLowDateTime = values_[index].Value.ft.dwLowDateTime;
    ft.dwHighDateTime = values_[index].Value.ft.dwHighDateTime;
    return Utilities::FileTimeToUnix(ft);
}

std::string PropSet::Bytes(size_t index) const
{
    if (!Has(index) || PROP_TYPE(values_[index].ulPropTag) != PT_BINARY || !values_[index].Value.bin.lpb)
        return {};
    return std::string(reinterpret_cast<const char*>(values_[index].Value.bin.lpb), values_[index].Value.bin.cb);
}

StreamRead ReadPropStream(IMAPIProp* object, ULONG tag, std::string& bytes)
{
    bytes.clear();
    Held<IStream> stream;
    const HRESULT opened = object->OpenProperty(tag, &IID_IStream, 0, 0, stream.ReceiveUnknown());
    if (opened == MAPI_E_NOT_FOUND)
        return StreamRead::Missing;
    if (FAILED(opened) || !stream)
        return StreamRead::Failed;
    if (FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr)))
        return StreamRead::Failed;
    char block[65536];
    for (;;) {
        ULONG got = 0;
        if (FAILED(stream->Read(block, sizeof block, &got)))
            return StreamRead::Failed;
        if (got == 0)
            return StreamRead::Read;
        // A stream that claims more than it was asked for is not trusted.
        if (got > sizeof block)
            return StreamRead::Failed;
        bytes.append(block, got);
    }
}

}  // namespace DraveneMIMEEngineCommon::mapiread
