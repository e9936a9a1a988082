// Tables written through the engine against a model: rows added (the matrix moving from the heap
// into a sub-node and across row blocks), cells and variable-size values written and cleared,
// rows deleted across block boundaries and at the end, columns added (the ninth, on an empty
// table, with a bitmap bit that a simple count would reuse), the limits refused, and the table
// read back after commit.
#include <gtest/gtest.h>

#include "core/text/StringConversions.h"
#include "platform/WideString.h"
#include "pst/ltp/Table.h"
#include "pst/ndb/Exceptions.h"
#include "tests/pst/ltp/LtpWriteFixtures.h"
#include "tests/pstbuilder/LtpWriter.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

constexpr uint32_t kLong = 0x0E070003;
constexpr uint32_t kText = 0x0037001F;
constexpr uint32_t kText8 = 0x0E1D001E;
constexpr uint32_t kBinary = 0x10090102;
constexpr uint32_t kFlag = 0x0E1B000B;

// A new node holding a table made by the builder (row id and row version columns first).
pstsdk::node_id NewTable(WritableStore& store, Variant variant, const std::vector<uint32_t>& tags,
                         std::function<void(Bytes&)> damage = nullptr)
{
    std::vector<TableColumn> columns;
    for (uint32_t tag : tags)
        columns.push_back({tag});
    NodeContent content = BuildTableContext(columns, {}, NdbFormat::For(variant));
    EXPECT_EQ(content.pages.size(), 1u);
    if (damage)
        damage(content.pages[0]);
    pstsdk::node n = store.NewNode(0x0E);
    n->resize(content.pages[0].size());
    n->write(content.pages[0], 0, 0);
    n->save();
    return n->get_id();
}

struct ModelRow {
    uint32_t id = 0;
    std::map<uint32_t, std::vector<uint8_t>> variable;
    std::map<uint32_t, uint64_t> fixed;
};

void ExpectTableMatches(pstsdk::table_impl& table, const std::vector<ModelRow>& model)
{
    ASSERT_EQ(table.size(), model.size());
    for (size_t r = 0; r < model.size(); ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        const ModelRow& row = model[r];
        ASSERT_EQ(table.get_row_id(r), row.id);
        ASSERT_EQ(table.lookup_row(row.id), r);
        for (uint32_t tag : {kLong, kFlag}) {
            ASSERT_EQ(table.prop_exists(r, tag), row.fixed.count(tag) != 0) << std::hex << tag;
            if (row.fixed.count(tag))
                ASSERT_EQ(table.get_cell_value(r, tag), row.fixed.at(tag));
        }
        for (uint32_t tag : {kText, kBinary}) {
            ASSERT_EQ(table.prop_exists(r, tag), row.variable.count(tag) != 0) << std::hex << tag;
            if (row.variable.count(tag))
                ASSERT_EQ(table.read_prop(r, tag), row.variable.at(tag));
        }
    }
}

// Random add_row / set_cell_value / write_prop / delete_cell_value / delete_row against the
// model: the matrix moves into a sub-node and spans several row blocks; deletions cross block
// boundaries and take the last row. Then saved, committed and reopened.
TEST(PstTableWrite, RandomRowAndCellOperationsAgainstAModel)
{
    for (Variant variant : kWriteVariants) {
        SCOPED_TRACE(VariantName(variant));
        WritableStore store(variant);
        const pstsdk::node_id nid = NewTable(store, variant, {kLong, kText, kBinary, kFlag});
        std::vector<ModelRow> model;
        std::mt19937 rng(1117);
        uint32_t nextId = 0x200024;
        {
            auto table = pstsdk::open_table(pstsdk::node(store.db->open_node(nid)));
            EXPECT_EQ(table->size(), 0u);
            for (int step = 0; step < 2400; ++step) {
                const unsigned op = rng() % 20;
                if (model.empty() || op < 9) {
                    const uint32_t id = nextId;
                    nextId += 32;
                    ASSERT_EQ(table->add_row(id), model.size());
                    model.push_back({id, {}, {}});
                    continue;
                }
                const size_t r = rng() % model.size();
                ModelRow& row = model[r];
                if (op < 12) {
                    const uint64_t value = rng();
                    if (rng() % 2) {
                        table->set_cell_value(r, kLong, value);
                        row.fixed[kLong] = uint32_t(value);
                    } else {
                        table->set_cell_value(r, kFlag, value);
                        row.fixed[kFlag] = uint8_t(value);
                    }
                } else if (op < 15) {
                    const size_t sizes[] = {0, 6, 200, 3579, 3580, 5000};
                    const uint32_t tag = rng() % 2 ? kText : kBinary;
                    auto bytes = RandomBytes(rng, sizes[rng() % std::size(sizes)] & ~size_t(1));
                    table->write_prop(r, tag, bytes);
                    row.variable[tag] = bytes;
                } else if (op < 17) {
                    const uint32_t tags[] = {kLong, kFlag, kText, kBinary};
                    const uint32_t tag = tags[rng() % 4];
                    table->delete_cell_value(r, tag);
                    row.fixed.erase(tag);
                    row.variable.erase(tag);
                } else {
                    // The last row now and then, else anywhere.
                    const size_t doomed = op == 19 ? model.size() - 1 : r;
                    table->delete_row(doomed);
                    model.erase(model.begin() + long(doomed));
                }
                if (step % 200 == 0) {
                    ASSERT_NO_FATAL_FAILURE(ExpectTableMatches(*table, model));
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectTableMatches(*table, model));
            EXPECT_GT(model.size(), 700u);  // several row blocks
            EXPECT_THROW(table->add_row(model[0].id), pstsdk::duplicate_key<unsigned int>);
            EXPECT_THROW(table->set_cell_value(model.size(), kLong, 1), std::out_of_range);
            EXPECT_THROW(table->delete_row(model.size()), std::out_of_range);
            EXPECT_THROW(table->set_cell_value(0, 0x7FFF0003, 1), std::invalid_argument);
            EXPECT_THROW(table->delete_cell_value(0, 0x7FFF0003), pstsdk::key_not_found<unsigned int>);
            table->save();
        }
        store.CommitAndReopen();
        auto reopened = pstsdk::open_table(pstsdk::node(store.db->open_node(nid)));
        ASSERT_NO_FATAL_FAILURE(ExpectTableMatches(*reopened, model));
        store.ExpectCheckClean();
    }
}

// Cells of a row written together leave it as the same writes one after another would: fixed and
// variable values, on the heap and in sub-nodes, over earlier values and twice in one go (the
// first value released). Then saved, committed, reopened and checked clean.
TEST(PstTableWrite, CellsOfARowWrittenTogether)
{
    for (Variant variant : kWriteVariants) {
        SCOPED_TRACE(VariantName(variant));
        WritableStore store(variant);
        const pstsdk::node_id nid = NewTable(store, variant, {kLong, kText, kBinary, kFlag});
        std::vector<ModelRow> model;
        std::mt19937 rng(2203);
        {
            auto table = pstsdk::open_table(pstsdk::node(store.db->open_node(nid)));
            for (int step = 0; step < 300; ++step) {
                size_t r = model.size();
                if (model.empty() || rng() % 3 != 0) {
                    const uint32_t id = 0x200024 + uint32_t(r) * 32;
                    ASSERT_EQ(table->add_row(id), r);
                    model.push_back({id, {}, {}});
                } else {
                    r = rng() % model.size();
                }
                std::vector<pstsdk::table_cell> cells;
                for (unsigned k = rng() % 6; k > 0; --k) {
                    const uint64_t value = rng();
                    switch (rng() % 4) {
                    case 0:
                        cells.push_back({kLong, value, std::nullopt});
                        model[r].fixed[kLong] = uint32_t(value);
                        break;
                    case 1:
                        cells.push_back({kFlag, value, std::nullopt});
                        model[r].fixed[kFlag] = uint8_t(value);
                        break;
                    default: {
                        const size_t sizes[] = {0, 6, 200, 3579, 3580, 5000};
                        const uint32_t tag = rng() % 2 ? kText : kBinary;
                        auto bytes = RandomBytes(rng, sizes[rng() % std::size(sizes)] & ~size_t(1));
                        model[r].variable[tag] = bytes;
                        cells.push_back({tag, 0, std::move(bytes)});
                    }
                    }
                }
                table->write_cells(r, cells);
            }
            ASSERT_NO_FATAL_FAILURE(ExpectTableMatches(*table, model));
            EXPECT_THROW(table->write_cells(model.size(), {{kLong, 1, std::nullopt}}), std::out_of_range);
            table->save();
        }
        store.CommitAndReopen();
        auto reopened = pstsdk::open_table(pstsdk::node(store.db->open_node(nid)));
        ASSERT_NO_FATAL_FAILURE(ExpectTableMatches(*reopened, model));
        store.ExpectCheckClean();
    }
}

// Deleting a cell clears its bit only: the other cells of the row stay, and the value can be set
// again.
TEST(PstTableWrite, DeleteCellValueClearsOnlyTheBit)
{
    WritableStore store(Variant::Unicode);
    auto table = pstsdk::open_table(pstsdk::node(store.db->open_node(NewTable(store, Variant::Unicode, {kLong, kFlag}))));
    table->add_row(0x8004);
    table->set_cell_value(0, kLong, 77);
    table->set_cell_value(0, kFlag, 1);
    table->delete_cell_value(0, kLong);
    EXPECT_FALSE(table->prop_exists(0, kLong));
    EXPECT_TRUE(table->prop_exists(0, kFlag));
    EXPECT_EQ(table->get_row_id(0), 0x8004u);
    EXPECT_EQ(table->get_cell_value(0, kFlag), 1u);
    table->set_cell_value(0, kLong, 78);
    EXPECT_EQ(table->get_cell_value(0, kLong), 78u);
}

// 8-bit string cells follow the file's text encoding, as property values do.
TEST(PstTableWrite, EightBitStringCellsUseTheCodePage)
{
    WritableStore store(Variant::Ansi);
    auto table = pstsdk::open_table(pstsdk::node(store.db->open_node(NewTable(store, Variant::Ansi, {kText8}))));
    table->add_row(0x8004);
    const std::u16string text = DVPlatform::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC \xD0\x96");
    table->write_prop(0, kText8, DraveneStringUtilities::WideToUTF16LEBytes(text));
    EXPECT_EQ(table->read_prop(0, kText8), (std::vector<uint8_t>{'C', 'a', 'f', 0xE9, ' ', 0x80, ' ', '?'}));
    EXPECT_EQ(pstsdk::const_table_row(0, table).read_string_prop(kText8), DVPlatform::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC ?"));
}

struct ColumnCase {
    const char* what;
    size_t rows;
    std::vector<uint32_t> start;
    std::vector<uint32_t> added;
};

// Columns added to tables with and without rows; old cells keep their values and presence, new
// cells are absent until set; the ninth column grows the bitmap; committed and reopened.
TEST(PstTableWrite, AddColumnKeepsEveryRow)
{
    const ColumnCase kCases[] = {
        {"empty table", 0, {}, {kLong, kFlag}},
        {"ninth column", 30, {kLong, 0x0E080003, 0x0E090003, 0x0E0A0003, 0x0E0B0003, 0x0E0C0003},
         {0x0E0D0003, 0x0E0E0002}},
        {"every width into a heap matrix", 60, {kLong, kFlag}, {0x0E0F0014, 0x0E100002, 0x0E11000B, 0x0E12001F}},
        {"matrix in a sub-node", 500, {kLong}, {0x0E130040, kFlag}},
    };
    for (Variant variant : kWriteVariants) {
        for (const ColumnCase& c : kCases) {
            SCOPED_TRACE(testing::Message() << VariantName(variant) << " " << c.what);
            WritableStore store(variant);
            const pstsdk::node_id nid = NewTable(store, variant, c.start);
            std::vector<std::map<uint32_t, uint64_t>> model(c.rows);
            {
                auto table = pstsdk::open_table(pstsdk::node(store.db->open_node(nid)));
                for (size_t r = 0; r < c.rows; ++r) {
                    table->add_row(uint32_t(0x100 + 32 * r));
                    model[r][0x67F20003] = 0x100 + 32 * r;
                    model[r][0x67F30003] = 0;
                    for (size_t k = 0; k < c.start.size(); ++k) {
                        if ((r + k) % 3 == 0)
                            continue;
                        table->set_cell_value(r, c.start[k], r * 7 + k);
                        const uint16_t type = uint16_t(c.start[k]);
                        model[r][c.start[k]] = type == 0x000B ? uint8_t(r * 7 + k) : uint32_t(r * 7 + k);
                    }
                }
                for (uint32_t tag : c.added) {
                    table->add_column(tag);
                    for (size_t r = 0; r < c.rows; ++r)
                        EXPECT_FALSE(table->prop_exists(r, tag));
                }
                EXPECT_THROW(table->add_column(c.added[0]), pstsdk::duplicate_key<unsigned int>);
                EXPECT_THROW(table->add_column(0x0E200001), std::invalid_argument);
                for (size_t r = 0; r < c.rows; r += 2) {
                    table->set_cell_value(r, c.added.back(), 5);
                    model[r][c.added.back()] = 5;
                }
                // A row added after the columns is as wide as the others.
                table->add_row(0x7FFF00);
                model.push_back({{0x67F20003, 0x7FFF00}, {0x67F30003, 0}});
                table->save();
            }
            store.CommitAndReopen();
            auto table = pstsdk::open_table(pstsdk::node(store.db->open_node(nid)));
            ASSERT_EQ(table->size(), model.size());
            for (size_t r = 0; r < model.size(); ++r) {
                for (uint32_t tag : table->get_prop_list()) {
                    ASSERT_EQ(table->prop_exists(r, tag), model[r].count(tag) != 0) << r << " " << std::hex << tag;
                    if (model[r].count(tag))
                        ASSERT_EQ(table->get_cell_value(r, tag), model[r].at(tag)) << r << " " << std::hex << tag;
                }
            }
            EXPECT_EQ(table->get_prop_list().size(), 2 + c.start.size() + c.added.size());
            store.ExpectCheckClean();
        }
    }
}

// A table whose columns use bits 0, 1 and 3 (the bit after a removed column): the new column
// takes bit 2, not bit 3 (the column count), so the existing column's presence survives.
TEST(PstTableWrite, NewColumnTakesAnUnusedBit)
{
    WritableStore store(Variant::Unicode);
    const auto moveBit = [](Bytes& page) {
        // The header item is the heap's first item, right after the heap header.
        const size_t info = 12;
        ASSERT_EQ(page[info], 0x7C);
        ASSERT_EQ(page[info + 1], 3);
        bool moved = false;
        for (size_t d = info + 22; d < info + 22 + 3 * 8; d += 8) {
            if (Get(&page[d], 4) == kLong) {
                ASSERT_EQ(page[d + 7], 2);
                page[d + 7] = 3;
                moved = true;
            }
        }
        ASSERT_TRUE(moved);
    };
    const pstsdk::node_id nid = NewTable(store, Variant::Unicode, {kLong}, moveBit);
    auto table = pstsdk::open_table(pstsdk::node(store.db->open_node(nid)));
    table->add_row(0x4004);
    table->set_cell_value(0, kLong, 9);
    table->add_column(kFlag);
    EXPECT_TRUE(table->prop_exists(0, kLong));
    EXPECT_EQ(table->get_cell_value(0, kLong), 9u);
    EXPECT_FALSE(table->prop_exists(0, kFlag));
    table->set_cell_value(0, kFlag, 1);
    EXPECT_TRUE(table->prop_exists(0, kLong));
    EXPECT_TRUE(table->prop_exists(0, kFlag));
}

// The 256th column and, in an ANSI file, the 65,537th row are refused and change nothing.
TEST(PstTableWrite, LimitsAreRefused)
{
    {
        WritableStore store(Variant::Unicode);
        auto table = pstsdk::open_table(pstsdk::node(store.db->open_node(NewTable(store, Variant::Unicode, {}))));
        table->add_row(0x24);
        for (uint32_t id = 0x3000; table->get_prop_list().size() < 255; ++id)
            table->add_column(id << 16 | 0x0003);
        EXPECT_THROW(table->add_column(0x7000000B), std::length_error);
        EXPECT_EQ(table->get_prop_list().size(), 255u);
        table->set_cell_value(0, 0x30FC0003, 5);
        EXPECT_EQ(table->get_cell_value(0, 0x30FC0003), 5u);
        EXPECT_EQ(table->get_row_id(0), 0x24u);
    }
    {
        WritableStore store(Variant::Ansi);
        auto table = pstsdk::open_table(pstsdk::node(store.db->open_node(NewTable(store, Variant::Ansi, {}))));
        for (uint32_t r = 0; r < 65536; ++r)
            ASSERT_EQ(table->add_row(0x24 + 32 * r), r);
        EXPECT_THROW(table->add_row(0x24 + 32 * 65536), std::length_error);
        EXPECT_EQ(table->size(), 65536u);
        EXPECT_EQ(table->lookup_row(0x24 + 32 * 65535), 65535u);
    }
}

}  // namespace
