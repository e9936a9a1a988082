// Recipients, by-value attachments and embedded messages of new messages: the recipient rows and
// their one-off entry ids, the attachments' properties and rows, sizes and flags, and embedded
// messages, read back by our reader after a commit.
#include <gtest/gtest.h>

#include <cstring>

#include "pst/messaging/OneOffEntryId.h"
#include "pst/messaging/WriteSupport.h"
#include "tests/pst/messaging/MessageWriteFixtures.h"

using namespace VelmoorTest;

namespace recipients_attachments_test {
namespace {

constexpr uint32_t kRecipientType = 0x0C150003;
constexpr uint32_t kSmtpAddress = 0x39FE001F;
constexpr uint32_t kEmailAddress = 0x3003001F;
constexpr uint32_t kAddressType = 0x3002001F;
constexpr uint32_t kEntryId = 0x0FFF0102;
constexpr uint32_t kFileName = 0x3704001F;
constexpr uint32_t kLongFileName = 0x3707001F;
constexpr uint32_t kMimeTag = 0x370E001F;
constexpr uint32_t kContactPhoto = 0x7FFF000B;

TEST(OneOffEntryId, LayoutOfThePublishedExample)
{
    const auto id = pstsdk::MakeOneOffEntryId(W("Al"), W("SMTP"), W("a@b"));
    ASSERT_EQ(id.size(), 48u);
    const std::vector<uint8_t> head = {0, 0, 0, 0, 0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,
                                       0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02, 0, 0, 0x00, 0x80};
    EXPECT_EQ(std::vector<uint8_t>(id.begin(), id.begin() + 24), head);
    const std::vector<uint8_t> tail = {'A', 0, 'l', 0, 0, 0, 'S', 0, 'M', 0, 'T', 0, 'P', 0, 0, 0,
                                       'a', 0, '@', 0, 'b', 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(id.begin() + 24, id.end()), tail);
    // Empty strings keep their terminators; BuildEntryId appends.
    EXPECT_EQ(pstsdk::MakeOneOffEntryId(W(""), W(""), W("")).size(), 30u);
    pstsdk::OneOffRecipient r;
    r.entryId = {9};
    r.displayName = W("Al");
    r.addressType = W("SMTP");
    r.emailAddress = W("a@b");
    r.BuildEntryId();
    ASSERT_EQ(r.entryId.size(), 49u);
    EXPECT_EQ(std::vector<uint8_t>(r.entryId.begin() + 1, r.entryId.end()), id);
}

TEST(MessageRecipients, RowsCarryEveryCellAndCountFromOne)
{
    NewMessageFile f;
    const struct {
        const char* name;
        int32_t type;
        const char* email;
        const char* addressType;
    } cases[] = {{"Al", 1, "a@b", "SMTP"}, {"", 2, "cc@example.com", "SMTP"}, {"Bea B\xC3\xBC", 3, "", "EX"}};
    for (const auto& c : cases)
        f.message->add_recipient(W(c.name), c.type, W(c.email), W(c.addressType));
    f.message->save();
    f.folder->save();
    const pstsdk::node_id id = f.message->get_id();
    f.t.CommitAndReopen();
    f.t.ExpectCheckClean();
    const auto box = f.t.Root()->open_sub_folder(W("Top of Personal Folders"))->open_sub_folder(W("Box"));
    const auto m = pstsdk::open_message(pstsdk::node(f.t.file->get_db()->open_node(id)), box);
    ASSERT_EQ(m->recipient_count(), 3u);
    const auto table = m->get_recipient_table();
    size_t i = 0;
    for (auto it = m->recipient_begin(); it != m->recipient_end(); ++it, ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        const auto r = *it;
        EXPECT_EQ(table->get_row_id(i), i + 1);
        EXPECT_EQ(r->read_string_prop(pstsdk::tag_display_name), W(c.name));
        EXPECT_EQ(r->read_4byte_value(kRecipientType), uint64_t(c.type));
        EXPECT_EQ(r->read_string_prop(kSmtpAddress), W(c.email));
        EXPECT_EQ(r->read_string_prop(kEmailAddress), W(c.email));
        EXPECT_EQ(r->read_string_prop(kAddressType), W(c.addressType));
        EXPECT_EQ(r->read_variable_value(kEntryId), pstsdk::MakeOneOffEntryId(W(c.name), W(c.addressType), W(c.email)));
    }
}

TEST(MessageAttachments, PropertiesRowsSizesAndFlags)
{
    NewMessageFile f;
    const auto& message = *f.message;
    const struct {
        const char* name;
        const char* longName;
        const char* mime;
        size_t size;
        bool photo;
        bool dataInSubnode;
    } cases[] = {{"a.txt", "a long.txt", "text/plain", 5, false, false},
                 {"", "", "", 0, false, false},
                 {"heap.bin", "", "", 3579, false, false},
                 {"sub.bin", "", "application/octet-stream", 3580, true, true}};
    // The sub-nodes before each attachment's own: the recipient and attachment tables, then the
    // attachments before it.
    const std::vector<uint32_t> expectedPositions = {2, 3, 4, 5};
    for (const auto& c : cases) {
        std::vector<uint8_t> data(c.size);
        for (size_t i = 0; i < c.size; ++i)
            data[i] = uint8_t(i * 13);
        // The shared-pointer form hands every argument on unchanged.
        pstsdk::AddAttachmentToSharedMessage(f.message, W(c.name), W(""), W(""), W(c.longName), W(""), W(c.mime), data,
                                             W(""), c.photo);
    }
    EXPECT_EQ(message.get_property_bag().read_4byte_value(pstsdk::tag_has_attachments), 1u);
    EXPECT_EQ(message.get_property_bag().read_4byte_value(pstsdk::tag_message_flags) & 0x10, 0x10u);
    f.message->save();
    f.folder->save();
    const pstsdk::node_id id = f.message->get_id();
    f.t.CommitAndReopen();
    f.t.ExpectCheckClean();
    const auto m = pstsdk::open_message(pstsdk::node(f.t.file->get_db()->open_node(id)), nullptr);
    ASSERT_EQ(m->attachment_count(), 4u);
    const auto table = m->get_attachment_table();
    size_t i = 0;
    for (auto it = m->attachment_begin(); it != m->attachment_end(); ++it, ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        const auto attachment = *it;
        const auto& bag = attachment->get_property_bag();
        const pstsdk::const_table_row row(i, table);
        const uint64_t units = std::strlen(c.name) + std::strlen(c.longName) + std::strlen(c.mime);
        const uint64_t size = 12 + c.size + 2 * units + (c.photo ? 1 : 0);
        EXPECT_EQ(bag.read_4byte_value(pstsdk::tag_attach_size), size);
        EXPECT_EQ(row.read_4byte_value(pstsdk::tag_attach_size), size);
        EXPECT_EQ(bag.read_4byte_value(pstsdk::tag_attach_method), 1u);
        EXPECT_EQ(row.read_4byte_value(pstsdk::tag_attach_method), 1u);
        EXPECT_EQ(bag.read_4byte_value(pstsdk::tag_rendering_position), expectedPositions[i]);
        EXPECT_EQ(row.read_string_prop(kFileName), W(c.name));
        EXPECT_EQ(bag.prop_exists(kFileName), c.name[0] != 0);
        EXPECT_EQ(bag.prop_exists(kLongFileName), c.longName[0] != 0);
        EXPECT_EQ(bag.prop_exists(kMimeTag), c.mime[0] != 0);
        EXPECT_EQ(bag.prop_exists(kContactPhoto), c.photo);
        EXPECT_EQ(bag.prop_exists(pstsdk::tag_attach_data_binary), c.size != 0);
        if (c.size != 0) {
            EXPECT_EQ(pstsdk::is_subnode_id(uint32_t(bag.read_4byte_value(pstsdk::tag_attach_data_binary))), c.dataInSubnode);
            EXPECT_EQ(bag.read_variable_value(pstsdk::tag_attach_data_binary).size(), c.size);
        }
    }
}

TEST(MessageAttachments, SizesOfTwoGibibytesAreRefusedBeforeAnythingChanges)
{
    const struct {
        uint64_t data;
        uint64_t units;
        bool photo;
        bool refused;
    } cases[] = {{0, 0, false, false},
                 {(1ull << 31) - 13, 0, false, false},
                 {(1ull << 31) - 13, 0, true, true},
                 {1ull << 31, 0, false, true},
                 {(1ull << 32) + 5, 0, false, true},
                 {0, 1ull << 30, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        if (c.refused)
            EXPECT_THROW(pstsdk::by_value_attachment_size(c.data, c.units, c.photo), std::length_error);
        else
            EXPECT_EQ(pstsdk::by_value_attachment_size(c.data, c.units, c.photo), 12 + c.data + 2 * c.units);
    }
    // Data larger than a value may be in memory: refused with the message unchanged.
    NewMessageFile f;
    const std::vector<uint8_t> huge(pstsdk::max_in_memory_value + 1);
    EXPECT_THROW(f.message->add_attachment(W("x"), W(""), W(""), W(""), W(""), W(""), huge, W(""), false), std::length_error);
    EXPECT_EQ(f.message->attachment_count(), 0u);
    EXPECT_FALSE(f.message->get_property_bag().prop_exists(pstsdk::tag_has_attachments));
}

TEST(MessageAttachments, EmbeddedMessagesHaveNoFolderAndAreSizedAtSave)
{
    NewMessageFile f;
    using Pair = std::pair<uint64_t, uint64_t>;
    const auto inner = f.message->add_embedded_message(W("IPM.Note"));
    EXPECT_EQ(inner->get_parent(), nullptr);
    EXPECT_EQ(f.message->get_property_bag().read_4byte_value(pstsdk::tag_message_flags) & 0x10, 0x10u);
    EXPECT_EQ(f.message->get_property_bag().read_4byte_value(pstsdk::tag_has_attachments), 1u);
    WriteText(*inner, 0x0037001F, W("Inner"));
    inner->add_recipient(W("In"), 1, W("in@example.com"), W("SMTP"));
    inner->add_attachment(W("in.txt"), W(""), W(""), W(""), W(""), W(""), std::vector<uint8_t>(5000, 7), W(""), false);
    const auto deepest = inner->add_embedded_message(W("IPM.Note"));
    WriteText(*deepest, 0x0037001F, W("Deepest"));
    // Read and unread again: no folder count moves for a message without a folder.
    WriteLong(*deepest, pstsdk::tag_message_flags, 1);
    deepest->save();
    inner->save();
    f.message->save();
    EXPECT_EQ(f.FolderCount(pstsdk::tag_unread_count), Pair(1, 1));
    EXPECT_EQ(f.FolderCount(pstsdk::tag_content_count), Pair(1, 1));
    f.folder->save();
    const pstsdk::node_id id = f.message->get_id();
    f.t.CommitAndReopen();
    f.t.ExpectCheckClean();
    const auto m = pstsdk::open_message(pstsdk::node(f.t.file->get_db()->open_node(id)), nullptr);
    ASSERT_EQ(m->attachment_count(), 1u);
    const auto a = *m->attachment_begin();
    const auto& abag = a->get_property_bag();
    EXPECT_EQ(abag.read_4byte_value(pstsdk::tag_attach_method), 5u);
    EXPECT_EQ(abag.read_4byte_value(pstsdk::tag_rendering_position), 0xFFFFFFFFu);
    const auto reference = abag.read_variable_value(pstsdk::tag_attach_data_object);
    ASSERT_EQ(reference.size(), 8u);
    const auto opened = a->open_as_message();
    const uint64_t total = abag.get_node()->lookup_subnode(opened->get_id())->total_size();
    EXPECT_EQ(uint32_t(reference[4] | reference[5] << 8 | reference[6] << 16 | reference[7] << 24), uint32_t(total));
    EXPECT_EQ(abag.read_4byte_value(pstsdk::tag_attach_size), total + abag.estimate_size());
    EXPECT_EQ(m->get_attachment_table()->get_cell_value(0, pstsdk::tag_attach_size), abag.read_4byte_value(pstsdk::tag_attach_size));
    EXPECT_EQ(opened->get_property_bag().read_string_prop(0x0037001F), W("Inner"));
    EXPECT_EQ(opened->recipient_count(), 1u);
    ASSERT_EQ(opened->attachment_count(), 2u);
    auto it = opened->attachment_begin();
    EXPECT_EQ((*it)->get_property_bag().read_variable_value(pstsdk::tag_attach_data_binary), std::vector<uint8_t>(5000, 7));
    ++it;
    const auto last = (*it)->open_as_message();
    EXPECT_EQ(last->get_property_bag().read_string_prop(0x0037001F), W("Deepest"));
    EXPECT_EQ(last->get_parent(), nullptr);
}

}  // namespace
}  // namespace recipients_attachments_test
