// The MIME edge set (tests/converters/mail/mime_edge, and S/MIME messages made with openssl at
// test time) written into one PST by the converter, then read by the independent readers
// (pffexport -d, readpst, pypff) and by our own, and written back to MIME: every output parses
// without a defect and differs from its input only as the survival table allows.
#include <gtest/gtest.h>

#include <gmime/gmime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "converters/mail/GMimeToPSTMessageConverter.h"
#include "converters/mail/PSTMessageConversion.h"
#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "pst/messaging/Message.h"
#include "pst/ndb/DbContext.h"
#include "pst/store/PSTTemplateFile.h"
#include "tests/assets/mime/MimeTestHelpers.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"

using namespace VelmoorTest;
using namespace DraveneMIMEEngineCommon;

namespace gmimetopstpeers {

constexpr uint32_t kSubject = 0x0037001F;
constexpr uint32_t kTransportHeaders = 0x007D001F;

std::string U(const std::u16string& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Taking each byte as unsigned keeps both digit indexes between 0 and 15: 0xE9 becomes e9.
std::string Hex(const std::string& bytes)
{
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reads each byte as the code point of the same number, as ISO 8859-1 does. ASCII passes through
// unchanged, and higher bytes become two.
std::string Latin1ToUTF8(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // The top two bits go into the lead byte and the low six into the second: 0xE9 gives
            // 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Binary mode keeps CRLF as it is, which the byte comparisons below depend on. A file that cannot
// be opened reads as an empty text, so callers that care about the difference must check that it
// exists.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct EdgeMessage {
    // The fixture's file name. It labels failures, forms the names of the files handed to the
    // comparison script, and picks out the signed message for its extra check.
    std::string name;
    std::string text;
};

// The kept fixtures, then a signed and an encrypted message made with openssl.
std::vector<EdgeMessage> EdgeSet(const TempDir& dir)
{
    std::vector<EdgeMessage> set;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(VELMOOR_MIME_EDGE))
        paths.push_back(entry.path());
    // A directory is listed in no particular order. Sorting gives the same sequence on each run,
    // and the test addresses messages by their index in it.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths)
        set.push_back({path.filename().string(), ReadAll(path)});
    if (!HaveTool("/usr/bin/openssl"))
        return set;
    const auto key = dir / "key.pem";
    const auto cert = dir / "cert.pem";
    const auto body = dir / "body.txt";
    // The stream is a temporary, so it is closed at the end of the statement and the text is on
    // disk before openssl reads it.
    std::ofstream(body, std::ios::binary) << "Content-Type: text/plain\r\n\r\nSigned text\r\n";
    // A self-signed certificate. The key has no passphrase and the subject is given on the command
    // line, so the command does not stop to ask. The same certificate serves to sign one message
    // and to encrypt the other.
    RunCommand("/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=edge -keyout " + Quoted(key) +
               " -out " + Quoted(cert));
    const std::string who = " -from ann@example.org -to bob@example.org";
    RunCommand("/usr/bin/openssl smime -sign -in " + Quoted(body) + " -signer " + Quoted(cert) + " -inkey " + Quoted(key) +
               who + " -subject Signed -out " + Quoted(dir / "signed.eml"));
    RunCommand("/usr/bin/openssl smime -encrypt -aes256 -in " + Quoted(body) + who + " -subject Sealed -out " +
               Quoted(dir / "sealed.eml") + " " + Quoted(cert));
    set.push_back({"signed.eml", ReadAll(dir / "signed.eml")});
    set.push_back({"sealed.eml", ReadAll(dir / "sealed.eml")});
    return set;
}

TEST(GMimeToPSTPeers, EdgeSetReadsInEveryReaderAndRoundTrips)
{
    TempDir dir;
    const auto set = EdgeSet(dir);
    // Catches a fixture folder that is empty or mostly missing, with which the loops below would
    // pass without testing much.
    ASSERT_GE(set.size(), 30u);
    const auto path = dir / "edge.pst";
    ASSERT_EQ(CreatePSTFromTemplate(SystemPath(path)), 0);
    // Filled in the order of the set, so entry i is the header block of message i when the export
    // is checked.
    std::vector<std::string> headerBlocks;
    {
        // This writing copy lives only inside the block and is released before the file is opened
        // again for reading.
        auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), false));
        auto folder = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->create_sub_folder(u"Edge", u"IPF.Note");
        for (const auto& edge : set) {
            SCOPED_TRACE(edge.name);
            const auto parsed = ParseMessage(edge.text);
            ASSERT_TRUE(parsed);
            auto message = folder->create_message(u"IPM.Note");
            GMimeToPSTMessageConverter converter(*file);
            EXPECT_EQ(converter.Convert(parsed.get(), message, true), 0);
            message->save();
            // GMime hands over a newly allocated string, which must be released with g_free. It is
            // copied now because the parsed message ends with this pass of the loop.
            char* block = g_mime_header_list_to_string(g_mime_object_get_header_list(GMIME_OBJECT(parsed.get())), nullptr);
            headerBlocks.push_back(block ? block : "");
            g_free(block);
        }
        folder->save();
        file->get_db()->commit(true);
    }

    // Our own reader, and MIME again: no defect, every difference a row of the survival table.
    auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), true));
    auto folder = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->open_sub_folder(u"Edge");
    std::vector<std::shared_ptr<pstsdk::message>> messages;
    for (auto it = folder->message_begin(); it != folder->message_end(); ++it)
        messages.push_back(*it);
    // From here on messages[i] is compared with set[i], which relies on equal counts and on the
    // folder giving its messages in the order they were created.
    ASSERT_EQ(messages.size(), set.size());
    for (size_t i = 0; i < set.size(); ++i) {
        SCOPED_TRACE(set[i].name);
        const auto parsed = ParseMessage(set[i].text);
        // The text belongs to the parsed message, which must stay alive while it is used. A
        // message without a subject gives null here and is expected to be stored with an empty
        // one.
        const char* subject = g_mime_message_get_subject(parsed.get());
        EXPECT_EQ(U(messages[i]->get_property_bag().read_string_prop(kSubject)), subject ? subject : "");
        std::ostringstream out;
        ASSERT_EQ(ConvertPSTMessageToMIME(out, *messages[i], true, nullptr, false), 0);
        const auto input = dir / ("in-" + set[i].name);
        const auto output = dir / ("out-" + set[i].name);
        std::ofstream(input, std::ios::binary) << set[i].text;
        std::ofstream(output, std::ios::binary) << out.str();
        // The script prints one line per difference. Those that begin with "row " are allowed by
        // the survival table, and a line of another form is reported as a failure.
        const auto compared = RunCommand(std::string("/usr/bin/python3 ") + VELMOOR_MIME_ROUND_TRIP + " " + Quoted(input) + " " +
                                         Quoted(output));
        EXPECT_EQ(compared.exitCode, 0);
        std::istringstream lines(compared.output);
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.rfind("row ", 0), 0u) << line;
        // The signature covers the exact bytes of the signed part, so it verifies only if that
        // part came back unchanged. The option -noverify leaves out the check of the certificate's
        // chain, which a self-signed one would fail, but not the check of the signature.
        if (set[i].name == "signed.eml")
            EXPECT_EQ(RunCommand("/usr/bin/openssl smime -verify -noverify -in " + Quoted(output) + " -out /dev/null").exitCode, 0);
    }

    // Our own reader and the way back to MIME have been checked by now, so they count even where
    // the tools are missing.
    if (!HaveTool("/usr/bin/pffexport") || !HaveTool("/usr/bin/readpst"))
        GTEST_SKIP() << "pffexport or readpst is not installed";
    // pffexport -d: the header block as GMime lists it, every recipient with its type, the
    // attachments' bytes, and every property we wrote with its type.
    RunCommand("/usr/bin/pffexport -q -d -t " + Quoted(dir / "px") + " " + Quoted(path));
    // pffexport adds .export to the name given with -t.
    const auto exported = dir / "px.export" / "Top of Personal Folders" / "Edge";
    for (size_t i = 0; i < set.size(); ++i) {
        SCOPED_TRACE(set[i].name);
        char number[32];
        // The export numbers messages from one with five digits, so index 0 is Message00001.
        std::snprintf(number, sizeof number, "Message%05zu", i + 1);
        const auto item = exported / number;
        ASSERT_TRUE(std::filesystem::exists(item));
        // Raw 8-bit header text is stored as the Western text it was read as.
        EXPECT_EQ(ReadAll(item / "InternetHeaders.txt"), g_utf8_validate(headerBlocks[i].data(), -1, nullptr)
                                                              ? headerBlocks[i]
                                                              : Latin1ToUTF8(headerBlocks[i]));

        std::string expectedRecipients;
        // Indexed by the recipient type: 1 is To, 2 is CC, 3 is BCC. The mask drops higher bits
        // and keeps the index inside the four entries.
        static const char* const kTypes[] = {"", "To", "CC", "BCC"};
        if (messages[i]->recipient_count() > 0)
            for (auto it = messages[i]->recipient_begin(); it != messages[i]->recipient_end(); ++it)
                expectedRecipients += "Display name:\t\t" + U((*it)->read_string_prop(0x3001001F)) + "\nEmail address:\t\t" +
                                      U((*it)->read_string_prop(0x3003001F)) + "\nAddress type:\t\tSMTP\nRecipient type:\t\t" +
                                      kTypes[(*it)->read_4byte_value(0x0C150003) & 3] + "\n\n";
        if (!expectedRecipients.empty())
            EXPECT_EQ(ReadAll(item / "Recipients.txt"), expectedRecipients);

        // Compared as multisets because the exported files need not come in the order of the
        // attachments, while two attachments with equal bytes must still be counted twice. Only
        // attachments stored by value (method 1) take part.
        std::multiset<std::string> ours, theirs;
        if (messages[i]->attachment_count() > 0)
            for (auto it = messages[i]->attachment_begin(); it != messages[i]->attachment_end(); ++it)
                // pffexport writes no file for an empty one.
                if ((*it)->get_property_bag().read_4byte_value(0x37050003) == 1 &&
                    (*it)->get_property_bag().prop_exists(0x37010102))
                    ours.insert(Text((*it)->get_property_bag().read_variable_value(0x37010102)));
        // Directories are passed over, and so is ItemValues.txt, which is the export's own listing
        // and not an attachment.
        if (std::filesystem::exists(item / "Attachments"))
            for (const auto& entry : std::filesystem::directory_iterator(item / "Attachments"))
                if (entry.is_regular_file() && entry.path().filename() != "ItemValues.txt")
                    theirs.insert(ReadAll(entry.path()));
        EXPECT_EQ(ours, theirs);

        const auto values = ParseItemValues(item / "ItemValues.txt");
        // Checks that pffexport lists each property of the message under the same tag, which
        // includes the type. The values are not compared here.
        for (const uint32_t tag : messages[i]->get_property_bag().list_prop_tags())
            EXPECT_TRUE(values.count(tag)) << std::hex << tag;
    }

    // readpst -e -8 writes each message as a file.
    std::filesystem::create_directories(dir / "rp");
    const auto readpst = RunCommand("/usr/bin/readpst -j 0 -e -8 -q -o " + Quoted(dir / "rp") + " " + Quoted(path) + " >/dev/null");
    EXPECT_EQ(readpst.exitCode, 0);
    // With -e a message becomes one file, so the count of files must equal the count of messages.
    size_t written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "rp"))
        written += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(written, set.size());

    // pypff: the same subjects, plain bodies and attachment sizes.
    const auto script = dir / "read.py";
    // Subject and body are printed in hexadecimal, so a tab or line break inside them cannot
    // disturb the layout of one line per message with three tabbed fields.
    std::ofstream(script) << "import sys, pypff\n"
                             "f = pypff.file(); f.open(sys.argv[1])\n"
                             "root = f.get_root_folder()\n"
                             "top = [root.get_sub_folder(i) for i in range(root.number_of_sub_folders) if root.get_sub_folder(i).name == 'Top of Personal Folders'][0]\n"
                             "box = [top.get_sub_folder(i) for i in range(top.number_of_sub_folders) if top.get_sub_folder(i).name == 'Edge'][0]\n"
                             "def size(a):\n"
                             "    try:\n"
                             "        return str(a.size)\n"
                             "    except OSError:\n"
                             "        return 'none'\n"
                             "for i in range(box.number_of_sub_messages):\n"
                             "    m = box.get_sub_message(i)\n"
                             "    body = (m.plain_text_body or b'').rstrip(b'\\0')\n"
                             "    sizes = ','.join(size(m.get_attachment(k)) for k in range(m.number_of_attachments))\n"
                             "    print('%s\\t%s\\t%s' % ((m.subject or '').encode('utf-8').hex(), body.hex(), sizes))\n";
    std::istringstream lines(RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(path)).output);
    size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        // Stops before a surplus line could index past the messages.
        ASSERT_LT(i, messages.size());
        SCOPED_TRACE(set[i].name);
        const auto& bag = messages[i]->get_property_bag();
        std::string expected = Hex(U(bag.read_string_prop(kSubject))) + "\t" +
                               Hex(bag.prop_exists(0x1000001F) ? U(bag.read_string_prop(0x1000001F)) : "") + "\t";
        // pypff gives a file's data size (an embedded message's is its own count, "*" here); it
        // cannot size an empty file, which the writers store without a data value.
        std::string sizes;
        if (messages[i]->attachment_count() > 0)
            for (auto it = messages[i]->attachment_begin(); it != messages[i]->attachment_end(); ++it) {
                const auto attachment = *it;
                const auto& a = attachment->get_property_bag();
                sizes += sizes.empty() ? "" : ",";
                // An attachment that is not stored by value gets a star, because its size in
                // pypff's output has no counterpart here.
                if (a.read_4byte_value(0x37050003) != 1)
                    sizes += "*";
                else if (a.prop_exists(0x37010102))
                    sizes += std::to_string(a.read_variable_value(0x37010102).size());
                else
                    sizes += "none";
            }
        std::string got = line;
        // Puts a star into pypff's line wherever ours has one. With sizes 120,*,7 and a line
        // ending in 120,3456,7 the star is at offset 4, and the text from there to the next comma
        // is replaced. Going from left to right keeps the offsets of later stars right, since
        // earlier numbers have already shrunk to one character.
        for (size_t star = sizes.find('*'); star != std::string::npos; star = sizes.find('*', star + 1)) {
            const size_t at = expected.size() + star;
            const size_t end = got.find(',', at);
            got.replace(at, (end == std::string::npos ? got.size() : end) - at, "*");
        }
        EXPECT_EQ(got, expected + sizes);
    }
    // Fewer lines than messages would otherwise pass, as the loop checks just the lines it gets.
    EXPECT_EQ(i, set.size());
}

// 5,000 messages of the seeded benchmark corpus through a PST and back, committed every 1,000.
TEST(GMimeToPSTPeers, CorpusRoundTrips)
{
    TempDir dir;
    ASSERT_EQ(RunCommand(std::string("/usr/bin/python3 ") + VELMOOR_MAKE_CORPUS + " --out " + Quoted(dir / "corpus") +
                         " --messages 5000 --min-kb 1 --max-kb 6 --folders 1 >/dev/null")
                  .exitCode,
              0);
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "corpus" / "files"))
        if (entry.is_regular_file())
            sources.push_back(entry.path());
    // Sorted so that the order does not depend on the file system. The ids collected below pair
    // with the sources by position.
    std::sort(sources.begin(), sources.end());
    ASSERT_EQ(sources.size(), 5000u);

    const auto path = dir / "corpus.pst";
    ASSERT_EQ(CreatePSTFromTemplate(SystemPath(path)), 0);
    std::vector<pstsdk::node_id> ids;
    {
        auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), false));
        auto folder = file->open_root_folder()->open_sub_folder(u"Top of Personal Folders")->create_sub_folder(u"Corpus", u"IPF.Note");
        for (const auto& source : sources) {
            const auto parsed = ParseMessage(ReadAll(source));
            auto message = folder->create_message(u"IPM.Note");
            GMimeToPSTMessageConverter converter(*file);
            ASSERT_EQ(converter.Convert(parsed.get(), message, true), 0) << source;
            message->save();
            // Kept so that the messages can be opened one by one later, in the order of the
            // sources, without going through the folder.
            ids.push_back(message->get_id());
            // Folder and file are written after 1,000, 2,000 and so on up to 5,000 messages, which
            // tests repeated commits into a growing file. The save and commit after the loop take
            // in whatever a total that is no multiple of 1,000 would leave over.
            if (ids.size() % 1000 == 0) {
                folder->save();
                file->get_db()->commit(true);
            }
        }
        folder->save();
        file->get_db()->commit(true);
    }

    std::filesystem::create_directories(dir / "in");
    std::filesystem::create_directories(dir / "out");
    auto file = std::make_shared<pstsdk::pst>(pstsdk::open_db_file(SystemPath(path), true));
    size_t i = 0;
    for (const auto id : ids) {
        // Opened directly by node id, so the pairing with the sources does not rest on the order
        // in which the folder lists its messages.
        const auto message = pstsdk::open_message(pstsdk::node(file->get_db()->open_node(id)), nullptr);
        std::ostringstream out;
        ASSERT_EQ(ConvertPSTMessageToMIME(out, *message, true, nullptr, false), 0) << sources[i];
        // The same number names the source in one folder and the result in the other, which lets
        // the script match them. It also keeps sources from different corpus folders apart if
        // their names are equal.
        const std::string name = std::to_string(i) + ".eml";
        std::filesystem::copy_file(sources[i], dir / "in" / name);
        std::ofstream(dir / "out" / name, std::ios::binary) << out.str();
        ++i;
    }
    const auto compared = RunCommand(std::string("/usr/bin/python3 ") + VELMOOR_MIME_ROUND_TRIP + " " + Quoted(dir / "in") +
                                     " " + Quoted(dir / "out"));
    EXPECT_EQ(compared.exitCode, 0);
    std::istringstream lines(compared.output);
    size_t rows = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("row ", 0) == 0)
            ++rows;
        else
            ADD_FAILURE() << line;
    }
    // Expects on average at least one allowed difference per message, so a script that compared
    // nothing and still ended with 0 does not pass.
    EXPECT_GE(rows, 5000u);
}

}  // namespace gmimetopstpeers
