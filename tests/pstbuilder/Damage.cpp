#include "tests/pstbuilder/Damage.h"

#include <algorithm>

#include "pst/ndb/Crc.h"
#include "tests/pstbuilder/StoreBuilder.h"

namespace VelmoorTest::PstBuilder {

void FixHeaderCrcs(Bytes& file, Variant variant)
{
    Put(&file[4], 4, PSTComputeCRC(&file[8], 471));
    if (variant != Variant::Ansi)
        Put(&file[524], 4, PSTComputeCRC(&file[8], 516));
}

void SetHeaderField(Bytes& file, Variant variant, size_t offset, size_t width, uint64_t value)
{
    Put(&file[offset], width, value);
    FixHeaderCrcs(file, variant);
}

size_t HeaderCryptOffset(Variant variant)
{
    return variant == Variant::Ansi ? 461 : 513;
}

size_t HeaderNextBidOffset(Variant variant)
{
    return variant == Variant::Ansi ? 24 : 516;
}

size_t HeaderNodeCounterOffset(Variant variant, unsigned type)
{
    return (variant == Variant::Ansi ? 36 : 44) + 4 * size_t(type);
}

void FixPageTrailer(Bytes& file, Variant variant, uint64_t address, bool keepSignature)
{
    const NdbFormat& f = NdbFormat::For(variant);
    uint8_t* p = &file[address];
    if (!keepSignature)
        Put(p + f.wSig, 2, Signature(Get(p + f.pageBid, f.idWidth), address));
    Put(p + f.pageCrc, 4, PSTComputeCRC(p, f.pageCrcLength));
}

void FixBlockTrailer(Bytes& file, Variant variant, const BlockRecord& block)
{
    const NdbFormat& f = NdbFormat::For(variant);
    uint8_t* p = &file[block.address];
    uint8_t* t = p + f.DiskBlockSize(block.storedSize) - f.blockTrailer;
    Put(t + 2, 2, Signature(block.bid, block.address));
    Put(t + (variant == Variant::Ansi ? 8 : 4), 4, PSTComputeCRC(p, block.storedSize));
}

const PageRecord* FindPage(const NdbManifest& manifest, uint8_t type, uint8_t level)
{
    for (const auto& p : manifest.pages)
        if (p.type == type && p.level == level)
            return &p;
    return nullptr;
}

void DamagePage(Bytes& file, Variant variant, const PageRecord& page, PageDamage damage)
{
    const NdbFormat& f = NdbFormat::For(variant);
    uint8_t* p = &file[page.address];
    const size_t entrySize = p[f.cbEnt];
    bool keepSignature = false;
    switch (damage) {
    case PageDamage::WrongPageId:
        Put(p + f.pageBid, f.idWidth, page.pid + 0x1000);
        break;
    case PageDamage::WrongType:
        p[f.ptype] = p[f.ptype + 1] = page.type == 0x80 ? 0x81 : 0x80;
        break;
    case PageDamage::TypeRepeat:
        p[f.ptype + 1] = uint8_t(p[f.ptype] ^ 1);
        break;
    case PageDamage::BadSignature:
        Put(p + f.wSig, 2, uint16_t(Get(p + f.wSig, 2) + 1));
        keepSignature = true;
        break;
    case PageDamage::CountOverCapacity:
        Put(p + f.cEnt, f.countWidth, f.cEnt / entrySize + 1);
        break;
    case PageDamage::WrongChildLevel:
        p[f.cLevel] = uint8_t(p[f.cLevel] - 1);
        break;
    case PageDamage::KeysDescending: {
        Bytes first(p, p + entrySize);
        std::copy(p + entrySize, p + 2 * entrySize, p);
        std::copy(first.begin(), first.end(), p + entrySize);
        break;
    }
    case PageDamage::SelfReference:
        Put(p + f.idWidth, f.idWidth, page.pid);
        Put(p + 2 * f.idWidth, f.idWidth, page.address);
        break;
    case PageDamage::SharedChild:
        std::copy(p + f.idWidth, p + 3 * f.idWidth, p + entrySize + f.idWidth);
        break;
    }
    FixPageTrailer(file, variant, page.address, keepSignature);
}

namespace {

// Calls change(entry) for each entry of the BBT's leaf pages until it returns true; the CRC of
// every page visited is recomputed.
template <typename Change>
void ChangeBbtLeafEntries(Bytes& file, Variant variant, const NdbManifest& manifest, Change change)
{
    const NdbFormat& f = NdbFormat::For(variant);
    for (const auto& page : manifest.pages) {
        if (page.type != 0x80 || page.level != 0)
            continue;
        bool done = false;
        for (size_t i = 0; i < page.entries && !done; ++i)
            done = change(&file[page.address] + i * f.bbtLeafEntry);
        FixPageTrailer(file, variant, page.address);
        if (done)
            return;
    }
}

}  // namespace

void SetBlockEntrySize(Bytes& file, Variant variant, const NdbManifest& manifest, uint64_t bid, uint16_t storedSize)
{
    const NdbFormat& f = NdbFormat::For(variant);
    ChangeBbtLeafEntries(file, variant, manifest, [&](uint8_t* e) {
        if (Get(e, f.idWidth) != bid)
            return false;
        Put(e + 2 * f.idWidth, 2, storedSize);
        return true;
    });
}

void PlaceBlocksPastEnd(Bytes& file, Variant variant, const NdbManifest& manifest, uint64_t cut)
{
    const NdbFormat& f = NdbFormat::For(variant);
    const uint64_t size = file.size();
    ChangeBbtLeafEntries(file, variant, manifest, [&](uint8_t* e) {
        const uint64_t address = Get(e + f.idWidth, f.idWidth);
        if (address >= cut)
            Put(e + f.idWidth, f.idWidth, address + size);
        return false;
    });
}

void TruncateCompressedStream(Bytes& file, Variant variant, const BlockRecord& block)
{
    // Zero the second half of the stream: zlib then fails on a bad code or a missing end.
    uint8_t* p = &file[block.address];
    std::fill(p + block.storedSize / 2, p + block.storedSize, 0);
    FixBlockTrailer(file, variant, block);
}

void SetSubnodeTree(Bytes& file, Variant variant, const NdbManifest& manifest, uint64_t slblockBid, uint32_t nid,
                    uint64_t newSubnodeBid)
{
    const auto block = std::find_if(manifest.blocks.begin(), manifest.blocks.end(),
                                    [&](const BlockRecord& b) { return b.bid == slblockBid; });
    if (block == manifest.blocks.end())
        throw std::invalid_argument("no such block");
    const bool ansi = variant == Variant::Ansi;
    const size_t width = ansi ? 4 : 8, header = ansi ? 4 : 8;
    uint8_t* p = &file[block->address];
    if (p[0] != 0x02 || p[1] != 0)
        throw std::invalid_argument("not a leaf SLBLOCK");
    const size_t count = size_t(p[2] | p[3] << 8);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* entry = p + header + i * 3 * width;
        if (uint32_t(Get(entry, width)) == nid) {
            Put(entry + 2 * width, width, newSubnodeBid);
            FixBlockTrailer(file, variant, *block);
            return;
        }
    }
    throw std::invalid_argument("no such sub-node");
}

void AddDamageTargets(MessageSpec& message)
{
    message.recipients.push_back({"Zelda Row", "zelda@example.org", 1});
    AttachmentSpec data;
    data.filename = "data.bin";
    data.payload = Bytes(20000, 0x41);
    const Bytes marker = AttachmentDataMarker();
    std::copy(marker.begin(), marker.end(), data.payload.begin() + 12000);
    message.attachments.push_back(data);
}

Bytes RecipientTableMarker()
{
    return {'Z', 0, 'e', 0, 'l', 0, 'd', 0, 'a', 0, ' ', 0, 'R', 0};
}

Bytes AttachmentDataMarker()
{
    return Bytes(40, 'Q');
}

bool StaleBlockAt(Bytes& file, const Bytes& marker)
{
    const auto at = std::search(file.begin(), file.end(), marker.begin(), marker.end());
    if (at == file.end() || std::search(at + 1, file.end(), marker.begin(), marker.end()) != file.end())
        return false;
    *at ^= 0x5A;
    return true;
}

}  // namespace VelmoorTest::PstBuilder
