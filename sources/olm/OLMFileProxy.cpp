#include "sources/olm/OLMFileProxy.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

#include "core/log/GlobalLog.h"
#include "core/text/CRC32.h"
#include "sources/olm/OLMArchiveFileIO.h"
#include "sources/olm/OLMInflatedEntry.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kDescriptorSignature = 0x08074B50;
// What may follow the last entry: a central record, the archive's end records (ZIP64 and not), a
// digital signature, an archive extra data record.
constexpr uint32_t kEndOfEntriesSignatures[] = {0x02014B50, 0x06054B50, 0x06064B50, 0x07064B50, 0x05054B50,
                                                0x08064B50};
constexpr uint16_t kSizesInDescriptor = 1u << 3;
constexpr size_t kLocalHeaderSize = 30;
constexpr uint32_t kMaxNameLength = 1023;
constexpr uint32_t kMaxExtraLength = 1023;
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kDeflated = 8;
// Where a central record keeps the offset of its local header.
constexpr uint64_t kCentralOffsetField = 42;
// What a whole-entry read reserves at most before the bytes of a compressed entry arrive.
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

}  // namespace

bool ApplyZip64Record(const uint8_t* extra, size_t length, std::initializer_list<uint64_t*> fields)
{
    bool marked = false;
    for (const uint64_t* field : fields)
        marked = marked || *field == kZip64Marker;
    if (!marked)
        return true;
    for (size_t at = 0; at + 4 <= length;) {
        const uint16_t id = OLMLittle16(extra + at);
        const size_t size = OLMLittle16(extra + at + 2);
        if (size > length - at - 4)
            return false;
        if (id == kZip64ExtraId) {
            size_t field = at + 4;
            for (uint64_t* value : fields) {
                if (*value != kZip64Marker)
                    continue;
                if (field + 8 > at + 4 + size)
                    return false;
                *value = OLMLittle64(extra + field);
                field += 8;
            }
            return true;
        }
        at += 4 + size;
    }
    return false;
}

namespace {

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
    refusedEntries_.clear();
    refusedCount_ = 0;
    listingStop_ = ListingStop();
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
    ZipEntryRecord record;
    for (;;) {
        std::memset(name, 0, sizeof name);
        info.locator = unzGetOffset64(zip);
        if (CurrentZipEntry(info.locator, record, name, 1024))
            break;
        if (!record.read) {
            endOfEntries_ = true;
            return false;
        }
        // A record whose ZIP64 values are damaged cannot say how large its entry is or where its
        // data lie: it is passed over, and named, and the listing goes on with the next record,
        // which the fixed fields of this one still lead to.
        ++refusedCount_;
        if (refusedEntries_.size() < kNamedRefusals)
            refusedEntries_.emplace_back(name, strnlen(name, 1024));
        if (unzGoToNextFile(zip) != UNZ_OK) {
            endOfEntries_ = true;
            return false;
        }
    }
    info.name.assign(name, strnlen(name, 1024));
    info.size = record.uncompressedSize;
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
    header.flags = OLMLittle16(fixed + 6);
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
    header.uncompressedSize = uncompressed;
    header.compressedSize = compressed;
    header.zip64 = compressed == kZip64Marker || uncompressed == kZip64Marker;
    if (!ApplyZip64Record(extra, extraLength, {&header.uncompressedSize, &header.compressedSize}))
        return false;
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
    uint64_t next = 0;
    std::string reason;
    if (!ReadLocalHeader(file_, directNext_, header, true)) {
        reason = WhyListingEndsAt(directNext_);
        header.name.clear();
    } else {
        WalkOverData(directNext_, header, next, reason);
    }
    if (!reason.empty()) {
        endOfEntries_ = true;
        listingStop_ = ListingStop {directNext_, std::move(header.name), std::move(reason)};
        return false;
    }
    if (endOfEntries_)
        return false;
    info.name = std::move(header.name);
    info.locator = directNext_;
    const auto walked = walked_.find(directNext_);
    info.size = walked != walked_.end() ? walked->second.uncompressedSize : header.uncompressedSize;
    seenNames_.emplace(info.name, info.locator);
    directNext_ = next;
    return true;
}

std::string OLMFileProxy::WhyListingEndsAt(uint64_t offset)
{
    if (offset == fileSize_) {
        endOfEntries_ = true;
        return {};
    }
    uint8_t fixed[kLocalHeaderSize] {};
    const size_t got = offset < fileSize_ && SeekFile(file_, offset) ? fread(fixed, 1, kLocalHeaderSize, file_) : 0;
    const uint32_t signature = got >= 4 ? OLMLittle32(fixed) : 0;
    for (const uint32_t end : kEndOfEntriesSignatures) {
        if (signature == end) {
            endOfEntries_ = true;
            return {};
        }
    }
    if (signature != kLocalHeaderSignature)
        return got < 4 ? "the archive ends there" : "no entry header begins there";
    return got < kLocalHeaderSize ? "the archive ends inside the entry header there"
                                  : "the entry header there is damaged";
}

bool OLMFileProxy::WalkOverData(uint64_t offset, const LocalHeader& header, uint64_t& next, std::string& reason)
{
    if (header.dataOffset > fileSize_) {
        reason = "the archive ends inside its header";
        return false;
    }
    const uint64_t room = fileSize_ - header.dataOffset;
    const bool descriptor = (header.flags & kSizesInDescriptor) != 0;
    EntryFields fields = header;
    uint64_t dataEnd = 0;
    if (header.method == kDeflated && (descriptor || header.compressedSize == 0)) {
        // The data's end is where the deflate stream says it is; the sizes that follow it must
        // agree with what it gave.
        const OLMDeflateExtent extent =
            MeasureDeflateStream(file_, header.dataOffset, room, kMaxInflateRatio, kInflateSlack);
        switch (extent.end) {
        case OLMDeflateExtent::End::Clean: break;
        case OLMDeflateExtent::End::Cut: reason = "the archive ends inside its compressed data"; return false;
        case OLMDeflateExtent::End::TooLarge:
            reason = "its compressed data would inflate to more than " + std::to_string(kMaxInflateRatio) +
                     " times their size";
            return false;
        case OLMDeflateExtent::End::Damaged: reason = "its compressed data are damaged"; return false;
        }
        if ((header.compressedSize != 0 && header.compressedSize != extent.compressedSize) ||
            (header.uncompressedSize != 0 && header.uncompressedSize != extent.size)) {
            reason = "its compressed data do not have the sizes its header gives";
            return false;
        }
        fields.compressedSize = extent.compressedSize;
        fields.uncompressedSize = extent.size;
        if (fields.crc == 0)
            fields.crc = extent.crc;
        if (fields.crc != extent.crc) {
            reason = "its data do not match their checksum";
            return false;
        }
        dataEnd = header.dataOffset + extent.compressedSize;
    } else {
        const uint64_t length = header.compressedSize != 0 ? header.compressedSize : header.uncompressedSize;
        if (header.method == 0 && length != header.uncompressedSize) {
            reason = "its header gives two sizes to its stored data";
            return false;
        }
        if (length > room) {
            reason = "the archive ends inside its data";
            return false;
        }
        dataEnd = header.dataOffset + length;
    }
    next = dataEnd;
    if (!descriptor && header.compressedSize != 0)
        return true;
    // Where bit 3 is clear, some writers still add a descriptor: one with its signature is taken.
    const uint64_t length = DescriptorAt(dataEnd, fields, header.zip64, !descriptor);
    if (length == 0 && descriptor) {
        // Only a deflate stream tells where data end whose length only the descriptor gives; an
        // empty entry's descriptor follows its header at once.
        if (header.method != kDeflated && header.dataLength <= 0)
            reason = "it leaves the length of its data (compression method " + std::to_string(header.method) +
                     ") to a data descriptor";
        else
            reason = "the data descriptor after its data is missing or does not match them";
        return false;
    }
    next += length;
    if (fields.crc != header.crc || fields.compressedSize != header.compressedSize ||
        fields.uncompressedSize != header.uncompressedSize)
        walked_[offset] = fields;
    return true;
}

uint64_t OLMFileProxy::DescriptorAt(uint64_t offset, EntryFields& fields, bool zip64First, bool signatureNeeded)
{
    // Signature, checksum and two sizes of 8 bytes, then a signature of what follows.
    uint8_t bytes[28] {};
    const size_t got = offset < fileSize_ && SeekFile(file_, offset) ? fread(bytes, 1, sizeof bytes, file_) : 0;
    const auto followedWell = [&](size_t length) {
        if (offset + length == fileSize_)
            return true;
        if (length + 4 > got)
            return false;
        const uint32_t signature = OLMLittle32(bytes + length);
        return signature == kLocalHeaderSignature ||
               std::find(std::begin(kEndOfEntriesSignatures), std::end(kEndOfEntriesSignatures), signature) !=
                   std::end(kEndOfEntriesSignatures);
    };
    uint64_t agreeing = 0;
    uint32_t agreeingCrc = 0;
    for (const bool signed_ : {true, false}) {
        if (signed_ ? got < 4 || OLMLittle32(bytes) != kDescriptorSignature : signatureNeeded)
            continue;
        for (const bool wide : {zip64First, !zip64First}) {
            const size_t at = signed_ ? 4 : 0;
            const size_t length = at + 4 + (wide ? 16 : 8);
            if (length > got)
                continue;
            const uint32_t crc = OLMLittle32(bytes + at);
            const uint64_t compressed = wide ? OLMLittle64(bytes + at + 4) : OLMLittle32(bytes + at + 4);
            const uint64_t size = wide ? OLMLittle64(bytes + at + 12) : OLMLittle32(bytes + at + 8);
            if ((fields.crc != 0 && crc != fields.crc) || compressed != fields.compressedSize ||
                size != fields.uncompressedSize)
                continue;
            if (followedWell(length)) {
                fields.crc = crc;
                return length;
            }
            if (agreeing == 0) {
                agreeing = length;
                agreeingCrc = crc;
            }
        }
    }
    if (agreeing != 0)
        fields.crc = agreeingCrc;
    return agreeing;
}

bool OLMFileProxy::ReadDirectHeader(uint64_t locator, LocalHeader& header)
{
    if (!ReadLocalHeader(file_, locator, header, false))
        return false;
    const auto walked = walked_.find(locator);
    if (walked != walked_.end()) {
        static_cast<EntryFields&>(header) = walked->second;
        header.dataLength = static_cast<int64_t>(header.method == 0 ? header.uncompressedSize : header.compressedSize);
    }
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
    // The archive holds these bytes (checked above): reserved at once, the bytes of a large entry
    // are not held twice while they grow.
    bytes.reserve(bytes.size() + static_cast<size_t>(left));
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
template <class Record>
bool PlausibleZipEntry(const Record& record, uint64_t archiveSize, uint64_t cap)
{
    if (record.uncompressedSize > cap || record.compressedSize > archiveSize)
        return false;
    if (record.method == 0)
        return record.uncompressedSize <= archiveSize;
    return record.uncompressedSize <=
           record.compressedSize * OLMFileProxy::kMaxInflateRatio + OLMFileProxy::kInflateSlack;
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

bool OLMFileProxy::ReadEntryDirect(uint64_t locator, std::vector<uint8_t>& bytes, uint64_t cap)
{
    LocalHeader header;
    if (!ReadDirectHeader(locator, header))
        return false;
    if (header.method != kDeflated)
        return ReadStoredData(file_, header, bytes, cap);
    if (header.uncompressedSize > cap) {
        entryTooLarge_ = true;
        LogEntryTooLarge(header.uncompressedSize, cap);
        return false;
    }
    return PlausibleZipEntry(header, fileSize_, cap) && ReadInflatedData(file_, header, bytes);
}

bool OLMFileProxy::CurrentZipEntry(uint64_t locator, ZipEntryRecord& record, char* name, size_t nameSize)
{
    record = ZipEntryRecord();
    // Only a read needs the local header's offset; a listing does without the extra read.
    const bool forData = name == nullptr;
    if (forData && !localFile_)
        localFile_ = fopen(DVPlatform::ToHostPath(path_).c_str(), "rb");
    if (forData && !localFile_)
        return false;
    if (extra_.empty())
        extra_.resize(UINT16_MAX);
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(AsZip(zip_), &info, name, nameSize, extra_.data(), extra_.size(), nullptr, 0) !=
        UNZ_OK)
        return false;
    record.read = true;
    // The zip reader gives no call for the local header's offset: its field of the central record
    // is read here. It is the last of the ZIP64 record's values, so the sizes come first without it.
    uint8_t offsetField[4] {};
    if (forData &&
        (!SeekFile(localFile_, locator + kCentralOffsetField) || fread(offsetField, 1, 4, localFile_) != 4))
        return false;
    record.method = static_cast<uint16_t>(info.compression_method);
    record.crc = static_cast<uint32_t>(info.crc);
    // The zip reader reads the entry count and the directory's place from the ZIP64 end records,
    // but on 64-bit systems it keeps the entries' markers for their sizes and local offset.
    record.compressedSize = info.compressed_size;
    record.uncompressedSize = info.uncompressed_size;
    record.localOffset = OLMLittle32(offsetField);
    record.zip64 = record.compressedSize == kZip64Marker || record.uncompressedSize == kZip64Marker ||
                   record.localOffset == kZip64Marker;
    const size_t extraLength = std::min<size_t>(info.size_file_extra, extra_.size());
    if (!forData)
        return ApplyZip64Record(extra_.data(), extraLength, {&record.uncompressedSize, &record.compressedSize});
    return ApplyZip64Record(extra_.data(), extraLength,
                            {&record.uncompressedSize, &record.compressedSize, &record.localOffset});
}

bool OLMFileProxy::SelectZipEntry(uint64_t locator, ZipEntryRecord& record)
{
    unzFile zip = AsZip(zip_);
    if (zipEntryOpen_) {
        unzCloseCurrentFile(zip);
        zipEntryOpen_ = false;
    }
    zipMoved_ = true;
    if (fileSize_ == 0)
        fileSize_ = OLMArchiveFileSize(path_);
    return unzSetOffset64(zip, locator) == UNZ_OK && CurrentZipEntry(locator, record, nullptr, 0);
}

bool OLMFileProxy::ReadEntryZip(uint64_t locator, std::vector<uint8_t>& bytes, uint64_t cap)
{
    if (zipEntryOpen_)
        currentLocator_ = -1;
    ZipEntryRecord record;
    if (!SelectZipEntry(locator, record))
        return false;
    unzFile zip = AsZip(zip_);
    if (record.uncompressedSize > cap) {
        entryTooLarge_ = true;
        LogEntryTooLarge(record.uncompressedSize, cap);
        return false;
    }
    if (!PlausibleZipEntry(record, fileSize_, cap))
        return false;
    // Where the central record keeps its sizes or offset in the ZIP64 record, the zip reader would
    // look for the data at the marker. It also checks the local header against the central record
    // and refuses any difference; some writers leave the local header's checksum and sizes to a
    // data descriptor or write its name in another form. The local header still tells where the
    // data lie.
    if (record.zip64 || unzOpenCurrentFile(zip) != UNZ_OK) {
        LocalHeader header;
        if (LocalHeaderOf(record, header) &&
            (header.method == kDeflated ? ReadInflatedData(localFile_, header, bytes)
                                        : ReadStoredData(localFile_, header, bytes, cap)))
            return true;
        if (!entryTooLarge_)
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: OLMFileProxy - neither the zip reader nor the local header of the archive entry "
                   "listed at %llu gives its data; it is not read\n",
                   static_cast<unsigned long long>(locator));
        return false;
    }
    // A stored entry's size is backed by the archive's bytes (PlausibleZipEntry): reserved at once,
    // a large entry is not held twice while it grows. What an entry inflates to is not.
    const uint64_t reserve = record.method == 0 ? record.uncompressedSize
                                                : std::min<uint64_t>(record.uncompressedSize, kReserveLimit);
    bytes.reserve(bytes.size() + static_cast<size_t>(reserve));
    uint64_t total = 0;
    bool failed = false;
    // Pieces no longer than the entry's size says is left: the reader gives no byte past it, and
    // a piece over the end would grow the bytes past what was reserved for them.
    while (total < record.uncompressedSize) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(record.uncompressedSize - total, kReadPiece));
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
    return !failed && closed == UNZ_OK && total == record.uncompressedSize;
}

bool OLMFileProxy::ReadInflatedData(FILE* file, const LocalHeader& header, std::vector<uint8_t>& bytes)
{
    OLMInflatedEntry entry(file, header.dataOffset, header.compressedSize, header.uncompressedSize, header.crc);
    bytes.reserve(bytes.size() + static_cast<size_t>(std::min<uint64_t>(header.uncompressedSize, kReserveLimit)));
    for (;;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(header.uncompressedSize - entry.Delivered(), kReadPiece));
        if (want == 0)
            return entry.Read(Scratch(), 1) == 0;
        const int64_t got = ReadOntoEnd(bytes, want, [&](uint8_t* to, size_t count) { return entry.Read(to, count); });
        if (got <= 0)
            return false;
    }
}

bool OLMFileProxy::LocalHeaderOf(const ZipEntryRecord& central, LocalHeader& header)
{
    if (!ReadLocalHeader(localFile_, central.localOffset, header, false) || header.method != central.method)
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
    return true;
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
    if (file_)
        return ReopenDirectEntry();
    if (!zip_)
        return false;
    return ReopenZipEntry();
}

bool OLMFileProxy::ReopenDirectEntry()
{
    zipDelivered_ = 0;
    inflated_.reset();
    if (!ReadDirectHeader(static_cast<uint64_t>(currentLocator_), streamHeader_))
        return false;
    if (streamHeader_.method != kDeflated)
        return StoredStreamReadable(streamHeader_);
    if (!PlausibleZipEntry(streamHeader_, fileSize_, UINT64_MAX))
        return false;
    inflated_ = std::make_unique<OLMInflatedEntry>(file_, streamHeader_.dataOffset, streamHeader_.compressedSize,
                                                   streamHeader_.uncompressedSize, streamHeader_.crc);
    return true;
}

bool OLMFileProxy::ReopenZipEntry()
{
    zipDelivered_ = 0;
    localStream_ = false;
    inflated_.reset();
    ZipEntryRecord record;
    if (!SelectZipEntry(static_cast<uint64_t>(currentLocator_), record))
        return false;
    // Streaming keeps no more than a piece in memory; only implausible claims are refused.
    if (!PlausibleZipEntry(record, fileSize_, UINT64_MAX))
        return false;
    if (!record.zip64 && unzOpenCurrentFile(AsZip(zip_)) == UNZ_OK) {
        zipEntryOpen_ = true;
        return true;
    }
    // As for whole reads: the data where the local header says they lie.
    if (!LocalHeaderOf(record, streamHeader_))
        return false;
    if (streamHeader_.method == kDeflated) {
        inflated_ = std::make_unique<OLMInflatedEntry>(localFile_, streamHeader_.dataOffset,
                                                       streamHeader_.compressedSize, streamHeader_.uncompressedSize,
                                                       streamHeader_.crc);
    } else if (!StoredStreamReadable(streamHeader_)) {
        return false;
    }
    localStream_ = true;
    return true;
}

bool OLMFileProxy::StoredStreamReadable(const LocalHeader& header) const
{
    if (header.dataLength <= 0)
        return true;
    const uint64_t length = static_cast<uint64_t>(header.dataLength);
    return header.method == 0 && length == header.uncompressedSize && header.dataOffset <= fileSize_ &&
           length <= fileSize_ - header.dataOffset;
}

void OLMFileProxy::CloseEntryStream()
{
    if (zip_ && zipEntryOpen_)
        unzCloseCurrentFile(AsZip(zip_));
    zipEntryOpen_ = false;
    localStream_ = false;
    inflated_.reset();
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
        return streamHeader_.method == kDeflated ? ReadInOrder(buffer, count) : ReadStoredStream(file_, buffer, count);
    if (zip_)
        return ReadInOrder(buffer, count);
    return 0;
}

uint32_t OLMFileProxy::ReadStoredStream(FILE* file, void* buffer, uint32_t count)
{
    const LocalHeader& header = streamHeader_;
    if (header.dataLength <= 0 || header.method != 0 ||
        static_cast<uint64_t>(header.dataLength) != header.uncompressedSize)
        return 0;
    const uint64_t length = static_cast<uint64_t>(header.dataLength);
    if (position_ >= length)
        return 0;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(count, length - position_));
    if (!SeekFile(file, header.dataOffset + position_))
        return 0;
    const size_t got = fread(buffer, 1, want, file);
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

uint32_t OLMFileProxy::ReadInOrder(void* buffer, uint32_t count)
{
    if (localStream_ && !inflated_)
        return ReadStoredStream(localFile_, buffer, count);
    unzFile zip = AsZip(zip_);
    // The reader delivers an entry's bytes in order only: going back means opening it again,
    // going forward means reading over the bytes in between.
    if ((!zipEntryOpen_ && position_ != zipDelivered_) || position_ < zipDelivered_) {
        const uint64_t wanted = position_;
        if (!(file_ ? ReopenDirectEntry() : ReopenZipEntry()))
            return 0;
        position_ = wanted;
        if (localStream_ && !inflated_)
            return ReadStoredStream(localFile_, buffer, count);
    }
    if (!zipEntryOpen_ && !inflated_)
        return 0;
    // The zip reader's entry, or one inflated from its local header: both give bytes in order.
    const auto read = [&](void* to, unsigned want) -> int {
        if (!inflated_)
            return unzReadCurrentFile(zip, to, want);
        const int64_t got = inflated_->Read(static_cast<uint8_t*>(to), want);
        return got < 0 ? -1 : static_cast<int>(got);
    };
    while (zipDelivered_ < position_) {
        const unsigned step = static_cast<unsigned>(std::min<uint64_t>(position_ - zipDelivered_, kReadPiece));
        const int got = read(Scratch(), step);
        if (got <= 0) {
            streamFailed_ = got < 0;
            return 0;
        }
        zipDelivered_ += static_cast<uint64_t>(got);
    }
    const int got = read(buffer, static_cast<unsigned>(std::min<uint32_t>(count, INT32_MAX)));
    if (got > 0) {
        zipDelivered_ += static_cast<uint64_t>(got);
        position_ = zipDelivered_;
        return static_cast<uint32_t>(got);
    }
    if (inflated_) {
        // The end has been checked by the inflater; going on from here reads nothing more.
        streamFailed_ = streamFailed_ || got < 0;
        if (got < 0)
            inflated_.reset();
        return 0;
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
