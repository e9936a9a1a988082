// A hand-made folder hierarchy for the folder and store tests: the root lists a search folder
// (type 3) between two normal folders; the first normal folder has no display name and lists a
// folder that lists it again (a cycle). The hierarchy rows of the root and of the first normal
// folder can be replaced.
#pragma once

#include <vector>

#include "tests/pstbuilder/LtpWriter.h"
#include "tests/pstbuilder/NdbFileBuilder.h"

namespace VelmoorTest {

inline std::vector<PstBuilder::Node> HierarchyNodes(const std::vector<uint32_t>& firstFolderRows = {0x8062},
                                                    const std::vector<uint32_t>& rootRows = {0x2223, 0x8022, 0x8042})
{
    using namespace PstBuilder;
    const auto& f = NdbFormat::For(Variant::Unicode);
    auto folderPc = [&](uint32_t nid, uint32_t parent, const char* name) {
        std::vector<PropValue> props = {LongProp(0x3602, 0)};
        if (name)
            props.push_back(StringProp(0x3001, name, Variant::Unicode));
        Node n;
        n.nid = nid;
        n.parent = parent;
        n.blocks = BuildPropertyContext(props, f).pages;
        return n;
    };
    auto table = [&](uint32_t nid, const std::vector<uint32_t>& rows) {
        std::vector<TableRow> r;
        for (uint32_t id : rows)
            r.push_back({id, {{true, Utf16FromUtf8("x")}}});
        Node n;
        n.nid = nid;
        const auto content = BuildTableContext({{0x3001001F}}, r, f);
        n.blocks = content.pages;
        n.subnodes = content.subnodes;
        return n;
    };
    std::vector<Node> nodes = {folderPc(0x122, 0x122, ""), table(0x12D, rootRows), table(0x12E, {}),
                               folderPc(0x8022, 0x122, nullptr), table(0x802D, firstFolderRows), table(0x802E, {}),
                               folderPc(0x8042, 0x122, "Named"), table(0x804D, {}), table(0x804E, {}),
                               folderPc(0x8062, 0x8022, "Loop"), table(0x806D, {0x8022}), table(0x806E, {}),
                               folderPc(0x2223, 0x122, "Search")};
    return nodes;
}

}  // namespace VelmoorTest
