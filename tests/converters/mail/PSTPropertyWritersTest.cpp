// The property writers into a message of a PST made from the program's empty file, committed and
// read back by the messaging objects and by pffexport -d: typed values with their contents-table
// cells, empty values, named properties resolved in (or added to) the file's map, and a map that
// refuses an addition.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "converters/mail/PSTPropertyWriters.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Guid.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/messaging/TimeValues.h"
#include "pst/ndb/DbContext.h"
#include "pst/ndb/Exceptions.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"

using namespace VelmoorTest;
using namespace DraveneMIMEEngineCommon;

namespace {

// A property name counts only together with its set, so each lookup below passes one of these two
// GUIDs along with the number or string.
constexpr pstsdk::guid kCommon{0x00062008, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr pstsdk::guid kInternetHeaders{0x00020386, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// A tag holds the property id in its high 16 bits and the value type in its low 16 bits:
// 0x0037001F is id 0x0037 with type 0x001F. The writers check the low half against the type they
// write, so a new constant needs the right ending as well as the right id.
constexpr uint32_t kSubject = 0x0037001F;
constexpr uint32_t kImportance = 0x00170003;
constexpr uint32_t kReadReceipt = 0x0029000B;
constexpr uint32_t kShort = 0x66B00002;
constexpr uint32_t kInt64 = 0x66B10014;
constexpr uint32_t kClientSubmitTime = 0x00390040;
constexpr uint32_t kKeywordsLike = 0x66B2101F;
constexpr uint32_t kEmptyText = 0x66B3001F;
constexpr uint32_t kEmptyList = 0x66B4101F;

// Literals passed in spell non-ASCII text as escaped UTF-8 bytes, which keeps the expected strings
// independent of the encoding the compiler assumes for the source.
std::u16string W(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

// A PST made from the empty template with one folder and one new message in it.
struct WriterFile {
    // Declared first for two reasons: path is initialised from it, and members are destroyed in
    // reverse order, so message, folder and file let go of the PST before the directory object
    // goes.
    TempDir dir;
    std::filesystem::path path = dir / "written.pst";
    std::shared_ptr<pstsdk::pst> file;
    std::shared_ptr<pstsdk::folder> folder;
    std::shared_ptr<pstsdk::message> message;
    // Kept apart from message because that object is dropped before the file is reopened; the node
    // id is what finds the message again, both in the folder and as the key of its contents-table
    // row.
    pstsdk::node_id id = 0;

    WriterFile()
    {
        // EXPECT rather than ASSERT, because the ASSERT forms return from the function and cannot
        // be used in a constructor.
        EXPECT_EQ(CreatePSTFromTemplate(SystemPath(path)), 0);
        Open();
        // The names on this path are repeated in CommitAndReopen and in the pffexport path of
        // Exported, so a renamed folder has to change in all three places.
        folder = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->create_sub_folder(u"Box", u"IPF.Note");
        message = folder->create_message(u"IPM.Note");
        id = message->get_id();
    }
    void Open() { file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), false)); }
    // Saves, commits and reopens; message and folder are the ones read back.
    void CommitAndReopen()
    {
        // The commit comes last because it can hold only what has been saved by then: first the
        // message, then the folder that lists it, then the database.
        message->save();
        folder->save();
        file->get_db()->commit(true);
        // The old objects are released from the inside out before Open makes a new one, so the
        // checks that follow read from the file and not from values still held in memory.
        message.reset();
        folder.reset();
        file.reset();
        Open();
        folder = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->open_sub_folder(u"Box");
        // Matches by node id rather than taking the first entry. With no match message stays null
        // and the assertion below reports it.
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
            if ((*it)->get_id() == id)
                message = *it;
        ASSERT_TRUE(message);
    }
    pstsdk::const_table_row Row()
    {
        // The table is looked up by node id, which gives a row position; the row then needs the
        // table as well, since the position means nothing without it.
        const auto contents = folder->get_contents_table();
        return pstsdk::const_table_row(contents->lookup_row(id), contents);
    }
    // The properties pffexport -d reads for the message; empty when pffexport is not installed.
    std::map<uint32_t, std::vector<uint8_t>> Exported()
    {
        // Callers take an empty map as the sign to skip, so checks that do not depend on the tool
        // have to stand before the call.
        if (!HaveTool("/usr/bin/pffexport"))
            return {};
        // pffexport adds ".export" to the name given with -t, hence px here and px.export below.
        // Box holds a single message, so its directory is Message00001.
        RunCommand("/usr/bin/pffexport -q -d -t " + Quoted(dir / "px") + " " + Quoted(path));
        return ParseItemValues(dir / "px.export" / "Top of Personal Folders" / "Box" / "Message00001" / "ItemValues.txt");
    }
    // Goes through the current file, so after CommitAndReopen it answers from the map as it was
    // committed.
    uint16_t NamedId(const pstsdk::named_prop& p) { return file->get_name_id_map()->lookup(p); }
};

// Low byte first, the order in which a PST stores numbers: Le(uint16_t(-3), 2) takes 0xFFFD and
// gives FD FF. Callers cast a negative value to its own width first.
std::vector<uint8_t> Le(uint64_t value, size_t width)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < width; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
    return out;
}

// Writes each 16-bit unit low byte first and adds no terminator. A character outside the 16-bit
// range takes two units: U+1F600 is D83D DE00 and becomes 3D D8 00 DE.
std::vector<uint8_t> Utf16(const std::u16string& text)
{
    std::vector<uint8_t> out;
    for (const char16_t c : text) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    return out;
}

TEST(PSTPropertyWriters, TypedValuesReadBackWithTheirRowCells)
{
    WriterFile f;
    // Seven characters but eight UTF-16 units, because the last one is a surrogate pair; a length
    // counted in characters would cut the text short.
    const std::u16string subject = W("Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80");
    const std::vector<std::u16string> list{u"red", W("gr\xC3\xBCn")};
    WritePSTStringProp(f.message, kSubject, subject);
    WritePSTLongProp(f.message, kImportance, -2);
    WritePSTBoolProp(f.message, kReadReceipt, true);
    WritePSTShortProp(f.message, kShort, -3);
    // Too large for 32 bits and negative, so both a truncated value and a lost sign would show in
    // the read-back.
    WritePSTInt64Prop(f.message, kInt64, -5000000000LL);
    // The same writer as the line above, but the tag's type 0x0040 marks a time: the Unix seconds
    // passed in are stored as a FILETIME, while the 0x0014 value is stored unchanged.
    WritePSTInt64Prop(f.message, kClientSubmitTime, 1700000000);
    WritePSTMultiStringProp(f.message, kKeywordsLike, list);
    // Empty values write nothing at all.
    WritePSTStringProp(f.message, kEmptyText, u"");
    WritePSTMultiStringProp(f.message, kEmptyList, {});
    f.CommitAndReopen();

    const auto& bag = f.message->get_property_bag();
    EXPECT_EQ(bag.read_string_prop(kSubject), subject);
    EXPECT_EQ(int32_t(bag.read_4byte_value(kImportance)), -2);
    EXPECT_EQ(bag.read_1byte_value(kReadReceipt) & 0xFF, 1u);
    EXPECT_EQ(uint16_t(bag.read_2byte_value(kShort)), uint16_t(-3));
    EXPECT_EQ(int64_t(bag.read_8byte_value(kInt64)), -5000000000LL);
    // Seconds since 1970 become 100-nanosecond steps since 1601: (1700000000 + 11644473600) *
    // 10000000 = 133444736000000000.
    const uint64_t submitted = pstsdk::time_t_to_filetime(1700000000);
    EXPECT_EQ(bag.read_8byte_value(kClientSubmitTime), submitted);
    EXPECT_EQ(bag.read_mv_string_prop(kKeywordsLike), list);
    EXPECT_FALSE(bag.prop_exists(kEmptyText));
    EXPECT_FALSE(bag.prop_exists(kEmptyList));
    // The folder's contents table follows the message.
    const auto row = f.Row();
    EXPECT_EQ(row.read_string_prop(kSubject), subject);
    EXPECT_EQ(int32_t(row.read_4byte_value(kImportance)), -2);

    const auto exported = f.Exported();
    // The skip ends the test here, but the checks above have already run, and a failure among them
    // still counts.
    if (exported.empty())
        GTEST_SKIP() << "pffexport is not installed";
    // These are the raw bytes as stored, so a second reader confirms width and byte order, not
    // just the value. The string list is checked by presence alone, further down.
    const std::map<uint32_t, std::vector<uint8_t>> expected{
        {kSubject, Utf16(subject)},
        {kImportance, Le(uint32_t(-2), 4)},
        {kReadReceipt, {1}},
        {kShort, Le(uint16_t(-3), 2)},
        {kInt64, Le(uint64_t(-5000000000LL), 8)},
        {kClientSubmitTime, Le(submitted, 8)},
    };
    for (const auto& [tag, bytes] : expected) {
        SCOPED_TRACE(testing::Message() << std::hex << tag);
        // Must be fatal, since at() on the next line throws for a missing tag.
        ASSERT_TRUE(exported.count(tag));
        EXPECT_EQ(exported.at(tag), bytes);
    }
    EXPECT_TRUE(exported.count(kKeywordsLike));
    EXPECT_FALSE(exported.count(kEmptyText));
    EXPECT_FALSE(exported.count(kEmptyList));
}

// A tag of another type than the writer's is refused before anything is written (the value would
// be read past its end); an 8-bit string tag takes the text in the file's code page.
TEST(PSTPropertyWriters, TagsOfAnotherTypeAreRefusedAndString8IsEncoded)
{
    WriterFile f;
    // Counted before the refused calls and compared after them, so a property written ahead of the
    // type check would be noticed.
    const size_t props = f.message->get_property_bag().list_prop_tags().size();
    // Each writer is paired with a tag whose low half names another type, such as the long writer
    // with kInt64, where four bytes would stand under an eight-byte tag. The calls are wrapped in
    // lambdas so that the loop can expect the same exception from each.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"bool as long", [&] { WritePSTBoolProp(f.message, kImportance, true); }},
        {"short as long", [&] { WritePSTShortProp(f.message, kImportance, 1); }},
        {"long as I8", [&] { WritePSTLongProp(f.message, kInt64, 1); }},
        {"long as string", [&] { WritePSTLongProp(f.message, kSubject, 1); }},
        {"int64 as long", [&] { WritePSTInt64Prop(f.message, kImportance, 1); }},
        {"string as binary", [&] { WritePSTStringProp(f.message, 0x66B50102, u"x"); }},
        {"string as list", [&] { WritePSTStringProp(f.message, kKeywordsLike, u"x"); }},
        {"list as string", [&] { WritePSTMultiStringProp(f.message, kSubject, {u"x"}); }},
    };
    for (const auto& [name, write] : cases) {
        SCOPED_TRACE(name);
        EXPECT_THROW(write(), std::invalid_argument);
    }
    EXPECT_EQ(f.message->get_property_bag().list_prop_tags().size(), props);

    // Neither é nor € is ASCII, and € is missing from Latin-1, so the text comes back whole only
    // if writing and reading use the same code page and that page has both. The type 0x001E in the
    // tag selects the 8-bit form.
    const std::u16string text = W("Caf\xC3\xA9 \xE2\x82\xAC");
    WritePSTStringProp(f.message, 0x66B6001E, text);
    f.CommitAndReopen();
    EXPECT_EQ(f.message->get_property_bag().read_string_prop(0x66B6001E), text);
}

// Each named writer adds its property to the map once and writes under the resolved id; an empty
// string resolves nothing, an empty byte vector still resolves (and adds) its id.
TEST(PSTPropertyWriters, NamedValuesResolveOrAddTheirIds)
{
    WriterFile f;
    const uint32_t before = f.file->get_name_id_map()->get_entry_count();
    // Counts which of the six names the new file's map lacks, so the later sum holds whatever the
    // template already contains. 0x8534 is left out on purpose, as its empty string must not add a
    // name.
    uint32_t absent = 0;
    for (const uint32_t number : {0x8552, 0x8506, 0x8516, 0x8580, 0x8535, 0x8581})
        absent += f.file->get_name_id_map()->exists(pstsdk::named_prop(kCommon, number)) ? 0 : 1;
    // Starts with a zero byte and ends with 0xFF, so code that treated the value as text would
    // stop early or alter it.
    const std::vector<uint8_t> blob{0, 1, 2, 0xFF};
    EXPECT_TRUE(WritePSTNamedLongProp(f.message, *f.file, 0x8552, kCommon, 146131));
    EXPECT_TRUE(WritePSTNamedLongProp(f.message, *f.file, 0x8552, kCommon, 146131));  // same id again
    EXPECT_TRUE(WritePSTNamedBoolProp(f.message, *f.file, 0x8506, kCommon, true));
    EXPECT_TRUE(WritePSTNamedTimeProp(f.message, *f.file, 0x8516, kCommon, 1700000000));
    EXPECT_TRUE(WritePSTNamedBinaryProp(f.message, *f.file, 0x8580, kCommon, blob));
    EXPECT_TRUE(WritePSTNamedStringProp(f.message, *f.file, 0x8535, kCommon, u"Billing"));
    // Returns true although nothing is written: false is kept for a refused name, not for an empty
    // value.
    EXPECT_TRUE(WritePSTNamedStringProp(f.message, *f.file, 0x8534, kCommon, u""));
    EXPECT_TRUE(WritePSTNamedBinaryProp(f.message, *f.file, 0x8581, kCommon, {}));
    f.CommitAndReopen();

    auto map = f.file->get_name_id_map();
    EXPECT_FALSE(map->exists(pstsdk::named_prop(kCommon, 0x8534)));
    EXPECT_TRUE(map->exists(pstsdk::named_prop(kCommon, 0x8581)));
    // If all six names were absent the count rises by exactly six; the repeated write of 0x8552
    // and the empty 0x8534 add nothing to it.
    EXPECT_EQ(map->get_entry_count(), before + absent);
    // The id is widened before the shift because a value from 0x8000 up, shifted by 16, exceeds a
    // signed int. An id of 0x8005 with type 0x0003 gives 0x80050003.
    const auto tag = [&](uint32_t number, uint16_t type) {
        return uint32_t(f.NamedId(pstsdk::named_prop(kCommon, number))) << 16 | type;
    };
    const auto& bag = f.message->get_property_bag();
    EXPECT_EQ(bag.read_4byte_value(tag(0x8552, 0x0003)), 146131u);
    EXPECT_EQ(bag.read_1byte_value(tag(0x8506, 0x000B)) & 0xFF, 1u);
    EXPECT_EQ(bag.read_8byte_value(tag(0x8516, 0x0040)), pstsdk::time_t_to_filetime(1700000000));
    EXPECT_EQ(bag.read_variable_value(tag(0x8580, 0x0102)), blob);
    EXPECT_EQ(bag.read_string_prop(tag(0x8535, 0x001F)), u"Billing");
    // write_prop keeps an empty byte value as an empty property, so no stale value outlives it.
    EXPECT_TRUE(bag.read_variable_value(tag(0x8581, 0x0102)).empty());

    const auto exported = f.Exported();
    if (exported.empty())
        GTEST_SKIP() << "pffexport is not installed";
    const std::map<uint32_t, std::vector<uint8_t>> expected{
        {tag(0x8552, 0x0003), Le(146131, 4)},
        {tag(0x8506, 0x000B), {1}},
        {tag(0x8516, 0x0040), Le(pstsdk::time_t_to_filetime(1700000000), 8)},
        {tag(0x8580, 0x0102), blob},
        {tag(0x8535, 0x001F), Utf16(u"Billing")},
    };
    for (const auto& [t, bytes] : expected) {
        SCOPED_TRACE(testing::Message() << std::hex << t);
        ASSERT_TRUE(exported.count(t));
        EXPECT_EQ(exported.at(t), bytes);
    }
}

// The string-named form adds the name once; without create an absent name is key_not_found.
TEST(PSTPropertyWriters, StringNamedIdsAreAddedOnceAndLookedUpAfterReopening)
{
    WriterFile f;
    auto map = f.file->get_name_id_map();
    // With create set to false the map must not add the name as a side effect, so the calls that
    // follow start from a map without it.
    EXPECT_THROW(map->lookup_or_add_string_named_prop(kInternetHeaders, u"content-type", false),
                 pstsdk::key_not_found<pstsdk::named_prop>);
    const uint16_t id = f.file->lookup_or_add_string_named_prop(u"content-type", kInternetHeaders);
    EXPECT_GE(id, 0x8000);
    EXPECT_EQ(f.file->lookup_or_add_string_named_prop(u"content-type", kInternetHeaders), id);
    // Numbered and string names draw their ids from the same range, so the two must not share one.
    const uint16_t numeric = f.file->lookup_or_add_id_named_prop(0x8510, kCommon);
    EXPECT_NE(numeric, id);
    WritePSTStringProp(f.message, uint32_t(id) << 16 | 0x001F, u"text/plain");
    f.CommitAndReopen();
    // The map fetched earlier came from the pst object that has since been replaced, so it is
    // fetched again from the reopened file.
    map = f.file->get_name_id_map();
    // create is false here too: a name lost in the commit would throw instead of quietly being
    // added again.
    EXPECT_EQ(map->lookup_or_add_string_named_prop(kInternetHeaders, u"content-type", false), id);
    EXPECT_EQ(map->lookup_or_add_id_named_prop(kCommon, 0x8510, false), numeric);
    EXPECT_EQ(f.message->get_property_bag().read_string_prop(uint32_t(id) << 16 | 0x001F), u"text/plain");
}

// A map out of ids refuses the addition: the writer says so and writes nothing.
TEST(PSTPropertyWriters, RefusedNamedPropertyWritesNothing)
{
    WriterFile f;
    auto map = f.file->get_name_id_map();
    // Makes the map report itself full without adding thousands of names. The two writes below are
    // refused because their names are not in the map yet and would have to be added.
    map->set_entry_count_for_testing(pstsdk::max_named_prop_entries);
    const size_t props = f.message->get_property_bag().list_prop_tags().size();
    EXPECT_FALSE(WritePSTNamedLongProp(f.message, *f.file, 0x8552, kCommon, 1));
    EXPECT_FALSE(WritePSTNamedStringProp(f.message, *f.file, 0x8535, kCommon, u"x"));
    EXPECT_EQ(f.message->get_property_bag().list_prop_tags().size(), props);
    // The override is lifted before the last check, so exists is asked of a map in its ordinary
    // state.
    map->set_entry_count_for_testing(std::nullopt);
    EXPECT_FALSE(map->exists(pstsdk::named_prop(kCommon, 0x8552)));
}

}  // namespace
