/*
 * Reads properties, attachments and streams from MAPI objects without making callers check each
 * value. PropRequest builds the tag array to ask for, with named properties appended once an
 * object has resolved them; PropSet then answers by index into that array, from values it fetched
 * itself or from a table row it borrows. ForEachAttachment uses such borrowed rows to choose
 * attachments before opening them, and ReadPropStream reads a value through a stream.
 */
#include "converters/mail/MAPIMessageReading.h"

#include "core/log/GlobalLog.h"
#include "core/time/EpochConversions.h"

namespace DraveneMIMEEngineCommon::mapiread {

bool PropSet::Read(IMAPIProp* object, const SPropTagArray* tags)
{
    // Cleared first, so that after a failed call Has answers false for every index. The tag array
    // is kept by pointer and must outlive the set's use.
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
    // Values from an earlier Read are released here; the new ones stay the caller's and must
    // outlive the set's use.
    owned_.reset();
    values_ = values;
    count_ = values ? count : 0;
    tags_ = tags;
}

// MAPI answers a missing property with its id and the type PT_ERROR, so a request for 0x0037001F
// comes back as 0x0037000A and does not match.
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
        // Widened byte by byte with no code page, so 0xE9 becomes U+00E9; without the cast a
        // signed char would give U+FFE9. Text8 hands out the bytes as they are.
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

const SPropValue* PropSet::Value(size_t index) const
{
    return Has(index) ? &values_[index] : nullptr;
}

std::vector<DVWString> PropSet::Texts(size_t index) const
{
    std::vector<DVWString> out;
    if (!Has(index) || PROP_TYPE(values_[index].ulPropTag) != PT_MV_UNICODE)
        return out;
    const SWStringArray& list = values_[index].Value.MVszW;
    // A null entry keeps its place as an empty text, so positions stay those of the property.
    for (ULONG k = 0; list.lppszW && k < list.cValues; ++k)
        out.emplace_back(list.lppszW[k] ? DVWString(list.lppszW[k]) : DVWString());
    return out;
}

PropRequest::PropRequest(std::vector<ULONG> plainTags) : plainCount_(plainTags.size())
{
    storage_.push_back(static_cast<ULONG>(plainTags.size()));
    storage_.insert(storage_.end(), plainTags.begin(), plainTags.end());
}

bool PropRequest::Resolve(IMAPIProp* object, const std::vector<NamedProp>& names, HRESULT& result)
{
    // Named tags of an earlier call are dropped, so a request can be resolved again for another
    // object.
    storage_.resize(plainCount_ + 1);
    storage_[0] = static_cast<ULONG>(plainCount_);
    named_.assign(names.size(), npos);
    result = MAPI_E_NOT_FOUND;
    if (!object)
        return false;
    std::vector<MAPINAMEID> ids(names.size());
    std::vector<MAPINAMEID*> pointers(names.size());
    // The vectors are sized up front and not grown, since ids and pointers hold addresses into
    // them.
    std::vector<GUID> sets(names.size());
    for (size_t k = 0; k < names.size(); ++k) {
        sets[k] = *names[k].set;
        ids[k].lpguid = &sets[k];
        if (names[k].name) {
            ids[k].ulKind = MNID_STRING;
            ids[k].Kind.lpwstrName = const_cast<char16_t*>(names[k].name);
        } else {
            ids[k].ulKind = MNID_ID;
            ids[k].Kind.lID = names[k].id;
        }
        pointers[k] = &ids[k];
    }
    DVPlatform::MAPIBufferPtr<SPropTagArray> tags;
    result = object->GetIDsFromNames(static_cast<ULONG>(names.size()), pointers.data(), 0, tags.Receive());
    // The test is on tags, not on result: with some names unknown MAPI still returns the array.
    if (!tags)
        return false;
    for (size_t k = 0; k < names.size() && k < tags->cValues; ++k) {
        const ULONG tag = tags->aulPropTag[k];
        if (PROP_TYPE(tag) == PT_ERROR || PROP_ID(tag) == 0)
            continue;
        // Slot 0 of storage_ is the count, so with two plain tags it has 3 entries and the first
        // name found gets index 2. A name not found keeps npos.
        named_[k] = storage_.size() - 1;
        storage_.push_back(CHANGE_PROP_TYPE(tag, names[k].type));
    }
    storage_[0] = static_cast<ULONG>(storage_.size() - 1);
    return true;
}

// Column 0 must be the attachment number, which OpenAttach is given. The answer is false when an
// attachment cannot be opened or use returns false, and either ends the walk; a table that cannot
// be had gives true with no attachment visited.
bool ForEachAttachment(IMessage* message, const SPropTagArray* columns, const std::function<bool(const PropSet&)>& accept,
                       const std::function<bool(IAttach*)>& use, const char* openFailed)
{
    Held<IMAPITable> table;
    if (FAILED(message->GetAttachmentTable(MAPI_UNICODE, table.Receive())) || !table)
        return true;
    if (FAILED(table->SetColumns(columns, 0)))
        return true;
    for (;;) {
        DVPlatform::MAPIRowSetPtr rows;
        if (FAILED(table->QueryRows(1, 0, rows.Receive())) || !rows || rows->cRows == 0)
            return true;
        PropSet row;
        // row borrows from rows, which is freed at the end of this turn, so accept must not keep
        // the set.
        row.Over(rows->aRow[0].lpProps, rows->aRow[0].cValues, columns);
        if (!row.Has(0) || !accept(row))
            continue;
        Held<IAttach> attachment;
        if (FAILED(message->OpenAttach(static_cast<ULONG>(row.Long(0)), nullptr, 0, attachment.Receive())) ||
            !attachment) {
            DV_LOG(DraveneCommon::LogError, "%s %s\n", openFailed);
            return false;
        }
        if (!use(attachment.get()))
            return false;
    }
}

// On Failed, bytes may hold what was read before the error, so callers have to look at the result
// first.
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
        // The end is told by a count of 0, as Read may report success there.
        if (got == 0)
            return StreamRead::Read;
        // A stream that claims more than it was asked for is not trusted.
        if (got > sizeof block)
            return StreamRead::Failed;
        bytes.append(block, got);
    }
}

}  // namespace DraveneMIMEEngineCommon::mapiread
