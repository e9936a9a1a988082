/*
 * Moves property values between MAPI's SPropValue layout and Value, which holds its own copy of
 * the data. FromPropValue copies a caller's value in, ConvertForRead turns a stored one into the
 * type a reader asks for, and PackCells writes a list of cells into one allocated block.
 * Integer-like types live in `i`, floating ones in `d`, UTF-16 text in `text`, and 8-bit text,
 * binaries and GUIDs in `bytes`; a multi-valued property keeps its elements in `items`. Packing
 * measures first and writes second, so PayloadSize and the writers must agree on sizes.
 */
#include "tests/mapisim/SimValue.h"

#include <cstring>

#include "core/text/CodePageRegistry.h"
#include "core/text/StringConversions.h"

namespace mapisim {

// Serves the types held in `i`, not just PT_LONG; MakeBool and MakeError go through it.
Value MakeLong(ULONG type, int64_t value)
{
    Value v;
    v.type = type;
    v.i = value;
    return v;
}

Value MakeBool(bool value)
{
    return MakeLong(PT_BOOLEAN, value ? 1 : 0);
}

Value MakeUnicode(const std::u16string& text)
{
    Value v;
    v.type = PT_UNICODE;
    v.text = text;
    return v;
}

Value MakeBinary(const std::string& bytes)
{
    Value v;
    v.type = PT_BINARY;
    v.bytes = bytes;
    return v;
}

Value MakeError(SCODE code)
{
    return MakeLong(PT_ERROR, code);
}

namespace {

// PT_ERROR is absent although WriteElement can write it: an error can be packed for a reader but
// not stored as a property.
bool SingleStorable(ULONG type)
{
    switch (type) {
    case PT_I2:
    case PT_LONG:
    case PT_R4:
    case PT_DOUBLE:
    case PT_CURRENCY:
    case PT_APPTIME:
    case PT_BOOLEAN:
    case PT_I8:
    case PT_STRING8:
    case PT_UNICODE:
    case PT_SYSTIME:
    case PT_CLSID:
    case PT_BINARY:
        return true;
    default:
        return false;
    }
}

bool ToUnicode(const std::string& bytes, int codePage, std::u16string& out)
{
    // Without an encoding for the code page the conversion fails, which ConvertForRead reports as
    // MAPI_E_UNEXPECTED_TYPE.
    auto encoding = DraveneStringUtilities::EncodingForCodePage(codePage);
    if (!encoding)
        return false;
    out = DraveneStringUtilities::BytesToWide(std::vector<uint8_t>(bytes.begin(), bytes.end()), encoding);
    return true;
}

bool ToCodePage(const std::u16string& text, int codePage, std::string& out)
{
    auto encoding = DraveneStringUtilities::EncodingForCodePage(codePage);
    if (!encoding)
        return false;
    const std::vector<uint8_t> bytes = DraveneStringUtilities::WideToBytes(text, encoding);
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool ConvertSingle(const Value& stored, ULONG wanted, int codePage, Value& out)
{
    if (stored.type == wanted) {
        out = stored;
        return true;
    }
    // Clears `out` before `stored` is read, so the two must not be the same object.
    out = Value {};
    out.type = wanted;
    if (stored.type == PT_UNICODE && wanted == PT_STRING8)
        return ToCodePage(stored.text, codePage, out.bytes);
    if (stored.type == PT_STRING8 && wanted == PT_UNICODE)
        return ToUnicode(stored.bytes, codePage, out.text);
    // 8-bit text and binary exchange their bytes unchanged, with no code page involved and no
    // terminator added. Pairs not handled up to here, such as PT_UNICODE to PT_BINARY or PT_LONG
    // to PT_I8, are refused.
    if ((stored.type == PT_STRING8 && wanted == PT_BINARY) || (stored.type == PT_BINARY && wanted == PT_STRING8)) {
        out.bytes = stored.bytes;
        return true;
    }
    return false;
}

}  // namespace

bool StorableType(ULONG type)
{
    // ElementSize and SingleFromRaw have no boolean case, so a multi-valued PT_BOOLEAN has to be
    // turned away here.
    if (type & MV_FLAG)
        return SingleStorable(type & ~MV_FLAG) && (type & ~MV_FLAG) != PT_BOOLEAN;
    return SingleStorable(type);
}

bool ConvertForRead(const Value& stored, ULONG wanted, int codePage, Value& out, SCODE& error)
{
    error = S_OK;
    if (wanted == PT_UNSPECIFIED || wanted == stored.type) {
        out = stored;
        return true;
    }
    const bool storedMulti = (stored.type & MV_FLAG) != 0;
    const bool wantedMulti = (wanted & MV_FLAG) != 0;
    // A single value is not wrapped into a list, nor a list reduced to one value, even when the
    // base types match.
    if (storedMulti != wantedMulti) {
        error = MAPI_E_UNEXPECTED_TYPE;
        return false;
    }
    if (!storedMulti) {
        if (ConvertSingle(stored, wanted, codePage, out))
            return true;
        error = MAPI_E_UNEXPECTED_TYPE;
        return false;
    }
    out = Value {};
    out.type = wanted;
    // One element that cannot be converted fails the whole read. `out` may by then hold the
    // earlier elements, so callers must go by the return value.
    for (const Value& item : stored.items) {
        Value converted;
        if (!ConvertSingle(item, wanted & ~MV_FLAG, codePage, converted)) {
            error = MAPI_E_UNEXPECTED_TYPE;
            return false;
        }
        out.items.push_back(std::move(converted));
    }
    return true;
}

namespace {

// `element` points at the value as it lies in the union or in a multi-value array. For strings
// that is the address of the text pointer, hence the extra dereference. The contents are copied,
// so `out` does not depend on the caller's memory afterwards.
bool SingleFromRaw(ULONG type, const void* element, Value& out)
{
    out = Value {};
    out.type = type;
    switch (type) {
    case PT_I2:
        out.i = *static_cast<const int16_t*>(element);
        return true;
    case PT_LONG:
        out.i = *static_cast<const LONG*>(element);
        return true;
    case PT_R4:
        out.d = *static_cast<const float*>(element);
        return true;
    case PT_DOUBLE:
    case PT_APPTIME:
        out.d = *static_cast<const double*>(element);
        return true;
    case PT_CURRENCY:
    case PT_I8:
        out.i = *static_cast<const int64_t*>(element);
        return true;
    case PT_SYSTIME: {
        const auto* ft = static_cast<const FILETIME*>(element);
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 2 give 4294967298.
        out.i = static_cast<int64_t>((static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime);
        return true;
    }
    case PT_STRING8: {
        const char* text = *static_cast<char* const*>(element);
        if (!text)
            return false;
        out.bytes = text;
        return true;
    }
    case PT_UNICODE: {
        const char16_t* text = *static_cast<char16_t* const*>(element);
        if (!text)
            return false;
        out.text = text;
        return true;
    }
    case PT_CLSID: {
        const GUID* guid = static_cast<const GUID*>(element);
        out.bytes.assign(reinterpret_cast<const char*>(guid), sizeof(GUID));
        return true;
    }
    case PT_BINARY: {
        const auto* bin = static_cast<const SBinary*>(element);
        // A count without data is refused, while a zero count means an empty binary and may come
        // with a null pointer.
        if (bin->cb && !bin->lpb)
            return false;
        out.bytes.assign(reinterpret_cast<const char*>(bin->lpb), bin->cb);
        return true;
    }
    default:
        return false;
    }
}

// The stride of a multi-value array. A string counts as one pointer and a binary as one SBinary,
// because their contents lie elsewhere.
size_t ElementSize(ULONG type)
{
    switch (type) {
    case PT_I2:
        return sizeof(int16_t);
    case PT_LONG:
        return sizeof(LONG);
    case PT_R4:
        return sizeof(float);
    case PT_DOUBLE:
    case PT_APPTIME:
        return sizeof(double);
    case PT_CURRENCY:
    case PT_I8:
        return sizeof(int64_t);
    case PT_SYSTIME:
        return sizeof(FILETIME);
    case PT_STRING8:
        return sizeof(char*);
    case PT_UNICODE:
        return sizeof(char16_t*);
    case PT_CLSID:
        return sizeof(GUID);
    case PT_BINARY:
        return sizeof(SBinary);
    default:
        return 0;
    }
}

}  // namespace

bool FromPropValue(const SPropValue& in, Value& out, SCODE& error)
{
    const ULONG type = PROP_TYPE(in.ulPropTag);
    // The error is set ahead of the checks and becomes S_OK just where a value has been read. An
    // unsupported type thus leaves MAPI_E_INVALID_TYPE, and a missing pointer
    // MAPI_E_INVALID_PARAMETER.
    error = MAPI_E_INVALID_TYPE;
    if (!StorableType(type))
        return false;
    error = MAPI_E_INVALID_PARAMETER;
    if (!(type & MV_FLAG)) {
        const void* element = nullptr;
        GUID guid {};
        switch (type) {
        case PT_I2: element = &in.Value.i; break;
        case PT_LONG: element = &in.Value.l; break;
        case PT_R4: element = &in.Value.flt; break;
        case PT_DOUBLE: element = &in.Value.dbl; break;
        case PT_APPTIME: element = &in.Value.at; break;
        case PT_CURRENCY: element = &in.Value.cur; break;
        case PT_I8: element = &in.Value.li; break;
        case PT_SYSTIME: element = &in.Value.ft; break;
        case PT_STRING8: element = &in.Value.lpszA; break;
        case PT_UNICODE: element = &in.Value.lpszW; break;
        case PT_BINARY: element = &in.Value.bin; break;
        case PT_CLSID:
            if (!in.Value.lpguid)
                return false;
            // A single GUID is held by pointer but an array holds GUIDs inline, and the inline
            // form is what SingleFromRaw reads. `guid` is declared outside the switch because
            // `element` still points at it afterwards.
            guid = *in.Value.lpguid;
            element = &guid;
            break;
        case PT_BOOLEAN:
            // Handled here because SingleFromRaw has no boolean case; a nonzero value is stored as
            // 1.
            out = MakeBool(in.Value.b != 0);
            error = S_OK;
            return true;
        default: return false;
        }
        if (!SingleFromRaw(type, element, out))
            return false;
        error = S_OK;
        return true;
    }
    // Every multi-valued member starts with its count and a pointer to its elements.
    const ULONG base = type & ~MV_FLAG;
    const ULONG count = in.Value.MVl.cValues;
    const auto* elements = static_cast<const unsigned char*>(static_cast<const void*>(in.Value.MVl.lpl));
    // A zero count may come with a null pointer and gives a multi-value without items.
    if (count && !elements)
        return false;
    out = Value {};
    out.type = type;
    for (ULONG k = 0; k < count; ++k) {
        Value item;
        if (!SingleFromRaw(base, elements + k * ElementSize(base), item))
            return false;
        out.items.push_back(std::move(item));
    }
    error = S_OK;
    return true;
}

// ---- Packing ------------------------------------------------------------------------------------

namespace {

// Rounds up to a multiple of 8 so that pointers, doubles and 64-bit integers in the block stay
// aligned: 5 becomes 8, while 0 and 8 stay as they are.
constexpr size_t Align(size_t n)
{
    return (n + 7) & ~size_t(7);
}

// The bytes a value needs beyond its SPropValue; 0 for numbers, which fit inside it. With 8-byte
// pointers, a multi-valued PT_UNICODE of "ab" and "c" needs 16 for the pointer array, 6 rounded to
// 8 for "ab" and 4 rounded to 8 for "c", so 32.
size_t PayloadSize(const Value& v)
{
    const ULONG base = v.type & ~MV_FLAG;
    if (v.type & MV_FLAG) {
        size_t size = Align(ElementSize(base) * v.items.size());
        for (const Value& item : v.items)
            size += PayloadSize(item);
        return size;
    }
    switch (base) {
    case PT_STRING8:
        return Align(v.bytes.size() + 1);
    case PT_UNICODE:
        return Align((v.text.size() + 1) * sizeof(char16_t));
    case PT_BINARY:
        return Align(v.bytes.size());
    case PT_CLSID:
        return Align(sizeof(GUID));
    default:
        return 0;
    }
}

// Hands out successive pieces of the block, stepping by the same rounded sizes that PayloadSize
// adds up. It knows no end: taking more than was measured would run past the block.
class Cursor {
public:
    explicit Cursor(unsigned char* at) : at_(at) {}
    unsigned char* Take(size_t size)
    {
        unsigned char* here = at_;
        at_ += Align(size);
        return here;
    }

private:
    unsigned char* at_;
};

// Writes the element of a single value at `element`, its payload from `cursor`.
void WriteElement(const Value& v, ULONG base, void* element, Cursor& cursor)
{
    switch (base) {
    case PT_I2: *static_cast<int16_t*>(element) = static_cast<int16_t>(v.i); break;
    case PT_LONG:
    case PT_ERROR: *static_cast<LONG*>(element) = static_cast<LONG>(v.i); break;
    case PT_BOOLEAN: *static_cast<uint16_t*>(element) = v.i ? 1 : 0; break;
    case PT_R4: *static_cast<float*>(element) = static_cast<float>(v.d); break;
    case PT_DOUBLE:
    case PT_APPTIME: *static_cast<double*>(element) = v.d; break;
    case PT_CURRENCY:
    case PT_I8: *static_cast<int64_t*>(element) = v.i; break;
    case PT_SYSTIME: {
        auto* ft = static_cast<FILETIME*>(element);
        const auto ticks = static_cast<uint64_t>(v.i);
        ft->dwLowDateTime = static_cast<ULONG>(ticks);
        ft->dwHighDateTime = static_cast<ULONG>(ticks >> 32);
        break;
    }
    case PT_STRING8: {
        // The extra byte for the terminator is taken even when the text is empty, so the reader
        // gets a pointer to "" rather than null.
        auto* text = reinterpret_cast<char*>(cursor.Take(v.bytes.size() + 1));
        std::memcpy(text, v.bytes.data(), v.bytes.size());
        text[v.bytes.size()] = 0;
        *static_cast<char**>(element) = text;
        break;
    }
    case PT_UNICODE: {
        auto* text = reinterpret_cast<char16_t*>(cursor.Take((v.text.size() + 1) * sizeof(char16_t)));
        std::memcpy(text, v.text.data(), v.text.size() * sizeof(char16_t));
        text[v.text.size()] = 0;
        *static_cast<char16_t**>(element) = text;
        break;
    }
    case PT_BINARY: {
        auto* bin = static_cast<SBinary*>(element);
        bin->cb = static_cast<ULONG>(v.bytes.size());
        // An empty binary takes nothing from the cursor, matching its PayloadSize of 0.
        bin->lpb = v.bytes.empty() ? nullptr : cursor.Take(v.bytes.size());
        if (!v.bytes.empty())
            std::memcpy(bin->lpb, v.bytes.data(), v.bytes.size());
        break;
    }
    default: break;
    }
}

void WriteCell(const Cell& cell, SPropValue& out, Cursor& cursor)
{
    // The tag is copied as it stands while the layout follows the value's own type. The caller
    // must keep the two in step, since a reader picks the union member by the tag.
    out.ulPropTag = cell.tag;
    out.dwAlignPad = 0;
    std::memset(&out.Value, 0, sizeof(out.Value));
    const Value& v = cell.value;
    const ULONG base = v.type & ~MV_FLAG;
    if (v.type & MV_FLAG) {
        // The array is taken before the payloads of its items, so that the elements lie side by
        // side and the text or binary data follows behind.
        unsigned char* elements = cursor.Take(ElementSize(base) * v.items.size());
        for (size_t k = 0; k < v.items.size(); ++k)
            WriteElement(v.items[k], base, elements + k * ElementSize(base), cursor);
        out.Value.MVl.cValues = static_cast<ULONG>(v.items.size());
        out.Value.MVl.lpl = reinterpret_cast<LONG*>(elements);
        return;
    }
    if (base == PT_CLSID) {
        auto* guid = reinterpret_cast<GUID*>(cursor.Take(sizeof(GUID)));
        std::memset(guid, 0, sizeof(GUID));
        // Fewer than 16 bytes leave the rest of the GUID zero; more are cut off.
        std::memcpy(guid, v.bytes.data(), std::min(v.bytes.size(), sizeof(GUID)));
        out.Value.lpguid = guid;
        return;
    }
    void* element = nullptr;
    switch (base) {
    case PT_I2: element = &out.Value.i; break;
    case PT_LONG: element = &out.Value.l; break;
    case PT_ERROR: element = &out.Value.err; break;
    case PT_BOOLEAN: element = &out.Value.b; break;
    case PT_R4: element = &out.Value.flt; break;
    case PT_DOUBLE: element = &out.Value.dbl; break;
    case PT_APPTIME: element = &out.Value.at; break;
    case PT_CURRENCY: element = &out.Value.cur; break;
    case PT_I8: element = &out.Value.li; break;
    case PT_SYSTIME: element = &out.Value.ft; break;
    case PT_STRING8: element = &out.Value.lpszA; break;
    case PT_UNICODE: element = &out.Value.lpszW; break;
    case PT_BINARY: element = &out.Value.bin; break;
    default: return;
    }
    WriteElement(v, base, element, cursor);
}

}  // namespace

// Everything goes into one block, so a single free releases the values with their strings and
// arrays. An empty list still gets room for one SPropValue, which keeps null as the sign of
// failure. With a 24-byte SPropValue, one PT_UNICODE cell "Hi" takes 24 + 8 = 32 bytes, its text
// starting at offset 24.
SPropValue* PackCells(const std::vector<Cell>& cells, HRESULT (*allocate)(ULONG, void**))
{
    size_t total = Align(sizeof(SPropValue) * (cells.empty() ? 1 : cells.size()));
    for (const Cell& cell : cells)
        total += PayloadSize(cell.value);
    // The allocator takes a 32-bit size; without this check the cast below would wrap and the
    // block would be too small for the writes.
    if (total > 0xFFFFFFFFu)
        return nullptr;
    void* block = nullptr;
    if (allocate(static_cast<ULONG>(total), &block) != S_OK || !block)
        return nullptr;
    std::memset(block, 0, total);
    auto* values = static_cast<SPropValue*>(block);
    // Payloads start right behind the array of values, at the offset that the first term of
    // `total` reserved.
    Cursor cursor(static_cast<unsigned char*>(block) + Align(sizeof(SPropValue) * (cells.empty() ? 1 : cells.size())));
    for (size_t k = 0; k < cells.size(); ++k)
        WriteCell(cells[k], values[k], cursor);
    return values;
}

int CompareValues(const Value* a, const Value* b)
{
    // A missing value sorts before a present one, and two missing values are equal.
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    // The type of `a` picks the field read from both, so `b` must be of the same type. Text
    // compares by code unit, without case folding or locale.
    switch (a->type & ~MV_FLAG) {
    case PT_R4:
    case PT_DOUBLE:
    case PT_APPTIME:
        return a->d < b->d ? -1 : (a->d > b->d ? 1 : 0);
    case PT_UNICODE:
        return a->text.compare(b->text) < 0 ? -1 : (a->text == b->text ? 0 : 1);
    case PT_STRING8:
    case PT_BINARY:
    case PT_CLSID:
        return a->bytes.compare(b->bytes) < 0 ? -1 : (a->bytes == b->bytes ? 0 : 1);
    default:
        return a->i < b->i ? -1 : (a->i > b->i ? 1 : 0);
    }
}

}  // namespace mapisim
