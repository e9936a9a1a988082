// pstcat write fills a file made from the program's empty PST with messages of 0, 1 and 40
// recipients and 0, 1 and 30 attachments (3,579 B, 3,580 B, 9 MB) and embedded messages two deep;
// readpst, pffexport and pypff read the same names, bytes, recipients, subjects and bodies, and so
// does our own reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/pst/messaging/MessageWriteFixtures.h"
#include "pst/messaging/WriteSupport.h"
#include "tests/tools/PstWriteSpec.h"

using namespace VelmoorTest;

namespace pstcat_write_test {
namespace {

// The content is not stored: size and seed go into the JSON for the writer, and the checks compute
// the same bytes again with AttachmentPattern. Names must be unique over all messages, embedded
// ones included, because the pffexport and readpst checks find files by name alone.
struct ExpectedAttachment {
    std::string name;
    uint64_t size;
    uint32_t seed;
};

// There is one entry in recipientTypes per recipient, 1 for To, 2 for CC and 3 for BCC, so its
// length is also the expected recipient count. Embedded messages are not listed here; the test
// adds them to "Forty" by hand.
struct ExpectedMessage {
    std::string subject;
    std::string body;
    std::vector<int> recipientTypes;
    std::vector<ExpectedAttachment> attachments;
};

// The order matters: the test gives the embedded message to index 2 and compares the messages read
// back by position.
std::vector<ExpectedMessage> Messages()
{
    ExpectedMessage none{"None", "zero", {}, {}};
    ExpectedMessage one{"One", "one body", {1}, {{"one.bin", 3579, 1}}};
    ExpectedMessage forty{"Forty", "forty body", {}, {}};
    // The types go round 1, 2, 3, which makes 14 To, 13 CC and 13 BCC.
    for (int i = 0; i < 40; ++i)
        forty.recipientTypes.push_back(1 + i % 3);
    for (uint32_t i = 0; i < 30; ++i) {
        // The first attachment has 9,000,000 bytes, then 3,579 and 3,580 alternate. The seeds run
        // from 10 to 39, clear of the 1, 2 and 3 used elsewhere, so no two attachments share a
        // seed and a mix-up shows in the bytes.
        const uint64_t size = i == 0 ? 9000000 : (i % 2 ? 3579 : 3580);
        forty.attachments.push_back({"att" + std::to_string(100 + i) + ".bin", size, i + 10});
    }
    return {none, one, forty};
}

// Strings go into the JSON unescaped, so subjects, bodies and names must not contain quotes,
// backslashes or control characters. The embedded argument is the finished JSON of a nested
// message, or empty for none, which is how a message two deep is built from the inside out.
std::string MessageJson(const ExpectedMessage& m, const std::string& embedded)
{
    std::string json = "{\"subject\":\"" + m.subject + "\",\"body\":\"" + m.body + "\",\"time\":1700000000,\"recipients\":[";
    for (size_t i = 0; i < m.recipientTypes.size(); ++i)
        json += std::string(i ? "," : "") + "{\"name\":\"Person " + std::to_string(i) + "\",\"email\":\"p" +
                std::to_string(i) + "@example.com\",\"type\":" + std::to_string(m.recipientTypes[i]) + "}";
    json += "],\"attachments\":[";
    for (size_t i = 0; i < m.attachments.size(); ++i)
        json += std::string(i ? "," : "") + "{\"name\":\"" + m.attachments[i].name + "\",\"size\":" +
                std::to_string(m.attachments[i].size) + ",\"seed\":" + std::to_string(m.attachments[i].seed) + "}";
    json += "],\"embedded\":[" + embedded + "]}";
    return json;
}

// Every named attachment of every .eml below the folder (nested messages included), written
// out as NAME under the output folder.
constexpr const char* kSplitEml =
    "import sys, os, re, email\n"
    "from email import policy\n"
    "out = sys.argv[2]\n"
    "def walk(part):\n"
    "    if part.is_multipart() or part.get_content_type() == 'message/rfc822':\n"
    "        for p in part.get_payload():\n"
    "            walk(p)\n"
    "        return\n"
    "    name = part.get_filename()\n"
    "    if name:\n"
    "        open(os.path.join(out, name), 'wb').write(part.get_payload(decode=True))\n"
    "for root, dirs, files in os.walk(sys.argv[1]):\n"
    "    for f in files:\n"
    "        data = open(os.path.join(root, f), 'rb').read()\n"
    // readpst begins a nested message with an mbox separator line, which is no header.
    "        data = re.sub(rb'(Content-Type: message/rfc822\\r?\\n\\r?\\n)>From [^\\n]*\\n', rb'\\1', data)\n"
    "        walk(email.message_from_bytes(data, policy=policy.compat32))\n";

// Prints one line per message: subject, body and attachment sizes, parted by tabs. It visits the
// messages of folders only and does not open embedded ones, so the test expects three lines. A
// body with a line break would spoil the format.
constexpr const char* kPypffMessages =
    "import sys, pypff\n"
    "f = pypff.file(); f.open(sys.argv[1])\n"
    "def walk(folder):\n"
    "    for i in range(folder.number_of_sub_folders):\n"
    "        s = folder.get_sub_folder(i)\n"
    "        for j in range(s.number_of_sub_messages):\n"
    "            m = s.get_sub_message(j)\n"
    "            body = m.plain_text_body or b''\n"
    "            if isinstance(body, bytes): body = body.decode('utf-8', 'replace')\n"
    "            sizes = ','.join(str(m.get_attachment(k).size) for k in range(m.number_of_attachments))\n"
    "            print('%s\\t%s\\t%s' % (m.subject, body.rstrip('\\x00'), sizes))\n"
    "        walk(s)\n"
    "walk(f.get_root_folder())\n";

TEST(PstcatWrite, PeersReadWhatTheWritersWrote)
{
    TemplateFile t;
    // Our own handle is closed before another process writes to the file; t.Open() below reads it
    // afresh.
    t.file.reset();
    const auto messages = Messages();
    const ExpectedMessage deepest{"Deepest", "deep body", {2}, {{"deep.txt", 10, 3}}};
    const ExpectedMessage inner{"Inner", "inner body", {1}, {{"inner.bin", 3580, 2}}};
    std::string json = "{\"folders\":[{\"name\":\"Peers\",\"class\":\"IPF.Note\",\"messages\":[";
    for (size_t i = 0; i < messages.size(); ++i) {
        const std::string embedded = i == 2 ? MessageJson(inner, MessageJson(deepest, "")) : "";
        json += std::string(i ? "," : "") + MessageJson(messages[i], embedded);
    }
    json += "]}]}";
    const auto spec = t.dir.WriteFile("spec.json", json);
    const CommandResult written = RunCommand(std::string(VELMOOR_PSTCAT) + " write " + Quoted(t.path) + " " + Quoted(spec));
    ASSERT_EQ(written.exitCode, 0) << written.output;
    // Only the three messages directly in the folder are counted, not the two embedded ones.
    EXPECT_EQ(written.output, "folders 1 messages 3\n");
    t.ExpectCheckClean();

    // For the tools whose output is searched at every depth, the embedded messages count like the
    // others.
    std::vector<ExpectedMessage> all = messages;
    all.push_back(inner);
    all.push_back(deepest);

    // Our reader: every message with its recipients and attachments.
    {
        t.Open();
        const auto folder = t.Root()->open_sub_folder(W("Top of Personal Folders"))->open_sub_folder(W("Peers"));
        std::vector<std::shared_ptr<pstsdk::message>> read;
        for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
            read.push_back(*it);
        ASSERT_EQ(read.size(), 3u);
        // Counts the messages checked: three in the folder plus Inner and Deepest make 5. An
        // embedded message that was missing would not show in the attachment comparison, as it is
        // not in e.attachments.
        size_t k = 0;
        // A std::function, captured by reference, because the lambda calls itself for embedded
        // messages. An ASSERT in it leaves only the current call, not the test.
        std::function<void(const std::shared_ptr<pstsdk::message>&, const ExpectedMessage&)> check =
            [&](const std::shared_ptr<pstsdk::message>& m, const ExpectedMessage& e) {
                SCOPED_TRACE(e.subject);
                ++k;
                auto& bag = m->get_property_bag();
                EXPECT_EQ(bag.read_string_prop(0x0037001F), W(e.subject.c_str()));
                EXPECT_EQ(bag.read_string_prop(0x1000001F), W(e.body.c_str()));
                ASSERT_EQ(m->recipient_count(), e.recipientTypes.size());
                size_t r = 0;
                for (auto it = m->recipient_begin(); it != m->recipient_end(); ++it, ++r)
                    EXPECT_EQ(int((*it)->read_4byte_value(0x0C150003)), e.recipientTypes[r]);
                size_t a = 0;
                if (m->attachment_count() == 0)
                    return;
                for (auto it = m->attachment_begin(); it != m->attachment_end(); ++it) {
                    const auto attachment = *it;
                    auto& abag = attachment->get_property_bag();
                    if (abag.read_4byte_value(pstsdk::tag_attach_method) == 5) {
                        // The parent decides what is expected: "Forty" holds Inner, and Inner
                        // holds Deepest. The continue leaves a unchanged, so ordinary attachments
                        // are matched in order wherever the embedded one stands.
                        check(attachment->open_as_message(), e.subject == "Forty" ? inner : deepest);
                        continue;
                    }
                    // Has to stop the call, since the next line indexes with a.
                    ASSERT_LT(a, e.attachments.size());
                    const auto& x = e.attachments[a++];
                    EXPECT_EQ(abag.read_string_prop(0x3707001F), W(x.name.c_str()));
                    EXPECT_EQ(abag.read_variable_value(pstsdk::tag_attach_data_binary), PstWriteSpec::AttachmentPattern(x.size, x.seed));
                }
                EXPECT_EQ(a, e.attachments.size());
            };
        for (size_t i = 0; i < 3; ++i)
            check(read[i], messages[i]);
        EXPECT_EQ(k, 5u);
        t.file.reset();
    }

    // pffexport: every attachment's name and bytes, every recipient row with its type.
    if (HaveTool("/usr/bin/pffexport")) {
        // The exit code is not looked at; the files found below decide.
        RunCommand("/usr/bin/pffexport -q -t " + Quoted(t.dir / "px") + " " + Quoted(t.path));
        std::map<std::string, std::vector<uint8_t>> files;
        std::vector<std::string> recipientTypes;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(t.dir / "px.export")) {
            const std::string name = entry.path().filename().string();
            // The name after the first underscore is the key. Embedded messages are no regular
            // files here, and their own attachments are reached by the recursion.
            if (entry.path().parent_path().filename() == "Attachments" && entry.is_regular_file() && name.find('_') != std::string::npos)
                files[name.substr(name.find('_') + 1)] = ReadFileBytes(entry.path());
            if (name == "Recipients.txt") {
                std::istringstream lines(ReadFile(entry.path()));
                for (std::string line; std::getline(lines, line);)
                    if (line.rfind("Recipient type:", 0) == 0)
                        recipientTypes.push_back(line.substr(line.find_last_of('\t') + 1));
            }
        }
        size_t attachments = 0;
        std::map<std::string, size_t> types;
        for (const auto& e : all) {
            for (const auto& x : e.attachments) {
                ++attachments;
                // Ending the test on a missing name also keeps files[x.name] from inserting an
                // empty entry, which would falsify the size compared below.
                ASSERT_TRUE(files.count(x.name)) << x.name;
                EXPECT_EQ(files[x.name], PstWriteSpec::AttachmentPattern(x.size, x.seed)) << x.name;
            }
            for (const int type : e.recipientTypes)
                ++types[type == 1 ? "To" : type == 2 ? "CC" : "BCC"];
        }
        // One attachment in "One", 30 in "Forty" and one in each embedded message make 33; a
        // larger number means files nobody wrote.
        EXPECT_EQ(files.size(), attachments);
        std::map<std::string, size_t> seen;
        for (const auto& type : recipientTypes)
            ++seen[type];
        // Only totals are compared, not which message a row belongs to: 16 To, 14 CC and 13 BCC.
        EXPECT_EQ(seen, types);
    }

    // readpst: the same names and bytes from its messages.
    if (HaveTool("/usr/bin/readpst")) {
        // Both folders must exist first: readpst writes its .eml files into rp, and the script
        // opens its output files directly in rpfiles.
        std::filesystem::create_directories(t.dir / "rp");
        std::filesystem::create_directories(t.dir / "rpfiles");
        RunCommand("/usr/bin/readpst -q -e -8 -j 0 -o " + Quoted(t.dir / "rp") + " " + Quoted(t.path));
        const auto script = t.dir.WriteFile("split.py", kSplitEml);
        RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(t.dir / "rp") + " " + Quoted(t.dir / "rpfiles"));
        for (const auto& e : all)
            for (const auto& x : e.attachments)
                EXPECT_EQ(ReadFileBytes(t.dir / "rpfiles" / x.name), PstWriteSpec::AttachmentPattern(x.size, x.seed)) << x.name;
    }

    // pypff: subjects, bodies and attachment sizes (its version in Debian reads no recipients).
    if (RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0) {
        const auto script = t.dir.WriteFile("msgs.py", kPypffMessages);
        const std::string out = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(t.path)).output;
        std::string expected;
        for (const auto& e : messages) {
            std::string sizes;
            for (const auto& x : e.attachments)
                sizes += (sizes.empty() ? "" : ",") + std::to_string(x.size);
            // Stands for the embedded message, which has to come last in the list of sizes. Its
            // real size is replaced by 0 in the output below, so a line ending in ",3579,N"
            // becomes ",3579,0" whatever N is.
            if (e.subject == "Forty")
                sizes += ",0";
            expected += e.subject + "\t" + e.body + "\t" + sizes + "\n";
        }
        // The embedded message's attachment size is the sum the writer stored, not data bytes.
        std::string got;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Forty", 0) == 0)
                line = line.substr(0, line.rfind(',')) + ",0";
            got += line + "\n";
        }
        EXPECT_EQ(got, expected);
    }
}

// Two runs of the writer give their messages different search keys: the keys are not a fixed
// sequence every process repeats.
TEST(PstcatWrite, SeparateRunsWriteDifferentSearchKeys)
{
    // Each file is filled by its own pstcat process from the same spec, so the input cannot be
    // what makes the keys differ.
    TemplateFile first;
    TemplateFile second;
    first.file.reset();
    second.file.reset();
    // A folder name and a subject are all the spec gives, and the writer must accept that.
    const auto spec = first.dir.WriteFile("spec.json", "{\"folders\":[{\"name\":\"K\",\"messages\":[{\"subject\":\"s\"}]}]}");
    std::vector<std::vector<uint8_t>> keys;
    for (TemplateFile* t : {&first, &second}) {
        ASSERT_EQ(RunCommand(std::string(VELMOOR_PSTCAT) + " write " + Quoted(t->path) + " " + Quoted(spec)).exitCode, 0);
        t->Open();
        const auto folder = t->Root()->open_sub_folder(W("Top of Personal Folders"))->open_sub_folder(W("K"));
        keys.push_back((*folder->message_begin())->get_property_bag().read_variable_value(pstsdk::tag_search_key));
        t->file.reset();
    }
    // A search key has 16 bytes. Both entries of keys exist here, because a failed run ends the
    // test inside the loop.
    EXPECT_EQ(keys[0].size(), 16u);
    EXPECT_NE(keys[0], keys[1]);
}

}  // namespace
}  // namespace pstcat_write_test
