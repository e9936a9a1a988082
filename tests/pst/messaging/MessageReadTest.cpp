// Folders, messages, recipients, attachments and embedded messages of builder stores, read through
// the messaging objects and compared with the builder's manifest; the typed and multi-valued reads
// with their damaged forms; time values.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <typeinfo>

#include "core/text/StringConversions.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/TimeValues.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/Damage.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

std::string Utf8(const DVWString& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

Bytes Le(uint64_t value, size_t width)
{
    Bytes b(width);
    for (size_t i = 0; i < width; ++i)
        b[i] = uint8_t(value >> (8 * i));
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A multi-valued variable-size value: count, offsets, elements.
Bytes MvValue(const std::vector<Bytes>& elements)
{
    Bytes table = Le(elements.size(), 4);
    uint32_t at = uint32_t(4 + 4 * elements.size());
    for (const auto& e : elements) {
        const Bytes o = Le(at, 4);
        table.insert(table.end(), o.begin(), o.end());
        at += uint32_t(e.size());
    }
    for (const auto& e : elements)
        table.insert(table.end(), e.begin(), e.end());
    return table;
}

Bytes Bits(double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof d);
    return Le(bits, 8);
}

struct Store {
    TempDir dir;
    StoreManifest manifest;
    std::shared_ptr<pstsdk::pst> file;

    Store(const std::vector<FolderSpec>& folders, StoreOptions options = {})
    {
        const auto path = WriteBytes(dir / "store.pst", BuildStore(options, folders, &manifest));
        file = std::make_shared<pstsdk::pst>(SystemPath(path));
    }

    // Depth first from the root, every normal folder through the sub-folder iteration.
    std::map<uint32_t, std::shared_ptr<pstsdk::folder>> Folders() const
    {
        std::map<uint32_t, std::shared_ptr<pstsdk::folder>> found;
        std::vector<std::shared_ptr<pstsdk::folder>> stack = {file->open_root_folder()};
        while (!stack.empty()) {
            auto f = stack.back();
            stack.pop_back();
            found[f->get_id()] = f;
            for (auto it = f->subfolder_begin(); it != f->subfolder_end(); ++it)
                if ((*it)->get_id() != f->get_id())
                    stack.push_back(*it);
        }
        return found;
    }

    std::shared_ptr<pstsdk::message> FirstMessage(const std::string& folderName) const
    {
        for (const auto& [id, f] : Folders())
            if (Utf8(f->get_name()) == folderName)
                return *f->message_begin();
        throw std::runtime_error("no folder " + folderName);
    }
};

Bytes ReadAll(const pstsdk::hnid_stream_device& device)
{
    pstsdk::hnid_istream in(device);
    Bytes out;
    char buffer[1000];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        out.insert(out.end(), buffer, buffer + in.gcount());
    return out;
}

class MessagesOfEveryVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(MessagesOfEveryVariant, FoldersMessagesRecipientsAndAttachmentsEqualTheManifest)
{
    auto folders = GenerateFolders(3, 7, 5);
    folders[1].subfolders = GenerateFolders(1, 3, 9);
    folders[1].subfolders[0].name = "Nested";
    folders[2].messages[0].attachments.push_back({"big.bin", Bytes(20000, 0x5A)});
    StoreOptions options;
    options.ndb.variant = GetParam();
    Store store(folders, options);

    const auto found = store.Folders();
    std::map<uint32_t, const MessageRecord*> expected;
    for (const auto& m : store.manifest.messages)
        expected[m.nid] = &m;
    size_t messages = 0;
    for (const auto& record : store.manifest.folders) {
        ASSERT_TRUE(found.count(record.nid)) << record.path;
        const auto f = found.at(record.nid);
        EXPECT_EQ(Utf8(f->get_name()), record.name);
        size_t inFolder = 0;
        for (auto it = f->message_begin(); it != f->message_end(); ++it, ++inFolder) {
            const auto m = *it;
            ASSERT_TRUE(expected.count(m->get_id()));
            const MessageSpec& spec = expected.at(m->get_id())->spec;
            EXPECT_EQ(m->get_parent(), f);
            EXPECT_TRUE(m->get_read_flag());
            EXPECT_EQ(Utf8(m->get_property_bag().read_string_prop(0x0037001F)), spec.subject);
            EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(m->get_property_bag(), 0x0E060040),
                      pstsdk::filetime_to_time_t(spec.deliveryTime));

            ASSERT_EQ(m->recipient_count(), spec.recipients.size());
            size_t r = 0;
            for (auto rit = m->recipient_begin(); rit != m->recipient_end(); ++rit, ++r) {
                const auto recipient = *rit;
                EXPECT_EQ(recipient->read_4byte_value(0x0C150003), spec.recipients[r].type);
                EXPECT_EQ(Utf8(recipient->read_string_prop(0x3001001F)), spec.recipients[r].name);
                EXPECT_EQ(Utf8(recipient->read_string_prop(0x39FE001F)), spec.recipients[r].address);
            }

            ASSERT_EQ(m->attachment_count(), spec.attachments.size());
            if (spec.attachments.empty()) {
                EXPECT_THROW(m->get_attachment_table(), pstsdk::key_not_found<unsigned int>);
                continue;
            }
            size_t a = 0;
            for (auto ait = m->attachment_begin(); ait != m->attachment_end(); ++ait, ++a) {
                auto attachment = *ait;
                EXPECT_EQ(attachment->get_message(), m);
                EXPECT_EQ(Utf8(attachment->get_property_bag().read_string_prop(0x3707001F)), spec.attachments[a].filename);
                EXPECT_EQ(ReadAll(attachment->get_property_bag().open_prop_stream(0x37010102)), spec.attachments[a].payload);
                // Method 1: no embedded message.
                EXPECT_THROW(attachment->open_as_message(), std::bad_cast);
            }
        }
        EXPECT_EQ(inFolder, record.messageCount) << record.path;
        messages += inFolder;
    }
    EXPECT_EQ(messages, store.manifest.messages.size());
}

INSTANTIATE_TEST_SUITE_P(Variants, MessagesOfEveryVariant,
                         ::testing::Values(Variant::Ansi, Variant::Unicode, Variant::Ost2013));

TEST(MessageRead, EmptyContentsTableAndTwoDereferencesGiveIndependentMessages)
{
    auto folders = GenerateFolders(2, 2, 3);
    folders[0].messages.clear();
    Store store(folders);
    for (const auto& [id, f] : store.Folders()) {
        if (Utf8(f->get_name()) == "Folder 01")
            EXPECT_EQ(f->message_begin(), f->message_end());
        if (Utf8(f->get_name()) == "Folder 02") {
            const auto it = f->message_begin();
            const auto first = *it;
            const auto second = *it;
            EXPECT_NE(first, second);
            EXPECT_EQ(first->get_id(), second->get_id());
            EXPECT_NE(first->get_recipient_table(), second->get_recipient_table());
        }
    }
}

TEST(MessageRead, ReadFlagFollowsTheReadBit)
{
    const std::vector<std::pair<uint32_t, bool>> cases = {{0x21, true}, {0x01, true}, {0x00, false}, {0x20, false}};
    std::vector<FolderSpec> folders = {{"Flags", {}, {}}};
    for (const auto& [flags, read] : cases) {
        MessageSpec m;
        m.subject = std::to_string(flags);
        m.messageFlags = flags;
        folders[0].messages.push_back(m);
    }
    Store store(folders);
    for (const auto& [id, f] : store.Folders()) {
        if (Utf8(f->get_name()) != "Flags")
            continue;
        size_t i = 0;
        for (auto it = f->message_begin(); it != f->message_end(); ++it, ++i)
            EXPECT_EQ((*it)->get_read_flag(), cases[i].second) << "flags " << cases[i].first;
        EXPECT_EQ(i, cases.size());
    }
}

MessageSpec Nested(size_t depth, const std::string& subject)
{
    MessageSpec m;
    m.subject = subject + " " + std::to_string(depth);
    m.recipients.push_back({"R", "r@example.org", 1});
    if (depth > 0) {
        AttachmentSpec a;
        a.filename = "inner.msg";
        a.method = 5;
        a.embedded = std::make_shared<MessageSpec>(Nested(depth - 1, subject));
        m.attachments.push_back(a);
        m.attachments.push_back({"after.txt", Bytes(100, 0x41)});
    }
    return m;
}

TEST(EmbeddedMessages, OpenToTheDepthCapAndStopPastItWithATypedError)
{
    // The outer message holds 33 levels of embedded messages: 32 open, the 33rd is refused.
    std::vector<FolderSpec> folders = {{"Deep", {Nested(3, "three")}, {}}, {"Deeper", {Nested(33, "deep")}, {}}};
    Store store(folders);

    auto m = store.FirstMessage("Deep");
    for (size_t depth = 1; depth <= 3; ++depth) {
        auto attachment = *m->attachment_begin();
        m = attachment->open_as_message();
        EXPECT_EQ(m->get_parent(), nullptr);
        EXPECT_EQ(m->get_embedding_depth(), depth);
        EXPECT_EQ(Utf8(m->get_property_bag().read_string_prop(0x0037001F)), "three " + std::to_string(3 - depth));
        EXPECT_EQ(m->recipient_count(), 1u);
    }
    EXPECT_EQ(m->attachment_count(), 0u);

    m = store.FirstMessage("Deeper");
    size_t opened = 0;
    try {
        while (true) {
            m = (*m->attachment_begin())->open_as_message();
            ++opened;
        }
    } catch (const pstsdk::embedded_message_error&) {
    }
    EXPECT_EQ(opened, pstsdk::max_embedded_depth);
    // The refused level's neighbour still reads, and the error is a kind of damage.
    auto it = m->attachment_begin();
    EXPECT_THROW((*it)->open_as_message(), pstsdk::database_corrupt);
    ++it;
    EXPECT_EQ(ReadAll((*it)->get_property_bag().open_prop_stream(0x37010102)), Bytes(100, 0x41));
}

// The first message of the first folder below the top of the personal folders.
std::shared_ptr<pstsdk::message> FirstMessageOf(pstsdk::pst& file)
{
    const auto root = file.open_root_folder();
    const auto top = *root->subfolder_begin();
    const auto folder = *top->subfolder_begin();
    return *folder->message_begin();
}

TEST(EmbeddedMessages, OneThatRefersBackToItsAncestorStopsAtTheGuard)
{
    // The embedded message's sub-node tree is pointed at the outer message's: it then holds the
    // outer message's attachments, among them itself.
    MessageSpec outer = Nested(1, "loop");
    std::vector<FolderSpec> folders = {{"Loop", {outer}, {}}};
    for (auto variant : {Variant::Ansi, Variant::Unicode}) {
        TempDir dir;
        StoreOptions options;
        options.ndb.variant = variant;
        StoreManifest manifest;
        Bytes bytes = BuildStore(options, folders, &manifest);
        uint64_t outerTree = 0, attachmentTree = 0;
        {
            pstsdk::pst file(SystemPath(WriteBytes(dir / "clean.pst", bytes)));
            const auto m = FirstMessageOf(file);
            outerTree = m->get_property_bag().get_node()->get_subnode_id();
            attachmentTree = (*m->attachment_begin())->get_property_bag().get_node()->get_subnode_id();
        }
        ASSERT_NE(outerTree, 0u);
        SetSubnodeTree(bytes, variant, manifest.ndb, attachmentTree, kEmbeddedMessageSubnode, outerTree);
        pstsdk::pst damaged(SystemPath(WriteBytes(dir / "loop.pst", bytes)));
        const auto m = FirstMessageOf(damaged);
        const auto embedded = (*m->attachment_begin())->open_as_message();
        EXPECT_EQ(embedded->attachment_count(), 2u);  // the outer message's own
        EXPECT_THROW((*embedded->attachment_begin())->open_as_message(), pstsdk::embedded_message_error);
        auto second = m->attachment_begin();
        ++second;
        EXPECT_EQ(ReadAll((*second)->get_property_bag().open_prop_stream(0x37010102)), Bytes(100, 0x41));
    }
}

TEST(TypedReads, MultiValuedValuesAndTheirDamage)
{
    MessageSpec m;
    m.subject = "values";
    const Bytes marked = Concat({Le(0x00010001, 4), Bytes{'a', 0, 'b', 0, 'c', 0}});
    m.extraProps = {
        {0x8100, 0x101F, MvValue({Bytes{'x', 0}, marked, Bytes{}})},
        {0x8101, 0x101E, MvValue({Bytes{'C', 'a', 'f', 0xE9}, Bytes{0x80}})},
        {0x8102, 0x1040, Concat({Le(116444736000000000ull, 8), Le(116444736000000000ull + 864000000000ull, 8), Le(7, 4)})},
        {0x8103, 0x1014, Concat({Le(1, 8), Le(uint64_t(-2), 8), Le(9, 3)})},
        {0x8104, 0x1007, Bytes{}},
        {0x8105, 0x1007, Bits(45000.5)},
        {0x8106, 0x0007, Bits(45000.5)},
        {0x8107, 0x0005, Bits(-2.5)},
        // Damage: too short, a count past the value, offsets backwards, an offset past the end, a
        // count whose offset table would wrap 32 bits.
        {0x8110, 0x1102, Bytes{1, 0, 0}},
        {0x8111, 0x1102, Concat({Le(2, 4), Le(12, 4)})},
        {0x8112, 0x1102, Concat({Le(2, 4), Le(20, 4), Le(16, 4), Bytes(12, 0)})},
        {0x8113, 0x1102, Concat({Le(1, 4), Le(90, 4), Bytes(8, 0)})},
        {0x8114, 0x1102, Concat({Le(0x40000000, 4), Le(8, 4), Bytes(8, 0)})},
        {0x8115, 0x1102, Le(0, 4)},
    };
    for (auto variant : {Variant::Ansi, Variant::Unicode}) {
        StoreOptions options;
        options.ndb.variant = variant;
        Store store({{"Values", {m}, {}}}, options);
        const auto message = store.FirstMessage("Values");
        const auto& bag = message->get_property_bag();

        const auto strings = bag.read_mv_string_prop(0x8100101F);
        ASSERT_EQ(strings.size(), 3u);
        EXPECT_EQ(Utf8(strings[0]), "x");
        EXPECT_EQ(Utf8(strings[1]), "abc");
        EXPECT_EQ(Utf8(strings[2]), "");
        const auto string8 = bag.read_mv_string_prop(0x8101101E);
        ASSERT_EQ(string8.size(), 2u);
        EXPECT_EQ(Utf8(string8[0]), "Caf\xC3\xA9");
        EXPECT_EQ(Utf8(string8[1]), "\xE2\x82\xAC");
        EXPECT_EQ(bag.read_mv_time_prop(0x81021040), (std::vector<int64_t>{0, 86400}));
        EXPECT_EQ(bag.read_mv_int64_prop(0x81031014), (std::vector<int64_t>{1, -2}));
        EXPECT_TRUE(bag.read_mv_time_prop(0x81041007).empty());
        EXPECT_EQ(bag.read_mv_time_prop(0x81051007), (std::vector<int64_t>{1678881600}));
        EXPECT_EQ(pstsdk::ReadPSTTimeAsUnixSeconds(bag, 0x81060007), 1678881600);  // 2023-03-15 12:00:00
        EXPECT_DOUBLE_EQ(bag.read_double_prop(0x81070005), -2.5);

        const std::vector<std::pair<uint32_t, const char*>> damaged = {
            {0x81101102, "mv prop too short"},        {0x81111102, "mv prop too short"},
            {0x81121102, "inconsistent mv prop toc"}, {0x81131102, "inconsistent mv prop toc"},
            {0x81141102, "mv prop too short"},
        };
        for (const auto& [tag, text] : damaged) {
            try {
                bag.read_mv_binary_prop(tag);
                ADD_FAILURE() << std::hex << tag << " was read";
            } catch (const std::length_error& e) {
                EXPECT_STREQ(e.what(), text) << std::hex << tag;
            }
        }
        EXPECT_TRUE(bag.read_mv_binary_prop(0x81151102).empty());
    }
}

TEST(TimeValues, FileTimesTruncateTowardZeroAndOleDatesConvertInRange)
{
    const std::vector<std::pair<uint64_t, int64_t>> filetimes = {
        {116444736000000000ull, 0},
        {116444736000000000ull + 9999999, 0},
        {116444736000000000ull - 1, 0},
        {116444736000000000ull - 10000000, -1},
        {116444736000000000ull + 10000000ull * 86400, 86400},
        {0, -11644473600},
    };
    for (const auto& [filetime, seconds] : filetimes)
        EXPECT_EQ(pstsdk::filetime_to_time_t(filetime), seconds) << filetime;

    const std::vector<std::pair<double, int64_t>> dates = {
        {25569.0, 0}, {45000.5, 1678881600}, {0.0, -2209161600}, {-1.25, -2209161600 - 86400 + 21600},
        {2958465.0, 253402214400}, {-657434.0, -59011459200},
    };
    for (const auto& [date, seconds] : dates)
        EXPECT_EQ(pstsdk::vt_date_to_time_t(date), seconds) << date;
    for (double bad : {2958466.0, -657435.0, 1e300, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        try {
            pstsdk::vt_date_to_time_t(bad);
            ADD_FAILURE() << bad << " converted";
        } catch (const pstsdk::not_implemented& e) {
            EXPECT_STREQ(e.what(), "vt_date_to_time_t");
        }
    }
}

TEST(ValueStreams, ReadsEndWithMinusOneAndSeeksAreClamped)
{
    MessageSpec m;
    m.subject = "stream";
    m.extraProps = {{0x8200, 0x0102, Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
    m.attachments.push_back({"twenty.bin", Bytes(20000, 0)});
    for (size_t i = 0; i < 20000; ++i)
        m.attachments[0].payload[i] = uint8_t(i * 7);
    Store store({{"Streams", {m}, {}}});
    auto message = store.FirstMessage("Streams");

    auto device = message->get_property_bag().open_prop_stream(0x82000102);
    char buffer[8];
    EXPECT_EQ(device.read(buffer, 4), 4);
    EXPECT_EQ(device.read(buffer, 4), 4);
    EXPECT_EQ(device.read(buffer, 4), 2);
    EXPECT_EQ(buffer[1], 9);
    EXPECT_EQ(device.read(buffer, 4), -1);
    EXPECT_EQ(device.seek(-3, std::ios_base::end), std::streampos(7));
    EXPECT_EQ(device.seek(5, std::ios_base::end), std::streampos(10));
    EXPECT_EQ(device.seek(-1, std::ios_base::beg), std::streampos(0));
    EXPECT_EQ(device.read(buffer, 0), -1);

    pstsdk::hnid_stream_device empty(0, nullptr);
    EXPECT_EQ(empty.read(buffer, 4), -1);
    EXPECT_EQ(empty.seek(0, std::ios_base::end), std::streampos(0));

    // A sub-node value through the buffered stream, whole and after a seek.
    const auto attachment = *message->attachment_begin();
    const auto value = attachment->get_property_bag().open_prop_stream(0x37010102);
    EXPECT_EQ(ReadAll(value), m.attachments[0].payload);
    pstsdk::hnid_istream in(value);
    in.seekg(19990);
    char tail[20] = {};
    in.read(tail, sizeof tail);
    EXPECT_EQ(in.gcount(), 10);
    EXPECT_EQ(uint8_t(tail[0]), uint8_t(19990 * 7));
}

}  // namespace
