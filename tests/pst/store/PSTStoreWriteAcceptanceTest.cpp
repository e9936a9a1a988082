// Acceptance of writing a new PST: a file made by pstcat new through the writable store, filled by
// pstcat write with folders of messages with recipients and attachments (small ones on the heap,
// large ones in sub-nodes), is read back the same by our own reader (every property written), lspst,
// readpst -e -8, pffexport -d and pypff.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/messaging/WriteSupport.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/tools/PstWriteSpec.h"

using namespace VelmoorTest;

namespace pst_store_write_acceptance {
namespace {

// Writes a PST with the pstcat program and checks that several readers give back the same content.
// Messages() makes the test data once per test; Json() turns it into the spec that pstcat write
// consumes, and Lines() turns the same data into the text the peers' results are compared with.
// The fixture's SetUp runs new, write and check in that order, so each test starts from its own
// finished file. One test compares property by property through pstsdk, the other compares sorted
// text lines from lspst, readpst, pffexport and pypff.
constexpr size_t kFolders = 3;
// The totals are also spelled out as literals, in the "folders 3 messages 24" output and in the
// folder names expected from lspst, so a change to either constant must be carried there.
constexpr size_t kMessages = 8;

// Holds no bytes: the content follows from size and seed through PstWriteSpec::AttachmentPattern.
// The spec carries just these two numbers, and the tests generate the expected bytes from them
// again.
struct Attachment {
    std::string name;
    uint64_t size;
    uint32_t seed;
};

struct Recipient {
    std::string name;
    std::string email;
    // 1 is To, 2 is CC and 3 is BCC, as in kTypes below.
    int type;
};

// Expected values of one message. time is in Unix seconds; icon and topic travel as the extra
// properties 0x10800003 and 0x0070001F in the spec's props list.
struct Message {
    std::string folder;
    std::string subject;
    std::string body;
    int64_t time;
    int32_t icon;
    std::string topic;
    std::vector<Recipient> recipients;
    std::vector<Attachment> attachments;
};

// Every third message has three recipients, every second an attachment, every fourth a second
// one too large for the heap.
std::vector<Message> Messages()
{
    // The order matters: folder by folder, kMessages each, so message k of folder f (both from 1)
    // is at (f - 1) * kMessages + k - 1. Json() and the reader test index by this layout.
    std::vector<Message> all;
    for (size_t f = 1; f <= kFolders; ++f) {
        for (size_t k = 1; k <= kMessages; ++k) {
            const std::string id = std::to_string(f) + "." + std::to_string(k);
            // Values differ from message to message so that a mix-up shows. Message 2.3 gets time
            // 1700002003 and icon 203.
            Message m{"Folder " + std::to_string(f),
                      "Message " + id,
                      "Body of message " + id + ".\r\nSecond line of " + id + ".",
                      int64_t(1700000000 + f * 1000 + k),
                      int32_t(f * 100 + k),
                      "Topic " + id,
                      {},
                      {}};
            // Runs k % 3 + 1 times: k = 1 gives To and CC, k = 2 adds a BCC, k = 3 has a single
            // To.
            for (size_t i = 0; i <= k % 3; ++i)
                m.recipients.push_back({"Person " + id + "." + std::to_string(i),
                                        "p" + std::to_string(f) + std::to_string(k) + std::to_string(i) + "@example.com",
                                        int(1 + i % 3)});
            // Sizes run from 250 bytes at k = 1 to 550 at k = 7.
            if (k % 2 == 1)
                m.attachments.push_back({"f" + std::to_string(f) + "m" + std::to_string(k) + ".bin", 200 + k * 50,
                                         uint32_t(f * 100 + k)});
            // Holds for k = 3 and 7, both odd, so this is always the second attachment. Adding 50
            // keeps its seed apart from the small ones: message 1.3 uses 103 and 153.
            if (k % 4 == 3)
                m.attachments.push_back({"f" + std::to_string(f) + "m" + std::to_string(k) + "-large.bin", 6000 + k,
                                         uint32_t(f * 100 + k + 50)});
            all.push_back(std::move(m));
        }
    }
    return all;
}

std::string JsonText(const std::string& text)
{
    // Only CR and LF are escaped. Text used in the messages must therefore contain no quotes,
    // backslashes or other control characters; the names, subjects and topics are inserted without
    // even this step.
    std::string out;
    for (const char c : text)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Needs exactly the layout Messages() produces, since it reads kFolders runs of kMessages entries
// and takes each folder's name from the first message of its run.
std::string Json(const std::vector<Message>& messages)
{
    std::string json = "{\"folders\":[";
    for (size_t f = 0; f < kFolders; ++f) {
        json += std::string(f ? "," : "") + "{\"name\":\"" + messages[f * kMessages].folder +
                "\",\"class\":\"IPF.Note\",\"messages\":[";
        for (size_t k = 0; k < kMessages; ++k) {
            const Message& m = messages[f * kMessages + k];
            json += std::string(k ? "," : "") + "{\"subject\":\"" + m.subject + "\",\"body\":\"" + JsonText(m.body) +
                    "\",\"time\":" + std::to_string(m.time) +
                    ",\"props\":[{\"tag\":\"0x10800003\",\"int\":" + std::to_string(m.icon) +
                    "},{\"tag\":\"0x0070001F\",\"text\":\"" + m.topic + "\"}],\"recipients\":[";
            for (size_t i = 0; i < m.recipients.size(); ++i)
                json += std::string(i ? "," : "") + "{\"name\":\"" + m.recipients[i].name + "\",\"email\":\"" +
                        m.recipients[i].email + "\",\"type\":" + std::to_string(m.recipients[i].type) + "}";
            json += "],\"attachments\":[";
            for (size_t i = 0; i < m.attachments.size(); ++i)
                json += std::string(i ? "," : "") + "{\"name\":\"" + m.attachments[i].name + "\",\"size\":" +
                        std::to_string(m.attachments[i].size) + ",\"seed\":" + std::to_string(m.attachments[i].seed) + "}";
            json += "]}";
        }
        json += "]}";
    }
    return json + "]}";
}

uint32_t Crc(const std::vector<uint8_t>& bytes)
{
    // Same checksum as zlib.crc32 in the Python scripts, and unsigned as there, so the decimal
    // texts can be compared directly.
    return uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
}

// Must stay in step with esc() in the two Python scripts; a difference in either would make equal
// bodies compare as unequal.
std::string Escaped(std::string text)
{
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
        text.replace(at, 2, "\n");
    // Trailing line ends, blanks and NULs are dropped because readers may add them. This has to
    // come before the next loop, which turns line ends into visible characters that would no
    // longer be trimmed.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    // Each line end becomes a backslash and an 'n', which keeps a message on one line of output.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
        text.replace(at, 1, "\\n");
    return text;
}

// One line per message, as the peers' scripts print them, sorted: folder, subject, body, then
// name:size:crc32 of every attachment, sorted too (readpst gives them in reverse order).
std::string Lines(const std::vector<Message>& messages, bool withNames = true)
{
    std::vector<std::string> lines;
    for (const auto& m : messages) {
        std::vector<std::string> attachments;
        // With withNames false the name is empty but the colon stays, giving ":250:crc;" as the
        // pypff script prints it.
        for (const auto& a : m.attachments)
            attachments.push_back((withNames ? a.name : std::string()) + ":" + std::to_string(a.size) + ":" +
                                  std::to_string(Crc(PstWriteSpec::AttachmentPattern(a.size, a.seed))) + ";");
        // Sorted as text, not by size: "f1m3-large.bin" comes before "f1m3.bin" because '-' sorts
        // before '.'. The scripts sort the same strings.
        std::sort(attachments.begin(), attachments.end());
        std::string line = m.folder + "\t" + m.subject + "\t" + Escaped(m.body) + "\t";
        for (const auto& a : attachments)
            line += a;
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

// readpst -e writes one .eml per message into a folder of the folder's name.
constexpr const char* kReadpstLines =
    "import sys, os, zlib, email\n"
    "from email import policy\n"
    "def esc(t):\n"
    "    t = t.replace('\\r\\n', '\\n').rstrip('\\n \\x00')\n"
    "    return t.replace('\\n', '\\\\n')\n"
    "lines = []\n"
    "for root, dirs, files in os.walk(sys.argv[1]):\n"
    "    for f in files:\n"
    "        m = email.message_from_bytes(open(os.path.join(root, f), 'rb').read(), policy=policy.default)\n"
    "        body, atts = '', []\n"
    "        for part in m.walk():\n"
    "            if part.get_filename():\n"
    "                data = part.get_payload(decode=True)\n"
    "                atts.append('%s:%d:%d;' % (part.get_filename(), len(data), zlib.crc32(data)))\n"
    "            elif part.get_content_type() == 'text/plain' and not body:\n"
    "                body = part.get_content()\n"
    "        lines.append('%s\\t%s\\t%s\\t%s' % (os.path.basename(root), m['subject'], esc(body), ''.join(sorted(atts))))\n"
    "print(''.join(l + '\\n' for l in sorted(lines)), end='')\n";

// pypff: the folders below the top of the personal folders; its attachments carry no names.
constexpr const char* kPypffLines =
    "import sys, zlib, pypff\n"
    "def esc(t):\n"
    "    t = t.replace('\\r\\n', '\\n').rstrip('\\n \\x00')\n"
    "    return t.replace('\\n', '\\\\n')\n"
    "f = pypff.file(); f.open(sys.argv[1])\n"
    "r = f.get_root_folder()\n"
    "top = [r.get_sub_folder(i) for i in range(r.number_of_sub_folders) if r.get_sub_folder(i).name == 'Top of Personal Folders'][0]\n"
    "lines = []\n"
    "for i in range(top.number_of_sub_folders):\n"
    "    s = top.get_sub_folder(i)\n"
    "    for j in range(s.number_of_sub_messages):\n"
    "        m = s.get_sub_message(j)\n"
    "        body = m.plain_text_body or b''\n"
    "        if isinstance(body, bytes): body = body.decode('utf-8')\n"
    "        atts = []\n"
    "        for k in range(m.number_of_attachments):\n"
    "            a = m.get_attachment(k)\n"
    "            data = a.read_buffer(a.size)\n"
    "            atts.append(':%d:%d;' % (len(data), zlib.crc32(data)))\n"
    "        lines.append('%s\\t%s\\t%s\\t%s' % (s.name, m.subject, esc(body), ''.join(sorted(atts))))\n"
    "print(''.join(l + '\\n' for l in sorted(lines)), end='')\n";

std::string TextOf(const DVWString& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

// Gives each test a newly written PST in its own temporary directory. A fatal failure in SetUp
// keeps the test body from running, so the tests can rely on a file that was written and passed
// pstcat check.
class PSTStoreWriteAcceptance : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir / "written.pst";
        const std::string pstcat = VELMOOR_PSTCAT;
        // The name given here is the store's display name, which readpst later uses for its output
        // directory.
        ASSERT_EQ(RunCommand(pstcat + " new " + Quoted(path) + " 'Acceptance'").exitCode, 0);
        const auto spec = dir.WriteFile("spec.json", Json(messages));
        const CommandResult written = RunCommand(pstcat + " write " + Quoted(path) + " " + Quoted(spec));
        ASSERT_EQ(written.exitCode, 0) << written.output;
        // The exact text shows that pstcat took the whole spec, before any reader is involved.
        ASSERT_EQ(written.output, "folders 3 messages 24\n");
        const CommandResult check = RunCommand(pstcat + " check " + Quoted(path));
        ASSERT_EQ(check.exitCode, 0) << check.output;
    }

    TempDir dir;
    std::filesystem::path path;
    const std::vector<Message> messages = Messages();
};

TEST_F(PSTStoreWriteAcceptance, OurReaderGivesEveryPropertyBack)
{
    pstsdk::pst file(SystemPath(path));
    const auto top = file.open_root_folder()->open_sub_folder(u"Top of Personal Folders");
    // Counts across all folders, so messages must come back in the order they were written. It
    // advances in the loop header, which keeps it in step with the iterator.
    size_t n = 0;
    for (size_t f = 0; f < kFolders; ++f) {
        const auto folder = top->open_sub_folder(DraveneStringUtilities::UTF8ToWide(messages[f * kMessages].folder));
        // The count stored with the folder is checked separately from the messages actually found
        // by iterating.
        EXPECT_EQ(folder->get_property_bag().read_4byte_value(0x36020003), kMessages);
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it, ++n) {
            // Stops before messages[n] would read past the end if the file yields more messages
            // than were written.
            ASSERT_LT(n, messages.size());
            const Message& e = messages[n];
            SCOPED_TRACE(e.subject);
            const auto& m = *it;
            auto& bag = m->get_property_bag();
            EXPECT_EQ(TextOf(bag.read_string_prop(0x001A001F)), "IPM.Note");
            EXPECT_EQ(TextOf(bag.read_string_prop(0x0037001F)), e.subject);
            EXPECT_EQ(TextOf(bag.read_string_prop(0x1000001F)), e.body);
            EXPECT_EQ(TextOf(bag.read_string_prop(0x0070001F)), e.topic);
            EXPECT_EQ(int32_t(bag.read_4byte_value(0x10800003)), e.icon);
            // FILETIME of the Unix seconds written.
            const uint64_t filetime = (uint64_t(e.time) + 11644473600ull) * 10000000ull;
            // FILETIME counts 100-nanosecond steps from 1601, which is 11644473600 seconds before
            // the Unix epoch. 1700001001 becomes 13344474601 seconds, then 133444746010000000.
            // Both time properties are expected to hold the one time from the spec.
            EXPECT_EQ(bag.read_8byte_value(0x00390040), filetime);
            EXPECT_EQ(bag.read_8byte_value(0x0E060040), filetime);
            // Must be fatal, because the loop below indexes e.recipients with a counter bounded
            // only by the file's own recipients.
            ASSERT_EQ(m->recipient_count(), e.recipients.size());
            size_t r = 0;
            for (auto rit = m->recipient_begin(); rit != m->recipient_end(); ++rit, ++r) {
                EXPECT_EQ(TextOf((*rit)->read_string_prop(0x3001001F)), e.recipients[r].name);
                EXPECT_EQ(TextOf((*rit)->read_string_prop(0x3003001F)), e.recipients[r].email);
                EXPECT_EQ(int((*rit)->read_4byte_value(0x0C150003)), e.recipients[r].type);
            }
            ASSERT_EQ(m->attachment_count(), e.attachments.size());
            if (e.attachments.empty())
                continue;  // no attachment table to walk
            size_t a = 0;
            for (auto ait = m->attachment_begin(); ait != m->attachment_end(); ++ait, ++a) {
                const auto attachment = *ait;
                auto& abag = attachment->get_property_bag();
                EXPECT_EQ(TextOf(abag.read_string_prop(0x3707001F)), e.attachments[a].name);
                // Compares all bytes and not a checksum, for the small attachments as well as
                // those above 6000 bytes.
                EXPECT_EQ(abag.read_variable_value(pstsdk::tag_attach_data_binary),
                          PstWriteSpec::AttachmentPattern(e.attachments[a].size, e.attachments[a].seed));
            }
        }
    }
    // Catches missing messages; surplus ones already stopped at the check inside the loop.
    EXPECT_EQ(n, messages.size());
}

TEST_F(PSTStoreWriteAcceptance, ThePeersReadTheSameFoldersMessagesAndAttachments)
{
    // One missing tool skips the whole test. pypff is not asked for here, since its part at the
    // end is optional.
    if (!HaveTool("/usr/bin/lspst") || !HaveTool("/usr/bin/readpst") || !HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "the PST peer tools are not installed";
    // lspst: the folders and every message.
    const FolderListing listing = ListWithLspst(path);
    // A multiset, so a folder listed twice would also fail.
    EXPECT_EQ(listing.folders, (std::multiset<std::string>{"Folder 1", "Folder 2", "Folder 3"}));
    EXPECT_EQ(listing.messages, messages.size());

    // readpst -e -8: a message file each, with subject, body and attachments, below the store's name.
    const auto rp = dir / "rp";
    std::filesystem::create_directories(rp);
    ASSERT_EQ(RunCommand("/usr/bin/readpst -q -e -8 -j 0 -o " + Quoted(rp) + " " + Quoted(path)).exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_directory(rp / "Acceptance"));
    const auto readpstScript = dir.WriteFile("readpst_lines.py", kReadpstLines);
    // The script takes the folder name from the directory holding each message file, so its lines
    // have the same form as those of Lines().
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + Quoted(readpstScript) + " " + Quoted(rp)).output, Lines(messages));

    // pffexport -d: per message its body, its headers, its recipients and its attachments' bytes.
    ASSERT_EQ(RunCommand("/usr/bin/pffexport -q -d -t " + Quoted(dir / "px") + " " + Quoted(path)).exitCode, 0);
    std::vector<std::string> pffLines;
    std::map<int, size_t> pffTypes;
    // Turns the type names in Recipients.txt back into numbers. at() throws on any other name,
    // which fails the test.
    const std::map<std::string, int> kTypes = {{"To", 1}, {"CC", 2}, {"BCC", 3}};
    const auto top = dir / "px.export" / "Top of Personal Folders";
    // Directory iteration has no defined order, so the lines are collected first and sorted before
    // the comparison.
    for (const auto& folder : std::filesystem::directory_iterator(top)) {
        if (!folder.is_directory())
            continue;
        for (const auto& message : std::filesystem::directory_iterator(folder.path())) {
            if (!message.is_directory())
                continue;
            std::string subject;
            // The value is what follows the last tab of the "Subject:" line, which works because
            // the test's subjects contain no tabs.
            std::istringstream headers(ReadFile(message.path() / "OutlookHeaders.txt"));
            for (std::string line; std::getline(headers, line);)
                if (line.rfind("Subject:", 0) == 0)
                    subject = line.substr(line.find_last_of('\t') + 1);
            std::string line = folder.path().filename().string() + "\t" + subject + "\t" +
                               Escaped(ReadFile(message.path() / "Message.txt")) + "\t";
            std::map<std::string, std::string> attachments;
            if (std::filesystem::is_directory(message.path() / "Attachments"))
                for (const auto& a : std::filesystem::directory_iterator(message.path() / "Attachments")) {
                    const std::string name = a.path().filename().string();
                    // A listing of properties that pffexport places beside the attachments, not an
                    // attachment itself.
                    if (name == "ItemValues.txt")
                        continue;
                    const auto bytes = ReadFileBytes(a.path());
                    // Drops everything up to the first underscore, which is the prefix of the
                    // exported file name. Without an underscore find gives npos, npos + 1 is 0,
                    // and the whole name is kept.
                    attachments[name] = name.substr(name.find('_') + 1) + ":" + std::to_string(bytes.size()) + ":" +
                                        std::to_string(Crc(bytes)) + ";";
                }
            std::vector<std::string> sorted;
            for (const auto& [unused, text] : attachments)
                sorted.push_back(text);
            // The map is ordered by the prefixed file names, so the stripped texts need their own
            // sort to match Lines().
            std::sort(sorted.begin(), sorted.end());
            for (const auto& text : sorted)
                line += text;
            pffLines.push_back(line);
            std::istringstream recipients(ReadFile(message.path() / "Recipients.txt"));
            // Only the types are tallied here, over all messages together; names and addresses are
            // compared in the reader test.
            for (std::string l; std::getline(recipients, l);)
                if (l.rfind("Recipient type:", 0) == 0)
                    ++pffTypes[kTypes.at(l.substr(l.find_last_of('\t') + 1))];
            // The properties written beside the standard ones are there too.
            const std::string values = ReadFile(message.path() / "ItemValues.txt");
            // Checks only that the icon and topic entries exist. Their values are compared in the
            // reader test.
            EXPECT_NE(values.find("Entry type:\t\t\t0x00001080"), std::string::npos) << message.path();
            EXPECT_NE(values.find("Entry type:\t\t\t0x00000070"), std::string::npos) << message.path();
        }
    }
    std::sort(pffLines.begin(), pffLines.end());
    std::string pffText;
    for (const auto& l : pffLines)
        pffText += l + "\n";
    EXPECT_EQ(pffText, Lines(messages));
    // Each folder has 8 To, 6 CC and 3 BCC recipients, so the three folders together should give
    // 24, 18 and 9.
    std::map<int, size_t> types;
    for (const auto& m : messages)
        for (const auto& r : m.recipients)
            ++types[r.type];
    EXPECT_EQ(pffTypes, types);

    // pypff: the same messages and attachment bytes.
    if (RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0) {
        const auto script = dir.WriteFile("pypff_lines.py", kPypffLines);
        // Attachment names are left out on both sides, so attachments are matched by size and
        // checksum alone.
        EXPECT_EQ(RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(path)).output, Lines(messages, false));
    }
}

}  // namespace
}  // namespace pst_store_write_acceptance
