// The deep copy of a message into another PST file.
//
// Values are copied as they are stored wherever the target can hold them so: fixed-size values as
// their raw bytes (a FILETIME keeps its sub-second part and dates outside the Unix range), Unicode
// strings and binary and multi-valued values as their bytes. Only 8-bit strings change: they are
// read through the source's code page and written as Unicode, single and multi-valued alike.
#include "pst/messaging/MessageCopy.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/log/GlobalLog.h"
#include "pst/messaging/NameIdMap.h"
#include "pst/messaging/TimeValues.h"
#include "pst/messaging/WriteSupport.h"

namespace pstsdk {

namespace {

constexpr uint16_t kTypeShort = 0x0002;
constexpr uint16_t kTypeLong = 0x0003;
constexpr uint16_t kTypeDouble = 0x0005;
constexpr uint16_t kTypeCurrency = 0x0006;
constexpr uint16_t kTypeAppTime = 0x0007;
constexpr uint16_t kTypeError = 0x000A;
constexpr uint16_t kTypeBoolean = 0x000B;
constexpr uint16_t kTypeObject = 0x000D;
constexpr uint16_t kTypeI8 = 0x0014;
constexpr uint16_t kTypeString8 = 0x001E;
constexpr uint16_t kTypeUnicode = 0x001F;
constexpr uint16_t kTypeSysTime = 0x0040;
constexpr uint16_t kTypeMvString8 = 0x101E;
constexpr uint16_t kTypeMvUnicode = 0x101F;
constexpr uint16_t kMultiValued = 0x1000;
constexpr uint16_t kFirstNamedId = 0x8000;

constexpr uint32_t kTagMessageClassUnicode = 0x001A001F;
constexpr uint32_t kTagMessageClass8 = 0x001A001E;

// Recomputed by the target's save, or bookkeeping of the source's own tables.
constexpr uint32_t kNotCopiedFromMessage[] = {0x0E080003, 0x6704000B, 0x6742000B, 0x67430014, 0x67F40014};

// An embedded message's attachment gets its data reference, size and method from
// add_embedded_message and the target's save.
bool NotCopiedToEmbeddedAttachment(uint32_t tag)
{
    const uint16_t id = uint16_t(tag >> 16);
    return id == 0x3701 || id == 0x0E20 || id == 0x3705;
}

uint32_t WithType(uint32_t tag, uint16_t type)
{
    return (tag & 0xFFFF0000u) | type;
}

bool IsFixedEightBytes(uint16_t type)
{
    return type == kTypeDouble || type == kTypeCurrency || type == kTypeAppTime || type == kTypeI8 ||
           type == kTypeSysTime;
}

// The row of a copied object in the table that lists it, or none.
std::optional<uint64_t> MirrorRow(table_impl* table, node_id rowId)
{
    if (!table)
        return std::nullopt;
    try {
        return table->lookup_row(rowId);
    } catch (const key_not_found<unsigned int>&) {
        return std::nullopt;
    }
}

// What a copied value leaves for the listing table's cell: a fixed value or the bytes.
struct CopiedValue {
    uint32_t tag = 0;
    std::optional<uint64_t> cell;
    std::optional<std::vector<uint8_t>> bytes;
};

// The listing table's cell for a copied value, when the table has a column of its kind.
std::optional<table_cell> MirrorCell(const table_impl& table, CopiedValue&& copied)
{
    if (copied.cell && column_takes_fixed(table, copied.tag))
        return table_cell{copied.tag, *copied.cell, std::nullopt};
    if (copied.bytes && column_takes_variable(table, copied.tag))
        return table_cell{copied.tag, 0, std::move(copied.bytes)};
    return std::nullopt;
}

std::optional<CopiedValue> CopyValue(uint32_t sourceTag, uint32_t targetTag, const_property_object& source,
                                     property_bag& target);

struct CopyRun {
    prop_tag_translator& tags;
    pst& sourceFile;
    message_copy_result& result;
};

template <typename Excluded>
void CopyEach(const_property_object& source, property_bag& target, CopyRun& run, Excluded excluded, const char* what,
              table_impl* mirror, std::vector<table_cell>& cells);

// Every property of the source object but the excluded ones; what cannot be copied is counted
// and logged, and the copy goes on.
template <typename Excluded>
void CopyProperties(const_property_object& source, property_bag& target, table_impl* mirror, CopyRun& run,
                    Excluded excluded, const char* what)
{
    // Looked up once: every value of the object lands in the same row, written once at the end.
    const std::optional<uint64_t> row = MirrorRow(mirror, target.get_node()->get_id());
    std::vector<table_cell> cells;
    // The values come one after another: the property tree is written once, after the last.
    target.hold_tree();
    try {
        CopyEach(source, target, run, excluded, what, row ? mirror : nullptr, cells);
    } catch (...) {
        target.write_held_tree();
        throw;
    }
    target.write_held_tree();
    if (row && !cells.empty())
        mirror->write_cells(*row, cells);
}

template <typename Excluded>
void CopyEach(const_property_object& source, property_bag& target, CopyRun& run, Excluded excluded, const char* what,
              table_impl* mirror, std::vector<table_cell>& cells)
{
    for (const uint32_t tag : source.list_prop_tags()) {
        if (excluded(tag))
            continue;
        const std::optional<uint32_t> mapped = run.tags.translate(tag);
        if (!mapped) {
            ++run.result.unresolved_named;
            DV_LOG(DraveneCommon::LogError,
                   "%s [Warning] The named property 0x%08X of %s does not resolve and is left out.\n", tag, what);
            continue;
        }
        std::optional<CopiedValue> copied = CopyValue(tag, *mapped, source, target);
        if (copied) {
            if (mirror) {
                if (auto cell = MirrorCell(*mirror, std::move(*copied)))
                    cells.push_back(std::move(*cell));
            }
        } else {
            ++run.result.skipped_values;
            DV_LOG(DraveneCommon::LogError, "%s [Warning] The property 0x%08X of %s has a type that is not copied.\n",
                   tag, what);
        }
    }
}

std::set<uint32_t> RowIds(const table_impl& table)
{
    std::set<uint32_t> ids;
    for (uint64_t row = 0; row < table.size(); ++row)
        ids.insert(table.get_row_id(row));
    return ids;
}

DVWString EmbeddedClass(const property_bag& attachment)
{
    if (attachment.prop_exists(kTagMessageClassUnicode))
        return attachment.read_string_prop(kTagMessageClassUnicode);
    if (attachment.prop_exists(kTagMessageClass8))
        return attachment.read_string_prop(kTagMessageClass8);
    return u"IPM.Note";
}

void CopyMessage(message& source, message& target, CopyRun& run);

void CopyEmbeddedAttachment(attachment& source, message& target, CopyRun& run)
{
    // Opened first: past the depth cap or back into its own chain nothing is made for it.
    const auto sourceEmbedded = source.open_as_message();
    const auto attachments = target.get_attachment_table();
    const std::set<uint32_t> before = RowIds(*attachments);
    const auto targetEmbedded = target.add_embedded_message(EmbeddedClass(source.get_property_bag()));
    node_id attachmentId = 0;
    for (const uint32_t id : RowIds(*attachments))
        if (!before.count(id))
            attachmentId = id;
    CopyMessage(*sourceEmbedded, *targetEmbedded, run);
    targetEmbedded->save();
    // The attachment's own properties (display name, file name, rendering) after the embedded
    // message's save, which rewrites the attachment node from add_embedded_message's copy.
    property_bag attachmentBag(node(target.get_property_bag().get_node()->lookup_subnode(attachmentId)));
    CopyProperties(source.get_property_bag(), attachmentBag, attachments.get(), run, NotCopiedToEmbeddedAttachment,
                   "an embedded message's attachment");
    attachmentBag.save();
}

// An OLE object's storage, a sub-node of the source attachment, copied whole under the same id
// into the target attachment, whose data value then names the copy.
void CopyObjectStorage(const std::shared_ptr<node_impl>& storage, property_bag& target)
{
    const node& owner = target.get_node();
    const node_id id = storage->get_id();
    const auto created = owner->create_subnode(id);
    created->copy_content_from(storage);
    owner->save_subnode(created);
    const uint64_t size = created->total_size();
    std::vector<uint8_t> reference(8);
    for (size_t i = 0; i < 4; ++i) {
        reference[i] = uint8_t(id >> (8 * i));
        reference[4 + i] = uint8_t(size >> (8 * i));
    }
    target.write_raw_prop(tag_attach_data_object, reference);
}

void CopyAttachment(attachment& source, message& target, CopyRun& run)
{
    const node& owner = target.get_property_bag().get_node();
    const auto attachments = target.get_attachment_table();
    // Opened before anything is made: a reference to a sub-node that is not there fails the copy.
    const auto storage = source.open_object_storage();
    const node_id id = owner->get_db()->allocate_node_id(nid_type_attachment);
    property_bag bag(node(owner->create_subnode(id)));
    attachments->add_row(id);
    CopyProperties(
        source.get_property_bag(), bag, attachments.get(), run,
        [&storage](uint32_t tag) { return storage && uint16_t(tag >> 16) == uint16_t(tag_attach_data_object >> 16); },
        "an attachment");
    if (storage)
        CopyObjectStorage(storage, bag);
    bag.save();
}

void CopyMessage(message& source, message& target, CopyRun& run)
{
    const auto parent = target.get_parent();
    const auto contents = parent ? parent->get_contents_table() : nullptr;
    CopyProperties(
        source.get_property_bag(), target.get_property_bag(), contents.get(), run,
        [](uint32_t tag) {
            return std::find(std::begin(kNotCopiedFromMessage), std::end(kNotCopiedFromMessage), tag) !=
                   std::end(kNotCopiedFromMessage);
        },
        "a message");

    if (source.recipient_count() > 0)
        copy_recipient_rows(*source.get_recipient_table(), run.sourceFile, *target.get_recipient_table(), run.tags,
                            run.result);

    if (source.attachment_count() == 0)
        return;
    if (target.attachment_count() == 0)
        target.ensure_attachment_table();
    for (auto it = source.attachment_begin(), end = source.attachment_end(); it != end; ++it) {
        const auto sourceAttachment = *it;
        const property_bag& bag = sourceAttachment->get_property_bag();
        const bool embedded =
            bag.prop_exists(tag_attach_method) && bag.read_4byte_value(tag_attach_method) == attach_method_embedded;
        if (embedded)
            CopyEmbeddedAttachment(*sourceAttachment, target, run);
        else
            CopyAttachment(*sourceAttachment, target, run);
    }
}

}  // namespace

std::optional<uint32_t> prop_tag_translator::translate(uint32_t tag)
{
    const uint16_t id = uint16_t(tag >> 16);
    if (id < kFirstNamedId)
        return tag;
    auto known = m_ids.find(id);
    if (known == m_ids.end()) {
        std::optional<uint16_t> targetId;
        try {
            targetId = uint16_t(map_prop_tag(tag, m_source, m_target) >> 16);
        } catch (const std::exception&) {
            // An id the source's map does not hold, or one the target's map cannot take: the
            // property alone is left out.
        }
        known = m_ids.emplace(id, targetId).first;
    }
    if (!known->second)
        return std::nullopt;
    return (uint32_t(*known->second) << 16) | (tag & 0xFFFF);
}

uint32_t map_prop_tag(uint32_t tag, pst& source, pst& target)
{
    const uint16_t id = uint16_t(tag >> 16);
    if (id < kFirstNamedId)
        return tag;
    const auto sourceMap = source.get_name_id_map();
    const uint32_t index = uint32_t(id) - kFirstNamedId;
    if (index > sourceMap->get_entry_count())
        throw key_not_found<unsigned short>(id);
    const named_prop name = sourceMap->named_prop_at(index);
    const auto targetMap = target.get_name_id_map();
    uint16_t targetId = 0;
    if (name.is_string) {
        if (!targetMap->exists(name))
            targetMap->add(name);
        targetId = targetMap->lookup(name);
    } else {
        targetId = targetMap->lookup_or_add_id_named_prop(name.set_guid, name.id, true);
    }
    return (uint32_t(targetId) << 16) | (tag & 0xFFFF);
}

bool copy_prop(uint32_t sourceTag, uint32_t targetTag, const_property_object& source, property_bag& target,
               table_impl* table)
{
    std::optional<CopiedValue> copied = CopyValue(sourceTag, targetTag, source, target);
    if (!copied)
        return false;
    const std::optional<uint64_t> row = MirrorRow(table, target.get_node()->get_id());
    if (row) {
        if (auto cell = MirrorCell(*table, std::move(*copied)))
            table->write_cells(*row, {std::move(*cell)});
    }
    return true;
}

namespace {

// The value written into the target; none for a type that is not copied.
std::optional<CopiedValue> CopyValue(uint32_t sourceTag, uint32_t targetTag, const_property_object& source,
                                     property_bag& target)
{
    const uint16_t type = uint16_t(sourceTag & 0xFFFF);
    uint32_t written = targetTag;
    std::optional<uint64_t> cell;
    std::optional<std::vector<uint8_t>> cellBytes;
    if (type == kTypeError || type == kTypeObject)
        return std::nullopt;
    if (type == kTypeShort) {
        const uint16_t value = uint16_t(source.read_2byte_value(sourceTag));
        target.write_short_prop(targetTag, value);
        cell = uint64_t(int64_t(int16_t(value)));
    } else if (type == kTypeLong) {
        const uint32_t value = uint32_t(source.read_4byte_value(sourceTag));
        target.write_long_prop(targetTag, value);
        cell = uint64_t(int64_t(int32_t(value)));
    } else if (type == kTypeBoolean) {
        const uint8_t value = source.read_1byte_value(sourceTag) != 0 ? 1 : 0;
        target.write_bool_prop(targetTag, value);
        cell = value;
    } else if (IsFixedEightBytes(type)) {
        const uint64_t value = source.read_8byte_value(sourceTag);
        target.write_int64_prop(targetTag, value);
        cell = value;
    } else if (type == kTypeString8) {
        const DVWString text = decode_string8(source.read_variable_value(sourceTag), source.get_text_encoding());
        written = WithType(targetTag, kTypeUnicode);
        target.write_string_prop(written, text);
        cellBytes = utf16_bytes(text);
    } else if (type == kTypeMvString8) {
        std::vector<DVWString> texts;
        for (const auto& bytes : source.read_mv_binary_prop(sourceTag))
            texts.push_back(decode_string8(bytes, source.get_text_encoding()));
        target.write_mv_string_prop(WithType(targetTag, kTypeMvUnicode), texts);
        return CopiedValue{};
    } else if ((type & kMultiValued) != 0) {
        target.write_raw_prop(targetTag, source.read_variable_value(sourceTag));
        return CopiedValue{};
    } else if (property_bag::is_inline_type(type)) {
        // PT_FLOAT and any other value of up to 4 bytes: the same bits.
        const uint32_t value = uint32_t(source.read_4byte_value(sourceTag));
        target.write_fixed_prop(targetTag, value);
        cell = value;
    } else {
        // PT_UNICODE, PT_BINARY, PT_CLSID and other variable values: their bytes, also when empty.
        std::vector<uint8_t> bytes = source.read_variable_value(sourceTag);
        target.write_raw_prop(targetTag, bytes);
        cellBytes = std::move(bytes);
    }
    return CopiedValue{written, std::move(cell), std::move(cellBytes)};
}

}  // namespace

void copy_recipient_rows(table_impl& source, pst& sourceFile, table_impl& target, prop_tag_translator& tags,
                         message_copy_result& result)
{
    (void)sourceFile;
    // Columns first, so that no row is left half-filled for want of one.
    std::map<uint32_t, uint32_t> columns;
    for (const uint32_t tag : source.get_prop_list()) {
        const std::optional<uint32_t> mapped = tags.translate(tag);
        if (!mapped) {
            ++result.unresolved_named;
            DV_LOG(DraveneCommon::LogError,
                   "%s [Warning] The named recipient column 0x%08X does not resolve and is left out.\n", tag);
            continue;
        }
        const uint16_t type = uint16_t(tag & 0xFFFF);
        const uint32_t targetTag = type == kTypeString8 ? WithType(*mapped, kTypeUnicode)
                                   : type == kTypeMvString8 ? WithType(*mapped, kTypeMvUnicode)
                                                            : *mapped;
        if (!target.has_column(targetTag))
            target.add_column(targetTag);
        columns.emplace(tag, targetTag);
    }
    const auto encoding = source.get_node()->get_db()->text_encoding();
    for (uint64_t row = 0; row < source.size(); ++row) {
        const uint32_t rowId = source.get_row_id(row);
        const uint64_t targetRow = target.add_row(rowId);
        // The row is written once with all its cells.
        std::vector<table_cell> cells;
        for (const auto& [tag, targetTag] : columns) {
            if (!source.prop_exists(row, tag))
                continue;
            const uint16_t type = uint16_t(tag & 0xFFFF);
            if (column_takes_fixed(target, targetTag)) {
                cells.push_back({targetTag, source.get_cell_value(row, tag), std::nullopt});
            } else if (type == kTypeString8) {
                auto bytes = utf16_bytes(decode_string8(source.read_prop(row, tag), encoding));
                if (!bytes.empty())
                    cells.push_back({targetTag, 0, std::move(bytes)});
            } else if (type == kTypeMvString8) {
                // Rare in a recipient table; left out rather than stored with the wrong layout.
                ++result.skipped_values;
            } else {
                auto bytes = source.read_prop(row, tag);
                if (!bytes.empty())
                    cells.push_back({targetTag, 0, std::move(bytes)});
            }
        }
        if (!cells.empty())
            target.write_cells(targetRow, cells);
    }
    // Into its message only: the message's save writes it with everything else, where a save of
    // its own would write the whole message (and the nodes above it) once more.
    target.save_into_owner();
}

message_copy_result message::copy_to(pst& sourceFile, const std::shared_ptr<message>& target, pst& targetFile)
{
    message_copy_result result;
    prop_tag_translator tags(sourceFile, targetFile);
    CopyRun run{tags, sourceFile, result};
    CopyMessage(*this, *target, run);
    return result;
}

}  // namespace pstsdk
