// Writable builder stores for the heap, B-tree-on-heap and property write tests: a new node to
// write into, commit and reopen, the page maps of a heap read straight from its bytes, and the
// file checks of pstcat.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "pst/ltp/Heap.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/Node.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"

namespace VelmoorTest {

struct WritableStore {
    TempDir dir;
    std::filesystem::path path;
    pstsdk::shared_db_ptr db;
    PstBuilder::StoreManifest manifest;

    explicit WritableStore(PstBuilder::Variant variant, size_t folders = 1, size_t messagesPerFolder = 1)
    {
        PstBuilder::StoreOptions options;
        options.ndb.variant = variant;
        options.ndb.crypt = variant == PstBuilder::Variant::Ansi ? PstBuilder::Crypt::Cyclic : PstBuilder::Crypt::Permute;
        path = PstBuilder::WriteBytes(dir / "store.pst", PstBuilder::BuildStore(options, PstBuilder::GenerateFolders(folders, messagesPerFolder, 74), &manifest));
        db = pstsdk::open_db_file(SystemPath(path), false);
    }
    // A new top-level node without data (type 0x04, a message-like node the peers read as one).
    pstsdk::node NewNode(uint16_t type = 0x04)
    {
        return pstsdk::node(db->create_node(db->allocate_node_id(type)));
    }
    void CommitAndReopen()
    {
        db->commit(true);
        db.reset();
        db = pstsdk::open_db_file(SystemPath(path), false);
    }
    void ExpectCheckClean() const
    {
        const CommandResult check = RunCommand(std::string(VELMOOR_PSTCAT) + " check " + Quoted(path));
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_EQ(check.output, "");
        // No block both free and referenced: the engine's free ranges are pffinfo's.
        if (HaveTool("/usr/bin/pffinfo")) {
            const std::string ours = RunCommand(std::string(VELMOOR_PSTCAT) + " free " + Quoted(path)).output;
            std::string theirs = RunCommand("/usr/bin/pffinfo -a " + Quoted(path)).output;
            theirs = theirs.substr(std::min(theirs.size(), theirs.find("Unallocated page blocks:")));
            EXPECT_EQ(ours, theirs);
        }
    }
};

inline const PstBuilder::Variant kWriteVariants[] = {PstBuilder::Variant::Ansi, PstBuilder::Variant::Unicode};

struct HeapPage {
    uint16_t mapOffset = 0;
    uint16_t freeCount = 0;
    std::vector<uint16_t> allocs;
    size_t size = 0;
};

// The page map as the bytes hold it; an empty optional when it does not fit the page.
inline std::optional<HeapPage> ReadHeapPage(const std::vector<uint8_t>& bytes)
{
    HeapPage page;
    page.size = bytes.size();
    if (bytes.size() < 2)
        return std::nullopt;
    page.mapOffset = uint16_t(bytes[0] | bytes[1] << 8);
    if (size_t(page.mapOffset) + 4 > bytes.size())
        return std::nullopt;
    const size_t count = bytes[page.mapOffset] | bytes[page.mapOffset + 1] << 8;
    page.freeCount = uint16_t(bytes[page.mapOffset + 2] | bytes[page.mapOffset + 3] << 8);
    if (size_t(page.mapOffset) + 4 + 2 * (count + 1) > bytes.size())
        return std::nullopt;
    for (size_t k = 0; k <= count; ++k)
        page.allocs.push_back(uint16_t(bytes[page.mapOffset + 4 + 2 * k] | bytes[page.mapOffset + 5 + 2 * k] << 8));
    return page;
}

inline std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

}  // namespace VelmoorTest
