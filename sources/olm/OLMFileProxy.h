// Entry access to one Outlook for Mac archive (".olm", a zip container). Two modes, chosen once
// by Open: the zip reader (minizip, through the central directory, deflate included), or, when
// the zip reader refuses the file, a direct walk of the local file headers from offset 0, which
// needs no central directory. The walk passes over a stored or deflated entry by the sizes of its
// local header; a deflated one whose sizes stand only in a data descriptor behind its data
// (general-purpose bit 3) is inflated to the end of its stream, and the descriptor that follows
// (with or without its signature, 32-bit or ZIP64 sizes) must agree with what it gave. A walk that
// meets anything but the central directory or the file's end where the next header belongs ends
// there and says why (ListingCutShort). Direct reads inflate deflated entries, whole and streamed.
//
// In zip-reader mode an entry the reader refuses (its local header disagrees with the central
// directory, as some writers leave it), and one whose central record keeps its sizes or offset in
// a ZIP64 record (which the reader takes the markers for), is read from its local header the same
// way (stored or deflated), with the central record's checksum and sizes where the local header
// leaves them zero.
//
// An entry locator names one entry to the proxy that produced it: the central-directory position
// (unzGetOffset64) in zip-reader mode, the offset of the local header in direct mode. Locator 0
// is a real entry in direct mode (the first), so "no entry" is never written as 0.
//
// Sizes come from the archive and are never trusted: a whole-entry read refuses an entry larger
// than kMaxEntryBytes, one that claims more bytes than the archive file holds, and a compressed
// entry that would inflate more than kMaxInflateRatio times; data are read in pieces, so memory
// follows the bytes really delivered. CRC mismatches and read errors fail the read.
//
// No lock: one thread uses a proxy at a time (the store's callers take turns).
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text/BytesStream.h"

namespace DraveneMIMEEngineCommon {

class OLMInflatedEntry;

struct OLMArchiveEntryInfo {
    std::string name;  // as stored (UTF-8 in OLM archives), "/" between components
    uint64_t locator = 0;
    uint64_t size = 0;  // uncompressed; 0 for directory entries
};

struct OLMPathComponent {
    std::u16string name;
    bool isFolder = true;
};

class OLMFileProxy : public DraveneStringUtilities::IBytesStream {
public:
    // Whole-entry reads above this many bytes are refused.
    static constexpr uint64_t kMaxEntryBytes = 1ull << 30;
    // The XML of one item (a message with its bodies; its attachments are entries of their own)
    // is read whole and parsed: far below kMaxEntryBytes. No mail service takes a message of
    // more than 150 MB, so this refuses nothing a real archive holds.
    static constexpr uint64_t kMaxItemEntryBytes = 256ull << 20;
    // A compressed entry may declare at most this many times its compressed size (plus
    // kInflateSlack): a deflate bomb is refused before anything is inflated.
    static constexpr uint64_t kMaxInflateRatio = 200;
    static constexpr uint64_t kInflateSlack = 1u << 20;
    // Piece size of whole-entry reads.
    static constexpr uint32_t kReadPiece = 64 * 1024;

    explicit OLMFileProxy(std::u16string path);
    ~OLMFileProxy() override;
    OLMFileProxy(const OLMFileProxy&) = delete;
    OLMFileProxy& operator=(const OLMFileProxy&) = delete;

    // True when either mode is available. A non-empty file that the zip reader refuses and that
    // does not begin with a local header is not an archive: false.
    bool Open();
    bool IsOpen() const { return opened_; }
    bool IsDirectMode() const { return file_ != nullptr; }
    const std::u16string& GetPath() const { return path_; }

    // Rewinds to the first entry.
    void ResetEnumeration();
    // The next entry; false when none follows (or the archive is damaged there, which
    // ListingCutShort then tells in direct mode). In zip-reader mode a central record whose ZIP64
    // values are damaged is passed over (and told by RefusedEntries): the next entry is the one
    // after it.
    bool GetNextEntry(OLMArchiveEntryInfo& info);
    // The names of the entries the listing since ResetEnumeration passed over (the first
    // kNamedRefusals of them), and how many there were.
    const std::vector<std::string>& RefusedEntries() const { return refusedEntries_; }
    uint64_t RefusedEntryCount() const { return refusedCount_; }
    static constexpr size_t kNamedRefusals = 64;
    // Direct mode: where and why the listing since ResetEnumeration ended before the archive's
    // central directory or end, with every entry from there on; reason is empty while it has not.
    // entry is the name of the entry whose data could not be walked over, empty when its local
    // header itself could not be read.
    struct ListingStop {
        uint64_t offset = 0;
        std::string entry;
        std::string reason;
    };
    const ListingStop& ListingCutShort() const { return listingStop_; }
    // Appends the whole data of the entry; false (bytes appended so far may remain) on any failure:
    // unknown locator, refused size, read error, CRC mismatch. An entry larger than `cap` is
    // refused before a byte of it is read, and EntryWasTooLarge tells so afterwards.
    bool ReadEntry(uint64_t locator, std::vector<uint8_t>& bytes, uint64_t cap = kMaxEntryBytes);
    bool EntryWasTooLarge() const { return entryTooLarge_; }

    // Streaming over one entry.
    bool SelectEntry(uint64_t locator);
    bool OpenEntryStream();
    void CloseEntryStream();
    // True when the last streamed entry ended in a read error or a CRC mismatch (in direct mode,
    // once the entry was read from its start to its end).
    bool StreamFailed() const { return streamFailed_; }

    // IBytesStream: Open selects an entry by its name as enumerated (UTF-8 of the wide name).
    bool Open(const std::u16string& entryName) override;
    void Close() override { CloseEntryStream(); }
    // Origin 0 sets, 1 adds, 2 goes back by `offset`; false, position unchanged, when refused.
    bool Seek(int64_t offset, int origin) override;
    uint32_t Read(void* buffer, uint32_t count) override;

    uint64_t GetPosition() const { return position_; }

private:
    // What a local header and a central record both say of an entry.
    struct EntryFields {
        uint16_t method = 0;
        uint32_t crc = 0;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
    };
    struct LocalHeader : EntryFields {
        uint16_t flags = 0;
        // A size field held the ZIP64 marker: a data descriptor behind the data has 64-bit sizes.
        bool zip64 = false;
        uint64_t dataOffset = 0;
        int64_t dataLength = 0;
        std::string name;
    };

    bool GetNextEntryDirect(OLMArchiveEntryInfo& info);
    // Direct mode: the offset of the local header after the entry `header` (at `offset`)
    // describes, its sizes and checksum learnt from its data where they stand behind them; false
    // with the reason when its data cannot be walked over.
    bool WalkOverData(uint64_t offset, const LocalHeader& header, uint64_t& next, std::string& reason);
    // The length of the data descriptor at `offset` that agrees with `fields` (a zero checksum
    // standing for any, which it then takes), 0 when none does; of two that agree, the one that a
    // header, the central directory or the file's end follows. `zip64First`: 64-bit sizes are
    // tried first; `signatureNeeded`: only a descriptor with its signature is taken.
    uint64_t DescriptorAt(uint64_t offset, EntryFields& fields, bool zip64First, bool signatureNeeded);
    // Why the walk cannot go on at `offset`; empty where the entries end as they should (the
    // central directory, an end record, the file's end).
    std::string WhyListingEndsAt(uint64_t offset);
    // Direct mode: the local header at `locator` with what the walk learnt of its entry.
    bool ReadDirectHeader(uint64_t locator, LocalHeader& header);
    bool ReopenDirectEntry();
    // Parses the local header at `offset`; false for a short read, a wrong signature or a field
    // outside its accepted range. `withName` keeps the name.
    bool ReadLocalHeader(FILE* file, uint64_t offset, LocalHeader& header, bool withName);
    // The stored data a local header describes, checked against the bytes `file` holds after it,
    // `cap` and the header's checksum.
    bool ReadStoredData(FILE* file, const LocalHeader& header, std::vector<uint8_t>& bytes, uint64_t cap);
    bool ReadEntryDirect(uint64_t locator, std::vector<uint8_t>& bytes, uint64_t cap);

    // Zip-reader mode: an entry's central record as the zip reader gives it, with the sizes and the
    // local header's offset taken from the ZIP64 record wherever the fixed fields hold its marker.
    struct ZipEntryRecord : EntryFields {
        uint64_t localOffset = 0;
        // Some field came from the ZIP64 record: the zip reader cannot find the entry's data.
        bool zip64 = false;
        // The zip reader gave the record (and its name), whether its ZIP64 values are sound or not.
        bool read = false;
    };
    // The record of the entry the zip reader stands on, whose central record lies at `locator`.
    // With a `name` (of `nameSize` bytes) for a listing: the name and sizes, no local offset;
    // without one for a read: the local offset too.
    bool CurrentZipEntry(uint64_t locator, ZipEntryRecord& record, char* name, size_t nameSize);
    // Moves the zip reader to the entry at `locator` (closing an open one) and gives its record.
    bool SelectZipEntry(uint64_t locator, ZipEntryRecord& record);
    // The local header of the entry `central` describes, its zero fields filled from `central`;
    // false when it is not there or disagrees with the central record.
    bool LocalHeaderOf(const ZipEntryRecord& central, LocalHeader& header);
    bool ReadEntryZip(uint64_t locator, std::vector<uint8_t>& bytes, uint64_t cap);
    // The whole of a deflated entry that `header` describes, inflated from `file`.
    bool ReadInflatedData(FILE* file, const LocalHeader& header, std::vector<uint8_t>& bytes);
    // A stored entry's data that `header` describes can be streamed from the archive.
    bool StoredStreamReadable(const LocalHeader& header) const;
    uint32_t ReadStoredStream(FILE* file, void* buffer, uint32_t count);
    // The zip reader's entry, or one inflated from its local header (in either mode): bytes come
    // in order, so a read elsewhere than where the last one ended opens the entry again.
    uint32_t ReadInOrder(void* buffer, uint32_t count);
    bool ReopenZipEntry();

    void* zip_ = nullptr;
    FILE* file_ = nullptr;
    // Zip-reader mode: the archive opened once more for what the zip reader does not give: the
    // local header offsets and the entries read from their local headers.
    FILE* localFile_ = nullptr;
    uint64_t fileSize_ = 0;
    std::u16string path_;
    bool endOfEntries_ = false;
    int64_t currentLocator_ = -1;
    uint64_t position_ = 0;
    // Zip-reader mode: bytes of the selected entry delivered since it was opened.
    uint64_t zipDelivered_ = 0;
    bool zipEntryOpen_ = false;
    // Zip-reader mode: the selected entry is streamed from its local header, not by the reader;
    // a deflated one through its inflater.
    bool localStream_ = false;
    std::unique_ptr<OLMInflatedEntry> inflated_;
    // The extra fields of the central record last read.
    std::vector<uint8_t> extra_;
    bool streamFailed_ = false;
    bool entryTooLarge_ = false;
    bool opened_ = false;
    // Direct mode: offset of the next local header the enumeration reads. Zip-reader mode: the
    // entry the enumeration stands on, restored when a read moved the reader away from it.
    uint64_t directNext_ = 0;
    uint64_t zipNext_ = 0;
    bool zipMoved_ = false;
    // The selected entry's local header (direct mode, or a local stream), parsed when the stream is
    // opened.
    LocalHeader streamHeader_;
    // Direct mode: the checksum of the selected entry's bytes read in order from its start, and how
    // many that is.
    uint32_t directCrc_ = 0;
    uint64_t directChecked_ = 0;
    // One piece of reading, allocated once.
    uint8_t* Scratch();
    std::unique_ptr<uint8_t[]> scratch_;
    // Names seen by the enumerations, for IBytesStream::Open.
    std::map<std::string, uint64_t> seenNames_;
    std::vector<std::string> refusedEntries_;
    uint64_t refusedCount_ = 0;
    ListingStop listingStop_;
    // Direct mode: the sizes and checksum of the entries (by locator) whose local headers leave
    // them to a data descriptor, as the walk found them.
    std::map<uint64_t, EntryFields> walked_;
};

// Replaces each of `fields` that holds the ZIP64 marker 0xFFFFFFFF with its 64-bit value from the
// ZIP64 record (id 0x0001) of the `length` extra-field bytes at `extra`; the record holds the marked
// fields only, in the order given (uncompressed size, compressed size, local header offset). True
// when nothing is marked; false when a marked field has no value there or the records overrun.
bool ApplyZip64Record(const uint8_t* extra, size_t length, std::initializer_list<uint64_t*> fields);

// Appends the "/"-separated components of `path`; every component is a folder except the last,
// which is one when `lastIsFolder`. Empty components between separators are kept; a trailing
// separator adds none.
void SplitEntryPath(const std::u16string& path, std::vector<OLMPathComponent>& components, bool lastIsFolder);

}  // namespace DraveneMIMEEngineCommon
