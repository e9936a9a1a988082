// Recipients, by-value attachments and embedded messages of new messages.
#include <stdexcept>

#include "pst/messaging/Message.h"
#include "pst/messaging/OneOffEntryId.h"
#include "pst/messaging/WriteSupport.h"

namespace pstsdk {

namespace {

constexpr uint32_t kRecipientType = 0x0C150003;
constexpr uint32_t kSmtpAddress = 0x39FE001F;
constexpr uint32_t kEmailAddress = 0x3003001F;
constexpr uint32_t kAddressType = 0x3002001F;
constexpr uint32_t kEntryId = 0x0FFF0102;
constexpr uint32_t kAttachContactPhoto = 0x7FFF000B;
constexpr uint32_t kAttachMethodByValue = 1;
constexpr uint32_t kRenderingPositionHidden = 0xFFFFFFFF;
// PidTagAttachSize counts this much beside the data and the strings.
constexpr uint64_t kAttachSizeBase = 12;

void EnsureColumn(table_impl& table, uint32_t tag)
{
    if (!table.has_column(tag))
        table.add_column(tag);
}

}  // namespace

uint32_t by_value_attachment_size(uint64_t dataSize, uint64_t stringUnits, bool contactPhoto)
{
    const uint64_t size = kAttachSizeBase + dataSize + 2 * stringUnits + (contactPhoto ? 1 : 0);
    if (dataSize >= (uint64_t(1) << 31) || stringUnits >= (uint64_t(1) << 31) || size >= (uint64_t(1) << 31))
        throw std::length_error("attachment of 2 GiB or more");
    return uint32_t(size);
}

uint64_t message::add_recipient(DVWString displayName, int32_t recipientType, DVWString emailAddress,
                                DVWString addressType)
{
    const auto table = get_recipient_table();
    // Every cell below has its column first, so a failure cannot leave a row half-filled for
    // want of one.
    for (const uint32_t tag : {tag_display_name, kRecipientType, kSmtpAddress, kEmailAddress, kAddressType, kEntryId})
        EnsureColumn(*table, tag);
    const uint64_t row = table->add_row(uint32_t(table->size() + 1));
    table->write_prop(row, tag_display_name, utf16_bytes(displayName));
    table->set_cell_value(row, kRecipientType, uint64_t(int64_t(recipientType)));
    table->write_prop(row, kSmtpAddress, utf16_bytes(emailAddress));
    table->write_prop(row, kEmailAddress, utf16_bytes(emailAddress));
    table->write_prop(row, kAddressType, utf16_bytes(addressType));
    table->write_prop(row, kEntryId, MakeOneOffEntryId(displayName, addressType, emailAddress));
    return row;
}

void message::ensure_attachment_table()
{
    const node& owner = m_bag.get_node();
    if (owner->load_subnode_block()->lookup(nid_attachment_table)) {
        get_attachment_table();
        return;
    }
    const auto created = owner->create_subnode(nid_attachment_table);
    copy_template_node(created, nid_attachment_table);
    owner->save_subnode(created);
    m_attachment_table = open_table(node(created));
}

void message::mark_has_attachments()
{
    const uint8_t yes = 1;
    write_prop(tag_has_attachments, &yes);
    // A message without flags (one of another writer) is taken as having none set.
    const uint32_t current = m_bag.prop_exists(tag_message_flags) ? uint32_t(m_bag.read_4byte_value(tag_message_flags)) : 0;
    const int32_t flags = int32_t(current | message_flag_has_attachments);
    write_prop(tag_message_flags, &flags);
}

property_bag message::new_attachment_node(node_id& id)
{
    if (attachment_count() == 0)
        ensure_attachment_table();
    const auto table = get_attachment_table();
    id = m_bag.get_node()->get_db()->allocate_node_id(nid_type_attachment);
    property_bag bag(node(m_bag.get_node()->create_subnode(id)));
    table->add_row(id);
    return bag;
}

void message::add_attachment(const DVWString& fileName, const DVWString& contentLocation, const DVWString& contentId,
                             const DVWString& longFileName, const DVWString& displayName, const DVWString& mimeType,
                             const std::vector<uint8_t>& data, const DVWString& extension, bool contactPhoto)
{
    const std::pair<uint32_t, const DVWString*> strings[] = {
        {0x3704001F, &fileName},     {0x3712001F, &contentId}, {0x3713001F, &contentLocation},
        {0x3707001F, &longFileName}, {tag_display_name, &displayName}, {0x370E001F, &mimeType},
        {0x3703001F, &extension}};
    uint64_t units = 0;
    for (const auto& [tag, text] : strings)
        units += text->size();
    // Refused before anything is made: the whole value is held in memory, and the size must fit
    // its 32-bit property.
    if (data.size() > max_in_memory_value)
        throw std::length_error("attachment data too large");
    const uint32_t size = by_value_attachment_size(data.size(), units, contactPhoto);

    node_id id = 0;
    property_bag bag = new_attachment_node(id);
    // Counted before the new attachment's own sub-node joins the message's sub-node tree (it does
    // at the save below), after the attachment table has.
    const uint32_t position = uint32_t(m_bag.get_node()->load_subnode_block()->num_values());
    const auto table = get_attachment_table();
    const uint64_t row = table->lookup_row(id);
    const auto fixed = [&](uint32_t tag, uint32_t value) {
        bag.write_fixed_prop(tag, value);
        if (column_takes_fixed(*table, tag))
            table->set_cell_value(row, tag, value);
    };
    // The values come one after another: the attachment's property tree is written once, after
    // the last.
    bag.hold_tree();
    try {
        for (const auto& [tag, text] : strings) {
            // The file name's cell is written also when empty; the other strings only when given.
            if (text->empty() && tag != 0x3704001F)
                continue;
            if (!text->empty())
                bag.write_string_prop(tag, *text);
            if (column_takes_variable(*table, tag))
                table->write_prop(row, tag, utf16_bytes(*text));
        }
        if (contactPhoto)
            fixed(kAttachContactPhoto, 1);
        fixed(tag_attach_method, kAttachMethodByValue);
        fixed(tag_rendering_position, position);
        fixed(tag_attach_size, size);
        if (!data.empty())
            bag.write_raw_prop(tag_attach_data_binary, data);
    } catch (...) {
        bag.write_held_tree();
        throw;
    }
    bag.write_held_tree();
    bag.save();
    mark_has_attachments();
}

std::shared_ptr<message> message::add_embedded_message(const DVWString& messageClass)
{
    node_id attachmentId = 0;
    property_bag attachmentBag = new_attachment_node(attachmentId);
    const auto table = get_attachment_table();
    const uint64_t row = table->lookup_row(attachmentId);
    attachmentBag.write_long_prop(tag_attach_method, attach_method_embedded);
    table->set_cell_value(row, tag_attach_method, attach_method_embedded);
    attachmentBag.write_long_prop(tag_rendering_position, kRenderingPositionHidden);
    table->set_cell_value(row, tag_rendering_position, kRenderingPositionHidden);

    const node& attachmentNode = attachmentBag.get_node();
    const node_id embeddedId = attachmentNode->get_db()->allocate_node_id(nid_type_message);
    const auto created = attachmentNode->create_subnode(embeddedId);
    const auto recipients = created->create_subnode(nid_recipient_table);
    copy_template_node(recipients, nid_recipient_table);
    created->save_subnode(recipients);
    const auto embedded = message::open(node(created), nullptr, m_chain);
    m_pending_embedded.emplace_back(attachmentId, embedded);

    embedded->write_new_message_props(messageClass);
    const int32_t zero = 0;
    embedded->write_prop(tag_message_size, &zero);

    const node_id id = embedded->get_id();
    const uint64_t total = embedded->m_bag.get_node()->total_size();
    std::vector<uint8_t> reference(8);
    for (size_t i = 0; i < 4; ++i) {
        reference[i] = uint8_t(id >> (8 * i));
        reference[4 + i] = uint8_t(total >> (8 * i));
    }
    attachmentBag.write_raw_prop(tag_attach_data_object, reference);
    mark_has_attachments();

    attachmentBag.write_long_prop(tag_attach_size, 0);
    const uint32_t size = uint32_t(total + attachmentBag.estimate_size());
    attachmentBag.write_long_prop(tag_attach_size, size);
    table->set_cell_value(row, tag_attach_size, size);

    embedded->save();
    attachmentBag.save();
    return embedded;
}

void AddAttachmentToSharedMessage(std::shared_ptr<message> m, const DVWString& fileName,
                                  const DVWString& contentLocation, const DVWString& contentId,
                                  const DVWString& longFileName, const DVWString& displayName,
                                  const DVWString& mimeType, const std::vector<uint8_t>& data, DVWString extension,
                                  bool contactPhoto)
{
    m->add_attachment(fileName, contentLocation, contentId, longFileName, displayName, mimeType, data, extension,
                      contactPhoto);
}

}  // namespace pstsdk
