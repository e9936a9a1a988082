// Operation sequences on the node and block B-trees and the allocation map of a writable builder
// file, against a model, with the invariants checked after every operation: keys ascend, levels
// fall by one per step, every listed block lies in space the maps give as used, the model's nodes
// and blocks are all found. An input is a little-endian 16-bit length n, n operation bytes, and
// then a PST file prepared as for the walk targets (see PstFuzzInput.h).
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <map>
#include <stdexcept>

#include "fuzz/OpReader.h"
#include "fuzz/PstFuzzInput.h"
#include "pst/ndb/AllocationMap.h"
#include "pst/ndb/AllocationPages.h"
#include "pst/ndb/Page.h"

namespace {

constexpr size_t kMaxOps = 512;
constexpr int kMaxGrowths = 6;

// Before the run, a tree that breaks an invariant is damage the reader does not look for (keys
// ordered inside each page but not across pages): such an input is passed over. During the run,
// a broken invariant is a fault of the writing side.
struct InitiallyBroken {};
bool g_running = false;

[[noreturn]] void Broken(const char* what)
{
    if (!g_running)
        throw InitiallyBroken{};
    std::fprintf(stderr, "pst_btree_ops: invariant broken: %s\n", what);
    std::abort();
}

template <typename K, typename V, typename Leaf>
void CheckTree(const std::shared_ptr<pstsdk::bt_page<K, V>>& page, unsigned depth, bool& haveLast, K& last,
               size_t& steps, const Leaf& onEntry)
{
    if (depth > pstsdk::max_btree_level)
        Broken("tree too deep");
    if (++steps > PstFuzz::kMaxSteps)
        throw std::length_error("enough");
    if (page->get_level() == 0) {
        auto leaf = std::dynamic_pointer_cast<pstsdk::bt_leaf_page<K, V>>(page);
        if (!leaf)
            Broken("leaf kind");
        for (const auto& [key, value] : leaf->entries()) {
            if (haveLast && !(last < key))
                Broken("keys do not ascend");
            haveLast = true;
            last = key;
            onEntry(key, value);
        }
        return;
    }
    auto nonleaf = std::dynamic_pointer_cast<pstsdk::bt_nonleaf_page<K, V>>(page);
    if (!nonleaf || nonleaf->num_values() == 0)
        Broken("non-leaf kind or empty");
    for (size_t i = 0; i < nonleaf->num_values(); ++i) {
        const auto& child = nonleaf->load_child_slot(i);
        if (child->get_level() + 1 != page->get_level())
            Broken("child level");
        if (child->num_values() == 0 || !(child->get_key(0) == nonleaf->get_key(i)))
            Broken("entry key differs from the child's first key");
        CheckTree<K, V>(child, depth + 1, haveLast, last, steps, onEntry);
    }
}

struct Model {
    std::map<uint32_t, uint64_t> nodes;
    std::map<uint64_t, pstsdk::BBTLEAFENTRY_INFO> blocks;
};

void CheckAll(const pstsdk::shared_db_ptr& db, pstsdk::allocation_map& map, const Model& model)
{
    size_t steps = 0;
    bool haveNode = false;
    unsigned int lastNode = 0;
    CheckTree<unsigned int, pstsdk::NBTLEAFENTRY_INFO>(db->nbt_root_page(), 0, haveNode, lastNode, steps,
                                                       [](unsigned int, const pstsdk::NBTLEAFENTRY_INFO&) {});
    bool haveBlock = false;
    unsigned long long lastBlock = 0;
    const auto& c = map.constants();
    const uint64_t eof = map.root().ibFileEof;
    CheckTree<unsigned long long, pstsdk::BBTLEAFENTRY_INFO>(
        db->bbt_root_page(), 0, haveBlock, lastBlock, steps, [&](unsigned long long, const pstsdk::BBTLEAFENTRY_INFO& info) {
            const uint64_t size = db->disk_block_size(info.stored_size);
            if (info.ref.address < pstsdk::first_amap_position || !pstsdk::fits_before(info.ref.address, size, eof))
                return;  // outside the sections: the rebuild left it unmarked
            const uint64_t section = c.section_of(info.ref.address);
            if (section >= map.amap_page_count())
                return;
            const auto page = map.amap_page_at(section);
            const uint64_t first = (info.ref.address - c.amap_position(section)) / c.unit;
            for (uint64_t s = first; s < first + page->slot_count(size) && s < pstsdk::slots_per_section; ++s)
                if (!page->is_allocated(s))
                    Broken("a listed block lies in free space");
        });
    for (const auto& [nid, data] : model.nodes)
        if (db->find_node_entry(nid).data_bid != data)
            Broken("model node");
    for (const auto& [bid, info] : model.blocks)
        if (db->find_block_entry(bid).ref.address != info.ref.address)
            Broken("model block");
}

void Run(const pstsdk::shared_db_ptr& db, OpReader ops)
{
    auto map = db->allocation_map();
    // The maps are derived from the trees first, so the invariants hold from the start.
    map->rebuild();
    Model model;
    g_running = false;
    try {
        CheckAll(db, *map, model);
    } catch (const InitiallyBroken&) {
        return;
    }
    g_running = true;
    int growths = 0;
    for (size_t n = 0; n < kMaxOps && ops.more(); ++n) {
        const uint32_t op = ops.take(1) % 7;
        try {
            switch (op) {
            case 0: {
                const uint32_t nid = ops.take(3) << 5 | 0x1E;
                if (db->has_node(nid))
                    break;
                pstsdk::NBTLEAFENTRY_INFO info;
                info.nid = nid;
                info.data_bid = n * 4;
                db->apply_node_changes({pstsdk::node_change{1, nid, info}});
                model.nodes[nid] = info.data_bid;
                break;
            }
            case 1:
            case 2: {
                auto it = model.nodes.lower_bound(ops.take(3) << 5);
                if (it == model.nodes.end())
                    break;
                if (op == 1) {
                    pstsdk::NBTLEAFENTRY_INFO info;
                    info.nid = it->first;
                    info.data_bid = 0x1000 + n * 4;
                    db->apply_node_changes({pstsdk::node_change{2, it->first, info}});
                    it->second = info.data_bid;
                } else {
                    db->apply_node_changes({pstsdk::node_change{3, it->first, {}}});
                    model.nodes.erase(it);
                }
                break;
            }
            case 3: {
                pstsdk::BBTLEAFENTRY_INFO info;
                info.stored_size = uint16_t(ops.take(2) % 8000);
                info.inflated_size = info.stored_size;
                info.ref_count = 2;
                info.ref.id = db->allocate_block_id(false);
                info.ref.address = map->allocate(db->disk_block_size(info.stored_size), false);
                db->apply_block_changes({pstsdk::block_change{1, info.ref.id, info}});
                model.blocks[info.ref.id] = info;
                break;
            }
            case 4: {
                if (model.blocks.empty())
                    break;
                auto it = model.blocks.lower_bound(uint64_t(ops.take(2)) * 4);
                if (it == model.blocks.end())
                    it = model.blocks.begin();
                map->free_range(it->second.ref.address, db->disk_block_size(it->second.stored_size));
                db->apply_block_changes({pstsdk::block_change{3, it->first, {}}});
                model.blocks.erase(it);
                break;
            }
            case 5:
                if (++growths <= kMaxGrowths)
                    map->allocate(map->constants().section_size - 2 * map->constants().page_size, false);
                break;
            default:
                map->write_pages(true);
                break;
            }
        } catch (const std::exception&) {
            // A refusal of the engine (damage met on the way down, a size or an id refused): the
            // model keeps what it had, and the invariants must still hold.
        }
        CheckAll(db, *map, model);
    }
    g_running = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t opBytes = std::min<size_t>(data[0] | size_t(data[1]) << 8, size - 2);
    const PstFuzz::PreparedFile file(data + 2 + opBytes, size - 2 - opBytes);
    if (!file.ok())
        return 0;
    try {
        const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(file.path()), false);
        if (!db || db->format_version() >= 36)
            return 0;
        Run(db, OpReader(data + 2, opBytes));
    } catch (const std::exception&) {
        // The file refused before the run (damage, a rebuild of a damaged tree): nothing to check.
    }
    return 0;
}
