// Property bags written through the engine: a fresh node, random set / overwrite / remove of
// fixed and variable values on both sides of the heap / sub-node threshold against a model (the
// earlier values' heap items and sub-nodes released), the string rules of ANSI and Unicode
// files, and the written values as pffexport and pypff read them after commit.
#include <gtest/gtest.h>

#include "core/text/StringConversions.h"
#include "platform/WideString.h"
#include "pst/ltp/PropertyObject.h"
#include "pst/ndb/Exceptions.h"
#include "tests/pst/ltp/LtpWriteFixtures.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

// Turns a UTF-8 literal into the UTF-16 the string calls take. A character above U+FFFF becomes
// two units: the bytes F0 9F 98 80 (U+1F600) become D83D DE00.
std::u16string Text(const char* utf8)
{
    return DVPlatform::FromUTF8(utf8);
}

// Counts by walking the node's sub-node range. ExpectBagMatches calls it on a bag that is not
// saved yet as well as on a reopened one, so the count has to follow the bag's writes at once.
size_t SubnodeCount(const pstsdk::node& n)
{
    size_t count = 0;
    for (auto it = n->subnode_begin(), end = n->subnode_end(); it != end; ++it)
        ++count;
    return count;
}

// Bytes in heap items over all pages.
size_t HeapBytesInUse(const pstsdk::node& n)
{
    const auto data = n->load_data_block();
    size_t used = 0;
    for (uint64_t p = 0; p < data->get_page_count(); ++p) {
        const auto page = ReadHeapPage(data->get_page(p)->data());
        // The entries are offsets of neighbouring items, so their differences add up to last minus
        // first: 12, 20, 28 gives 16, two items of 8 bytes. The heap header and the page's own
        // item table stay out of the sum, and a page that gives no result adds nothing.
        if (page)
            used += page->allocs.back() - page->allocs.front();
    }
    return used;
}

TEST(PstPropertyBagWrite, FreshNodeTakesPropertiesAtOnce)
{
    WritableStore store(Variant::Unicode);
    pstsdk::node n = store.NewNode();
    // Kept because the node is opened by its id from store.db once the file has been reopened.
    const pstsdk::node_id nid = n->get_id();
    {
        pstsdk::property_bag empty(n);
        EXPECT_TRUE(empty.list_prop_tags().empty());
        EXPECT_EQ(empty.get_node()->size(), 0u);  // reading alone makes no heap
    }
    pstsdk::property_bag bag(n);
    // The upper 16 bits of a tag are the property id, the lower 16 its type: 0x0E070003 is id
    // 0x0E07 with type 0x0003.
    bag.write_fixed_prop(0x0E070003, 0x01020304);
    EXPECT_EQ(bag.read_4byte_value(0x0E070003), 0x01020304u);
    EXPECT_EQ(bag.list_prop_tags(), (std::vector<uint32_t>{0x0E070003}));
    // The heap header, the tree's header and its one-record leaf.
    EXPECT_EQ(bag.get_node()->read<uint8_t>(0, 3), pstsdk::heap_sig_pc);
    // The bag's writes go to the node here, and CommitAndReopen then takes them to the file; the
    // order matters, as the commit comes from the store and not from the bag.
    bag.save();
    store.CommitAndReopen();
    pstsdk::property_bag reread(pstsdk::node(store.db->open_node(nid)));
    EXPECT_EQ(reread.read_4byte_value(0x0E070003), 0x01020304u);
    store.ExpectCheckClean();
}

// A copy of a bag writes into the same node as the bag: values in sub-nodes and on the heap both
// reach the file when the copy saves.
TEST(PstPropertyBagWrite, CopiedBagWritesAndSavesTheSameNode)
{
    WritableStore store(Variant::Unicode);
    pstsdk::node n = store.NewNode();
    const pstsdk::node_id nid = n->get_id();
    std::mt19937 rng(5);
    const auto large = RandomBytes(rng, 5000);
    const auto small = RandomBytes(rng, 50);
    {
        pstsdk::property_bag bag(n);
        // Written through the original before the copy exists and never saved by it, so this value
        // reaches the file only if the copy's save carries the node they share.
        bag.write_fixed_prop(0x0E070003, 1);
        pstsdk::property_bag copy = bag;
        // 5000 bytes are past the heap limit and go into a sub-node; the 50 bytes below stay in a
        // heap item.
        copy.write_raw_prop(0x10090102, large);
        copy.write_raw_prop(0x100A0102, small);
        EXPECT_EQ(copy.read_variable_value(0x10090102), large);
        copy.save();
    }
    store.CommitAndReopen();
    pstsdk::property_bag reread(pstsdk::node(store.db->open_node(nid)));
    EXPECT_EQ(reread.read_variable_value(0x10090102), large);
    EXPECT_EQ(reread.read_variable_value(0x100A0102), small);
    EXPECT_EQ(reread.read_4byte_value(0x0E070003), 1u);
    store.ExpectCheckClean();
}

// What a property should hold: fixed counts for inline types, bytes for the others. The model is
// keyed by id without the type, so a write of another type under the same id replaces the entry.
struct ModelValue {
    uint16_t type = 0;
    uint32_t fixed = 0;
    std::vector<uint8_t> bytes;
};

// Compares tags, types, values and space used with the model. A failing ASSERT leaves only this
// function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
void ExpectBagMatches(const pstsdk::property_bag& bag, const std::map<uint16_t, ModelValue>& model)
{
    std::vector<uint32_t> tags;
    // The map runs in id order, so the bag has to list its tags by ascending id too. A tag left
    // behind by an earlier type of the same id would also show here.
    for (const auto& [id, value] : model)
        tags.push_back(uint32_t(id) << 16 | value.type);
    ASSERT_EQ(bag.list_prop_tags(), tags);
    size_t large = 0;
    size_t small = 0;
    for (const auto& [id, value] : model) {
        const uint32_t tag = uint32_t(id) << 16 | value.type;
        ASSERT_EQ(bag.get_prop_type(tag), value.type);
        // Inline types have their value in the property's own 4-byte slot. An 8-byte
        // prop_type_longlong does not fit there and takes the other branch, as bytes.
        if (pstsdk::property_bag::is_inline_type(value.type)) {
            // All 32 bits are compared, for a boolean too, so the slot must come back just as it
            // was written.
            ASSERT_EQ(bag.read_4byte_value(tag), value.fixed) << std::hex << tag;
        } else {
            ASSERT_EQ(bag.read_variable_value(tag), value.bytes) << std::hex << tag;
            ASSERT_EQ(bag.get_prop_size(tag), value.bytes.size());
            if (value.bytes.size() >= pstsdk::max_heap_allocation)
                ++large;
            else
                small += value.bytes.size();
        }
    }
    // Earlier values were released: one sub-node per large value, and the heap holds the small
    // values, the tree's header and its records (one leaf: fewer than 447 properties).
    EXPECT_EQ(SubnodeCount(bag.get_node()), large);
    // 8 bytes for the tree's header and 8 for each record. With a long, a 10-byte and a 100-byte
    // value the limit is 110 + 8 + 24 = 142; an old 100-byte item left behind would exceed it.
    EXPECT_LE(HeapBytesInUse(bag.get_node()), small + 8 + 8 * model.size());
}

TEST(PstPropertyBagWrite, RandomSetOverwriteAndRemoveAgainstAModel)
{
    // 3579 is the largest size kept on the heap and 3580 the first to go into a sub-node; 0 is a
    // value that is present but empty.
    const size_t kSizes[] = {0, 1, 8, 100, 1000, 3579, 3580, 3581, 9000};
    // Binary stands twice, so two writes in five draw it, and with it a size from kSizes.
    const uint16_t kTypes[] = {pstsdk::prop_type_long, pstsdk::prop_type_boolean, pstsdk::prop_type_binary,
                               pstsdk::prop_type_longlong, pstsdk::prop_type_binary};
    // Held, the tree's item is written every 20 steps (and by the removals): reads in between see
    // the writes all the same, and the file what the bag holds.
    std::vector<std::pair<Variant, bool>> runs;
    for (const bool held : {false, true})
        for (Variant variant : kWriteVariants)
            runs.emplace_back(variant, held);
    for (const auto& [variant, held] : runs) {
        SCOPED_TRACE(testing::Message() << VariantName(variant) << (held ? ", held" : ""));
        WritableStore store(variant);
        pstsdk::node n = store.NewNode();
        const pstsdk::node_id nid = n->get_id();
        std::map<uint16_t, ModelValue> model;
        // The same seed for each run: the draws depend only on the generator and the model, so
        // held and unheld bags go through the same steps.
        std::mt19937 rng(741);
        {
            pstsdk::property_bag bag(n);
            if (held)
                bag.hold_tree();
            for (int step = 0; step < 300; ++step) {
                SCOPED_TRACE(testing::Message() << "step " << step);
                // 40 ids over 300 steps make most writes land on an id used before, often with
                // another type or on the other side of the threshold. It also keeps the tree to
                // one leaf, which the heap bound in ExpectBagMatches relies on.
                const uint16_t id = uint16_t(0x3000 + rng() % 40);
                // The second draw happens only for an id that is present, so a removal always has
                // something to remove.
                if (model.count(id) && rng() % 4 == 0) {
                    bag.remove_prop(uint32_t(id) << 16 | model[id].type);
                    model.erase(id);
                } else {
                    ModelValue value;
                    value.type = kTypes[rng() % std::size(kTypes)];
                    const uint32_t tag = uint32_t(id) << 16 | value.type;
                    if (pstsdk::property_bag::is_inline_type(value.type)) {
                        value.fixed = uint32_t(rng());
                        bag.write_fixed_prop(tag, value.fixed);
                    } else {
                        // A longlong gets 8 bytes whatever the draw; sizes vary for binary alone.
                        value.bytes = RandomBytes(rng, value.type == pstsdk::prop_type_longlong ? 8 : kSizes[rng() % std::size(kSizes)]);
                        bag.write_raw_prop(tag, value.bytes);
                    }
                    model[id] = value;
                }
                if (step % 20 == 0) {
                    // Checked before the held tree is written, so the reads must find changes that
                    // are not yet in the tree's item.
                    ASSERT_NO_FATAL_FAILURE(ExpectBagMatches(bag, model));
                    if (held) {
                        bag.write_held_tree();
                        // Held again for the next 20 steps; the last hold is ended by the write
                        // after the loop.
                        bag.hold_tree();
                    }
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectBagMatches(bag, model));
            if (held)
                bag.write_held_tree();
            // Id 0x7FFF lies outside the 0x3000 to 0x3027 used above, so it is never present.
            EXPECT_THROW(bag.remove_prop(0x7FFF0003), pstsdk::key_not_found<unsigned short>);
            // Type 0x0102 is binary and not inline. The comparison after the reopen shows that
            // neither refused call changed the bag.
            EXPECT_THROW(bag.write_fixed_prop(0x30000102, 1), std::invalid_argument);
            bag.save();
        }
        store.CommitAndReopen();
        pstsdk::property_bag reread(pstsdk::node(store.db->open_node(nid)));
        ASSERT_NO_FATAL_FAILURE(ExpectBagMatches(reread, model));
        store.ExpectCheckClean();
    }
}

// A tree that splits while held (more properties than one leaf takes) is written at the split,
// and the writes after it reach the file as well.
TEST(PstPropertyBagWrite, HeldTreeThatSplitsReachesTheFile)
{
    WritableStore store(Variant::Unicode);
    pstsdk::node n = store.NewNode();
    const pstsdk::node_id nid = n->get_id();
    std::map<uint16_t, ModelValue> model;
    std::mt19937 rng(600);
    {
        pstsdk::property_bag bag(n);
        bag.hold_tree();
        // 600 properties are more than the 446 that one leaf is sure to take. 0x3000 is divisible
        // by 3, so the run starts with a binary value and has 200 of them among 400 longs.
        for (uint16_t id = 0x3000; id < 0x3000 + 600; ++id) {
            ModelValue value;
            value.type = id % 3 == 0 ? pstsdk::prop_type_binary : pstsdk::prop_type_long;
            const uint32_t tag = uint32_t(id) << 16 | value.type;
            if (value.type == pstsdk::prop_type_long) {
                value.fixed = uint32_t(rng());
                bag.write_fixed_prop(tag, value.fixed);
            } else {
                // At least 1 and at most 40 bytes, so these values stay on the heap and no
                // sub-node comes into play.
                value.bytes = RandomBytes(rng, 1 + rng() % 40);
                bag.write_raw_prop(tag, value.bytes);
            }
            model[id] = value;
        }
        bag.write_held_tree();
        bag.save();
    }
    store.CommitAndReopen();
    pstsdk::property_bag reread(pstsdk::node(store.db->open_node(nid)));
    // ExpectBagMatches does not fit here, as its heap bound allows for a single leaf. The count
    // shows that nothing extra is there, the loop that nothing is missing or changed.
    ASSERT_EQ(reread.list_prop_tags().size(), model.size());
    for (const auto& [id, value] : model) {
        const uint32_t tag = uint32_t(id) << 16 | value.type;
        if (value.type == pstsdk::prop_type_long)
            ASSERT_EQ(reread.read_4byte_value(tag), value.fixed) << std::hex << tag;
        else
            ASSERT_EQ(reread.read_variable_value(tag), value.bytes) << std::hex << tag;
    }
    store.ExpectCheckClean();
}

// The heap / sub-node threshold and the moves between them in both directions.
TEST(PstPropertyBagWrite, ValuesMoveBetweenHeapAndSubnode)
{
    WritableStore store(Variant::Unicode);
    pstsdk::property_bag bag(store.NewNode());
    std::mt19937 rng(3580);
    const uint32_t tag = 0x10090102;
    // Each step overwrites the value of the step before, so the order makes the cases: heap to
    // sub-node, sub-node to a larger one, back to the heap, to empty, and from empty to a sub-node
    // and back.
    const struct {
        size_t size;
        bool inSubnode;
    } kSteps[] = {{3579, false}, {3580, true}, {9000, true}, {10, false}, {0, false}, {3580, true}, {0, false}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.size);
        const auto bytes = RandomBytes(rng, s.size);
        bag.write_raw_prop(tag, bytes);
        // For a variable-size value the 4-byte slot holds a reference, not the value, and its form
        // tells a sub-node from a heap item. An empty value must not refer to a sub-node.
        EXPECT_EQ(pstsdk::is_subnode_id(uint32_t(bag.read_4byte_value(tag))), s.inSubnode);
        EXPECT_EQ(bag.read_variable_value(tag), bytes);
        // Going from 3580 to 9000 bytes must still leave one sub-node: the old one is replaced,
        // not kept beside the new.
        EXPECT_EQ(SubnodeCount(bag.get_node()), s.inSubnode ? 1u : 0u);
    }
}

struct StringCase {
    Variant variant;
    // The tag the write asks for; its type can differ from storedType.
    uint32_t tag;
    const char* text;
    uint16_t storedType;
    // Null when the text reads back unchanged.
    const char* readBack;
};

// Unicode files keep every text as PT_UNICODE; ANSI files write PT_STRING8 through the code page
// with '?' for what it lacks, also onto a value that was 8-bit already; an empty text empties the
// value.
TEST(PstPropertyBagWrite, StringsFollowTheFilesTextRules)
{
    // The fourth case asks for 0x001E in a Unicode file and is stored as 0x001F. In the ANSI cases
    // each Cyrillic letter gives one '?', and a surrogate pair gives one as well, not two. The
    // last case keeps its Unicode type in an ANSI file and loses nothing.
    const StringCase kCases[] = {
        {Variant::Unicode, 0x0037001F, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 0x001F, nullptr},
        {Variant::Unicode, 0x0037001F, "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", 0x001F, nullptr},
        {Variant::Unicode, 0x0037001F, "mail \xF0\x9F\x98\x80 \xF0\x9F\x93\xA7", 0x001F, nullptr},
        {Variant::Unicode, 0x0037001E, "\xD0\x9F\xD1\x80\xD0\xB8 \xE2\x82\xAC", 0x001F, nullptr},
        {Variant::Ansi, 0x0037001E, "Caf\xC3\xA9 \xE2\x82\xAC \xC5\x92", 0x001E, nullptr},
        {Variant::Ansi, 0x0037001E, "\xD0\x9F\xD1\x80\xD0\xB8 ok", 0x001E, "??? ok"},
        {Variant::Ansi, 0x0037001E, "a\xF0\x9F\x98\x80z", 0x001E, "a?z"},
        {Variant::Ansi, 0x0037001F, "\xE4\xBD\xA0 \xF0\x9F\x98\x80", 0x001F, nullptr},
    };
    for (const StringCase& c : kCases) {
        SCOPED_TRACE(c.text);
        WritableStore store(c.variant);
        pstsdk::node n = store.NewNode();
        const pstsdk::node_id nid = n->get_id();
        {
            pstsdk::property_bag bag(n);
            // Gives the next write an existing value to replace.
            bag.write_string_prop(c.tag, Text("before"));
            bag.write_string_prop(c.tag, Text(c.text));
            // Id of the written tag, type as stored: 0x0037001E with storedType 0x001F is looked
            // up as 0x0037001F.
            const uint32_t stored = (c.tag & 0xFFFF0000u) | c.storedType;
            EXPECT_EQ(bag.get_prop_type(stored), c.storedType);
            EXPECT_EQ(bag.read_string_prop(stored), Text(c.readBack ? c.readBack : c.text));
            bag.write_string_prop(0x1000001F, Text("kept"));
            bag.write_string_prop(0x1000001F, Text(""));
            // The property is still there and reads as no bytes; emptying is not removing.
            EXPECT_TRUE(bag.read_variable_value(0x1000001F).empty());
            bag.save();
        }
        store.CommitAndReopen();
        pstsdk::property_bag reread(pstsdk::node(store.db->open_node(nid)));
        EXPECT_EQ(reread.read_string_prop((c.tag & 0xFFFF0000u) | c.storedType), Text(c.readBack ? c.readBack : c.text));
    }
    // The 8-bit bytes themselves: code page 1252, not the low byte of each UTF-16 unit.
    WritableStore store(Variant::Ansi);
    pstsdk::property_bag bag(store.NewNode());
    bag.write_string_prop(0x0037001E, Text("x"));
    bag.write_string_prop(0x0037001E, Text("\xE2\x82\xAC\xC5\x92\xC3\xA9"));
    // U+20AC, U+0152 and U+00E9 are 80, 8C and E9 in the code page. Their low bytes would be AC,
    // 52 and E9, so the first two characters tell the ways apart.
    EXPECT_EQ(bag.read_variable_value(0x0037001E), (std::vector<uint8_t>{0x80, 0x8C, 0xE9}));
}

// Values written into a message of a store, as pffexport -d and pypff read them after commit.
TEST(PstPropertyBagWrite, IndependentReadersSeeTheWrittenValues)
{
    for (Variant variant : kWriteVariants) {
        SCOPED_TRACE(VariantName(variant));
        WritableStore store(variant);
        // Guards the index below, and the subject check at the end also counts on a single
        // message.
        ASSERT_EQ(store.manifest.messages.size(), 1u);
        const pstsdk::node_id nid = store.manifest.messages[0].nid;
        const bool unicode = variant == Variant::Unicode;
        const std::string subject = unicode ? "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xBD\xA0\xE5\xA5\xBD" : "Caf\xC3\xA9 \xE2\x82\xAC";
        const uint32_t subjectTag = unicode ? 0x0037001F : 0x0037001E;
        std::mt19937 rng(76);
        // The last size on the heap and the first in a sub-node, so the outside reader has to
        // follow both kinds of reference.
        const auto small = RandomBytes(rng, 3579);
        const auto large = RandomBytes(rng, 3580);
        {
            pstsdk::property_bag bag(pstsdk::node(store.db->open_node(nid)));
            bag.write_string_prop(subjectTag, Text(subject.c_str()));
            bag.write_fixed_prop(0x66A00003, 0x12345678);
            bag.write_raw_prop(0x66A10102, small);
            bag.write_raw_prop(0x66A20102, large);
            bag.save();
        }
        store.CommitAndReopen();
        store.ExpectCheckClean();
        // Without the tool this part is passed over and the test can still succeed.
        if (HaveTool("/usr/bin/pffexport")) {
            const auto target = store.dir / "export";
            RunCommand("/usr/bin/pffexport -q -d -t " + Quoted(target) + " " + Quoted(store.path));
            std::filesystem::path values;
            // Searched by name, since the depth of the message's directory follows from the
            // store's folders. If nothing matches, the path stays empty and the ASSERT below stops
            // the test.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(target.string() + ".export"))
                if (entry.path().filename() == "ItemValues.txt" && entry.path().parent_path().filename() == "Message00001")
                    values = entry.path();
            ASSERT_FALSE(values.empty());
            const auto items = ParseItemValues(values);
            ASSERT_TRUE(items.count(subjectTag));
            // The export is compared as stored bytes: UTF-16LE in a Unicode file, code page 1252
            // in an ANSI one.
            const auto expectedSubject = unicode ? DraveneStringUtilities::WideToUTF16LEBytes(Text(subject.c_str()))
                                                 : DraveneStringUtilities::WideToBytes(Text(subject.c_str()), DraveneStringUtilities::EncodingForCodePage(1252));
            EXPECT_EQ(items.at(subjectTag), expectedSubject);
            ASSERT_TRUE(items.count(0x66A00003));
            // Little-endian: 0x12345678 lies in the file as 78 56 34 12.
            EXPECT_EQ(items.at(0x66A00003), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
            ASSERT_TRUE(items.count(0x66A10102));
            EXPECT_EQ(items.at(0x66A10102), small);
            ASSERT_TRUE(items.count(0x66A20102));
            EXPECT_EQ(items.at(0x66A20102), large);
        }
        // Importing the module is the probe; if it fails, the second reader is passed over.
        if (RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0) {
            // Walks the folders below the root and writes each subject as raw UTF-8 through
            // stdout.buffer, which keeps the locale's encoding out of it. No separator or newline
            // is added.
            const auto script = store.dir.WriteFile("subject.py",
                                                    "import sys, pypff\n"
                                                    "f = pypff.file(); f.open(sys.argv[1])\n"
                                                    "def walk(folder):\n"
                                                    "    for i in range(folder.number_of_sub_folders):\n"
                                                    "        sub = folder.get_sub_folder(i)\n"
                                                    "        for k in range(sub.number_of_sub_messages):\n"
                                                    "            sys.stdout.buffer.write(sub.get_sub_message(k).subject.encode('utf-8'))\n"
                                                    "        walk(sub)\n"
                                                    "walk(f.get_root_folder())\n");
            const auto result = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(store.path));
            EXPECT_EQ(result.exitCode, 0);
            // Exact equality, so a second message or a stray line of output would fail it too.
            EXPECT_EQ(result.output, subject);
        }
    }
}

}  // namespace
