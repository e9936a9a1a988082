// Helpers of the reading tests: builder files opened by the engine, block and page lookups in
// the manifest, and the fingerprint pstcat prints.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "pst/ndb/DbContext.h"
#include "pst/ndb/Exceptions.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/Damage.h"

namespace VelmoorTest {

// FNV-1a, 64 bits, as pstcat prints it.
inline uint64_t Fnv64(const PstBuilder::Bytes& bytes)
{
    uint64_t value = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        value ^= b;
        value *= 0x100000001b3ull;
    }
    return value;
}

inline std::string Hex16(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

inline pstsdk::shared_db_ptr OpenBytes(const TempDir& dir, const PstBuilder::Bytes& bytes, const std::string& name = "f.pst")
{
    const auto path = PstBuilder::WriteBytes(dir / name, bytes);
    auto db = pstsdk::open_db_file(SystemPath(path), true);
    if (!db)
        throw std::runtime_error("no variant accepted the file");
    return db;
}

inline const PstBuilder::BlockRecord& BlockOf(const PstBuilder::NdbManifest& m, uint64_t bid)
{
    for (const auto& b : m.blocks)
        if (b.bid == bid)
            return b;
    throw std::runtime_error("block not in the manifest");
}

inline const PstBuilder::NodeRecord& NodeOf(const PstBuilder::NdbManifest& m, uint32_t nid)
{
    for (const auto& n : m.nodes)
        if (n.nid == nid)
            return n;
    throw std::runtime_error("node not in the manifest");
}

// The trailer of a stored block: cb, wSig, bid and dwCRC as the builder writes them.
struct TrailerFields {
    size_t cb, sig, bid, crc, idWidth;
};

inline TrailerFields TrailerOf(PstBuilder::Variant v, const PstBuilder::BlockRecord& b)
{
    const auto& f = PstBuilder::NdbFormat::For(v);
    const size_t t = size_t(b.address) + f.DiskBlockSize(b.storedSize) - f.blockTrailer;
    if (v == PstBuilder::Variant::Ansi)
        return {t, t + 2, t + 4, t + 8, 4};
    return {t, t + 2, t + 8, t + 4, 8};
}

// The outcome of a call: "ok", or the exception's class and text.
template <typename E>
bool Threw(const std::function<void()>& call, const std::string& text, std::string* got = nullptr)
{
    try {
        call();
    } catch (const E& e) {
        if (got)
            *got = e.what();
        return text.empty() || text == e.what();
    } catch (const std::exception& e) {
        if (got)
            *got = std::string("other exception ") + typeid(e).name() + ": " + e.what();
        return false;
    }
    if (got)
        *got = "no exception";
    return false;
}

}  // namespace VelmoorTest
