// Damaged PST files made with the test builder, one fault each, for the runs that must back up,
// export or copy every intact item and name each one they leave out: one message whose own block
// fails its check, one folder whose contents table does, one damaged block of a contents table's
// row matrix (with a message of that block damaged too), and a file that is gone before the run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/pstbuilder/StoreBuilder.h"

namespace VelmoorTest {

struct DamagedPst {
    std::string name;
    PstBuilder::Bytes bytes {};
    PstBuilder::StoreManifest manifest {};
    std::set<uint32_t> lost {};         // messages no run can read
    std::vector<std::string> lines {};  // what the store's log says of them
    bool fileGone = false;           // the file is removed before the run
};

namespace DamagedPstDetail {

// The block a node's data starts in (the data block itself, or its XBLOCK).
inline const PstBuilder::BlockRecord* DataBlockOf(const PstBuilder::StoreManifest& manifest, uint32_t nid)
{
    const auto node = std::find_if(manifest.ndb.nodes.begin(), manifest.ndb.nodes.end(),
                                   [&](const PstBuilder::NodeRecord& n) { return n.nid == nid; });
    if (node == manifest.ndb.nodes.end())
        return nullptr;
    const auto block = std::find_if(manifest.ndb.blocks.begin(), manifest.ndb.blocks.end(),
                                    [&](const PstBuilder::BlockRecord& b) { return b.bid == node->dataBid; });
    return block == manifest.ndb.blocks.end() ? nullptr : &*block;
}

// A block of a folder's row matrix after its first: a data block (the file is stored unencoded)
// that begins with a row, that is with the node id of one of the folder's messages. The index of
// that message among the folder's, or -1.
inline int64_t LaterRowBlock(const PstBuilder::Bytes& file, const PstBuilder::StoreManifest& manifest,
                             uint32_t folderNid, const PstBuilder::BlockRecord** found)
{
    std::vector<uint32_t> rows;
    for (const auto& m : manifest.messages)
        if (m.folderNid == folderNid)
            rows.push_back(m.nid);
    for (const auto& block : manifest.ndb.blocks) {
        if (block.internal || block.address + 4 > file.size())
            continue;
        uint32_t first = 0;
        std::memcpy(&first, file.data() + block.address, 4);
        const auto row = std::find(rows.begin(), rows.end(), first);
        if (row != rows.end() && row != rows.begin()) {
            *found = &block;
            return row - rows.begin();
        }
    }
    return -1;
}

inline uint32_t FolderNid(const PstBuilder::StoreManifest& manifest, const std::string& name)
{
    for (const auto& f : manifest.folders)
        if (f.name == name)
            return f.nid;
    return 0;
}

// One byte of the block changed: its check no longer holds.
inline bool Stale(PstBuilder::Bytes& file, const PstBuilder::BlockRecord* block, size_t offset)
{
    if (!block || block->address + offset >= file.size())
        return false;
    file[block->address + offset] ^= 0x5A;
    return true;
}

}  // namespace DamagedPstDetail

// The cases; item makes a message of the given subject. A case that could not be made fails the
// test (its name then says which).
inline std::vector<DamagedPst> DamagedPstFiles(const std::function<PstBuilder::MessageSpec(const std::string&)>& item)
{
    using namespace DamagedPstDetail;
    namespace pb = PstBuilder;
    const auto build = [](DamagedPst& built, std::vector<pb::FolderSpec> folders) {
        pb::StoreOptions options;
        options.ndb.crypt = pb::Crypt::None;
        built.bytes = pb::BuildStore(options, folders, &built.manifest);
    };
    const auto itemLine = [](uint32_t nid, const std::string& folder) {
        return "[Error] The item " + std::to_string(nid) + " of the PST folder \"\\" + folder +
               "\" cannot be read and is left out: block crc mismatch";
    };
    std::vector<DamagedPst> cases;
    {
        DamagedPst c{"one bad item"};
        build(c, {pb::FolderSpec{"Alpha", {item("a1"), item("damaged"), item("a2")}, {}},
                  pb::FolderSpec{"Beta", {item("b1")}, {}}});
        for (const auto& m : c.manifest.messages)
            if (m.spec.subject == "damaged") {
                EXPECT_TRUE(Stale(c.bytes, DataBlockOf(c.manifest, m.nid), 16)) << c.name;
                c.lost.insert(m.nid);
                c.lines = {itemLine(m.nid, "Alpha")};
            }
        cases.push_back(std::move(c));
    }
    {
        DamagedPst c{"one folder whose items cannot be listed"};
        build(c, {pb::FolderSpec{"Alpha", {item("a1"), item("a2")}, {}}, pb::FolderSpec{"Beta", {item("b1")}, {}},
                  pb::FolderSpec{"Gamma", {item("c1"), item("c2")}, {}}});
        const uint32_t alpha = FolderNid(c.manifest, "Alpha");
        EXPECT_TRUE(Stale(c.bytes, DataBlockOf(c.manifest, (alpha & ~0x1Fu) | 0x0E), 4)) << c.name;
        for (const auto& m : c.manifest.messages)
            if (m.folderNid == alpha)
                c.lost.insert(m.nid);
        c.lines = {"[Error] The items of the PST folder \"\\Alpha\" cannot be read and are left out: block crc mismatch"};
        cases.push_back(std::move(c));
    }
    {
        DamagedPst c{"one damaged block of a contents table"};
        std::vector<pb::MessageSpec> many;
        for (int i = 0; i < 240; ++i)
            many.push_back(item("big " + std::to_string(i)));
        build(c, {pb::FolderSpec{"Big", many, {}}, pb::FolderSpec{"Beta", {item("b1")}, {}}});
        const uint32_t big = FolderNid(c.manifest, "Big");
        const pb::BlockRecord* rows = nullptr;
        const int64_t first = LaterRowBlock(c.bytes, c.manifest, big, &rows);
        EXPECT_GT(first, 0) << c.name;
        EXPECT_TRUE(Stale(c.bytes, rows, 8)) << c.name;
        // A message of that block whose own node is damaged too: nothing but the row index names it.
        std::vector<uint32_t> inBig;
        for (const auto& m : c.manifest.messages)
            if (m.folderNid == big)
                inBig.push_back(m.nid);
        if (first > 0 && size_t(first) + 1 < inBig.size()) {
            const uint32_t victim = inBig[size_t(first) + 1];
            EXPECT_TRUE(Stale(c.bytes, DataBlockOf(c.manifest, victim), 16)) << c.name;
            c.lost.insert(victim);
            c.lines = {itemLine(victim, "Big")};
        }
        cases.push_back(std::move(c));
    }
    {
        DamagedPst c{"a source file that is gone"};
        build(c, {pb::FolderSpec{"Alpha", {item("a1")}, {}}});
        for (const auto& m : c.manifest.messages)
            c.lost.insert(m.nid);
        c.fileGone = true;
        cases.push_back(std::move(c));
    }
    return cases;
}

}  // namespace VelmoorTest
