// Scalar types, result codes, object ids and the byte-string descriptor shared by the Mork engine.
#pragma once

#include <cstddef>
#include <cstdint>

using mork_u1 = uint8_t;
using mork_u2 = uint16_t;
using mork_u4 = uint32_t;
using mork_u8 = uint64_t;
using mork_i4 = int32_t;
using mork_bool = uint8_t;
using mork_size = uint32_t;
using mork_fill = uint32_t;
using mork_num = uint32_t;
using mork_pos = int32_t;
using mork_count = uint32_t;
using mork_token = uint32_t;
using mork_scope = mork_token;
using mork_column = mork_token;
using mork_kind = mork_token;
using mork_cscode = mork_token;
using mork_id = uint32_t;
using mork_rid = mork_id;
using mork_tid = mork_id;
using mork_aid = mork_id;
using mork_gid = mork_id;
using mork_change = uint8_t;
using mork_seed = uint32_t;
using mork_refs = uint16_t;
using mork_uses = uint16_t;
using mork_priority = uint8_t;
using mork_able = uint8_t;
using mork_load = uint8_t;
using mork_usage = uint8_t;
using mork_base = uint16_t;
using mork_derived = uint16_t;
using mork_access = uint8_t;
using mork_delta = uint32_t;
using mork_flags = uint8_t;
using mork_ch = int;

using mdb_err = uint32_t;
using mdb_bool = uint8_t;
using mdb_count = uint32_t;
using mdb_size = uint32_t;
using mdb_fill = uint32_t;
using mdb_pos = int32_t;
using mdb_token = mork_token;
using mdb_scope = mork_scope;
using mdb_column = mork_column;
using mdb_kind = mork_kind;
using mdb_seed = mork_seed;
using mdb_percent = uint8_t;
using mdb_priority = uint8_t;
using mdb_usage = uint32_t;

constexpr mork_bool morkBool_kTrue = 1;
constexpr mork_bool morkBool_kFalse = 0;

// Result codes of the engine's interfaces.
constexpr mdb_err morkResult_kOk = 0;
constexpr mdb_err morkResult_kFailure = 0x80004005;      // an error was reported
constexpr mdb_err morkResult_kInvalidArg = 0x80070057;   // an out-parameter or argument was null
constexpr mdb_err morkResult_kOutOfMemory = 0x8007000E;
constexpr mdb_err morkResult_kNoInterface = 0x80004002;
constexpr mdb_err morkResult_kNotImplemented = 0x80004001;

constexpr mork_id morkId_kMinusOne = 0xFFFFFFFF;

// The object id of a row or a table: its scope token, then its id; id 0xFFFFFFFF is no object.
struct mdbOid {
    mork_scope mOid_Scope = 0;
    mork_id mOid_Id = morkId_kMinusOne;
};
using mork_oid = mdbOid;

inline bool SameOid(const mdbOid& a, const mdbOid& b)
{
    return a.mOid_Scope == b.mOid_Scope && a.mOid_Id == b.mOid_Id;
}

struct mdbYarn;
// Called before a copy that does not fit; may enlarge the yarn's buffer and size.
using mdbYarn_mGrow = void (*)(mdbYarn* self, mdb_size inNeeded);

// The descriptor of every byte string the engine's interfaces take or fill. The engine never
// frees a yarn's buffer.
struct mdbYarn {
    void* mYarn_Buf = nullptr;
    mdb_fill mYarn_Fill = 0;
    mdb_size mYarn_Size = 0;
    mdb_size mYarn_More = 0;
    mork_cscode mYarn_Form = 0;
    mdbYarn_mGrow mYarn_Grow = nullptr;
};

// Interface identifiers, compared as four 32-bit words.
struct mdbIID {
    uint32_t m0, m1, m2, m3;
    bool operator==(const mdbIID&) const = default;
};

// Usage codes of a node: who owns its memory.
constexpr mork_usage morkUsage_kHeap = 'h';
constexpr mork_usage morkUsage_kStack = 's';
constexpr mork_usage morkUsage_kMember = 'm';
constexpr mork_usage morkUsage_kGlobal = 'g';
constexpr mork_usage morkUsage_kPool = 'p';
constexpr mork_usage morkUsage_kNone = 'n';

// Builds a 16-bit kind code from its two characters, high byte first.
constexpr mork_derived MorkKind(char high, char low)
{
    return static_cast<mork_derived>((static_cast<unsigned>(static_cast<unsigned char>(high)) << 8) |
                                     static_cast<unsigned char>(low));
}
