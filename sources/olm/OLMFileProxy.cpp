#include "sources/olm/OLMFileProxy.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

#include "core/log/GlobalLog.h"
#include "core/text/CRC32.h"
#include "sources/olm/OLMArchiveFileIO.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr size_t kLocalHeaderSize = 30;
constexpr uint32_t kMaxNameLength = 1023;
constexpr uint32_t kMaxExtraLength = 1023;
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr size_t kCentralHeaderSize = 46;
constexpr uint16_t kZip64ExtraId = 0x0001;
// What a whole-entry read reserves at most before the bytes arrive.
constexpr uint64_t kReserveLimit = 16u << 20;

uint16_t OLMLittle16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t OLMLittle32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Up to `want` bytes read by `read(to, count)` straight onto the end of `bytes`, which are cut
// back to what it gave; answers that count, or the reader's negative failure. Read through a
// scratch piece instead, the copy into bytes that a conversion had pushed out of the cache was a
// fifth of reading a list.
template <class Read>
int64_t ReadOntoEnd(std::vector<uint8_t>& bytes, size_t want, Read read)
{
    const size_t at = bytes.size();
    bytes.resize(at + want);
    const int64_t got = read(bytes.data() + at, want);
    bytes.resize(at + static_cast<size_t>(std::clamp<int64_t>(got, 0, static_cast<int64_t>(want))));
    return got;
}

uint64_t OLMLittle64(const uint8_t* p)
{
    return static_cast<uint64_t>(OLMLittle32(p)) | (static_cast<uint64_t>(OLMLittle32(p + 4)) << 32);
}

unzFile AsZip(void* handle)
{
    return static_cast<unzFile>(handle);
}

bool SeekFile(FILE* file, uint64_t offset)
{
    return offset <= static_cast<uint64_t>(INT64_MAX) && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace

OLMFileProxy::OLMFileProxy(std::u16string path) : path_(std::move(path)) {}

OLMFileProxy::~OLMFileProxy()
{
    if (zip_) {
        if (zipEntryOpen_)
            unzCloseCurrentFile(AsZip(zip_));
        unzClose(AsZip(zip_));
    }
    if (file_)
        fclose(file_);
    if (localFile_)
        fclose(localFile_);
}

bool OLMFileProxy::Open()
{
    if (opened_)
        return true;
    const std::string host = DVPlatform::ToHostPath(path_);
    zlib_filefunc64_def functions {};
    FillOLMArchiveFileFunctions(functions);
    unzFile zip = unzOpen2_64(host.c_str(), &functions);
    if (zip) {
        unz_global_info64 info {};
        if (unzGetGlobalInfo64(zip, &info) != UNZ_OK) {
            unzClose(zip);
            zip = nullptr;
        } else {
            zip_ = zip;
            endOfEntries_ = info.number_entry == 0;
            zipNext_ = endOfEntries_ ? 0 : unzGetOffset64(zip);
            opened_ = true;
            return true;
        }
    }
    FILE* file = fopen(host.c_str(), "rb");
    if (!file)
        return false;
    // A file that is neither a zip the reader accepts nor one that begins with a local header is
    // not an archive; an empty file is an archive without entries.
    if (fseeko(file, 0, SEEK_END) != 0) {
        fclose(file);
        return false;
    }
    const off_t size = ftello(file);
    uint8_t signature[4] {};
    if (size < 0 || (size > 0 && (!SeekFile(file, 0) || fread(signature, 1, 4, file) != 4 ||
                                  OLMLittle32(signature) != kLocalHeaderSignature))) {
        fclose(file);
        return false;
    }
    file_ = file;
    fileSize_ = static_cast<uint64_t>(size);
    directNext_ = 0;
    endOfEntries_ = false;
    opened_ = true;
    return true;
}

void OLMFileProxy::ResetEnumeration()
{
    endOfEntries_ = false;
    directNext_ = 0;
    if (zip_) {
        endOfEntries_ = unzGoToFirstFile(AsZip(zip_)) != UNZ_OK;
        zipNext_ = endOfEntries_ ? 0 : unzGetOffset64(AsZip(zip_));
        zipMoved_ = false;
    }
}

bool OLMFileProxy::GetNextEntry(OLMArchiveEntryInfo& info)
{
    info = OLMArchiveEntryInfo();
    if (file_)
        return GetNextEntryDirect(info);
    if (!zip_ || endOfEntries_)
        return false;
    unzFile zip = AsZip(zip_);
    if (zipMoved_) {
        if (zipEntryOpen_) {
            unzCloseCurrentFile(zip);
            zipEntryOpen_ = false;
        }
        if (unzSetOffset64(zip, zipNext_) != UNZ_OK) {
            endOfEntries_ = true;
            return false;
        }
        zipMoved_ = false;
    }
    char name[1025] {};
    unz_file_info64 fileInfo {};
    if (unzGetCurrentFileInfo64(zip, &fileInfo, name, 1024, nullptr, 0, nullptr, 0) != UNZ_OK) {
        endOfEntries_ = true;
        return false;
    }
    info.name.assign(name, strnlen(name, 1024));
    info.locator = unzGetOffset64(zip);
    info.size = fileInfo.uncompressed_size;
    seenNames_.emplace(info.name, info.locator);
    if (unzGoToNextFile(zip) != UNZ_OK)
        endOfEntries_ = true;
    else
        zipNext_ = unzGetOffset64(zip);
    return true;
}

bool OLMFileProxy::ReadLocalHeader(FILE* file, uint64_t offset, LocalHeader& header, bool withName)
{
    header = LocalHeader();
    uint8_t fixed[kLocalHeaderSize];
    if (!SeekFile(file, offset) || fread(fixed, 1, kLocalHeaderSize, file) != kLocalHeaderSize)
        return false;
    if (OLMLittle32(fixed) != kLocalHeaderSignature)
        return false;
    header.method = OLMLittle16(fixed + 8);
    header.crc = OLMLittle32(fixed + 14);
    const uint32_t compressed = OLMLittle32(fixed + 18);
    const uint32_t uncompressed = OLMLittle32(fixed + 22);
    const uint32_t nameLength = OLMLittle16(fixed + 26);
    const uint32_t extraLength = OLMLittle16(fixed + 28);
    if (nameLength == 0 || nameLength > kMaxNameLength || extraLength > kMaxExtraLength)
        return false;
    if (withName) {
        header.name.resize(nameLength);
        if (fread(header.name.data(), 1, nameLength, file) != nameLength)
            return false;
    } else if (!SeekFile(file, offset + kLocalHeaderSize + nameLength)) {
        return false;
    }
    uint8_t extra[1024] {};
    if (extraLength > 0 && fread(extra, 1, extraLength, file) != extraLength)
        return false;
    // The ZIP64 record is taken to be the first extra record: the 64-bit uncompressed size, then
    // the 64-bit compressed size, each present only when the header marks it.
    size_t at = 4;
    header.uncompressedSize = uncompressed;
    header.compressedSize = compressed;
    if (uncompressed == kZip64Marker) {
        header.uncompressedSize = OLMLittle64(extra + at);
        at += 8;
    }
    if (compressed == kZip64Marker)
        header.compressedSize = OLMLittle64(extra + at);
    header.dataOffset = offset + kLocalHeaderSize + nameLength + extraLength;
    header.dataLength = static_cast<int64_t>(header.compressedSize != 0 ? header.compressedSize
                                                                          : header.uncompressedSize);
    return true;
}

bool OLMFileProxy::GetNextEntryDirect(OLMArchiveEntryInfo& info)
{
    if (!file_ || endOfEntries_)
        return false;
    LocalHeader header;
    if (!ReadLocalHeader(file_, directNext_, header, true)) {
        endOfEntries_ = true;
        return false;
    }
    uint64_t next = header.dataOffset;
    if (header.dataLength > 0) {
        const uint64_t length = static_cast<uint64_t>(header.dataLength);
        // Only stored entries can be walked over; a length past the file ends the walk too.
        if (header.method != 0 || length != header.uncompressedSize || header.dataOffset > fileSize_ ||
            length > fileSize_ - header.dataOffset) {
            endOfEntries_ = true;
            return false;
        }
        next += length;
    }
    info.name = std::move(header.name);
    info.locator = directNext_;
    info.size = header.uncompressedSize;
    seenNames_.emplace(info.name, info.locator);
    directNext_ = next;
    return true;
}

uint8_t* OLMFileProxy::Scratch()
{
    if (!scratch_)
        scratch_.reset(new uint8_t[kReadPiece]);
    return scratch_.get();
}

bool OLMFileProxy::ReadEntry(uint64_t locator, std::vector<uint8_t>& bytes, uint64_t cap)
{
    entryTooLarge_ = false;
    cap = std::min(cap, kMaxEntryBytes);
    if (file_)
        return ReadEntryDirect(locator, bytes, cap);
    if (zip_)
        return ReadEntryZip(locator, bytes, cap);
    return false;
}

namespace {

void LogEntryTooLarge(uint64_t size, uint64_t cap)
{
    DV_LOG(DraveneCommon::LogError,
           "%s ERROR: OLMFileProxy - an archive entry of %llu bytes is larger than the %llu bytes it may have; it is "
           "not read\n",
           static_cast<unsigned long long>(size), static_cast<unsigned long long>(cap));
}

}  // namespace

bool OLMFileProxy::ReadEntryDirect(uint64_t locator, std::vector<uint8_t>& bytes, uint64_t cap)
{
    LocalHeader header;
    return ReadLocalHeader(file_, locator, header, false) && ReadStoredData(file_, header, bytes, cap);
}

bool OLMFileProxy::ReadStoredData(FILE* file, const LocalHeader& header, std::vector<uint8_t>& bytes, uint64_t cap)
{
    if (header.dataLength <= 0)
        return true;
    const uint64_t length = static_cast<uint64_t>(header.dataLength);
    if (header.method == 0 && length == header.uncompressedSize && length > cap) {
        entryTooLarge_ = true;
        LogEntryTooLarge(length, cap);
        return false;
    }
    if (header.method != 0 || length != header.uncompressedSize || length > cap || header.dataOffset > fileSize_ ||
        length > fileSize_ - header.dataOffset)
        return false;
    if (!SeekFile(file, header.dataOffset))
        return false;
    uint32_t crc = 0;
    uint64_t left = length;
    bytes.reserve(bytes.size() + static_cast<size_t>(std::min<uint64_t>(left, kReserveLimit)));
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kReadPiece));
        const size_t at = bytes.size();
        const int64_t got = ReadOntoEnd(bytes, want, [&](uint8_t* to, size_t count) {
            return static_cast<int64_t>(fread(to, 1, count, file));
        });
        crc = DraveneStringUtilities::CRC32Update(crc, bytes.data() + at, static_cast<size_t>(got));
        if (static_cast<size_t>(got) != want)
            return false;
        left -= static_cast<uint64_t>(got);
    }
    return crc == header.crc;
}

namespace {

// What the central directory claims must fit the archive: a stored entry no longer than the file,
// a compressed one that does not inflate past the ratio. `cap` bounds the uncompressed size.
bool PlausibleZipEntry(const unz_file_info64& info, uint64_t archiveSize, uint64_t cap)
{
    if (info.uncompressed_size > cap || info.compressed_size > archiveSize)
        return false;
    if (info.compression_method == 0)
        return info.uncompressed_size <= archiveSize;
    return info.uncompressed_size <=
           info.compressed_size * OLMFileProxy::kMaxInflateRatio + OLMFileProxy::kInflateSlack;
}

uint64_t OLMArchiveFileSize(const std::u16string& path)
{
    FILE* file = fopen(DVPlatform::ToHostPath(path).c_str(), "rb");
    if (!file)
        return 0;
    uint64_t size = 0;
    if (fseeko(file, 0, SEEK_END) == 0) {
        const off_t end = ftello(file);
        size = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    fclose(file);
    return size;
}

}  // namespace

bool OLMFileProxy::ReadEntryZip(uint64_t locator, std::vector<uint8_t>& bytes, uint64_t cap)
{
    unzFile zip = AsZip(zip_);
    if (zipEntryOpen_) {
        unzCloseCurrentFile(zip);
        zipEntryOpen_ = false;
        currentLocator_ = -1;
    }
    zipMoved_ = true;
    if (unzSetOffset64(zip, locator) != UNZ_OK)
        return false;
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (fileSize_ == 0)
        fileSize_ = OLMArchiveFileSize(path_);
    if (info.uncompressed_size > cap) {
        entryTooLarge_ = true;
        LogEntryTooLarge(info.uncompressed_size, cap);
        return false;
    }
    if (!PlausibleZipEntry(info, fileSize_, cap))
        return false;
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        // The reader checks the local header against the central record and refuses any
        // difference; some writers leave the local header's checksum and sizes to a data
        // descriptor or write its name in another form. The local header still tells where the
        // data lie.
        LocalHeader central;
        central.method = static_cast<uint16_t>(info.compression_method);
        central.crc = static_cast<uint32_t>(info.crc);
        central.compressedSize = info.compressed_size;
        central.uncompressedSize = info.uncompressed_size;
        if (ReadEntryFromLocalHeader(locator, central, bytes, cap))
            return true;
        if (!entryTooLarge_)
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: OLMFileProxy - neither the zip reader nor the local header of the archive entry "
                   "listed at %llu gives its data; it is not read\n",
                   static_cast<unsigned long long>(locator));
        return false;
    }
    bytes.reserve(bytes.size() + static_cast<size_t>(std::min<uint64_t>(info.uncompressed_size, kReserveLimit)));
    uint64_t total = 0;
    bool failed = false;
    // Pieces no longer than the entry's size says is left: the reader gives no byte past it, and
    // a piece over the end would grow the bytes past what was reserved for them.
    while (total < info.uncompressed_size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(info.uncompressed_size - total, kReadPiece));
        const int64_t got = ReadOntoEnd(bytes, want, [&](uint8_t* to, size_t count) {
            return static_cast<int64_t>(unzReadCurrentFile(zip, to, static_cast<unsigned>(count)));
        });
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        total += static_cast<uint64_t>(got);
    }
    // The reader checks the CRC when the entry is closed after its last byte.
    const int closed = unzCloseCurrentFile(zip);
    return !failed && closed == UNZ_OK && total == info.uncompressed_size;
}

bool OLMFileProxy::ReadEntryFromLocalHeader(uint64_t locator, const LocalHeader& central,
                                            std::vector<uint8_t>& bytes, uint64_t cap)
{
    if (!localFile_)
        localFile_ = fopen(DVPlatform::ToHostPath(path_).c_str(), "rb");
    if (!localFile_)
        return false;
    // The central record itself, for the offset of its local header.
    uint8_t fixed[kCentralHeaderSize];
    if (!SeekFile(localFile_, locator) || fread(fixed, 1, kCentralHeaderSize, localFile_) != kCentralHeaderSize ||
        OLMLittle32(fixed) != kCentralHeaderSignature)
        return false;
    uint64_t localOffset = OLMLittle32(fixed + 42);
    if (localOffset == kZip64Marker) {
        // The ZIP64 record holds the 64-bit values the fixed part marks, in the order uncompressed
        // size, compressed size, local header offset.
        const uint16_t nameLength = OLMLittle16(fixed + 28);
        const uint16_t extraLength = OLMLittle16(fixed + 30);
        std::vector<uint8_t> extra(extraLength);
        if (!SeekFile(localFile_, locator + kCentralHeaderSize + nameLength) ||
            fread(extra.data(), 1, extra.size(), localFile_) != extra.size())
            return false;
        bool found = false;
        for (size_t at = 0; !found && at + 4 <= extra.size();) {
            const uint16_t id = OLMLittle16(extra.data() + at);
            const size_t length = OLMLittle16(extra.data() + at + 2);
            if (length > extra.size() - at - 4)
                return false;
            if (id == kZip64ExtraId) {
                size_t field = at + 4;
                field += OLMLittle32(fixed + 24) == kZip64Marker ? 8 : 0;
                field += OLMLittle32(fixed + 20) == kZip64Marker ? 8 : 0;
                if (field + 8 > at + 4 + length)
                    return false;
                localOffset = OLMLittle64(extra.data() + field);
                found = true;
            }
            at += 4 + length;
        }
        if (!found)
            return false;
    }
    LocalHeader header;
    if (!ReadLocalHeader(localFile_, localOffset, header, false) || header.method != central.method)
        return false;
    // A field the local header leaves zero is the central record's; one it gives must agree.
    const auto agree = [](auto& local, auto value) {
        if (local == 0)
            local = value;
        return local == value;
    };
    if (!agree(header.crc, central.crc) || !agree(header.compressedSize, central.compressedSize) ||
        !agree(header.uncompressedSize, central.uncompressedSize))
        return false;
    header.dataLength = static_cast<int64_t>(header.compressedSize);
    return ReadStoredData(localFile_, header, bytes, cap);
}

bool OLMFileProxy::SelectEntry(uint64_t locator)
{
    if (zip_ && zipEntryOpen_) {
        unzCloseCurrentFile(AsZip(zip_));
        zipEntryOpen_ = false;
    }
    if (locator > static_cast<uint64_t>(INT64_MAX))
        return false;
    currentLocator_ = static_cast<int64_t>(locator);
    return OpenEntryStream();
}

bool OLMFileProxy::OpenEntryStream()
{
    position_ = 0;
    streamFailed_ = false;
    directCrc_ = 0;
    directChecked_ = 0;
    if (currentLocator_ < 0)
        return false;
    if (file_) {
        if (!ReadLocalHeader(file_, static_cast<uint64_t>(currentLocator_), streamHeader_, false))
            return false;
        if (streamHeader_.dataLength <= 0)
            return true;
        const uint64_t length = static_cast<uint64_t>(streamHeader_.dataLength);
        return streamHeader_.method == 0 && length == streamHeader_.uncompressedSize &&
               streamHeader_.dataOffset <= fileSize_ && length <= fileSize_ - streamHeader_.dataOffset;
    }
    if (!zip_)
        return false;
    return ReopenZipEntry();
}

bool OLMFileProxy::ReopenZipEntry()
{
    unzFile zip = AsZip(zip_);
    if (zipEntryOpen_) {
        unzCloseCurrentFile(zip);
        zipEntryOpen_ = false;
    }
    zipDelivered_ = 0;
    zipMoved_ = true;
    if (unzSetOffset64(zip, static_cast<uint64_t>(currentLocator_)) != UNZ_OK)
        return false;
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    if (fileSize_ == 0)
        fileSize_ = OLMArchiveFileSize(path_);
    // Streaming keeps no more than a piece in memory; only implausible claims are refused.
    if (!PlausibleZipEntry(info, fileSize_, UINT64_MAX))
        return false;
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return false;
    zipEntryOpen_ = true;
    return true;
}

void OLMFileProxy::CloseEntryStream()
{
    if (zip_ && zipEntryOpen_)
        unzCloseCurrentFile(AsZip(zip_));
    zipEntryOpen_ = false;
    zipDelivered_ = 0;
    position_ = 0;
    currentLocator_ = -1;
}

bool OLMFileProxy::Open(const std::u16string& entryName)
{
    const auto it = seenNames_.find(DraveneStringUtilities::WideToUTF8(entryName));
    return it != seenNames_.end() && SelectEntry(it->second);
}

bool OLMFileProxy::Seek(int64_t offset, int origin)
{
    if (offset < 0)
        return false;
    const uint64_t amount = static_cast<uint64_t>(offset);
    switch (origin) {
    case 0:
        position_ = amount;
        return true;
    case 1:
        if (amount > UINT64_MAX - position_)
            return false;
        position_ += amount;
        return true;
    case 2:
        if (amount > position_)
            return false;
        position_ -= amount;
        return true;
    default:
        return false;
    }
}

uint32_t OLMFileProxy::Read(void* buffer, uint32_t count)
{
    if (currentLocator_ < 0 || count == 0)
        return 0;
    if (file_)
        return ReadDirect(buffer, count);
    if (zip_)
        return ReadZip(buffer, count);
    return 0;
}

uint32_t OLMFileProxy::ReadDirect(void* buffer, uint32_t count)
{
    const LocalHeader& header = streamHeader_;
    if (header.dataLength <= 0 || header.method != 0 ||
        static_cast<uint64_t>(header.dataLength) != header.uncompressedSize)
        return 0;
    const uint64_t length = static_cast<uint64_t>(header.dataLength);
    if (position_ >= length)
        return 0;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(count, length - position_));
    if (!SeekFile(file_, header.dataOffset + position_))
        return 0;
    const size_t got = fread(buffer, 1, want, file_);
    if (got != want)
        streamFailed_ = true;
    // The checksum follows the bytes read in order from the start; an entry read to its end that
    // way must match the header's, or its bytes are damaged.
    if (position_ == directChecked_) {
        directCrc_ = DraveneStringUtilities::CRC32Update(directCrc_, buffer, got);
        directChecked_ += got;
        if (directChecked_ == length && directCrc_ != header.crc)
            streamFailed_ = true;
    }
    position_ += got;
    return static_cast<uint32_t>(got);
}

uint32_t OLMFileProxy::ReadZip(void* buffer, uint32_t count)
{
    unzFile zip = AsZip(zip_);
    // The reader delivers an entry's bytes in order only: going back means opening it again,
    // going forward means reading over the bytes in between.
    if ((!zipEntryOpen_ && position_ != zipDelivered_) || position_ < zipDelivered_) {
        const uint64_t wanted = position_;
        if (!ReopenZipEntry())
            return 0;
        position_ = wanted;
    }
    if (!zipEntryOpen_)
        return 0;
    while (zipDelivered_ < position_) {
        const unsigned step = static_cast<unsigned>(std::min<uint64_t>(position_ - zipDelivered_, kReadPiece));
        const int got = unzReadCurrentFile(zip, Scratch(), step);
        if (got <= 0) {
            streamFailed_ = got < 0;
            return 0;
        }
        zipDelivered_ += static_cast<uint64_t>(got);
    }
    const int got = unzReadCurrentFile(zip, buffer, count);
    if (got > 0) {
        zipDelivered_ += static_cast<uint64_t>(got);
        position_ = zipDelivered_;
        return static_cast<uint32_t>(got);
    }
    // The end, or an error: closing after the last byte is where the reader checks the CRC.
    const int closed = unzCloseCurrentFile(zip);
    zipEntryOpen_ = false;
    if (got < 0 || closed != UNZ_OK)
        streamFailed_ = true;
    return 0;
}

void SplitEntryPath(const std::u16string& path, std::vector<OLMPathComponent>& components, bool lastIsFolder)
{
    const size_t first = components.size();
    std::u16string current;
    for (const char16_t c : path) {
        if (c == u'/') {
            components.push_back(OLMPathComponent {current, true});
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        components.push_back(OLMPathComponent {current, true});
    if (components.size() > first)
        components.back().isFolder = lastIsFolder;
}

}  // namespace DraveneMIMEEngineCommon
