// Property contexts and table contexts read from builder nodes: the string rule, fixed and
// variable values, values in sub-nodes read whole and as streams, table cells and rows in the heap
// and in a sub-node, and the damage the heap, B-tree-on-heap and table checks must catch.
#include <gtest/gtest.h>

#include "pst/ltp/Folder.h"
#include "pst/ltp/PropertyObject.h"
#include "pst/ltp/Table.h"
#include "platform/WideString.h"
#include "tests/pst/PstReadFixtures.h"
#include "tests/pstbuilder/LtpWriter.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

const Variant kLtpVariants[] = {Variant::Ansi, Variant::Unicode, Variant::Ost2013};

// Takes the value bytes as they are, without checking them against the type, so a test can store a
// value its type does not allow, such as a PT_SYSTIME of four bytes.
PropValue Raw(uint16_t id, uint16_t type, Bytes value)
{
    return {id, type, std::move(value)};
}

// Takes the content by value and moves its pages and sub-nodes into the node, so a builder's
// result can be passed in directly.
Node NodeWith(uint32_t nid, NodeContent content)
{
    Node n;
    n.nid = nid;
    n.blocks = std::move(content.pages);
    n.subnodes = std::move(content.subnodes);
    return n;
}

// Writes the given nodes into a new file of the chosen format and opens it, so everything the
// tests read has gone through the block encoding and the node lookup, not just through memory.
pstsdk::shared_db_ptr OpenNodes(const TempDir& dir, Variant variant, const std::vector<Node>& nodes)
{
    NdbOptions o;
    o.variant = variant;
    o.crypt = Crypt::Cyclic;
    NdbFileBuilder builder(o);
    for (const auto& n : nodes)
        builder.AddNode(n);
    return OpenBytes(dir, builder.Build());
}

std::u16string U(const char* utf8)
{
    return DVPlatform::FromUTF8(utf8);
}

TEST(PstPropertyContext, ValuesStringsAndTheStringRule)
{
    TempDir dir;
    for (Variant variant : kLtpVariants) {
        const auto& f = NdbFormat::For(variant);
        // The pattern runs through all 256 byte values before it repeats (i = 37 gives 259, stored
        // as 3), so a part of the value read from a slightly wrong offset would not compare equal.
        Bytes large(9000);
        for (size_t i = 0; i < large.size(); ++i)
            large[i] = uint8_t(i * 7);
        // The list is deliberately not in id order, since the context must list its tags
        // ascending. The texts that start with two 0x01 characters come in pairs: with text after
        // them the two are dropped (01 01 41 42 reads as "AB"), and when they are the whole value
        // they are kept.
        const std::vector<PropValue> props = {
            LongProp(0x0E07, 0x01020304),
            Raw(0x0037, PT_UNICODE, Utf16FromUtf8("Caf\xC3\xA9")),
            Raw(0x0038, PT_STRING8, {0x01, 0x01, 0x41, 0x42}),
            Raw(0x0039, PT_STRING8, {0x01, 0x01}),
            Raw(0x003A, PT_UNICODE, {0x01, 0x00, 0x01, 0x00, 0x41, 0x00}),
            Raw(0x003B, PT_UNICODE, {0x01, 0x00, 0x01, 0x00}),
            Raw(0x003C, PT_STRING8, {'C', 'a', 'f', 0xE9, ' ', 0x80}),  // code page 1252: é and €
            TimeProp(0x0E06, 0x01D4F1A2B3C4D5E6ull),
            Raw(0x0E08, PT_SYSTIME, {1, 2, 3, 4}),  // an 8-byte type whose value is short
            BinaryProp(0x3701, large),             // too large for a heap item: a sub-node
            BinaryProp(0x3702, {}),
            BoolProp(0x0E1B, true),
        };
        const auto db = OpenNodes(dir, variant, {NodeWith(0x24, BuildPropertyContext(props, f))});
        pstsdk::property_bag bag{pstsdk::node(db->open_node(0x24))};

        const std::vector<uint32_t> tags = bag.list_prop_tags();
        // The empty binary counts too: a property without bytes is still present.
        ASSERT_EQ(tags.size(), props.size());
        EXPECT_EQ(tags.front(), 0x0037001Fu);  // ascending id: 0x0037 before 0x0E07
        EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));

        EXPECT_EQ(bag.read_4byte_value(0x0E070003), 0x01020304u);
        EXPECT_EQ(bag.read_4byte_value(0x0E07001F), 0x01020304u);  // found by id; the stored type counts
        EXPECT_EQ(bag.get_prop_type(0x0E07001F), 3);
        // Only the low byte is compared, because the value is stored in one byte.
        EXPECT_EQ(bag.read_1byte_value(0x0E1B000B) & 0xFF, 1u);
        EXPECT_EQ(bag.read_string_prop(0x0037001F), U("Caf\xC3\xA9"));
        EXPECT_EQ(bag.read_string_prop(0x0038001E), U("AB"));
        EXPECT_EQ(bag.read_string_prop(0x0039001E), std::u16string(u"\x01\x01"));
        EXPECT_EQ(bag.read_string_prop(0x003A001F), U("A"));
        EXPECT_EQ(bag.read_string_prop(0x003B001F), (std::u16string{u'\x0001', u'\x0001'}));
        EXPECT_EQ(bag.read_string_prop(0x003C001E), U("Caf\xC3\xA9 \xE2\x82\xAC"));
        EXPECT_EQ(bag.read_8byte_value(0x0E060040), 0x01D4F1A2B3C4D5E6ull);
        EXPECT_TRUE(Threw<pstsdk::database_corrupt>([&] { bag.read_8byte_value(0x0E080040); }, "8-byte value shorter than 8 bytes"));

        EXPECT_EQ(bag.get_prop_size(0x37010102), large.size());
        EXPECT_EQ(bag.read_variable_value(0x37010102), large);
        // The stream must give the same bytes as the whole read. Chunks of 1,000 take nine full
        // reads for the 9,000 bytes, and the next read, which returns nothing positive, ends the
        // loop.
        auto stream = bag.open_prop_stream(0x37010102);
        Bytes streamed;
        std::vector<char> chunk(1000);
        for (std::streamsize n; (n = stream.read(chunk.data(), 1000)) > 0;)
            streamed.insert(streamed.end(), chunk.begin(), chunk.begin() + n);
        EXPECT_EQ(streamed, large);
        // Seeking must still work after the end was reached. From position 8,990 a request for
        // 1,000 bytes gives the 10 that are left, not an error.
        stream.seek(-10, std::ios_base::end);
        EXPECT_EQ(stream.read(chunk.data(), 1000), 10);
        EXPECT_EQ(bag.get_prop_size(0x37020102), 0u);
        EXPECT_TRUE(bag.read_variable_value(0x37020102).empty());

        EXPECT_FALSE(bag.prop_exists(0x66660003));
        EXPECT_THROW(bag.get_prop_type(0x66660003), pstsdk::key_not_found<unsigned short>);
        EXPECT_THROW(bag.read_4byte_value(0x66660003), pstsdk::key_not_found<unsigned short>);
    }
}

TEST(PstPropertyContext, ABagOverATableOrAnEmptyNode)
{
    TempDir dir;
    const auto& f = NdbFormat::For(Variant::Unicode);
    // A node with an id and no blocks at all, unlike 0x64, which has a heap and a tree header but
    // no properties.
    Node empty;
    empty.nid = 0x44;
    const auto db = OpenNodes(dir, Variant::Unicode,
                              {NodeWith(0x24, BuildTableContext({}, {}, f)), empty, NodeWith(0x64, BuildPropertyContext({}, f))});
    // A tree header with no root: an empty leaf, every lookup absent.
    pstsdk::property_bag none{pstsdk::node(db->open_node(0x64))};
    EXPECT_TRUE(none.list_prop_tags().empty());
    EXPECT_FALSE(none.prop_exists(0x0037001F));
    // A table is a sound heap too, so only the client signature tells the two apart, and the check
    // has to come when the bag is constructed.
    EXPECT_TRUE(Threw<pstsdk::sig_mismatch>([&] { pstsdk::property_bag bag{pstsdk::node(db->open_node(0x24))}; },
                                            "invalid client_sig"));
    // A node without data reads as a bag without properties instead of failing.
    pstsdk::property_bag nothing{pstsdk::node(db->open_node(0x44))};
    EXPECT_TRUE(nothing.list_prop_tags().empty());
}

// The order matters: the cells made by Row() are matched to these columns by position.
std::vector<TableColumn> Columns()
{
    return {{0x0037001F}, {0x0E070003}, {0x0E060040}, {0x0E1B000B}, {0x37010102}};
}

// One row whose values all follow from n, so a cell read from the wrong row is noticed. Row(id, 3)
// has the subject "Row 3", the number 3, the time 0x01D0000000000003, a true flag and an empty
// binary. The number keeps only the low byte of n, so n = 300 would store 44. With withSubject
// false the subject's bytes are still passed, but the cell is marked as missing.
TableRow Row(uint32_t id, uint32_t n, bool withSubject = true)
{
    TableRow r;
    r.rowId = id;
    Bytes when(8);
    Put(when.data(), 8, 0x01D0000000000000ull + n);
    r.cells = {{withSubject, Utf16FromUtf8("Row " + std::to_string(n))},
               {true, {uint8_t(n), 0, 0, 0}},
               {true, when},
               {true, {uint8_t(n & 1)}},
               {true, {}}};
    return r;
}

// The same columns are used three times: three rows that fit in a heap item, 600 rows that do not,
// and none. At 21 bytes or more per row, 600 rows need over 12,000 bytes, far beyond the 3,580 of
// one item, so that matrix has to be in a sub-node.
TEST(PstTableContext, CellsRowsAndColumnsInHeapAndSubnodeMatrices)
{
    TempDir dir;
    for (Variant variant : kLtpVariants) {
        const auto& f = NdbFormat::For(variant);
        std::vector<TableRow> few = {Row(0x200024, 1), Row(0x200044, 2, false), Row(0x200064, 3)};
        std::vector<TableRow> many;
        // Row ids have the form of message node ids, with type 4 in the low five bits: i = 0 gives
        // 0x200004, i = 1 gives 0x200024.
        for (uint32_t i = 0; i < 600; ++i)
            many.push_back(Row(((0x10000 + i) << 5) | 4, i));
        const auto db = OpenNodes(dir, variant,
                                  {NodeWith(0x2E, BuildTableContext(Columns(), few, f)),
                                   NodeWith(0x4E, BuildTableContext(Columns(), many, f)),
                                   NodeWith(0x6E, BuildTableContext(Columns(), {}, f))});
        const auto small = pstsdk::open_table(pstsdk::node(db->open_node(0x2E)));
        ASSERT_EQ(small->size(), 3u);
        EXPECT_EQ(small->get_row_id(1), 0x200044u);
        EXPECT_EQ(small->lookup_row(0x200064), 2u);
        EXPECT_THROW(small->lookup_row(0x123), pstsdk::key_not_found<unsigned int>);
        EXPECT_EQ(small->get_cell_value(0, 0x0E070003), 1u);
        EXPECT_EQ(small->get_cell_value(2, 0x0E060040), 0x01D0000000000003ull);
        // A PT_STRING8 tag finds the PT_UNICODE column of the same id.
        EXPECT_TRUE(small->prop_exists(0, 0x0037001E));
        EXPECT_EQ(pstsdk::const_table_row(0, small).read_string_prop(0x0037001E), U("Row 1"));
        // A cell whose existence bit is clear.
        EXPECT_FALSE(small->prop_exists(1, 0x0037001F));
        // A missing cell throws the same exception type as an unknown row id or column, so callers
        // that need to tell them apart have to ask prop_exists first.
        EXPECT_THROW(small->get_cell_value(1, 0x0037001F), pstsdk::key_not_found<unsigned int>);
        // No column: false even for a row past the end.
        EXPECT_FALSE(small->prop_exists(99, 0x66660003));
        EXPECT_THROW(small->get_prop_type(0x66660003), pstsdk::key_not_found<unsigned int>);
        EXPECT_TRUE(Threw<std::out_of_range>([&] { small->get_row_id(3); }, "row >= size()"));
        // An empty variable-size value.
        EXPECT_TRUE(small->read_prop(0, 0x37010102).empty());
        EXPECT_EQ(small->prop_size(0, 0x37010102), 0u);
        const auto tags = small->get_prop_list();
        // Two more than the five of Columns(): the table carries two columns besides those asked
        // for.
        EXPECT_EQ(tags.size(), 7u);
        const pstsdk::const_table_row row1(1, small);
        EXPECT_EQ(row1.list_prop_tags().size(), 6u);  // the subject is missing in this row

        const auto large = pstsdk::open_table(pstsdk::node(db->open_node(0x4E)));
        ASSERT_EQ(large->size(), 600u);
        // The first two rows, one in the middle and the last, each checked both ways: position to
        // id and id to position. The subjects show that a row in the sub-node still finds its
        // variable values.
        for (uint64_t r : {uint64_t(0), uint64_t(1), uint64_t(299), uint64_t(599)}) {
            EXPECT_EQ(large->get_row_id(r), ((0x10000 + r) << 5) | 4);
            EXPECT_EQ(large->lookup_row(uint32_t(((0x10000 + r) << 5) | 4)), r);
            EXPECT_EQ(pstsdk::const_table_row(r, large).read_string_prop(0x0037001F),
                      U(("Row " + std::to_string(r)).c_str()));
        }
        uint64_t walked = 0;
        for (auto it = large->begin(); it != large->end(); ++it)
            ++walked;
        EXPECT_EQ(walked, 600u);

        // With no rows, iteration has to end at once and row 0 is already out of range.
        const auto none = pstsdk::open_table(pstsdk::node(db->open_node(0x6E)));
        EXPECT_EQ(none->size(), 0u);
        EXPECT_TRUE(none->begin() == none->end());
        EXPECT_TRUE(Threw<std::out_of_range>([&] { none->get_row_id(0); }, "row >= size()"));
    }
}

// Another writer may keep a named property's id with a type of its own (a "Keywords" stored as a
// number): asked for with a type of the other size class, it is absent, in a bag and in a table,
// so that a variable read never takes a number for the place of its value. Types of one class
// still find each other (the texts of either width, a single binary and its multi-valued form).
TEST(PstPropertyContext, APropertyOfAnotherSizeClassIsAbsent)
{
    TempDir dir;
    for (Variant variant : kLtpVariants) {
        const auto& f = NdbFormat::For(variant);
        const std::vector<PropValue> props = {LongProp(0x8004, 1), BinaryProp(0x3701, {1, 2, 3}),
                                              TimeProp(0x0E06, 0x01D4F1A2B3C4D5E6ull)};
        const std::vector<TableRow> rows = {Row(0x200024, 1)};
        const auto db = OpenNodes(dir, variant,
                                  {NodeWith(0x24, BuildPropertyContext(props, f)),
                                   NodeWith(0x2E, BuildTableContext(Columns(), rows, f))});
        pstsdk::property_bag bag{pstsdk::node(db->open_node(0x24))};
        // The bag holds 0x8004 as a 4-byte number, so both text types miss it. This is stricter
        // than read_4byte_value, which in the test of values above returns a number even when
        // asked with a text tag.
        EXPECT_FALSE(bag.prop_exists(0x8004101F));
        EXPECT_FALSE(bag.prop_exists(0x8004001F));
        EXPECT_TRUE(bag.prop_exists(0x80040003));
        // Fixed-size types match each other whatever their width: a boolean tag finds the number,
        // and type 0, which names no type, finds it as well.
        EXPECT_TRUE(bag.prop_exists(0x8004000B));
        EXPECT_TRUE(bag.prop_exists(0x80040000));
        EXPECT_TRUE(bag.prop_exists(0x37011102));
        EXPECT_FALSE(bag.prop_exists(0x37010003));
        // Type 0x0014 is the 8-byte integer, in one class with the stored time.
        EXPECT_TRUE(bag.prop_exists(0x0E060014));
        EXPECT_FALSE(bag.prop_exists(0x0E060102));

        const auto table = pstsdk::open_table(pstsdk::node(db->open_node(0x2E)));
        EXPECT_TRUE(table->prop_exists(0, 0x0E070003));
        EXPECT_FALSE(table->prop_exists(0, 0x0E07101F));
        // Here the table differs from the bag: a fixed read with a text tag throws instead of
        // returning the number.
        EXPECT_THROW(table->get_cell_value(0, 0x0E07001F), pstsdk::key_not_found<unsigned int>);
        EXPECT_TRUE(table->prop_exists(0, 0x0037001E));
        EXPECT_FALSE(table->prop_exists(0, 0x00370003));
    }
}

// The table header item (the first item, right after the 12-byte heap header) of a builder table.
uint8_t* TableInfo(Node& n)
{
    // Points into the node's own first block, so a write through it damages that node. It is valid
    // only until the block is resized or replaced.
    return n.blocks[0].data() + 12;
}

TEST(PstTableContext, DamagedHeapsTreesAndHeadersAreRefusedAtOpen)
{
    TempDir dir;
    const auto& f = NdbFormat::For(Variant::Unicode);
    const Node good = NodeWith(0x2E, BuildTableContext(Columns(), {Row(0x200024, 1), Row(0x200044, 2)}, f));
    // One way to break a good table: damage edits a copy, expect runs the open and tells whether
    // it threw the right type with the right text, leaving the message it got for the failure
    // output.
    struct Case {
        const char* name;
        std::function<void(Node&)> damage;
        std::function<bool(const std::function<void()>&, std::string*)> expect;
    };
    // The patches rely on the header layout: type at byte 0, region end offsets from byte 2 with
    // the row width as the last of them at byte 8, the row index's heap id at byte 10, and the
    // columns from byte 22. Within a column entry the cell offset is at 4, the cell width at 6 and
    // the existence bit at 7.
    const Case cases[] = {
        {"heap signature", [](Node& n) { n.blocks[0][2] = 0xEB; },
         [](auto call, auto got) { return Threw<pstsdk::sig_mismatch>(call, "invalid heap_sig", got); }},
        {"page map past the page", [](Node& n) { Put(n.blocks[0].data(), 2, 0xFFF0); },
         [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "heap page map outside the page", got); }},
        {"allocations descending",
         [](Node& n) {
             // The page's first two bytes give the place of its map, which holds two counts of two
             // bytes and then the item offsets. Map + 6 is therefore the second offset, the end of
             // the first item; 0x0FFF puts it beyond the offsets that follow.
             uint8_t* map = n.blocks[0].data() + Get(n.blocks[0].data(), 2);
             Put(map + 6, 2, 0x0FFF);
         },
         [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "heap allocations out of order or outside the page", got); }},
        {"header type", [](Node& n) { TableInfo(n)[0] = 0x7D; },
         [](auto call, auto got) { return Threw<pstsdk::sig_mismatch>(call, "heap_sig_tc expected", got); }},
        {"offsets out of order", [](Node& n) { Put(TableInfo(n) + 2, 2, 0x100); },
         [](auto call, auto got) { return Threw<std::runtime_error>(call, "Invalid size offsets in TCINFO", got); }},
        {"row wider than a block", [](Node& n) { Put(TableInfo(n) + 8, 2, 0xF000); },
         [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "table row wider than a block", got); }},
        {"cell width 3", [](Node& n) { TableInfo(n)[22 + 6] = 3; },
         [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "get_cell_value: invalid cell size", got); }},
        {"cell past its region", [](Node& n) { Put(TableInfo(n) + 22 + 4, 2, 0x200); },
         [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "table column outside its row region", got); }},
        {"bit past the bitmap", [](Node& n) { TableInfo(n)[22 + 7] = 200; },
         [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "table column outside its row region", got); }},
        {"row index too deep",
         [](Node& n) {
             // Follows the id to the item's bytes. Bits 5 and up hold the item number counted from
             // 1, so id 0x40 gives 2 and the second offset in the map. This works only while the
             // index lies on page 0, as it does for two rows; on a later page the shift would
             // bring in the page bits.
             const uint32_t index = uint32_t(Get(TableInfo(n) + 10, 4));
             uint8_t* page = n.blocks[0].data();
             const uint8_t* map = page + Get(page, 2);
             // Byte 3 of a tree header is the number of levels above the leaves.
             page[Get(map + 4 + 2 * (((index >> 5) - 1)), 2) + 3] = 9;
         },
         [](auto call, auto got) { return Threw<pstsdk::database_corrupt>(call, "bth index too deep", got); }},
        {"row index key size",
         [](Node& n) {
             const uint32_t index = uint32_t(Get(TableInfo(n) + 10, 4));
             uint8_t* page = n.blocks[0].data();
             const uint8_t* map = page + Get(page, 2);
             // Byte 1 is the key size. Two bytes suit a property tree, whose keys are property
             // ids, but rows are looked up by 4-byte ids.
             page[Get(map + 4 + 2 * (((index >> 5) - 1)), 2) + 1] = 2;
         },
         [](auto call, auto got) { return Threw<std::logic_error>(call, "invalid key size", got); }},
    };
    for (const auto& c : cases) {
        // A new copy each time, so the damages do not add up and each case meets its own check.
        Node damaged = good;
        c.damage(damaged);
        const auto db = OpenNodes(dir, Variant::Unicode, {damaged});
        std::string got;
        // Nothing is read from the table afterwards, so the exception has to come from opening it.
        EXPECT_TRUE(c.expect([&] { pstsdk::open_table(pstsdk::node(db->open_node(0x2E))); }, &got)) << c.name << ": " << got;
    }
    // The gust table is refused before anything is read.
    Node gust = good;
    // The content is still the good table, so only the node id can cause the refusal.
    gust.nid = 0x730;
    const auto db = OpenNodes(dir, Variant::Unicode, {gust});
    EXPECT_TRUE(Threw<pstsdk::not_implemented>([&] { pstsdk::open_table(pstsdk::node(db->open_node(0x730))); }, "gust table"));
}

// Items are allocated from the leaf upwards, because each level needs the heap id of the one
// below: leaf, inner, top, then the header, which becomes the user root.
TEST(PstPropertyContext, APropertyTreeThatMeetsAnItemTwiceIsRefused)
{
    TempDir dir;
    const auto& f = NdbFormat::For(Variant::Ansi);
    // A two-level tree whose non-leaf items name the same item twice.
    HeapWriter heap(0xBC, f);
    // One 8-byte record: key 0x0037, type 3 and the value 1.
    Bytes leaf = {0x37, 0x00, 0x03, 0x00, 1, 0, 0, 0};
    const uint32_t leafId = heap.Allocate(leaf);
    // Two entries of a 2-byte key and a 4-byte heap id, so the ids go in at bytes 2 and 8. Both
    // get the leaf's id.
    Bytes inner = {0x37, 0x00, 0, 0, 0, 0, 0x38, 0x00, 0, 0, 0, 0};
    Put(&inner[2], 4, leafId);
    Put(&inner[8], 4, leafId);
    const uint32_t innerId = heap.Allocate(inner);
    Bytes top = {0x37, 0x00, 0, 0, 0, 0};
    Put(&top[2], 4, innerId);
    const uint32_t topId = heap.Allocate(top);
    // Key size 2, entry size 6 and two levels above the leaves, which are top and inner.
    Bytes header = {0xB5, 2, 6, 2, 0, 0, 0, 0};
    Put(&header[4], 4, topId);
    heap.SetUserRoot(heap.Allocate(header));
    const auto db = OpenNodes(dir, Variant::Ansi, {NodeWith(0x24, {heap.Pages(), {}})});
    pstsdk::property_bag bag{pstsdk::node(db->open_node(0x24))};
    // A lookup follows one path down and meets the leaf once, so it succeeds. Listing visits both
    // entries of the inner item and meets the leaf a second time, which must stop the walk.
    // Construction alone does not find the damage.
    EXPECT_EQ(bag.read_4byte_value(0x00370003), 1u);
    EXPECT_TRUE(Threw<pstsdk::database_corrupt>([&] { bag.list_prop_tags(); }, "bth node met twice"));
}

}  // namespace

namespace {

TEST(PstHeap, ItemIdsSizesAndReadChecks)
{
    TempDir dir;
    for (Variant variant : kLtpVariants) {
        const auto& f = NdbFormat::For(variant);
        const auto db = OpenNodes(dir, variant, {NodeWith(0x24, BuildPropertyContext({BinaryProp(0x3701, Bytes(100, 9))}, f))});
        const auto heap = std::make_shared<pstsdk::heap_impl>(pstsdk::node(db->open_node(0x24)), pstsdk::heap_sig_pc);
        EXPECT_EQ(heap->get_client_signature(), 0xBC);
        // Bits 16 and up name the page; OST 2013 leaves bits 16 to 18 unread.
        EXPECT_EQ(heap->get_page_index(0x00080020), variant == Variant::Ost2013 ? 1u : 8u);
        // Id 0 stands for no item and has size 0, whereas an id past the last item throws: 0x7E0
        // >> 5 is item 63.
        EXPECT_EQ(heap->allocation_size(0), 0u);
        EXPECT_EQ(heap->allocation_size(0x20), 100u);
        EXPECT_EQ(heap->read_all(0x20), Bytes(100, 9));
        EXPECT_TRUE(Threw<std::length_error>([&] { heap->allocation_size(0x7E0); }, "index > num_allocs"));
        std::vector<uint8_t> big(101);
        // The bounds around the 100-byte item: a buffer of 101 is too large in itself, offset 101
        // is past the end, and 10 bytes at 95 would end at 105. Ten bytes at 90 end exactly at 100
        // and are read in full.
        EXPECT_TRUE(Threw<std::length_error>([&] { heap->read(big, 0x20, 0); }, "buffer.size() > size()"));
        std::vector<uint8_t> ten(10);
        EXPECT_TRUE(Threw<std::length_error>([&] { heap->read(ten, 0x20, 101); }, "offset > size()"));
        EXPECT_TRUE(Threw<std::length_error>([&] { heap->read(ten, 0x20, 95); }, "size + offset > size()"));
        EXPECT_EQ(heap->read(ten, 0x20, 90), 10u);
        // The heap itself is sound; it is refused because it holds a property context and the
        // caller asked for a table.
        EXPECT_TRUE(Threw<pstsdk::sig_mismatch>(
            [&] { pstsdk::heap_impl(pstsdk::node(db->open_node(0x24)), pstsdk::heap_sig_tc); }, "invalid client_sig"));
    }
}

}  // namespace
