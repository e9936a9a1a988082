// Folders and messages described in JSON, written into a PST file through the messaging writers;
// pstcat write and the writer tests share it.
//
//   {"top": "Top of Personal Folders",             the root's sub-folder the folders go below
//    "folders": [{"name": "Inbox", "class": "IPF.Note",
//                 "folders": [ ...the same... ],
//                 "messages": [MESSAGE, ...]}]}
//   MESSAGE: {"class": "IPM.Note", "subject": "...", "body": "...", "time": UNIX SECONDS,
//             "read": true|false,
//             "recipients": [{"name": "...", "email": "...", "type": 1|2|3, "addrtype": "SMTP"}],
//             "attachments": [{"name": "...", "long_name": "...", "mime": "...",
//                              "text": "the bytes"  or  "size": N, "seed": S}],
//             "embedded": [MESSAGE, ...],
//             "props": [{"tag": "0x...", "int": N} | {"tag": "0x...", "text": "..."} | {"tag": "0x...", "hex": "00ff"}]}
// Generated attachment bytes are AttachmentPattern(size, seed).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"

namespace PstWriteSpec {

using Tree = boost::property_tree::ptree;

// The same size and seed give the same bytes, so a test can regenerate the expected contents
// instead of storing them. The arithmetic relies on unsigned 32-bit wrap-around. With seed 0 the
// state starts at 1 and the first step makes it 0x41C67EA6, so the first byte is 0xC6. Size 0
// gives an empty vector.
inline std::vector<uint8_t> AttachmentPattern(uint64_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of a generator with a power-of-two modulus
        // repeat after short cycles.
        b = uint8_t(state >> 16);
    }
    return bytes;
}

inline DVWString Wide(const std::string& utf8)
{
    return DraveneStringUtilities::UTF8ToWide(utf8);
}

// Totals of one Write call. Messages counts those created directly in a folder; embedded ones are
// filled through the same code but do not raise it.
struct Counts {
    uint64_t folders = 0;
    uint64_t messages = 0;
};

// For a string, write_prop is handed the address of a pointer to the string, not the string's own
// address, hence the extra variable p. Numeric properties are passed by the plain address of the
// value.
inline void WriteText(pstsdk::message& m, uint32_t tag, const std::string& utf8)
{
    const DVWString text = Wide(utf8);
    const DVWString* p = &text;
    m.write_prop(tag, &p);
}

// Reads two digits at a time, so "00ff" becomes the bytes 0x00 and 0xFF and an empty string
// becomes an empty vector. An odd length throws before anything is parsed.
inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw std::runtime_error("odd number of hex digits");
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline void FillMessage(pstsdk::message& m, const Tree& spec, Counts& counts, int depth);

// Keys missing from the description write nothing. The order matters: the raw "props" come after
// the named fields, and the read flag comes last because it builds on the flags the message holds
// by then.
inline void WriteProps(pstsdk::message& m, const Tree& spec)
{
    if (const auto subject = spec.get_optional<std::string>("subject"))
        WriteText(m, 0x0037001F, *subject);
    if (const auto body = spec.get_optional<std::string>("body"))
        WriteText(m, 0x1000001F, *body);
    // One number goes unchanged into both time properties, so the two agree.
    if (const auto time = spec.get_optional<int64_t>("time")) {
        m.write_prop(0x00390040, &*time);
        m.write_prop(0x0E060040, &*time);
    }
    if (const auto props = spec.get_child_optional("props")) {
        // The property tree keeps array elements as children with empty keys, so the key is
        // ignored. The first of "int", "text" and "hex" that is present and converts decides the
        // value; an entry with none of them writes nothing, and one without a tag throws.
        for (const auto& [unused, p] : *props) {
            const uint32_t tag = uint32_t(std::stoul(p.get<std::string>("tag"), nullptr, 16));
            if (const auto n = p.get_optional<int64_t>("int")) {
                // write_prop gets only an address, so the variable behind it must have the width
                // of the property's type. The number is therefore prepared in four widths before
                // one is picked.
                const int32_t v32 = int32_t(*n);
                const int64_t v64 = *n;
                const uint8_t v8 = uint8_t(*n != 0);
                const uint16_t v16 = uint16_t(*n);
                // The cast keeps the low 16 bits of the tag, which hold the property type:
                // 0x00390040 gives 0x0040.
                const uint16_t type = uint16_t(tag);
                // For a tag ending in 000B, "int": 5 is written as the single byte 1, as v8 holds
                // only whether the number is non-zero. Types not named here get the 32-bit form.
                m.write_prop(tag, type == 0x000B ? static_cast<const void*>(&v8)
                                  : type == 0x0002 ? static_cast<const void*>(&v16)
                                  : (type == 0x0014 || type == 0x0040) ? static_cast<const void*>(&v64)
                                                                       : static_cast<const void*>(&v32));
            } else if (const auto text = p.get_optional<std::string>("text")) {
                WriteText(m, tag, *text);
            } else if (const auto hex = p.get_optional<std::string>("hex")) {
                const std::vector<uint8_t> bytes = FromHex(*hex);
                // Binary values need the same pointer to a pointer as the strings in WriteText.
                const std::vector<uint8_t>* pointer = &bytes;
                m.write_prop(tag, &pointer);
            }
        }
    }
    // The present flags are read back and bit 0 is added, so other bits, including those a "props"
    // entry has just set, survive.
    if (spec.get<bool>("read", false)) {
        const int32_t flags = int32_t(m.get_property_bag().read_4byte_value(pstsdk::tag_message_flags) | 0x01);
        m.write_prop(pstsdk::tag_message_flags, &flags);
    }
}

// Fills the message but does not save it; the caller does that once this returns. Embedded
// messages are handled by recursion.
inline void FillMessage(pstsdk::message& m, const Tree& spec, Counts& counts, int depth)
{
    // A folder's message starts at depth 0, so 16 levels of embedding pass and the 17th throws,
    // which bounds the recursion.
    if (depth > 16)
        throw std::runtime_error("embedded messages nested too deep");
    WriteProps(m, spec);
    if (const auto recipients = spec.get_child_optional("recipients")) {
        for (const auto& [unused, r] : *recipients)
            m.add_recipient(Wide(r.get<std::string>("name", "")), r.get<int32_t>("type", 1),
                            Wide(r.get<std::string>("email", "")), Wide(r.get<std::string>("addrtype", "SMTP")));
    }
    if (const auto attachments = spec.get_child_optional("attachments")) {
        for (const auto& [unused, a] : *attachments) {
            std::vector<uint8_t> data;
            // "text" wins over "size". With neither, the pattern has size 0 and the attachment is
            // empty.
            if (const auto text = a.get_optional<std::string>("text"))
                data.assign(text->begin(), text->end());
            else
                data = AttachmentPattern(a.get<uint64_t>("size", 0), a.get<uint32_t>("seed", 0));
            const DVWString name = Wide(a.get<std::string>("name", ""));
            // Without a "long_name" the short name serves as both.
            m.add_attachment(name, u"", u"", Wide(a.get<std::string>("long_name", a.get<std::string>("name", ""))), name,
                             Wide(a.get<std::string>("mime", "")), data, u"", false);
        }
    }
    if (const auto embedded = spec.get_child_optional("embedded")) {
        for (const auto& [unused, e] : *embedded) {
            const auto inner = m.add_embedded_message(Wide(e.get<std::string>("class", "IPM.Note")));
            FillMessage(*inner, e, counts, depth + 1);
            // The inner message is saved before the outer one, whose save runs only after
            // FillMessage has returned to its caller.
            inner->save();
        }
    }
}

// Creates the folder, then its messages, then its sub-folders, and saves it last, so children are
// saved before their parent. A folder without a "name" throws.
inline void WriteFolder(const std::shared_ptr<pstsdk::folder>& parent, const Tree& spec, Counts& counts, int depth)
{
    if (depth > 32)
        throw std::runtime_error("folders nested too deep");
    const auto f = parent->create_sub_folder(Wide(spec.get<std::string>("name")), Wide(spec.get<std::string>("class", "")));
    ++counts.folders;
    if (const auto messages = spec.get_child_optional("messages")) {
        for (const auto& [unused, m] : *messages) {
            const auto created = f->create_message(Wide(m.get<std::string>("class", "IPM.Note")));
            FillMessage(*created, m, counts, 0);
            created->save();
            ++counts.messages;
            // Commits at the engine's own limit keep memory flat however many messages come.
            if (f->get_property_bag().get_node()->get_db()->pending_blocks_over_limit()) {
                // The folder is saved first so that the commit takes in its state so far. As
                // commits can happen midway, an exception later in the run does not undo the
                // messages already committed.
                f->save();
                f->get_property_bag().get_node()->get_db()->commit(false);
            }
        }
    }
    if (const auto folders = spec.get_child_optional("folders")) {
        for (const auto& [unused, sub] : *folders)
            WriteFolder(f, sub, counts, depth + 1);
    }
    f->save();
}

// Writes the description into the open (writable) file; the caller commits.
inline Counts Write(pstsdk::pst& file, std::istream& json)
{
    Tree spec;
    // The whole description is parsed before the file is touched, so malformed JSON throws with
    // nothing written. A missing folder name, by contrast, shows up only when its turn comes,
    // after earlier folders were created.
    boost::property_tree::read_json(json, spec);
    Counts counts;
    const auto root = file.open_root_folder();
    const auto top = root->open_sub_folder(Wide(spec.get<std::string>("top", "Top of Personal Folders")));
    if (const auto folders = spec.get_child_optional("folders")) {
        for (const auto& [unused, f] : *folders)
            WriteFolder(top, f, counts, 0);
    }
    // Saving goes from the inside out here too: the top folder, then the root.
    top->save();
    root->save();
    return counts;
}

}  // namespace PstWriteSpec
