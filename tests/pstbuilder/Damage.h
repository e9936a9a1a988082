// Damage injectors for builder files: each mutates the bytes and then recomputes whatever checksum
// or signature would otherwise give the mutation away, so the reader meets exactly the fault meant.
#pragma once

#include <cstdint>

#include "tests/pstbuilder/NdbFileBuilder.h"

namespace VelmoorTest::PstBuilder {

// Recomputes dwCRCPartial (and dwCRCFull outside ANSI) of the header in place.
void FixHeaderCrcs(Bytes& file, Variant variant);

// Header field writes that keep the CRCs right.
void SetHeaderField(Bytes& file, Variant variant, size_t offset, size_t width, uint64_t value);

// Offsets of header fields per variant.
size_t HeaderCryptOffset(Variant variant);
size_t HeaderNextBidOffset(Variant variant);
size_t HeaderNodeCounterOffset(Variant variant, unsigned type);

// Recomputes the CRC of a page (over its data area) after its bytes were changed; the signature is
// recomputed from the stored page id and the address unless keepSignature is set.
void FixPageTrailer(Bytes& file, Variant variant, uint64_t address, bool keepSignature = false);

// Recomputes the CRC (and the signature) of a block after its stored bytes were changed.
void FixBlockTrailer(Bytes& file, Variant variant, const BlockRecord& block);

// B-tree page damage. Each keeps the page's CRC right (and its signature, unless the signature is
// the damage), so the reader meets exactly this fault.
enum class PageDamage {
    WrongPageId,     // the trailer names another page id (signature recomputed for it)
    WrongType,       // ptype and ptypeRepeat of the other tree
    TypeRepeat,      // ptypeRepeat differs from ptype
    BadSignature,    // wSig off by one
    CountOverCapacity,  // cEnt past what the entries area holds
    WrongChildLevel, // a non-leaf page claims the level of its children
    KeysDescending,  // the first two keys swapped
    SelfReference,   // a non-leaf page's first child is the page itself
    SharedChild,     // a non-leaf page's second entry names its first child (keys kept)
};
void DamagePage(Bytes& file, Variant variant, const PageRecord& page, PageDamage damage);

// The first B-tree page of a type (0x80 BBT, 0x81 NBT) at a level, from the manifest.
const PageRecord* FindPage(const NdbManifest& manifest, uint8_t type, uint8_t level);

// Block damage: a stored size past the end of the file in the block's BBT entry, or (OST 2013) a
// compressed block whose zlib stream is cut short. CRCs are kept right.
void SetBlockEntrySize(Bytes& file, Variant variant, const NdbManifest& manifest, uint64_t bid, uint16_t storedSize);
// What a file cut short at `cut` looks like where its B-tree pages lie before the cut: every block
// the BBT places at or after `cut` is placed past the end of the file instead (page CRCs kept right).
void PlaceBlocksPastEnd(Bytes& file, Variant variant, const NdbManifest& manifest, uint64_t cut);
void TruncateCompressedStream(Bytes& file, Variant variant, const BlockRecord& block);

// Points the sub-node tree of one entry of a leaf SLBLOCK at another block: the entry of sub-node
// nid in the block slblockBid gets newSubnodeBid as its bidSub (the block's CRC is kept right). An
// embedded message given its ancestor's sub-node tree refers back to that ancestor.
void SetSubnodeTree(Bytes& file, Variant variant, const NdbManifest& manifest, uint64_t slblockBid, uint32_t nid,
                    uint64_t newSubnodeBid);

// Block content damage that leaves the block's check stale, as a disk fault would. The message
// gets a recipient and an attachment whose bytes (in a file stored unencoded, Crypt::None) hold
// the markers below, each in one block of its own: its recipient table, its attachment's data.
struct MessageSpec;
void AddDamageTargets(MessageSpec& message);
Bytes RecipientTableMarker();
Bytes AttachmentDataMarker();
// Changes one byte of the only run of `marker` in the file; false when it is not there exactly once.
bool StaleBlockAt(Bytes& file, const Bytes& marker);

}  // namespace VelmoorTest::PstBuilder
