/*
 * Inflates raw deflate data straight from the archive file, in pieces. OLMInflatedEntry hands out
 * one entry's bytes in order: Read asks Fill for input when zlib has none left, and CheckEnd tests
 * the stream's end and the checksum once the declared size is reached. A failure is kept in
 * failed_, so no later read succeeds. MeasureDeflateStream works alone, with its own buffers, and
 * finds where a stream of unknown length ends.
 */
#include "sources/olm/OLMInflatedEntry.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/text/CRC32.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr size_t kInputPiece = 64 * 1024;

}  // namespace

// The z_stream must stay at one address, since zlib's state points back to it; it is zeroed
// because inflateInit2 reads its allocator and input fields.
struct OLMInflatedEntry::Stream {
    z_stream z {};
    bool initialised = false;
    uint8_t input[kInputPiece];
};

OLMInflatedEntry::OLMInflatedEntry(FILE* file, uint64_t dataOffset, uint64_t compressedSize, uint64_t size,
                                   uint32_t crc)
    : stream_(std::make_unique<Stream>()), file_(file), next_(dataOffset), compressedLeft_(compressedSize),
      size_(size), expectedCrc_(crc)
{
    // Raw deflate, as zip entries hold it: no header, no trailer.
    stream_->initialised = inflateInit2(&stream_->z, -MAX_WBITS) == Z_OK;
    failed_ = !stream_->initialised || file_ == nullptr;
}

OLMInflatedEntry::~OLMInflatedEntry()
{
    if (stream_->initialised)
        inflateEnd(&stream_->z);
}

bool OLMInflatedEntry::Fail()
{
    failed_ = true;
    return false;
}

// Call it only with avail_in at 0, as it overwrites the input buffer, and with compressed bytes
// left, as a read of nothing counts as failure. A short read is accepted and the rest is fetched
// next time.
bool OLMInflatedEntry::Fill()
{
    if (next_ > static_cast<uint64_t>(INT64_MAX) ||
        fseeko(file_, static_cast<off_t>(next_), SEEK_SET) != 0)
        return Fail();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(compressedLeft_, kInputPiece));
    const size_t got = fread(stream_->input, 1, want, file_);
    if (got == 0)
        return Fail();
    next_ += got;
    compressedLeft_ -= got;
    stream_->z.next_in = stream_->input;
    stream_->z.avail_in = static_cast<uInt>(got);
    return true;
}

bool OLMInflatedEntry::CheckEnd()
{
    if (!ended_) {
        // One byte more than declared, or the stream's end marker: only the marker may follow.
        uint8_t extra = 0;
        while (!ended_) {
            if (stream_->z.avail_in == 0 && compressedLeft_ > 0 && !Fill())
                return false;
            stream_->z.next_out = &extra;
            stream_->z.avail_out = 1;
            const int result = inflate(&stream_->z, Z_NO_FLUSH);
            // Room for one byte tells the cases apart: with 10 bytes declared, an eleventh brings
            // avail_out to 0 and fails, while an end marker alone leaves it at 1. Input that runs
            // out first gives Z_BUF_ERROR and fails too.
            if (result == Z_STREAM_END && stream_->z.avail_out == 1)
                ended_ = true;
            else if (result != Z_OK || stream_->z.avail_out == 0)
                return Fail();
        }
    }
    return crc_ == expectedCrc_ || Fail();
}

int64_t OLMInflatedEntry::Read(uint8_t* to, size_t count)
{
    if (failed_)
        return -1;
    if (delivered_ == size_)
        return 0;
    // Limits the request to what the entry still owes: with size 100, 90 delivered and a count of
    // 64, want is 10.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count, size_ - delivered_));
    z_stream& z = stream_->z;
    z.next_out = to;
    z.avail_out = static_cast<uInt>(std::min<size_t>(want, UINT32_MAX));
    const uInt asked = z.avail_out;
    while (z.avail_out > 0 && !ended_) {
        // With all input taken the inflater may still hold output: it is asked once more, and
        // answers Z_BUF_ERROR when nothing follows (data that end short).
        if (z.avail_in == 0 && compressedLeft_ > 0 && !Fill())
            return -1;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            ended_ = true;
        else if (result != Z_OK) {
            Fail();
            return -1;
        }
    }
    const size_t got = asked - z.avail_out;
    crc_ = DraveneStringUtilities::CRC32Update(crc_, to, got);
    delivered_ += got;
    if (ended_ && delivered_ != size_) {
        Fail();
        return -1;
    }
    // Checked in the call that delivers the last bytes: a wrong checksum makes this call return -1
    // although its bytes already stand in the buffer.
    if (delivered_ == size_ && !CheckEnd())
        return -1;
    return static_cast<int64_t>(got);
}

OLMDeflateExtent MeasureDeflateStream(FILE* file, uint64_t dataOffset, uint64_t available, uint64_t maxRatio,
                                      uint64_t slack)
{
    using End = OLMDeflateExtent::End;
    OLMDeflateExtent extent;
    z_stream z {};
    if (!file || inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return extent;
    std::vector<uint8_t> input(kInputPiece), output(kInputPiece);
    uint64_t next = dataOffset, left = available, taken = 0;
    // Set beforehand, so the breaks below for a failed seek, an empty read or missing input report
    // Cut.
    extent.end = End::Cut;
    for (;;) {
        if (z.avail_in == 0 && left > 0) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kInputPiece));
            if (next > static_cast<uint64_t>(INT64_MAX) || fseeko(file, static_cast<off_t>(next), SEEK_SET) != 0)
                break;
            const size_t got = fread(input.data(), 1, want, file);
            if (got == 0)
                break;
            next += got;
            left -= got;
            taken += got;
            z.next_in = input.data();
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        const size_t got = output.size() - z.avail_out;
        extent.crc = DraveneStringUtilities::CRC32Update(extent.crc, output.data(), got);
        extent.size += got;
        if (result == Z_STREAM_END) {
            extent.end = End::Clean;
            // Input is read ahead, so what zlib left unused is taken off: 65,536 bytes taken with
            // 1,536 unused give 64,000, the distance from dataOffset to whatever follows the
            // stream.
            extent.compressedSize = taken - z.avail_in;
            break;
        }
        // With fresh room for output and no progress, the inflater wants input the file ends before.
        if (result == Z_BUF_ERROR && z.avail_in == 0 && left == 0)
            break;
        if (result != Z_OK) {
            extent.end = End::Damaged;
            break;
        }
        // With maxRatio 200 and slack 1,048,576, 1,000 bytes of input allow 1,248,576 of output. A
        // stream that ends in this round has already left the loop as Clean, whatever its ratio.
        if (extent.size > (taken - z.avail_in) * maxRatio + slack) {
            extent.end = End::TooLarge;
            break;
        }
    }
    inflateEnd(&z);
    return extent;
}

}  // namespace DraveneMIMEEngineCommon
