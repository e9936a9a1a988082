// The input side of the PST walk targets. An input is a PST or OST file without its trailing
// zeros: it is padded with zeros up to the header's end of file (at most kMaxFileBytes), its
// header CRCs are recomputed, and then the CRC and signature of every B-tree page and of every
// block the block B-tree names, so mutations reach the structures behind the checksums.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/HostPath.h"
#include "pst/ndb/BTreeWalk.h"
#include "pst/ndb/Crc.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/DiskLayout.h"

namespace PstFuzz {

// Memory and time per input stay bounded: the file is at most this large, and the walks stop
// after a fixed number of steps.
constexpr size_t kMaxFileBytes = 8u << 20;
constexpr size_t kMaxSteps = 20000;

inline void PutLe(std::vector<uint8_t>& bytes, size_t at, size_t width, uint64_t value)
{
    for (size_t i = 0; i < width; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

inline void FixHeader(std::vector<uint8_t>& bytes)
{
    if (bytes.size() >= 479)
        PutLe(bytes, 4, 4, PSTComputeCRC(bytes.data() + 8, 471));
    if (bytes.size() >= 528)
        PutLe(bytes, 524, 4, PSTComputeCRC(bytes.data() + 8, 516));
}

template <typename T>
void FixPages(std::vector<uint8_t>& bytes)
{
    using D = pstsdk::disk_layout<T>;
    for (size_t at = 0; at + D::page_size <= bytes.size(); at += D::page_size) {
        uint8_t* p = bytes.data() + at;
        if ((p[D::ptype] != pstsdk::page_type_bbt && p[D::ptype] != pstsdk::page_type_nbt) || p[D::ptype] != p[D::ptype_repeat])
            continue;
        PutLe(bytes, at + D::page_sig, 2, pstsdk::compute_signature(pstsdk::read_le(p + D::page_bid, D::id_width), at));
        PutLe(bytes, at + D::page_crc, 4, PSTComputeCRC(p, D::page_crc_length));
    }
}

template <typename T>
void FixBlocks(const std::string& path, std::vector<uint8_t>& bytes)
{
    using D = pstsdk::disk_layout<T>;
    try {
        const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path), true);
        if (!db)
            return;
        size_t steps = 0;
        pstsdk::for_each_block_entry(*db, [&](const pstsdk::BBTLEAFENTRY_INFO& e) {
            if (++steps > kMaxSteps)
                throw std::length_error("enough");
            const uint64_t aligned = db->disk_block_size(e.stored_size);
            if (e.stored_size > D::max_block_data || !pstsdk::fits_before(e.ref.address, aligned, bytes.size()))
                return;
            const size_t t = size_t(e.ref.address + aligned);
            PutLe(bytes, t - D::trailer_sig, 2, pstsdk::compute_signature(e.ref.id, e.ref.address));
            PutLe(bytes, t - D::trailer_crc, 4, PSTComputeCRC(bytes.data() + e.ref.address, e.stored_size));
        });
    } catch (const std::exception&) {
        // Whatever could be fixed is fixed; the walk meets the rest.
    }
}

inline bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A prepared file in /tmp, removed when this goes.
class PreparedFile {
public:
    PreparedFile(const uint8_t* data, size_t size)
    {
        char name[] = "/tmp/velmoor-fuzz-pstwalk-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd < 0)
            return;
        ::close(fd);
        path_ = name;
        std::vector<uint8_t> bytes(data, data + std::min(size, kMaxFileBytes));
        if (bytes.size() >= 512) {
            const uint16_t version = uint16_t(pstsdk::read_le(bytes.data() + 10, 2));
            const bool ansi = version < 20;
            const uint64_t eof = pstsdk::read_le(bytes.data() + (ansi ? 168 : 184), ansi ? 4 : 8);
            if (eof > bytes.size())
                bytes.resize(size_t(std::min<uint64_t>(eof, kMaxFileBytes)));
            FixHeader(bytes);
            if (ansi)
                FixPages<unsigned int>(bytes);
            else if (version >= 36)
                FixPages<pstsdk::ost2013_type>(bytes);
            else
                FixPages<unsigned long long>(bytes);
            ok_ = WriteAll(path_, bytes);
            if (ok_ && ansi)
                FixBlocks<unsigned int>(path_, bytes);
            else if (ok_ && version >= 36)
                FixBlocks<pstsdk::ost2013_type>(path_, bytes);
            else if (ok_)
                FixBlocks<unsigned long long>(path_, bytes);
        }
        ok_ = WriteAll(path_, bytes);
    }
    ~PreparedFile()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool ok_ = false;
};

}  // namespace PstFuzz
