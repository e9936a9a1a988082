// Property values as the in-memory MAPI keeps them, their conversion on read, and their packing
// into the SPropValue arrays that GetProps and QueryRows hand out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/mapi/MAPIDefs.h"

namespace mapisim {

// One stored value. `type` is the PT_… type (with MV_FLAG for a multi-valued one); the field
// used follows the type: `i` for the integers, booleans, times and error codes, `d` for the
// floating types, `bytes` for PT_BINARY, PT_STRING8 and PT_CLSID (16 bytes), `text` for
// PT_UNICODE, `items` for the elements of a multi-valued one.
struct Value {
    ULONG type = PT_NULL;
    int64_t i = 0;
    double d = 0;
    std::string bytes;
    std::u16string text;
    std::vector<Value> items;

    bool operator==(const Value&) const = default;
};

// The properties of one object, by property id.
using PropMap = std::map<ULONG, Value>;

Value MakeLong(ULONG type, int64_t value);
Value MakeBool(bool value);
Value MakeUnicode(const std::u16string& text);
Value MakeBinary(const std::string& bytes);
Value MakeError(SCODE code);

// True for the types the provider stores.
bool StorableType(ULONG type);

// The stored value as `wanted` asks (PT_UNSPECIFIED: as stored). Text converts between
// PT_UNICODE and PT_STRING8 through `codePage`; PT_STRING8 and PT_BINARY are the same bytes.
// Any other difference fails with MAPI_E_UNEXPECTED_TYPE in `error`.
bool ConvertForRead(const Value& stored, ULONG wanted, int codePage, Value& out, SCODE& error);

// A caller's SPropValue as a stored value; false (with the reason) when it cannot be stored.
bool FromPropValue(const SPropValue& in, Value& out, SCODE& error);

// One packed property: its tag and value (a PT_ERROR value for an error entry).
struct Cell {
    ULONG tag;
    Value value;
};

// Packs `cells` into one block from `allocate` (MAPIAllocateBuffer's shape): the SPropValue array
// followed by every string, byte array and element array it points to. Null when allocation fails.
SPropValue* PackCells(const std::vector<Cell>& cells, HRESULT (*allocate)(ULONG, void**));

// Orders two values of one type; a missing value (null) is below every value.
int CompareValues(const Value* a, const Value* b);

}  // namespace mapisim
