// Random heap, B-tree-on-heap, property and table changes on a writable PST file against a model:
// heap items allocated, resized, freed and written; properties set, overwritten and removed
// (values on both sides of the heap / sub-node threshold, which also drives the property tree);
// table rows added and deleted and cells set; commits. After each commit the file is opened
// again, every structure is read back and compared with the model, and the written-file
// invariants are checked. The input is laid out as for pst_write_ops: a little-endian 16-bit
// length n, n operation bytes, then a PST file prepared as for the walk targets.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <vector>

#include "fuzz/OpReader.h"
#include "fuzz/PstFuzzInput.h"
#include "pst/ltp/Heap.h"
#include "pst/ltp/PropertyObject.h"
#include "pst/ltp/Table.h"
#include "pst/ndb/Node.h"
#include "tests/tools/PstCheck.h"

namespace {

// Memory and time per input stay bounded: few operations, values of a few kilobytes, few commits.
constexpr size_t kMaxOps = 160;
constexpr int kMaxCommits = 5;
constexpr size_t kMaxRows = 600;
constexpr uint32_t kCellTag = 0x0E070003;

[[noreturn]] void Broken(const std::string& what)
{
    std::fprintf(stderr, "pst_ltp_ops: %s\n", what.c_str());
    std::abort();
}

std::vector<uint8_t> Bytes(uint32_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 13);
    return bytes;
}

struct Model {
    std::map<pstsdk::heap_id, std::vector<uint8_t>> items;
    std::map<uint32_t, std::vector<uint8_t>> variable;  // tag -> value
    std::map<uint32_t, uint32_t> fixed;                 // tag -> value
    std::vector<std::pair<uint32_t, std::optional<uint32_t>>> rows;  // row id, cell
};

// An empty table with the row id, row version and one 4-byte column, made from nothing.
void MakeTable(const pstsdk::node& n, bool ansi)
{
    auto heap = std::make_shared<pstsdk::heap_impl>(n, pstsdk::heap_sig_tc, pstsdk::heap_impl::create_if_empty);
    const pstsdk::heap_id index = heap->allocate(8);
    heap->write({pstsdk::heap_sig_bth, 4, uint8_t(ansi ? 2 : 4), 0, 0, 0, 0, 0}, index, 0);
    std::vector<uint8_t> info(pstsdk::table_header_size + 3 * 8, 0);
    info[0] = pstsdk::heap_sig_tc;
    info[1] = 3;
    for (size_t i = 0; i < 3; ++i)
        pstsdk::write_le(info.data() + 2 + 2 * i, 2, 12);
    pstsdk::write_le(info.data() + 8, 2, 13);
    pstsdk::write_le(info.data() + 10, 4, index);
    const uint32_t tags[] = {kCellTag, 0x67F20003, 0x67F30003};
    const uint16_t offsets[] = {8, 0, 4};
    for (size_t i = 0; i < 3; ++i) {
        uint8_t* d = info.data() + pstsdk::table_header_size + 8 * i;
        pstsdk::write_le(d, 4, tags[i]);
        pstsdk::write_le(d + 4, 2, offsets[i]);
        d[6] = 4;
        d[7] = uint8_t(i == 0 ? 2 : i - 1);
    }
    const pstsdk::heap_id header = heap->allocate(info.size());
    heap->write(info, header, 0);
    heap->set_root_id(header);
    pstsdk::node(heap->get_node().get_impl())->save();
}

void Verify(const std::string& path, pstsdk::node_id heapNode, pstsdk::node_id bagNode, pstsdk::node_id tableNode,
            const Model& model)
{
    const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path), true);
    const pstsdk::heap_impl heap(pstsdk::node(db->open_node(heapNode)), pstsdk::heap_sig_pc);
    for (const auto& [id, bytes] : model.items)
        if (heap.read_all(id) != bytes)
            Broken("heap item differs after the commit");
    const pstsdk::property_bag bag(pstsdk::node(db->open_node(bagNode)));
    std::map<uint32_t, bool> tags;
    for (const auto& [tag, value] : model.variable) {
        tags[tag] = true;
        if (bag.read_variable_value(tag) != value)
            Broken("property value differs after the commit");
    }
    for (const auto& [tag, value] : model.fixed) {
        tags[tag] = true;
        if (bag.read_4byte_value(tag) != value)
            Broken("fixed property differs after the commit");
    }
    std::vector<uint32_t> expected;
    for (const auto& [tag, unused] : tags)
        expected.push_back(tag);
    std::vector<uint32_t> listed = bag.list_prop_tags();
    std::sort(listed.begin(), listed.end(), [](uint32_t a, uint32_t b) { return (a >> 16) < (b >> 16); });
    if (listed != expected)
        Broken("property list differs after the commit");
    const auto table = pstsdk::open_table(pstsdk::node(db->open_node(tableNode)));
    if (table->size() != model.rows.size())
        Broken("row count differs after the commit");
    for (size_t r = 0; r < model.rows.size(); ++r) {
        if (table->get_row_id(r) != model.rows[r].first || table->lookup_row(model.rows[r].first) != r)
            Broken("row id differs after the commit");
        if (table->prop_exists(r, kCellTag) != model.rows[r].second.has_value() ||
            (model.rows[r].second && table->get_cell_value(r, kCellTag) != *model.rows[r].second))
            Broken("cell differs after the commit");
    }
    for (const std::string& violation : PstCheck::Checker(db).Run())
        Broken(violation);
}

void Run(const std::string& path, OpReader ops)
{
    {
        // Damage the writer was never meant to mend: such a file is passed over.
        const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path), true);
        if (!db || db->format_version() >= 36 || !PstCheck::Checker(db).Run().empty())
            return;
    }
    auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path), false);
    const bool ansi = db->format_version() < 23;
    const pstsdk::node_id heapNode = db->allocate_node_id(0x04);
    const pstsdk::node_id bagNode = db->allocate_node_id(0x04);
    const pstsdk::node_id tableNode = db->allocate_node_id(0x0E);
    Model model;
    std::shared_ptr<pstsdk::heap_impl> heap;
    std::shared_ptr<pstsdk::property_bag> bag;
    std::shared_ptr<pstsdk::table_impl> table;
    try {
        heap = std::make_shared<pstsdk::heap_impl>(pstsdk::node(db->create_node(heapNode)), pstsdk::heap_sig_pc,
                                                   pstsdk::heap_impl::create_if_empty);
        bag = std::make_shared<pstsdk::property_bag>(pstsdk::node(db->create_node(bagNode)));
        MakeTable(pstsdk::node(db->create_node(tableNode)), ansi);
        table = pstsdk::open_table(pstsdk::node(db->open_node(tableNode)));
    } catch (const std::exception&) {
        return;
    }
    int commits = 0;
    uint32_t nextRowId = 0x10024;
    const auto save = [&]() {
        pstsdk::node(heap->get_node().get_impl())->save();
        bag->save();
        table->save();
    };
    for (size_t n = 0; n < kMaxOps && ops.more(); ++n) {
        const uint32_t op = ops.take(1) % 10;
        const uint32_t a = ops.take(2);
        const uint32_t b = ops.take(2);
        // Any refusal ends the run: memory may then hold part of a change.
        try {
            switch (op) {
            case 0: {
                const auto bytes = Bytes(a % (pstsdk::max_heap_allocation + 1), uint8_t(b));
                const pstsdk::heap_id id = heap->allocate(bytes.size());
                heap->write(bytes, id, 0);
                model.items[id] = bytes;
                break;
            }
            case 1:
            case 2: {
                if (model.items.empty())
                    break;
                auto it = std::next(model.items.begin(), long(a % model.items.size()));
                const pstsdk::heap_id old = it->first;
                model.items.erase(it);
                if (op == 1) {
                    heap->free(old);
                    break;
                }
                const auto bytes = Bytes(b % (pstsdk::max_heap_allocation + 1), uint8_t(a));
                const pstsdk::heap_id id = heap->reallocate(old, bytes.size());
                if (id != 0) {
                    heap->write(bytes, id, 0);
                    model.items[id] = bytes;
                }
                break;
            }
            case 3: {
                const uint32_t tag = (0x3000u + a % 300) << 16 | 0x0102;
                if (model.fixed.count((tag & 0xFFFF0000u) | 0x0003))
                    break;
                const auto bytes = Bytes(b % 5000, uint8_t(a));
                bag->write_raw_prop(tag, bytes);
                model.variable[tag] = bytes;
                break;
            }
            case 4: {
                const uint32_t tag = (0x3000u + a % 300) << 16 | 0x0003;
                model.variable.erase((tag & 0xFFFF0000u) | 0x0102);
                bag->write_fixed_prop(tag, b * 0x10001u);
                model.fixed[tag] = b * 0x10001u;
                break;
            }
            case 5: {
                const uint32_t id = 0x3000u + a % 300;
                const uint32_t fixedTag = id << 16 | 0x0003;
                const uint32_t variableTag = id << 16 | 0x0102;
                if (model.fixed.erase(fixedTag))
                    bag->remove_prop(fixedTag);
                else if (model.variable.erase(variableTag))
                    bag->remove_prop(variableTag);
                break;
            }
            case 6: {
                if (model.rows.size() >= kMaxRows)
                    break;
                const uint32_t rowId = nextRowId;
                nextRowId += 32;
                table->add_row(rowId);
                model.rows.push_back({rowId, std::nullopt});
                break;
            }
            case 7: {
                if (model.rows.empty())
                    break;
                const size_t r = a % model.rows.size();
                if (b % 3 == 0) {
                    table->delete_cell_value(r, kCellTag);
                    model.rows[r].second.reset();
                } else {
                    table->set_cell_value(r, kCellTag, b);
                    model.rows[r].second = b;
                }
                break;
            }
            case 8: {
                if (model.rows.empty())
                    break;
                const size_t r = a % model.rows.size();
                table->delete_row(r);
                model.rows.erase(model.rows.begin() + long(r));
                break;
            }
            default:
                if (commits++ >= kMaxCommits)
                    return;
                save();
                db->commit(true);
                Verify(path, heapNode, bagNode, tableNode, model);
                break;
            }
        } catch (const std::exception&) {
            return;
        }
    }
    try {
        save();
        db->commit(true);
    } catch (const std::exception&) {
        return;
    }
    Verify(path, heapNode, bagNode, tableNode, model);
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
        Run(file.path(), OpReader(data + 2, opBytes));
    } catch (const std::exception&) {
        // The file refused before the run: nothing to check.
    }
    return 0;
}
