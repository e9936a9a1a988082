// Damaged PST files made with the test builder, one fault each, for the runs that must back up,
// export or copy every intact item and name each one they leave out: one message whose own block
// fails its check, one whose recipient table does, a folder whose contents table or hierarchy
// table does (their messages and sub-folders are still found through the node index), a folder
// whose own properties do, one damaged block of a contents table's row matrix (with a message of
// that block damaged too), and a file that is gone before the run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/pstbuilder/Damage.h"
#include "tests/pstbuilder/StoreBuilder.h"

namespace VelmoorTest {

struct DamagedPst {
    explicit DamagedPst(std::string caseName) : name(std::move(caseName)) {}

    std::string name;
    PstBuilder::Bytes bytes {};
    PstBuilder::StoreManifest manifest {};
    std::set<uint32_t> lost {};         // messages no run can read
    std::vector<std::string> lines {};  // what the store's log says of them
    bool fileGone = false;           // the file is removed before the run
    // Every message is read through another way than the damaged block: the run is whole.
    bool whole = false;
    // What an export's log says beside the lines above (a backup names the item without it).
    std::vector<std::string> exportLines;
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
        // The contents table's heap (its header and row index) in one block, its rows in a
        // sub-node: the messages name the folder as their parent in the node index.
        DamagedPst c{"one folder whose contents table cannot be read"};
        std::vector<pb::MessageSpec> many;
        for (int i = 0; i < 120; ++i)
            many.push_back(item("a" + std::to_string(i)));
        build(c, {pb::FolderSpec{"Alpha", many, {}}, pb::FolderSpec{"Beta", {item("b1")}, {}},
                  pb::FolderSpec{"Gamma", {item("c1"), item("c2")}, {}}});
        const uint32_t alpha = FolderNid(c.manifest, "Alpha");
        EXPECT_TRUE(Stale(c.bytes, DataBlockOf(c.manifest, (alpha & ~0x1Fu) | 0x0E), 4)) << c.name;
        c.lines = {"[Info] The list of items of the PST folder \"\\Alpha\" cannot be read (block crc mismatch): 120 "
                   "items were found through the file's node index."};
        c.whole = true;
        cases.push_back(std::move(c));
    }
    {
        // A folder that claims items its damaged contents table held and the node index names none of.
        DamagedPst c{"one folder whose items cannot be found"};
        pb::FolderSpec ghost{"Ghost", {}, {}};
        ghost.storedContentCount = 2;
        build(c, {pb::FolderSpec{"Alpha", {item("a1")}, {}}, ghost});
        EXPECT_TRUE(Stale(c.bytes, DataBlockOf(c.manifest, (FolderNid(c.manifest, "Ghost") & ~0x1Fu) | 0x0E), 4))
            << c.name;
        c.lines = {"[Error] The items of the PST folder \"\\Ghost\" cannot be read and are left out: block crc mismatch"};
        cases.push_back(std::move(c));
    }
    {
        // The top folder's hierarchy table: its sub-folders name it as their parent in the node index.
        DamagedPst c{"a folder tree whose top hierarchy table cannot be read"};
        build(c, {pb::FolderSpec{"Alpha", {item("a1"), item("a2")}, {pb::FolderSpec{"Inner", {item("i1")}, {}}}},
                  pb::FolderSpec{"Beta", {item("b1")}, {}}});
        EXPECT_TRUE(Stale(c.bytes, DataBlockOf(c.manifest, (c.manifest.folders[0].nid & ~0x1Fu) | 0x0D), 4)) << c.name;
        c.lines = {"[Info] The list of sub-folders of the PST folder \"Store Root\" cannot be read (block crc mismatch): "
                   "its 2 sub-folders were found through the file's node index."};
        c.whole = true;
        cases.push_back(std::move(c));
    }
    {
        // The folder's own properties: it is named by its row in its parent's hierarchy table.
        DamagedPst c{"one folder whose properties cannot be read"};
        build(c, {pb::FolderSpec{"Alpha", {item("a1")}, {}}, pb::FolderSpec{"Sent Items", {item("s1"), item("s2")}, {}}});
        const uint32_t sent = FolderNid(c.manifest, "Sent Items");
        EXPECT_TRUE(Stale(c.bytes, DataBlockOf(c.manifest, sent), 4)) << c.name;
        for (const auto& m : c.manifest.messages)
            if (m.folderNid == sent)
                c.lost.insert(m.nid);
        char nid[16];
        std::snprintf(nid, sizeof nid, "0x%X", sent);
        c.lines = {std::string("[Error] The PST folder \"\\Sent Items\" (node ") + nid +
                   ") is left out with its 2 items: it cannot be read (block crc mismatch).",
                   "[Error] 1 folder of the source could not be read and is left out with its items (details above)."};
        cases.push_back(std::move(c));
    }
    {
        // Its stored headers name its recipients, so a conversion to MIME need not read the table;
        // a copy into a PST file must. It is read alike for every target: it fails with the reason.
        DamagedPst c{"one message whose recipient table cannot be read"};
        pb::MessageSpec damaged = item("recipients damaged");
        damaged.extraProps = {pb::StringProp(0x007D,
                                             "From: Ann Sender <ann@example.org>\r\nTo: Bob Row <bob@example.org>\r\n"
                                             "Subject: recipients damaged\r\nMessage-ID: <stored@example.org>\r\n",
                                             pb::Variant::Unicode)};
        pb::AddDamageTargets(damaged);
        build(c, {pb::FolderSpec{"Inbox", {item("i1"), damaged, item("i2")}, {}}});
        EXPECT_TRUE(pb::StaleBlockAt(c.bytes, pb::RecipientTableMarker())) << c.name;
        for (const auto& m : c.manifest.messages)
            if (m.spec.subject == "recipients damaged")
                c.lost.insert(m.nid);
        c.exportLines = {"[Error] Not exported: it could not be converted (its recipients cannot be read: block crc "
                         "mismatch)."};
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
