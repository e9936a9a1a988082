// The invariants every written PST file keeps, checked from its two B-trees and its maps: every
// block lies in allocated space and no two blocks or pages overlap, every block's reference count
// is one more than the references the nodes, extended blocks and sub-node blocks make to it, and
// every data and sub-node id that a node or sub-node names is in the block tree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pst/ndb/AllocationMap.h"
#include "pst/ndb/Block.h"
#include "pst/ndb/BTreeWalk.h"
#include "pst/ndb/DatabaseImpl.h"
#include "pst/ndb/DiskLayout.h"
#include "pst/ndb/Page.h"
#include "pst/ndb/SubnodeBlock.h"

namespace PstCheck {

class Checker {
public:
    explicit Checker(const pstsdk::shared_db_ptr& db)
        : m_db(db), m_page_size(std::string(pstsdk::summarize_database(db).variant).find("OST") != std::string::npos ? 4096 : 512)
    {
    }

    // Every violation, one line each; empty when the file keeps every invariant.
    std::vector<std::string> Run()
    {
        pstsdk::for_each_block_entry(*m_db, [&](const pstsdk::BBTLEAFENTRY_INFO& info) {
            m_blocks[info.ref.id & ~uint64_t(1)] = info;
            AddRange(info.ref.address, m_db->disk_block_size(info.stored_size), "block ", info.ref.id);
        });
        const auto addPage = [&](const pstsdk::page& page) {
            AddRange(page.get_address(), m_page_size, "page ", page.get_page_id());
        };
        // The node tree's pages and entries in one walk, each page once (a page named twice is damage).
        pstsdk::for_each_node_page(m_db->nbt_root_page(), addPage, [&](const pstsdk::NBTLEAFENTRY_INFO& info) {
            const std::string owner = Hex("node ", info.nid);
            Owner(info.data_bid, info.nid);
            Owner(info.subnode_bid, info.nid);
            Reference(info.data_bid, owner, Kind::Data, 0);
            Reference(info.subnode_bid, owner, Kind::Subnodes, 0);
        });
        pstsdk::for_each_block_page(m_db->bbt_root_page(), addPage, [](const pstsdk::BBTLEAFENTRY_INFO&) {});
        CheckRanges();
        for (const auto& [bid, info] : m_blocks) {
            const uint64_t refs = m_references[bid];
            if (uint64_t(info.ref_count) != refs + 1)
                m_violations.push_back(Hex("block ", bid) + ": reference count " + std::to_string(info.ref_count) +
                                       " for " + std::to_string(refs) + " references");
        }
        return m_violations;
    }

private:
    enum class Kind { Data, Subnodes };
    static constexpr unsigned kMaxDepth = 8;
    // Sub-node trees nest one attachment and one message per embedded message, each a few levels
    // of blocks: the references are followed through every nesting a message may have.
    static constexpr unsigned kMaxReferenceDepth = kMaxDepth + 6 * 33;  // 32 embedded messages deep, the readers' cap

    static std::string Hex(const char* what, uint64_t value)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%s0x%llx", what, static_cast<unsigned long long>(value));
        return text;
    }

    void AddRange(uint64_t address, uint64_t size, const char* what, uint64_t id)
    {
        m_ranges.push_back({address, size, Hex(what, id)});
    }

    // This program's writer gives every node blocks of its own: a block that two nodes name was
    // handed out again while another node still used it, and the older node's data is gone.
    void Owner(uint64_t bid, uint32_t nid)
    {
        if (bid == 0)
            return;
        const auto [at, first] = m_owners.emplace(bid & ~uint64_t(1), nid);
        if (!first && at->second != nid)
            m_violations.push_back(Hex("block ", bid & ~uint64_t(1)) + Hex(" is named by node ", at->second) +
                                   Hex(" and node ", nid));
    }

    void Reference(uint64_t bid, const std::string& owner, Kind kind, unsigned depth)
    {
        if (bid == 0)
            return;
        bid &= ~uint64_t(1);
        if (m_blocks.count(bid) == 0) {
            m_violations.push_back(owner + Hex(kind == Kind::Data ? ": data block " : ": sub-node block ", bid) +
                                   " is not in the block tree");
            return;
        }
        if (m_references[bid]++ > 0 || depth > kMaxReferenceDepth)
            return;  // a shared block's children are counted once
        if (kind == Kind::Data) {
            if ((bid & 2) == 0)
                return;
            const auto block = m_db->load_extended_block_by_id(m_db, bid);
            for (size_t i = 0; i < block->child_count(); ++i)
                Reference(block->get_child_id(i), Hex("extended block ", bid), Kind::Data, depth + 1);
            return;
        }
        const auto block = m_db->load_subnode_block_by_id(m_db, bid);
        if (const auto nonleaf = std::dynamic_pointer_cast<pstsdk::subnode_nonleaf_block>(block)) {
            for (const auto& [key, child] : nonleaf->entries())
                Reference(child, Hex("sub-node block ", bid), Kind::Subnodes, depth + 1);
            return;
        }
        const auto leaf = std::dynamic_pointer_cast<pstsdk::subnode_leaf_block>(block);
        for (const auto& [nid, entry] : leaf->entries()) {
            const std::string sub = Hex("sub-node ", nid) + Hex(" of block ", bid);
            Reference(entry.data_bid, sub, Kind::Data, depth + 1);
            Reference(entry.subnode_bid, sub, Kind::Subnodes, depth + 1);
        }
    }

    void CheckRanges()
    {
        std::sort(m_ranges.begin(), m_ranges.end(),
                  [](const Range& a, const Range& b) { return a.address < b.address; });
        for (size_t i = 1; i < m_ranges.size(); ++i)
            if (m_ranges[i - 1].address + m_ranges[i - 1].size > m_ranges[i].address)
                m_violations.push_back(m_ranges[i - 1].name + " overlaps " + m_ranges[i].name);
        // Maps marked invalid are rebuilt before any write; only valid ones must cover the trees.
        if (m_db->allocation_root().fAMapValid != 2)
            return;
        const auto map = m_db->allocation_map();
        for (const Range& range : m_ranges) {
            const uint64_t section = map->constants().section_of(range.address);
            if (section >= map->amap_page_count()) {
                m_violations.push_back(range.name + " lies past the last section");
                continue;
            }
            const auto page = map->amap_page_at(section);
            const uint64_t first = page->slot_index(range.address);
            for (uint64_t s = first; s < first + page->slot_count(range.size); ++s) {
                if (!page->is_allocated(s)) {
                    m_violations.push_back(range.name + " lies in space the maps call free");
                    break;
                }
            }
        }
    }

    struct Range {
        uint64_t address;
        uint64_t size;
        std::string name;
    };

    pstsdk::shared_db_ptr m_db;
    uint64_t m_page_size;
    std::map<uint64_t, pstsdk::BBTLEAFENTRY_INFO> m_blocks;
    std::map<uint64_t, uint64_t> m_references;
    std::map<uint64_t, uint32_t> m_owners;
    std::vector<Range> m_ranges;
    std::vector<std::string> m_violations;
};

}  // namespace PstCheck
