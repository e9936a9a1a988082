// Messages of a folder, their attachments, recipients and embedded messages.
//
// Ownership: an attachment keeps its message alive, a message its parent folder. No object keeps
// a page or block of the engine beyond what its property bag and tables hold, so the writing
// side can tell by owner counts whether a block is shared.
//
// Embedded messages nest inside attachments; a damaged file can make an embedded message name an
// ancestor's sub-nodes. Every message knows the chain of messages it is embedded in, and opening
// one past the depth cap or met again in its own chain fails with embedded_message_error.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pst/ltp/Folder.h"

namespace pstsdk {

class attachment;
class message;

inline constexpr uint32_t tag_message_flags = 0x0E070003;
inline constexpr uint32_t tag_attach_method = 0x37050003;
inline constexpr uint32_t tag_attach_data_obj = 0x37010102;
inline constexpr uint32_t message_flag_read = 0x01;
inline constexpr uint32_t attach_method_embedded = 5;
inline constexpr node_id nid_attachment_table = 0x671;
inline constexpr node_id nid_recipient_table = 0x692;
inline constexpr size_t max_embedded_depth = 32;

// A message embedded beyond the depth cap, or one that names a message it is embedded in.
class embedded_message_error : public database_corrupt {
public:
    explicit embedded_message_error(const std::string& error) : database_corrupt(error) {}
};

// A row iterator paired with what turns a row into an object; a new object at each dereference.
template <typename Transform>
class transform_row_iterator {
public:
    transform_row_iterator(const_table_row_iter it, Transform transform) : m_it(std::move(it)), m_transform(std::move(transform)) {}
    auto operator*() const { return m_transform(m_it); }
    transform_row_iterator& operator++()
    {
        ++m_it;
        return *this;
    }
    bool operator==(const transform_row_iterator& other) const { return m_it == other.m_it; }
    bool operator!=(const transform_row_iterator& other) const { return !(*this == other); }
    uint32_t get_row_id() const { return m_it.get_table()->get_row_id(m_it.get_row()); }
    // The row's place in the table, from 0.
    uint64_t get_row() const { return m_it.get_row(); }

private:
    const_table_row_iter m_it;
    Transform m_transform;
};

// One row of a message's recipient table, read as a property object.
class recipient : public const_table_row {
public:
    explicit recipient(const const_table_row& row) : const_table_row(row) {}
};

// Where a message stands among the messages it is embedded in: its node id and the block of its
// sub-node tree, for each message from the outermost one down to itself.
using embedding_chain = std::vector<std::pair<node_id, uint64_t>>;

class message_transform_row {
public:
    message_transform_row(const shared_db_ptr& db, const std::shared_ptr<folder>& parent) : m_db(db), m_parent(parent) {}
    std::shared_ptr<message> operator()(const const_table_row_iter& it) const;

private:
    shared_db_ptr m_db;
    std::shared_ptr<folder> m_parent;
};

class attachment_transform_row {
public:
    attachment_transform_row(const node& n, const std::shared_ptr<message>& m) : m_node(n), m_message(m) {}
    std::shared_ptr<attachment> operator()(const const_table_row_iter& it) const;

private:
    node m_node;
    std::shared_ptr<message> m_message;
};

class recipient_transform_row {
public:
    std::shared_ptr<recipient> operator()(const const_table_row_iter& it) const
    {
        return std::make_shared<recipient>(*it);
    }
};

using message_iterator = transform_row_iterator<message_transform_row>;
using attachment_iterator = transform_row_iterator<attachment_transform_row>;
using recipient_iterator = transform_row_iterator<recipient_transform_row>;

// What a copy into another file left out, each also logged: properties whose named id does not
// resolve or that the target's map cannot take, and values of types that are not copied
// (PT_OBJECT outside what the copy rebuilds, PT_ERROR).
struct message_copy_result {
    uint64_t unresolved_named = 0;
    uint64_t skipped_values = 0;
};

class message : public std::enable_shared_from_this<message> {
    struct construct_tag {};

public:
    message(construct_tag, const node& n, const std::shared_ptr<folder>& parent, embedding_chain chain);
    static std::shared_ptr<message> open(const node& n, const std::shared_ptr<folder>& parent, embedding_chain chain);

    node_id get_id() const { return m_bag.get_node()->get_id(); }
    const property_bag& get_property_bag() const { return m_bag; }
    property_bag& get_property_bag() { return m_bag; }
    // Empty for an embedded message and one opened without its folder.
    std::shared_ptr<folder> get_parent() const { return m_parent; }
    // The read bit of PR_MESSAGE_FLAGS as it was at opening.
    bool get_read_flag() const { return m_read; }
    // 0 for a message of a folder, 1 for one embedded in it, and so on.
    size_t get_embedding_depth() const { return m_chain.size() - 1; }
    const embedding_chain& get_embedding_chain() const { return m_chain; }

    // key_not_found<unsigned int> when the message has no such table.
    std::shared_ptr<table_impl> get_attachment_table();
    std::shared_ptr<table_impl> get_recipient_table();
    // 0 when the table is absent; the engine's error when it is there but cannot be read.
    size_t attachment_count();
    size_t recipient_count();

    attachment_iterator attachment_begin();
    attachment_iterator attachment_end();
    recipient_iterator recipient_begin();
    recipient_iterator recipient_end();

    // Writing (pst/messaging/MessageWrite.cpp, MessageAttach.cpp). Each write lands in the
    // message's properties and, when the folder's contents table has a column for it, in the
    // message's row there; both reach the file through save and the database's commit.
    //
    // value addresses the scalar for PT_I2 (uint16_t), PT_LONG (int32_t), PT_BOOLEAN (one byte),
    // PT_I8 and PT_SYSTIME (int64_t, Unix seconds for PT_SYSTIME); for PT_STRING8 (std::string in
    // the file's 8-bit encoding), PT_UNICODE (DVWString), PT_BINARY (std::vector<uint8_t>) and the
    // multi-valued types (std::vector of uint16_t, uint32_t, uint64_t, Unix seconds as int64_t,
    // DVWString, or std::vector<uint8_t> for PT_MV_BINARY) it addresses a pointer to the container. An empty string writes nothing to the
    // properties but empties the row's cell; other types are ignored.
    void write_prop(uint32_t tag, const void* value);
    // Sizes the embedded messages added since the last save, saves the tables and the node, and
    // keeps the folder's unread count when the read bit changed.
    void save();
    // A row of the recipient table (row id = row count + 1) with a one-off entry id; its index.
    uint64_t add_recipient(DVWString displayName, int32_t recipientType, DVWString emailAddress, DVWString addressType);
    // A file attached by value. std::length_error, before anything changes, when the data is
    // larger than a value held in memory may be or its size would not fit PidTagAttachSize.
    void add_attachment(const DVWString& fileName, const DVWString& contentLocation, const DVWString& contentId,
                        const DVWString& longFileName, const DVWString& displayName, const DVWString& mimeType,
                        const std::vector<uint8_t>& data, const DVWString& extension, bool contactPhoto);
    // A new message embedded in a new attachment, without a parent folder; the caller fills and
    // saves it, and this message's save sizes its attachment.
    std::shared_ptr<message> add_embedded_message(const DVWString& messageClass);
    void ensure_attachment_table();
    // For a new message that is deleted after its filling failed: what was saved into it and into
    // its embedded messages but never reached the file's node tree is released, so the deletion,
    // which frees what the file's tree names, leaves no block behind.
    void abandon();

    // A deep copy of this message into target, a new message of another file (MessageCopy.h):
    // named properties are translated, embedded messages copied and saved; target is not saved.
    // Embedded messages past the depth cap or met again in their chain end the copy with
    // embedded_message_error; errors of either file end it too.
    message_copy_result copy_to(pst& sourceFile, const std::shared_ptr<message>& target, pst& targetFile);

private:
    friend class folder;
    // The message's row in its folder's contents table, when it has one with a column for the tag.
    std::optional<std::pair<std::shared_ptr<table_impl>, uint64_t>> mirrored_row(uint32_t tag);
    // Message class, times, flags and search key of a new message; with onlyAbsent, only those
    // the message does not hold yet.
    void write_new_message_props(const DVWString& messageClass, bool onlyAbsent = false);
    void write_new_message_props_held(const DVWString& messageClass, bool onlyAbsent);
    // PidTagHasAttachments and the has-attachments bit of the flags.
    void mark_has_attachments();
    // A new attachment sub-node with its row in the attachment table.
    property_bag new_attachment_node(node_id& id);
    std::shared_ptr<table_impl> open_subnode_table(std::shared_ptr<table_impl>& slot, node_id id);
    size_t count_subnode_table(std::shared_ptr<table_impl>& slot, node_id id);

    property_bag m_bag;
    std::shared_ptr<table_impl> m_attachment_table;
    std::shared_ptr<table_impl> m_recipient_table;
    std::shared_ptr<folder> m_parent;
    // Embedded messages added as attachments and not saved yet (the writing side fills it).
    std::list<std::pair<node_id, std::shared_ptr<message>>> m_pending_embedded;
    bool m_read = false;
    // The class of a new message whose class, times, flags and search key wait for its save.
    std::optional<DVWString> m_new_props_at_save;
    embedding_chain m_chain;
};

// A message over a node of the file (or an embedded message's sub-node), held by a new shared pointer.
std::shared_ptr<message> open_message(const node& n, const std::shared_ptr<folder>& parent);

// add_attachment through a shared message, for callers that hold one (the contact converters).
void AddAttachmentToSharedMessage(std::shared_ptr<message> m, const DVWString& fileName,
                                  const DVWString& contentLocation, const DVWString& contentId,
                                  const DVWString& longFileName, const DVWString& displayName,
                                  const DVWString& mimeType, const std::vector<uint8_t>& data, DVWString extension,
                                  bool contactPhoto);

// PidTagAttachSize of a by-value attachment: 12 + the data + 2 per UTF-16 unit of its strings +
// 1 for a contact photo; std::length_error at 2 GiB or more, which the 32-bit property cannot hold.
uint32_t by_value_attachment_size(uint64_t dataSize, uint64_t stringUnits, bool contactPhoto);

class attachment : public std::enable_shared_from_this<attachment> {
    struct construct_tag {};

public:
    attachment(construct_tag, property_bag bag, const std::shared_ptr<message>& owner);
    static std::shared_ptr<attachment> open(property_bag bag, const std::shared_ptr<message>& owner);

    node_id get_id() const { return m_bag.get_node()->get_id(); }
    const property_bag& get_property_bag() const { return m_bag; }
    property_bag& get_property_bag() { return m_bag; }
    std::shared_ptr<message> get_message() const { return m_message; }

    // The embedded message (no parent folder): std::bad_cast unless PR_ATTACH_METHOD is 5;
    // embedded_message_error past the depth cap or for a message of its own chain.
    std::shared_ptr<message> open_as_message();

    // True when the attachment holds content of its own: data by value, or (an OLE object) the
    // storage of an object kept with it. An embedded message is not content of this kind.
    bool has_content() const;
    // That content from its start: the by-value data as stored, or the whole object's storage,
    // the bytes other readers give for the attachment; key_not_found when it has none, or when
    // the sub-node its reference names is not there.
    hnid_stream_device open_content_stream();
    // The sub-node of an object's storage kept with the attachment (its data value a PT_OBJECT
    // reference, the attachment no embedded message); empty when it keeps none. key_not_found
    // when the reference names a sub-node that is not there.
    std::shared_ptr<node_impl> open_object_storage();

private:
    bool holds_object_storage() const;

    property_bag m_bag;
    std::shared_ptr<message> m_message;
};

}  // namespace pstsdk
