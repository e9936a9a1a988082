// Random sequences of the PST messaging writers against a model, in a file made from the
// program's empty PST: folders created, messages created, every typed writer, recipients,
// attachments, embedded messages, saves and commits; after each commit the file is opened again,
// every folder, message, property, recipient and attachment of the model is read back and
// compared, and the written-file invariants are checked. An input is a sequence of operations:
// one byte choosing the operation, then two 16-bit arguments.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text/StringConversions.h"
#include "fuzz/OpReader.h"
#include "platform/HostPath.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/TimeValues.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/tools/PstCheck.h"

namespace {

// Memory and time per input stay bounded: few operations, small values, few commits.
constexpr size_t kMaxOps = 160;
// Steps stop once this many commits are done, but Finish adds one of its own, so a run makes at
// most five.
constexpr int kMaxCommits = 4;
// Counts top-level messages over the whole run; embedded ones are held down by the depth and
// attachment limits instead.
constexpr size_t kMaxMessages = 24;
constexpr size_t kMaxEmbeddedDepth = 3;

// Aborts rather than throws, so the catch blocks below can't swallow a mismatch. The temporary
// folder is then left in place with the file that failed.
[[noreturn]] void Broken(const std::string& what)
{
    std::fprintf(stderr, "pst_write_messages: %s\n", what.c_str());
    std::abort();
}

// What one message should read back as. The same object is shared by its folder's list (or its
// parent's attachment) and by Run's stack, so a write recorded through the stack shows up in the
// tree that Verify walks.
struct ModelMessage {
    pstsdk::node_id id = 0;
    // Tag -> the value's bytes as read back (4-byte values little-endian).
    std::map<uint32_t, std::vector<uint8_t>> props;
    // Kept apart from props because these are read back as a list of strings, not as raw bytes.
    std::map<uint32_t, std::vector<DVWString>> multiStrings;
    std::vector<std::pair<DVWString, int32_t>> recipients;
    // Attachments in order: by value (name, data) or an embedded message.
    struct Attachment {
        DVWString name;
        std::vector<uint8_t> data;
        std::shared_ptr<ModelMessage> embedded;
    };
    std::vector<Attachment> attachments;
};

struct ModelFolder {
    DVWString name;
    std::vector<std::shared_ptr<ModelMessage>> messages;
};

std::vector<uint8_t> Le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Le64(uint64_t v)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// Bytes step by 31 and wrap at 256: seed 10 gives 10, 41, 72. A size of 0 gives an empty vector.
std::vector<uint8_t> Pattern(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 31);
    return bytes;
}

// Letters cycle from A to Z, and each seventh character is moved up by 0x3A0 so the text isn't
// plain ASCII: Text(8, 0) is ABCDEF, U+03E7, H. No surrogates arise, so one character is one
// UTF-16 unit.
DVWString Text(uint32_t length, uint32_t seed)
{
    DVWString text;
    for (uint32_t i = 0; i < length; ++i)
        text.push_back(char16_t(0x41 + (seed + i) % 26 + ((i % 7 == 6) ? 0x3A0 : 0)));
    return text;
}

// Checks one message and calls itself for embedded ones. Properties are checked from the model's
// side only, so extra ones in the file go unnoticed, while recipients and attachments must also
// match in number and order.
void Compare(pstsdk::message& m, const ModelMessage& expected, size_t depth)
{
    auto& bag = m.get_property_bag();
    for (const auto& [tag, value] : expected.props) {
        if (!bag.prop_exists(tag))
            Broken("a written property is missing");
        // The low 16 bits of a tag are its type: 0x66010003 has type 0x0003.
        const uint16_t type = uint16_t(tag);
        const std::vector<uint8_t> got = pstsdk::property_bag::is_inline_type(type)
                                             ? Le32(uint32_t(bag.read_4byte_value(tag)))
                                             : bag.read_variable_value(tag);
        if (type == pstsdk::prop_type_wstring) {
            if (bag.read_string_prop(tag) != DraveneStringUtilities::UTF16LEBytesToWide(value.data(), value.size()))
                Broken("a string property differs");
        } else if (got != value) {
            Broken("a property differs");
        }
    }
    for (const auto& [tag, values] : expected.multiStrings) {
        if (bag.read_mv_string_prop(tag) != values)
            Broken("a multi-valued string differs");
    }
    if (m.recipient_count() != expected.recipients.size())
        Broken("recipient count differs");
    size_t r = 0;
    for (auto it = m.recipient_begin(); r < expected.recipients.size() && it != m.recipient_end(); ++it, ++r) {
        const auto row = *it;
        if (row->read_string_prop(pstsdk::tag_display_name) != expected.recipients[r].first ||
            int32_t(row->read_4byte_value(0x0C150003)) != expected.recipients[r].second)
            Broken("a recipient differs");
    }
    if (m.attachment_count() != expected.attachments.size())
        Broken("attachment count differs");
    if (expected.attachments.empty())
        return;
    size_t a = 0;
    for (auto it = m.attachment_begin(); it != m.attachment_end(); ++it, ++a) {
        const auto attachment = *it;
        const auto& x = expected.attachments[a];
        auto& abag = attachment->get_property_bag();
        // For an embedded message only its content is compared; the name and data checks below are
        // for attachments by value.
        if (x.embedded) {
            if (depth > kMaxEmbeddedDepth)
                Broken("embedded messages deeper than written");
            Compare(*attachment->open_as_message(), *x.embedded, depth + 1);
            continue;
        }
        // An empty name writes no property, as an empty string does everywhere.
        const DVWString name = abag.prop_exists(0x3704001F) ? abag.read_string_prop(0x3704001F) : DVWString {};
        if (name != x.name)
            Broken("an attachment name differs");
        // A missing data property counts as empty, which is what an attachment made with zero
        // bytes is expected to give.
        const std::vector<uint8_t> data = abag.prop_exists(0x37010102) ? abag.read_variable_value(0x37010102) : std::vector<uint8_t>{};
        if (data != x.data)
            Broken("attachment data differs");
    }
}

// Reads the committed file through a handle of its own, so nothing cached by the writer can hide a
// bad write. Folders are found by name and messages by the node id noted at creation.
void Verify(const std::string& path, const std::vector<ModelFolder>& folders)
{
    const auto db = pstsdk::open_db_file(DVPlatform::FromHostPath(path), true);
    // The structure is checked first, so a damaged layout is reported as such and not as a
    // differing property further on.
    for (const std::string& violation : PstCheck::Checker(db).Run())
        Broken(violation);
    pstsdk::pst file(db);
    const auto top = file.open_root_folder()->open_sub_folder(u"Top of Personal Folders");
    for (const auto& expected : folders) {
        const auto f = top->open_sub_folder(expected.name);
        // The number of messages is held twice, as rows of the contents table and as a property of
        // the folder, and both must agree with the model.
        if (f->get_contents_table()->size() != expected.messages.size())
            Broken("message count differs");
        if (f->get_property_bag().read_4byte_value(pstsdk::tag_content_count) != expected.messages.size())
            Broken("content count differs");
        for (const auto& m : expected.messages)
            Compare(*pstsdk::open_message(pstsdk::node(db->open_node(m->id)), f), *m, 0);
    }
}

// Applies each operation to the file and to the model alike. At most one chain of messages is open
// at a time, and the writers act on its innermost message, doing nothing when there is none.
class Run {
public:
    explicit Run(std::string path) : path_(std::move(path)) { Open(); }

    // A tag is the property id in the high 16 bits and the type in the low 16: op 2 with a = 9
    // writes 0x66010003. Each type has its own eight ids, so an id never changes type, and a
    // repeated write replaces the earlier value.
    void Step(uint32_t op, uint32_t a, uint32_t b)
    {
        switch (op) {
        case 0: CreateFolder(a); break;
        case 1: CreateMessage(a); break;
        case 2: WriteFixed((0x6600u + a % 8) << 16 | 0x0003, b); break;
        case 3: WriteFixed((0x6608u + a % 8) << 16 | 0x000B, b & 1); break;
        case 4: WriteFixed((0x6618u + a % 8) << 16 | 0x0002, b); break;
        case 5: WriteString((0x6620u + a % 8) << 16 | 0x001F, Text(b % 2400, a)); break;
        case 6: WriteBinary((0x6628u + a % 8) << 16 | 0x0102, Pattern((a * 13 + b) % 9000, b)); break;
        // b counts days from a start about 463 days before 1970, so the times include negative
        // ones (b = 0 is -40000000 seconds) and ones past 32 bits.
        case 7: WriteEight((0x6630u + a % 8) << 16 | 0x0040, int64_t(b) * 86400 - 40000000, true); break;
        // a sits above bit 20 and b below it, so they never overlap: a = 1, b = 2 gives 0x100002.
        case 8: WriteEight((0x6638u + a % 8) << 16 | 0x0014, int64_t(a) << 20 | b, false); break;
        case 9: WriteMultiStrings((0x6640u + a % 8) << 16 | 0x101F, b); break;
        case 10: AddRecipient(a, b); break;
        case 11: AddAttachment(a, b); break;
        case 12: AddEmbedded(); break;
        case 13: SaveCurrent(); break;
        default: Commit(); break;
        }
    }
    // Verifies whatever was written since the last commit; an input with no operations still gets
    // one commit and check.
    void Finish() { Commit(); }
    int commits = 0;

private:
    void Open()
    {
        file_ = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(DVPlatform::FromHostPath(path_), false));
        top_ = file_->open_root_folder()->open_sub_folder(u"Top of Personal Folders");
        open_.clear();
        stack_.clear();
    }

    // Only the names F0 to F5 occur (a = 8 gives F2), so repeats are common. A repeated name keeps
    // its single model entry and messages, which means creating it again must leave its contents
    // in place.
    void CreateFolder(uint32_t a)
    {
        const DVWString name = u"F" + DraveneStringUtilities::UTF8ToWide(std::to_string(a % 6));
        SaveChain();
        const auto f = top_->create_sub_folder(name, u"IPF.Note");
        open_[name] = f;
        for (const auto& m : folders_)
            if (m.name == name)
                return;
        folders_.push_back({name, {}});
    }

    void CreateMessage(uint32_t a)
    {
        if (folders_.empty() || messages_ >= kMaxMessages)
            return;
        SaveChain();
        auto& target = folders_[a % folders_.size()];
        // After a commit open_ is empty, so the folder is reopened on first use. Being a
        // reference, f also stores it in the map, where Commit finds it to save.
        auto& f = open_[target.name];
        if (!f)
            f = top_->open_sub_folder(target.name);
        const auto m = f->create_message(u"IPM.Note");
        auto model = std::make_shared<ModelMessage>();
        model->id = m->get_id();
        target.messages.push_back(model);
        ++messages_;
        stack_.push_back({m, model});
    }

    bool HaveCurrent() const { return !stack_.empty(); }
    // Valid only while the stack isn't empty, as is Model below; each writer checks HaveCurrent
    // first.
    pstsdk::message& Current() { return *stack_.back().first; }
    ModelMessage& Model() { return *stack_.back().second; }

    void WriteFixed(uint32_t tag, uint32_t value)
    {
        if (!HaveCurrent())
            return;
        const uint16_t type = uint16_t(tag);
        const int32_t v32 = int32_t(value);
        const uint8_t v8 = uint8_t(value);
        const uint16_t v16 = uint16_t(value);
        Current().write_prop(tag, type == 0x000B ? static_cast<const void*>(&v8)
                                  : type == 0x0002 ? static_cast<const void*>(&v16)
                                                   : static_cast<const void*>(&v32));
        // The model holds the value widened with zeros to four bytes, as Compare reads it: a
        // 2-byte 0xFFFF becomes FF FF 00 00.
        Model().props[tag] = Le32(type == 0x0002 ? v16 : type == 0x000B ? v8 : value);
    }

    void WriteString(uint32_t tag, const DVWString& text)
    {
        if (!HaveCurrent())
            return;
        // For strings, binaries and string lists write_prop is given the address of a pointer to
        // the value, not of the value itself.
        const DVWString* p = &text;
        Current().write_prop(tag, &p);
        // An empty string leaves the property as it was.
        if (!text.empty())
            Model().props[tag] = DraveneStringUtilities::WideToUTF16LEBytes(text);
    }

    void WriteBinary(uint32_t tag, const std::vector<uint8_t>& bytes)
    {
        if (!HaveCurrent())
            return;
        const std::vector<uint8_t>* p = &bytes;
        Current().write_prop(tag, &p);
        // Unlike an empty string, an empty binary is recorded, so the property must exist and read
        // back empty.
        Model().props[tag] = bytes;
    }

    void WriteEight(uint32_t tag, int64_t value, bool time)
    {
        if (!HaveCurrent())
            return;
        Current().write_prop(tag, &value);
        // A time is handed over as time_t but read back as a FILETIME, so the model converts it;
        // other values are kept as they are.
        Model().props[tag] = Le64(time ? pstsdk::time_t_to_filetime(value) : uint64_t(value));
    }

    void WriteMultiStrings(uint32_t tag, uint32_t b)
    {
        if (!HaveCurrent())
            return;
        std::vector<DVWString> values;
        // Makes none to four strings, each one longer than the last: b = 19 gives four, of lengths
        // 2, 3, 4 and 5. The first may be empty, as with b = 1.
        for (uint32_t i = 0; i < b % 5; ++i)
            values.push_back(Text((b >> 3) % 40 + i, i));
        const std::vector<DVWString>* p = &values;
        Current().write_prop(tag, &p);
        Model().multiStrings[tag] = values;
    }

    void AddRecipient(uint32_t a, uint32_t b)
    {
        if (!HaveCurrent() || Model().recipients.size() >= 12)
            return;
        const DVWString name = Text(a % 30, b);
        const int32_t type = int32_t(1 + b % 3);
        Current().add_recipient(name, type, u"x@example.com", u"SMTP");
        Model().recipients.push_back({name, type});
    }

    void AddAttachment(uint32_t a, uint32_t b)
    {
        if (!HaveCurrent() || Model().attachments.size() >= 8)
            return;
        const DVWString name = Text(a % 12, b);
        const std::vector<uint8_t> data = Pattern((a * 131 + b) % 12000, a);
        // The last argument varies with b but isn't in the model: name and data must read back the
        // same either way.
        Current().add_attachment(name, u"", u"", u"", u"", u"", data, u"", (b & 1) != 0);
        Model().attachments.push_back({name, data, nullptr});
    }

    void AddEmbedded()
    {
        if (!HaveCurrent() || stack_.size() > kMaxEmbeddedDepth || Model().attachments.size() >= 8)
            return;
        const auto inner = Current().add_embedded_message(u"IPM.Note");
        auto model = std::make_shared<ModelMessage>();
        model->id = inner->get_id();
        // Must come before the push below: until then Model() is the parent, afterwards it is the
        // embedded message itself.
        Model().attachments.push_back({u"", {}, model});
        stack_.push_back({inner, model});
    }

    void SaveCurrent()
    {
        if (!HaveCurrent())
            return;
        Current().save();
        // An embedded message is closed and its parent becomes current again; the outermost one
        // stays open, so it can be changed and saved a second time.
        if (stack_.size() > 1)
            stack_.pop_back();
    }

    // Saves the current message and every message it is embedded in, innermost first.
    void SaveChain()
    {
        while (!stack_.empty()) {
            stack_.back().first->save();
            stack_.pop_back();
        }
    }

    // Saves from the inside out, messages, then their folders, then the top folder, before the
    // database commit. The handles are dropped before Verify, and the file is opened anew for the
    // next steps.
    void Commit()
    {
        SaveChain();
        for (auto& [name, f] : open_)
            if (f)
                f->save();
        top_->save();
        file_->get_db()->commit(true);
        ++commits;
        file_.reset();
        top_.reset();
        open_.clear();
        Verify(path_, folders_);
        Open();
    }

    std::string path_;
    std::shared_ptr<pstsdk::pst> file_;
    std::shared_ptr<pstsdk::folder> top_;
    // Folders opened or created since the last commit, by name; Commit saves them and empties the
    // map.
    std::map<DVWString, std::shared_ptr<pstsdk::folder>> open_;
    // The open chain, outermost message first and current one last, each paired with its model.
    std::vector<std::pair<std::shared_ptr<pstsdk::message>, std::shared_ptr<ModelMessage>>> stack_;
    // The whole expected content; unlike the handles it outlives each commit, so every Verify
    // covers all earlier work too.
    std::vector<ModelFolder> folders_;
    size_t messages_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Must be a writable array, since mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/velmoor-fuzz-pstwrite-XXXXXX";
    if (::mkdtemp(dir) == nullptr)
        return 0;
    const std::string path = std::string(dir) + "/w.pst";
    if (DraveneMIMEEngineCommon::CreatePSTFromTemplate(DVPlatform::FromHostPath(path)) == 0) {
        OpReader ops(data, size);
        try {
            Run run(path);
            for (size_t n = 0; n < kMaxOps && ops.more() && run.commits < kMaxCommits; ++n) {
                // Maps the byte to 0 to 14 (17 becomes 2); 14 falls to the default case of Step, a
                // commit.
                const uint32_t op = ops.take(1) % 15;
                const uint32_t a = ops.take(2);
                const uint32_t b = ops.take(2);
                run.Step(op, a, b);
            }
            run.Finish();
        } catch (const std::exception& e) {
            // The writers refuse only what they must (sizes past their limits); on a file made
            // from the template nothing here reaches those limits, so a refusal is a fault.
            Broken(std::string("a writer failed: ") + e.what());
        }
    }
    // With an error code remove_all reports a file system failure there instead of throwing out of
    // the fuzz target.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
