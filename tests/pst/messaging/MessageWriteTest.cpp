// Writing folders and messages into files made from the program's empty PST: properties and their
// mirrored table rows, storage by size, counts, sub-folder lookup and the search keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "pst/messaging/WriteSupport.h"
#include "tests/pst/messaging/MessageWriteFixtures.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;

namespace message_write_test {
namespace {

// Writes folders and messages through the pstsdk objects and compares what was stored by several
// routes: the property bag, the message's row in its folder's contents table, and the folder's
// counts. Where a test goes to disk, it saves the message, then its folder, then commits and
// reopens, so the later reads depend on what reached the file. A consistency check runs on the
// reopened file, and some tests also let lspst or pffexport read it, so a mistake shared by our
// writer and reader still shows. The Write helpers go through the message, which also updates its
// row, while calls on the bag itself test the bag's own writers.
constexpr uint32_t kSubject = 0x0037001F;
// A tag has the property id in its upper 16 bits and the value type in its lower 16: 0x00710102 is
// id 0x0071 with type 0x0102, binary. That is why the code below gets the type with uint16_t(tag).
constexpr uint32_t kConversationIndex = 0x00710102;  // a contents-table column
constexpr uint32_t kNoColumnBinary = 0x10130102;      // not one
constexpr uint32_t kClientSubmitTime = 0x00390040;
// The Unix epoch as a FILETIME: the 100-nanosecond ticks from the start of 1601 to the start of
// 1970.
constexpr uint64_t kFileTimeOfEpoch = 116444736000000000ull;

// Makes bytes that differ from their neighbours, so a shifted or cut value does not compare equal.
// With seed 1 they run 1, 8, 15 and so on, wrapping at 256; the cycle repeats only after 256 bytes
// because 7 and 256 share no factor.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + seed);
    return bytes;
}

// For a variable-sized property the 4-byte slot holds no value but a reference to where the value
// lives, on the heap or in a sub-node. Reading the slot raw lets a test see which of the two it
// is.
uint32_t Hnid(const pstsdk::property_bag& bag, uint32_t tag)
{
    return uint32_t(bag.read_4byte_value(tag));
}

TEST(MessageWrite, FolderAndMessageReadBackByOurReaderAndPffexport)
{
    // Has to exist before the message is made, because the search key is drawn then; the key
    // checked below is the first of the fixed series.
    FixedSearchKeys keys;
    TemplateFile t;
    pstsdk::node_id id = 0;
    {
        // This folder comes with the empty PST, so it is opened; only Inbox is new. The block ends
        // the writing objects before the reopen, and only the message id is carried out of it.
        auto top = t.Root()->open_sub_folder(W("Top of Personal Folders"));
        auto inbox = top->create_sub_folder(W("Inbox"), W("IPF.Note"));
        auto m = inbox->create_message(W("IPM.Note"));
        id = m->get_id();
        WriteText(*m, kSubject, W("Hello"));
        // The message is saved before the folder that holds its row, and both before the commit.
        m->save();
        inbox->save();
    }
    t.CommitAndReopen();
    t.ExpectCheckClean();
    auto inbox = t.Root()->open_sub_folder(W("Top of Personal Folders"))->open_sub_folder(W("Inbox"));
    // An assertion that stops the test, since the next line dereferences the first message and
    // needs one to be there.
    ASSERT_EQ(inbox->get_contents_table()->size(), 1u);
    auto m = *inbox->message_begin();
    ASSERT_EQ(m->get_id(), id);
    auto& bag = m->get_property_bag();
    EXPECT_EQ(bag.read_string_prop(kSubject), W("Hello"));
    EXPECT_EQ(bag.read_string_prop(pstsdk::tag_message_class), W("IPM.Note"));
    // The read bit 0x01 is clear, so a new message starts out unread.
    EXPECT_EQ(bag.read_4byte_value(pstsdk::tag_message_flags), 0u);
    const std::vector<uint8_t> key = bag.read_variable_value(pstsdk::tag_search_key);
    EXPECT_EQ(key, (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    // The creation time comes from the clock, so it is only required to lie within a minute of
    // now.
    const int64_t created = pstsdk::filetime_to_time_t(bag.read_8byte_value(pstsdk::tag_creation_time));
    EXPECT_LE(std::abs(created - pstsdk::now_unix_seconds()), 60);
    // Every property with a column is the same in the row.
    const auto contents = inbox->get_contents_table();
    pstsdk::const_table_row row(contents->lookup_row(id), contents);
    // The loop starts from the bag, so a property with a column but a missing or stale cell fails
    // here. Properties without a column have no cell to compare and are passed over.
    for (const uint32_t tag : bag.list_prop_tags()) {
        if (!contents->has_column(tag))
            continue;
        SCOPED_TRACE(tag);
        // The reader must suit the type: inline values sit in the 4-byte slot, times take 8 bytes,
        // and the rest is compared as raw bytes. The mask limits the row's side to its low 32
        // bits.
        if (pstsdk::property_bag::is_inline_type(uint16_t(tag)))
            EXPECT_EQ(row.read_4byte_value(tag) & 0xFFFFFFFF, bag.read_4byte_value(tag));
        else if (uint16_t(tag) == pstsdk::prop_type_systime)
            EXPECT_EQ(row.read_8byte_value(tag), bag.read_8byte_value(tag));
        else
            EXPECT_EQ(row.read_variable_value(tag), bag.read_variable_value(tag));
    }
    EXPECT_EQ(ListWithLspst(t.path).messages, 1u);
    EXPECT_EQ(ListWithLspst(t.path).folders.count("Inbox"), 1u);

    // Skipping leaves the test at this point, so the checks with our own reader come first and run
    // on machines without the tool.
    if (!HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "pffexport is not installed";
    RunCommand("/usr/bin/pffexport -q -d -t " + Quoted(t.dir / "px") + " " + Quoted(t.path));
    const auto values = ParseItemValues(t.dir / "px.export" / "Top of Personal Folders" / "Inbox" / "Message00001" / "ItemValues.txt");
    ASSERT_TRUE(values.count(pstsdk::tag_message_class));
    EXPECT_EQ(values.at(pstsdk::tag_message_class), bag.read_variable_value(pstsdk::tag_message_class));
    for (const uint32_t tag : {pstsdk::tag_creation_time, pstsdk::tag_last_modification_time}) {
        ASSERT_TRUE(values.count(tag)) << std::hex << tag;
        uint64_t filetime = 0;
        // The exported bytes are little-endian, so byte i supplies bits 8*i to 8*i+7.
        for (size_t i = 0; i < 8; ++i)
            filetime |= uint64_t(values.at(tag)[i]) << (8 * i);
        // One expected value serves both tags: creation and last modification must hold the same
        // time. As created was cut to whole seconds, equality also means that no fraction of a
        // second was stored.
        EXPECT_EQ(filetime, pstsdk::time_t_to_filetime(created));
    }
    EXPECT_EQ(values.at(pstsdk::tag_message_flags), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(values.at(pstsdk::tag_search_key), key);
}

// Values by size: on the heap up to 3,579 bytes, in a sub-node from 3,580; a sub-node value
// rewritten short stays in its sub-node; the row holds the same bytes.
TEST(MessageWrite, ValuesGoOnTheHeapOrIntoSubNodesBySize)
{
    NewMessageFile f;
    auto& bag = f.message->get_property_bag();
    // The order of the cases matters. The second adds zero to the tag and so rewrites the first
    // case's property, growing it by one byte from 3,579 to 3,580, which moves it from the heap
    // into a sub-node. The fourth uses a tag not written before, so its value goes into a sub-node
    // straight away.
    const struct {
        uint32_t tag;
        size_t size;
        bool subnode;
    } cases[] = {{kConversationIndex, 3579, false}, {kConversationIndex + 0x10000 * 0, 3580, true},
                 {kNoColumnBinary, 3579, false}, {0x10140102, 3580, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << std::dec << " " << c.size);
        // The seed is the size cut to 8 bits, 251 for 3,579 and 252 for 3,580, so bytes left over
        // from the shorter value would not match the longer one.
        const auto bytes = Pattern(c.size, uint8_t(c.size));
        WriteBytes(*f.message, c.tag, bytes);
        EXPECT_EQ(pstsdk::is_subnode_id(Hnid(bag, c.tag)), c.subnode);
        EXPECT_EQ(bag.read_variable_value(c.tag), bytes);
        // Only this tag has a column; the other two exist in the bag alone.
        if (c.tag == kConversationIndex)
            EXPECT_EQ(f.Row().read_variable_value(c.tag), bytes);
    }
    // kConversationIndex now lives in a sub-node: a short value keeps it there.
    const uint32_t before = Hnid(bag, kConversationIndex);
    ASSERT_TRUE(pstsdk::is_subnode_id(before));
    const auto shortValue = Pattern(10, 1);
    WriteBytes(*f.message, kConversationIndex, shortValue);
    // The reference itself is unchanged, although 10 bytes would fit on the heap: the value was
    // replaced inside the same sub-node.
    EXPECT_EQ(Hnid(bag, kConversationIndex), before);
    EXPECT_EQ(bag.read_variable_value(kConversationIndex), shortValue);
    EXPECT_EQ(f.Row().read_variable_value(kConversationIndex), shortValue);
    f.message->save();
    f.folder->save();
    f.t.CommitAndReopen();
    f.t.ExpectCheckClean();
}

TEST(MessageWrite, TimesEmptyValuesAndMultiValuedStrings)
{
    NewMessageFile f;
    auto& bag = f.message->get_property_bag();
    // Zero is a real time here, the epoch, and not a sign for "no value"; it has to arrive as the
    // full FILETIME offset.
    WriteTime(*f.message, kClientSubmitTime, 0);
    EXPECT_EQ(bag.read_8byte_value(kClientSubmitTime), kFileTimeOfEpoch);
    EXPECT_EQ(f.Row().read_8byte_value(kClientSubmitTime), kFileTimeOfEpoch);
    WriteTime(*f.message, kClientSubmitTime, 1700000000);
    // Seconds become ticks and the epoch offset is added: 17,000,000,000,000,000 +
    // 116,444,736,000,000,000 = 133,444,736,000,000,000.
    EXPECT_EQ(bag.read_8byte_value(kClientSubmitTime), 1700000000ull * 10000000ull + kFileTimeOfEpoch);

    // Empty strings leave the property as it was but empty the mirrored cell; an empty binary
    // value is written, so property and cell agree.
    WriteText(*f.message, kSubject, W("Subject"));
    EXPECT_EQ(f.Row().read_string_prop(kSubject), W("Subject"));
    WriteText(*f.message, kSubject, W(""));
    // After this write bag and row differ on purpose: the bag still says "Subject" while the cell
    // is empty. Code that relies on the two being equal has to allow for this case.
    EXPECT_EQ(bag.read_string_prop(kSubject), W("Subject"));
    EXPECT_TRUE(f.Row().read_variable_value(kSubject).empty());
    const std::string narrow = "To all";
    const std::string* narrowPointer = &narrow;
    // write_prop takes the address of the value, and for strings and lists that value is itself a
    // pointer, hence the pointer to a pointer.
    f.message->write_prop(0x0E04001E, &narrowPointer);
    EXPECT_EQ(bag.read_string_prop(0x0E04001E), W("To all"));
    // The property was written with the 8-bit type 0x001E, but the column carries the Unicode type
    // 0x001F. The mirroring has to match them by id and convert the text.
    EXPECT_EQ(f.Row().read_string_prop(0x0E04001F), W("To all"));
    const std::string empty;
    const std::string* emptyPointer = &empty;
    f.message->write_prop(0x0E04001E, &emptyPointer);
    EXPECT_EQ(bag.read_string_prop(0x0E04001E), W("To all"));
    EXPECT_TRUE(f.Row().read_variable_value(0x0E04001F).empty());
    WriteBytes(*f.message, kConversationIndex, {1, 2, 3});
    WriteBytes(*f.message, kConversationIndex, {});
    // Unlike the strings above, the property is still present, now with length zero in both
    // places.
    EXPECT_TRUE(bag.prop_exists(kConversationIndex));
    EXPECT_TRUE(bag.read_variable_value(kConversationIndex).empty());
    EXPECT_TRUE(f.Row().read_variable_value(kConversationIndex).empty());

    // The multi-valued layout: count, offsets from the value's start, the values.
    const std::vector<DVWString> two = {W("a"), W("bc")};
    // With two strings the header is a 4-byte count and two 4-byte offsets, so the text starts at
    // 12. "a" takes 2 bytes in UTF-16, which puts "bc" at 14 and the end at 18. No terminators are
    // stored; a string ends where the next begins, and the last where the value ends.
    bag.write_mv_string_prop(0x6700101F, two);
    EXPECT_EQ(bag.read_variable_value(0x6700101F),
              (std::vector<uint8_t>{2, 0, 0, 0, 12, 0, 0, 0, 14, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}));
    EXPECT_EQ(bag.read_mv_string_prop(0x6700101F), two);
    // An empty list is still a value: a count of zero and no offsets, 4 bytes in all.
    bag.write_mv_string_prop(0x6701101F, {});
    EXPECT_EQ(bag.read_variable_value(0x6701101F), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Over an 8-bit single value of the same id: UTF-16 under the multi-valued Unicode type.
    bag.write_raw_prop(0x6702001E, {'x', 'y'});
    const std::vector<DVWString> wide = {DraveneStringUtilities::UTF8ToWide("\xC3\xA9t\xC3\xA9"), W("\xE4\xB8\xAD")};
    const std::vector<DVWString>* widePointer = &wide;
    f.message->write_prop(0x6702101F, &widePointer);
    // The tags 0x6702001E and 0x6702101F share the id 0x6702, so the write has to replace the
    // entry's type along with its value. Keeping the old type would have the new bytes read as
    // 8-bit text.
    EXPECT_EQ(bag.get_prop_type(0x6702101F), pstsdk::prop_type_mv_wstring);
    EXPECT_EQ(bag.read_mv_string_prop(0x6702101F), wide);
    // The same over a value held in a sub-node.
    bag.write_raw_prop(0x6703001E, std::vector<uint8_t>(4000, 'q'));
    // The 4,000 bytes written before are past the heap limit, so here the old value's storage is a
    // sub-node when the type changes.
    f.message->write_prop(0x6703101F, &widePointer);
    EXPECT_EQ(bag.get_prop_type(0x6703101F), pstsdk::prop_type_mv_wstring);
    EXPECT_EQ(bag.read_mv_string_prop(0x6703101F), wide);
    // The first element is the epoch, to show that a zero survives the conversion to FILETIME and
    // back inside a list too.
    const std::vector<int64_t> times = {0, 86400};
    const std::vector<int64_t>* timesPointer = &times;
    f.message->write_prop(0x67041040, &timesPointer);
    EXPECT_EQ(bag.read_mv_time_prop(0x67041040), times);
    f.message->save();
    f.folder->save();
    f.t.CommitAndReopen();
    f.t.ExpectCheckClean();
}

// Multi-valued binaries (certificates, entry ids): the same layout as the strings, elements as
// they are, empty ones kept; in a sub-node once large; read back after reopening by our reader and
// by pffexport.
TEST(MessageWrite, MultiValuedBinariesReadBackByOurReaderAndPffexport)
{
    NewMessageFile f;
    auto& bag = f.message->get_property_bag();
    constexpr uint32_t kCertificates = 0x3A701102;
    constexpr uint32_t kLarge = 0x67101102;
    // The empty element stands in the middle because that is where its offset matters. Three
    // elements need a 16-byte header, so the offsets are 16, 19 and 19, and the value is 20 bytes
    // long. The second element's length follows from the offsets: 19 - 19 = 0.
    const std::vector<std::vector<uint8_t>> small = {{0x30, 0x82, 0x01}, {}, {0xFF}};
    // Together with a 12-byte header this makes 5,012 bytes, well past the heap limit of 3,579.
    std::vector<std::vector<uint8_t>> large = {std::vector<uint8_t>(3000, 0xA5), std::vector<uint8_t>(2000, 0x5A)};
    const std::vector<std::vector<uint8_t>>* pointer = &small;
    // Over an earlier single binary of the same id: the entry takes the multi-valued type.
    WriteBytes(*f.message, 0x3A700102, {9, 9});
    f.message->write_prop(kCertificates, &pointer);
    EXPECT_EQ(bag.get_prop_type(kCertificates), pstsdk::prop_type_mv_binary);
    EXPECT_EQ(bag.read_variable_value(kCertificates),
              (std::vector<uint8_t>{3, 0, 0, 0, 16, 0, 0, 0, 19, 0, 0, 0, 19, 0, 0, 0, 0x30, 0x82, 0x01, 0xFF}));
    EXPECT_EQ(bag.read_mv_binary_prop(kCertificates), small);
    pointer = &large;
    f.message->write_prop(kLarge, &pointer);
    EXPECT_EQ(bag.read_mv_binary_prop(kLarge), large);
    // Rewritten in its sub-node, shorter.
    large.pop_back();
    // The pointer still refers to the same vector, so this writes the shortened list: 8 bytes of
    // header and 3,000 of data. That would fit on the heap, but the value already has a sub-node.
    f.message->write_prop(kLarge, &pointer);
    EXPECT_EQ(bag.read_mv_binary_prop(kLarge), large);
    const std::vector<std::vector<uint8_t>> none;
    pointer = &none;
    f.message->write_prop(0x67111102, &pointer);
    EXPECT_EQ(bag.read_variable_value(0x67111102), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Past what a value may hold: refused before anything is written.
    EXPECT_THROW(bag.write_mv_binary_prop(0x67121102, {std::vector<uint8_t>(size_t(pstsdk::max_in_memory_value), 0)}),
                 std::length_error);
    // The single element is as long as the limit by itself, so its count and offset, 8 bytes more,
    // take the value over. The tag must be absent afterwards, not half written.
    EXPECT_FALSE(bag.prop_exists(0x67121102));
    f.message->save();
    f.folder->save();
    f.t.CommitAndReopen();
    f.t.ExpectCheckClean();

    const auto box = f.t.Root()->open_sub_folder(W("Top of Personal Folders"))->open_sub_folder(W("Box"));
    // Taken from the reopened file, so these values come through a new message object and not the
    // one that wrote them.
    const auto reread = *box->message_begin();
    EXPECT_EQ(reread->get_property_bag().read_mv_binary_prop(kCertificates), small);
    EXPECT_EQ(reread->get_property_bag().read_mv_binary_prop(kLarge), large);

    if (!HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "pffexport is not installed";
    RunCommand("/usr/bin/pffexport -q -d -t " + Quoted(f.t.dir / "px") + " " + Quoted(f.t.path));
    const auto values = ParseItemValues(f.t.dir / "px.export" / "Top of Personal Folders" / "Box" / "Message00001" / "ItemValues.txt");
    ASSERT_TRUE(values.count(kCertificates)) << ReadFile(f.t.dir / "px.export" / "Top of Personal Folders" / "Box" / "Message00001" / "ItemValues.txt");
    // The export is compared with the raw stored bytes, header included, and not with the decoded
    // list.
    EXPECT_EQ(values.at(kCertificates), reread->get_property_bag().read_variable_value(kCertificates));
    ASSERT_TRUE(values.count(kLarge));
    EXPECT_EQ(values.at(kLarge), reread->get_property_bag().read_variable_value(kLarge));
}

// Builds a bare bag on a new node, without a message's default properties, so that the sum starts
// from zero.
TEST(MessageWrite, EstimatedSizeCountsLongsBooleansTimesAndStrings)
{
    NewMessageFile f;
    const auto db = f.t.file->get_db();
    pstsdk::property_bag bag(pstsdk::node(db->create_node(db->allocate_node_id(0x04))));
    EXPECT_EQ(bag.estimate_size(), 0u);
    bag.write_long_prop(0x67000003, 7);
    bag.write_bool_prop(0x6701000B, 1);
    bag.write_time_prop(0x67020040, 5);
    bag.write_string_prop(0x6703001F, W("abc"));
    bag.write_raw_prop(0x6704001E, {'x', 'y'});
    bag.write_raw_prop(0x67050102, std::vector<uint8_t>(50));
    bag.write_int64_prop(0x67060014, 9);
    bag.write_short_prop(0x67070002, 3);
    // In order: the long 4, the boolean 1, the time 8, "abc" in UTF-16 6 and the 8-bit "xy" 2,
    // together 21. The 50-byte binary, the 64-bit integer and the short are written too but add
    // nothing, so the estimate is lower than the real size.
    EXPECT_EQ(bag.estimate_size(), 4u + 1 + 8 + 6 + 2);
}

// A new message counts once as content and once as unread; saving again changes nothing; the read
// bit moves the unread count down and up again; the folder's row follows every change.
TEST(MessageWrite, UnreadCountFollowsTheReadBit)
{
    NewMessageFile f;
    using Pair = std::pair<uint64_t, uint64_t>;
    EXPECT_EQ(f.FolderCount(pstsdk::tag_content_count), Pair(1, 1));
    EXPECT_EQ(f.FolderCount(pstsdk::tag_unread_count), Pair(1, 1));
    // The first step repeats the state of a new message and must not count it again. The repeated
    // 0x01 must not take the count down twice, which in an unsigned value would go below zero. In
    // 0x21 another bit is set as well; only 0x01 decides.
    const struct {
        int32_t flags;
        uint64_t unread;
    } steps[] = {{0, 1}, {0x01, 0}, {0x01, 0}, {0x00, 1}, {0x21, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.flags);
        WriteLong(*f.message, pstsdk::tag_message_flags, s.flags);
        f.message->save();
        // Both halves of the pair must agree: the folder's own property and its copy in the row.
        EXPECT_EQ(f.FolderCount(pstsdk::tag_unread_count), Pair(s.unread, s.unread));
        EXPECT_EQ(f.FolderCount(pstsdk::tag_content_count), Pair(1, 1));
    }
    // The new message counts when it is made, before any save of its own. The first one was left
    // read by the last step, so unread goes from 0 to 1 while content goes from 1 to 2.
    auto second = f.folder->create_message(W("IPM.Note"));
    EXPECT_EQ(f.FolderCount(pstsdk::tag_content_count), Pair(2, 2));
    EXPECT_EQ(f.FolderCount(pstsdk::tag_unread_count), Pair(1, 1));
    f.folder->save();
    f.t.CommitAndReopen();
    f.t.ExpectCheckClean();
    auto box = f.t.Root()->open_sub_folder(W("Top of Personal Folders"))->open_sub_folder(W("Box"));
    EXPECT_EQ(box->get_property_bag().read_4byte_value(pstsdk::tag_content_count), 2u);
    EXPECT_EQ(box->get_property_bag().read_4byte_value(pstsdk::tag_unread_count), 1u);
}

// A folder without counts: the first message makes them 1; nothing is made when the folder
// cannot hand out a reference to itself.
TEST(MessageWrite, FolderWithoutCountsStartsThemAtZero)
{
    NewMessageFile f;
    auto& bag = f.folder->get_property_bag();
    bag.remove_prop(pstsdk::tag_content_count);
    bag.remove_prop(pstsdk::tag_unread_count);
    f.folder->create_message(W("IPM.Note"));
    EXPECT_EQ(bag.read_4byte_value(pstsdk::tag_content_count), 1u);
    EXPECT_EQ(bag.read_4byte_value(pstsdk::tag_unread_count), 1u);
    // The table has two rows, yet both counts are 1: a missing count is taken as zero and raised
    // by one, not worked out again from the rows.
    EXPECT_EQ(f.folder->get_contents_table()->size(), 2u);
}

TEST(MessageWrite, SubFoldersAreFoundByExactNameAndNeverMadeTwice)
{
    NewMessageFile f;
    // Asking for a name that exists gives back the open folder, the same object and not just the
    // same id.
    const auto box = f.top->create_sub_folder(W("Box"), W(""));
    EXPECT_EQ(box, f.folder);
    // Names are compared by case, so "Box" and "box" are two folders side by side, and "BOX" below
    // matches neither.
    const auto lower = f.top->create_sub_folder(W("box"), W("IPF.Note"));
    EXPECT_NE(lower->get_id(), f.folder->get_id());
    EXPECT_THROW(f.top->open_sub_folder(W("BOX")), pstsdk::key_not_found<DVWString>);
    // The cached object is gone: the folder is found again, not made a second time.
    const pstsdk::node_id lowerId = lower->get_id();
    {
        // The block lets go of the only reference to the new folder, so the next call has to find
        // it through the stored table.
        const auto made = f.top->create_sub_folder(W("Gone"), W(""));
    }
    const auto again = f.top->create_sub_folder(W("Gone"), W(""));
    size_t named = 0;
    for (auto it = f.top->subfolder_begin(); it != f.top->subfolder_end(); ++it)
        named += (*it)->get_name() == W("Gone") ? 1 : 0;
    EXPECT_EQ(named, 1u);
    EXPECT_EQ(f.top->open_sub_folder(W("box"))->get_id(), lowerId);
    // There are three sub-folders by now, Box, box and Gone, so this property is a yes-or-no flag
    // and not a count.
    EXPECT_EQ(f.top->get_property_bag().read_4byte_value(pstsdk::tag_subfolders), 1u);
    f.top->save();
    f.t.CommitAndReopen();
    f.t.ExpectCheckClean();
    const auto top = f.t.Root()->open_sub_folder(W("Top of Personal Folders"));
    EXPECT_EQ(top->open_sub_folder(W("Gone"))->get_id(), again->get_id());
    EXPECT_EQ(top->open_sub_folder(W("Gone"))->get_property_bag().read_4byte_value(pstsdk::tag_content_count), 0u);
}

// A message whose class, times, flags and search key wait for its save (a copy's) has none of
// them before; after the save it holds the same properties, in the bag and in its row, as one
// made with them and then written the same way: the writer's values where it wrote them, the
// defaults elsewhere. The folder's counts are the same too.
TEST(MessageWrite, NewPropsAtSaveAreOnlyThoseTheWriterLeftOut)
{
    const uint32_t defaults[] = {pstsdk::tag_message_class, pstsdk::tag_last_modification_time,
                                 pstsdk::tag_creation_time, pstsdk::tag_message_flags, pstsdk::tag_search_key};
    const std::vector<uint8_t> key(16, 0xAB);
    // Class and flags are switched together, and so are times and search key; the four cases cover
    // each combination of these two pairs.
    const struct {
        bool cls, times, flags, searchKey;
    } cases[] = {{false, false, false, false}, {true, false, true, false}, {true, true, true, true}, {false, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls << c.times << c.flags << c.searchKey);
        FixedSearchKeys keys;
        NewMessageFile f;
        f.folder->set_saves_deferred(true);
        // Both messages get exactly the same writes, so a difference between them can only come
        // from when their defaults were put in.
        const auto fill = [&](pstsdk::message& m) {
            WriteText(m, kSubject, W("Copied"));
            if (c.cls)
                WriteText(m, pstsdk::tag_message_class, W("IPM.Contact"));
            if (c.times) {
                WriteTime(m, pstsdk::tag_creation_time, 1000);
                WriteTime(m, pstsdk::tag_last_modification_time, 2000);
            }
            if (c.flags)
                WriteLong(m, pstsdk::tag_message_flags, 0x01);
            if (c.searchKey)
                WriteBytes(m, pstsdk::tag_search_key, key);
        };
        // The second argument decides when the defaults arrive: with false at creation, with true
        // at the save, and then only for properties still absent.
        const auto atOnce = f.folder->create_message(W("IPM.Note"), false);
        const auto atSave = f.folder->create_message(W("IPM.Note"), true);
        for (const uint32_t tag : defaults)
            EXPECT_FALSE(atSave->get_property_bag().prop_exists(tag)) << std::hex << tag;
        // The row can take the search key as soon as the message is there.
        EXPECT_TRUE(f.folder->get_contents_table()->has_column(pstsdk::tag_search_key));
        // Signed, because the differences below can be -1 and the count itself is unsigned.
        const auto unread = [&] { return int64_t(f.FolderCount(pstsdk::tag_unread_count).first); };
        const int64_t made = unread();
        fill(*atOnce);
        atOnce->save();
        const int64_t first = unread();
        fill(*atSave);
        atSave->save();
        // Both saves moved the unread count alike.
        EXPECT_EQ(unread() - first, first - made);
        // A message written as read lowers the count by one. As the second message moves it just
        // as far, it must already have counted as unread when it was made, before it had any
        // flags.
        EXPECT_EQ(first - made, c.flags ? -1 : 0);
        const auto contents = f.folder->get_contents_table();
        const auto& a = atOnce->get_property_bag();
        const auto& b = atSave->get_property_bag();
        // Stops the case if the lists differ, since the loop reads every tag of the first message
        // from the second as well.
        ASSERT_EQ(a.list_prop_tags(), b.list_prop_tags());
        for (const uint32_t tag : a.list_prop_tags()) {
            SCOPED_TRACE(testing::Message() << std::hex << tag);
            // Default times are stamped at two different moments, creation and save, so comparing
            // them could fail by a second; they are checked against the clock instead. A default
            // search key is likewise made per message, and only its length is checked.
            const bool now = (tag == pstsdk::tag_creation_time || tag == pstsdk::tag_last_modification_time) && !c.times;
            if (tag == pstsdk::tag_search_key && !c.searchKey)
                EXPECT_EQ(b.read_variable_value(tag).size(), 16u);
            else if (now)
                EXPECT_LE(std::abs(pstsdk::filetime_to_time_t(b.read_8byte_value(tag)) - pstsdk::now_unix_seconds()), 60);
            else if (pstsdk::property_bag::is_inline_type(uint16_t(tag)))
                EXPECT_EQ(a.read_4byte_value(tag), b.read_4byte_value(tag));
            else if (uint16_t(tag) == pstsdk::prop_type_systime)
                EXPECT_EQ(a.read_8byte_value(tag), b.read_8byte_value(tag));
            else
                EXPECT_EQ(a.read_variable_value(tag), b.read_variable_value(tag));
        }
        // The row holds what the bag holds.
        pstsdk::const_table_row row(contents->lookup_row(atSave->get_id()), contents);
        // These are the properties the save fills in by itself, so this is where a save that wrote
        // only the bag would leave an empty cell.
        for (const uint32_t tag : defaults) {
            SCOPED_TRACE(testing::Message() << std::hex << tag);
            if (uint16_t(tag) == pstsdk::prop_type_systime)
                EXPECT_EQ(row.read_8byte_value(tag), b.read_8byte_value(tag));
            else if (pstsdk::property_bag::is_inline_type(uint16_t(tag)))
                EXPECT_EQ(row.read_4byte_value(tag) & 0xFFFFFFFF, b.read_4byte_value(tag));
            else
                EXPECT_EQ(row.read_variable_value(tag), b.read_variable_value(tag));
        }
        f.folder->save();
        f.t.CommitAndReopen();
        f.t.ExpectCheckClean();
    }
}

TEST(MessageWrite, SearchKeysAreRandomUnlessFixed)
{
    NewMessageFile f;
    auto second = f.folder->create_message(W("IPM.Note"));
    const auto a = f.message->get_property_bag().read_variable_value(pstsdk::tag_search_key);
    const auto b = second->get_property_bag().read_variable_value(pstsdk::tag_search_key);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_NE(a, b);
    // Drawn from one seed, the keys of a process still differ from each other.
    std::set<std::vector<uint8_t>> keys;
    // The set drops duplicates, so a size of 1,000 means that no key came twice.
    for (int i = 0; i < 1000; ++i)
        keys.insert(pstsdk::make_search_key());
    EXPECT_EQ(keys.size(), 1000u);
    EXPECT_EQ(keys.begin()->size(), 16u);
    // Made only now, because it would turn off the random keys tested above. The fixed series
    // starts at 0 however many keys were drawn before.
    FixedSearchKeys fixed;
    EXPECT_EQ(pstsdk::make_search_key(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
}

// Many folders and messages whose every table changes after it was made: the template tables
// stay empty and valid, which they would not if a new table shared the template's blocks.
TEST(MessageWrite, ManyFoldersAndMessagesLeaveTheTemplatesEmpty)
{
    TemplateFile t;
    {
        const auto top = t.Root()->open_sub_folder(W("Top of Personal Folders"));
        for (int i = 0; i < 50; ++i) {
            const auto f = top->create_sub_folder(W(("F" + std::to_string(i)).c_str()), W("IPF.Note"));
            // The child folder stays without messages, which gives a new contents table that must
            // not pick up rows from its parent's.
            f->create_sub_folder(W("Child"), W(""));
            for (int k = 0; k < 10; ++k) {
                const auto m = f->create_message(W("IPM.Note"));
                WriteText(*m, kSubject, W(("M" + std::to_string(k)).c_str()));
                // The recipient and the attachment make the message's own tables change too, not
                // just the folder's.
                m->add_recipient(W("R"), 1, W("r@example.com"), W("SMTP"));
                m->add_attachment(W("a.txt"), W(""), W(""), W(""), W(""), W(""), {1, 2, 3}, W(""), false);
                m->save();
            }
            f->save();
        }
        top->save();
    }
    t.CommitAndReopen();
    t.ExpectCheckClean();
    const auto db = t.file->get_db();
    for (const pstsdk::node_id id : {0x60Du, 0x60Eu, 0x60Fu, 0x671u, 0x692u}) {
        SCOPED_TRACE(id);
        const auto table = pstsdk::open_table(pstsdk::node(db->open_node(id)));
        EXPECT_EQ(table->size(), 0u);
        // Having no rows is not enough: a template must also keep its columns, or tables made from
        // it later would have none.
        EXPECT_FALSE(table->get_prop_list().empty());
    }
    const auto top = t.Root()->open_sub_folder(W("Top of Personal Folders"));
    const auto f7 = top->open_sub_folder(W("F7"));
    EXPECT_EQ(f7->get_contents_table()->size(), 10u);
    EXPECT_EQ(f7->open_sub_folder(W("Child"))->get_contents_table()->size(), 0u);
    const auto listing = ListWithLspst(t.path);
    // 50 folders with 10 messages each; the Child folders add nothing.
    EXPECT_EQ(listing.messages, 500u);
}

// The writers on an ANSI file (8-bit strings, 16-bit row numbers) with the same templates.
TEST(MessageWrite, AnsiFilesTakeTheSameWrites)
{
    TempDir dir;
    VelmoorTest::PstBuilder::StoreOptions options;
    options.ndb.variant = VelmoorTest::PstBuilder::Variant::Ansi;
    options.ndb.crypt = VelmoorTest::PstBuilder::Crypt::Cyclic;
    options.tableTemplates = true;
    const auto path = VelmoorTest::PstBuilder::WriteBytes(dir / "ansi.pst", VelmoorTest::PstBuilder::BuildStore(options, {}));
    pstsdk::node_id id = 0;
    {
        pstsdk::pst file(pstsdk::open_db_file(SystemPath(path), false));
        const auto top = file.open_root_folder()->open_sub_folder(W("Top of Personal Folders"));
        const auto f = top->create_sub_folder(W("Caf\xC3\xA9"), W("IPF.Note"));
        const auto m = f->create_message(W("IPM.Note"));
        id = m->get_id();
        // The literal is split before the "e" because a hex escape takes every hex digit that
        // follows; unsplit, \x9Fe would be read as one escape.
        WriteText(*m, kSubject, W("Gr\xC3\xBC\xC3\x9F" "e"));
        m->add_recipient(W("Al"), 1, W("a@b"), W("SMTP"));
        m->add_attachment(W("a.txt"), W(""), W(""), W(""), W(""), W(""), Pattern(5000, 3), W(""), false);
        // An embedded message is held as an attachment, and it is saved before the message around
        // it.
        const auto inner = m->add_embedded_message(W("IPM.Note"));
        WriteText(*inner, kSubject, W("Inner"));
        inner->save();
        m->save();
        f->save();
        top->save();
        file.get_db()->commit(true);
    }
    const CommandResult check = RunCommand(std::string(VELMOOR_PSTCAT) + " check " + Quoted(path));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    pstsdk::pst file(pstsdk::open_db_file(SystemPath(path), true));
    const auto f = file.open_root_folder()->open_sub_folder(W("Top of Personal Folders"))->open_sub_folder(W("Caf\xC3\xA9"));
    const auto m = *f->message_begin();
    EXPECT_EQ(m->get_id(), id);
    EXPECT_EQ(m->get_property_bag().read_string_prop(kSubject), W("Gr\xC3\xBC\xC3\x9F" "e"));
    EXPECT_EQ(m->recipient_count(), 1u);
    // The text file and the embedded message.
    EXPECT_EQ(m->attachment_count(), 2u);
    const auto listing = ListWithLspst(path);
    // Only the outer message is listed; the embedded one has no row in the folder.
    EXPECT_EQ(listing.messages, 1u);
}

}  // namespace
}  // namespace message_write_test
