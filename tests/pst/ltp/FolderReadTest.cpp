// Folders and messages of builder stores read through pstcat tree and pstcat dump, against the
// builder's manifest and the independent readers (lspst, pypff, pffexport -d, readpst -e -8), and
// hand-made hierarchies: search folders, a folder without a name and a hierarchy cycle.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "core/text/StringConversions.h"
#include "pst/ltp/Folder.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstHierarchyFixtures.h"
#include "tests/pst/PstReadFixtures.h"
#include "tests/pstbuilder/LtpWriter.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

const char* const kCafe = "Caf\xC3\xA9 \xE2\x82\xAC report";

struct BuiltStore {
    std::filesystem::path path;
    StoreManifest manifest;
};

BuiltStore BuildMixedStore(const TempDir& dir, Variant variant, Crypt crypt)
{
    auto folders = GenerateFolders(3, 4, 11);
    folders[0].subfolders = GenerateFolders(1, 2, 13);
    folders[0].subfolders[0].name = "Nested";
    folders[1].messages[0].subject = kCafe;
    folders[1].messages[0].senderName = "J\xC3\xA9r\xC3\xB4me";
    folders[1].messages[1].attachments.push_back({"big.bin", Bytes(20000, 0x5A)});
    StoreOptions options;
    options.ndb.variant = variant;
    options.ndb.crypt = crypt;
    options.ndb.xblockEntryLimit = 4;
    options.ndb.subnodeEntryLimit = 3;
    BuiltStore built;
    built.path = WriteBytes(dir / "store.pst", BuildStore(options, folders, &built.manifest));
    return built;
}

bool Ascii(const std::string& s)
{
    for (char c : s)
        if (uint8_t(c) >= 0x80)
            return false;
    return true;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

struct DumpedMessage {
    std::string path;
    uint32_t nid = 0;
    std::map<uint32_t, std::string> props;  // tag (id << 16 | type) -> value as printed
    size_t attachments = 0;
};

std::vector<DumpedMessage> ParseDump(const std::string& output)
{
    std::vector<DumpedMessage> messages;
    bool inMessage = false;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("message\t", 0) == 0) {
            DumpedMessage m;
            const size_t tab = line.find('\t', 8);
            m.path = line.substr(8, tab - 8);
            m.nid = uint32_t(std::stoul(line.substr(tab + 1), nullptr, 16));
            messages.push_back(m);
            inMessage = true;
        } else if (line.rfind("attachment\t", 0) == 0) {
            ++messages.back().attachments;
            inMessage = false;
        } else if (line.rfind("recipient\t", 0) == 0) {
            inMessage = false;
        } else if (inMessage && line.rfind("  ", 0) == 0) {
            const size_t tab = line.find('\t');
            messages.back().props[uint32_t(std::stoul(line.substr(2, tab - 2), nullptr, 16))] = line.substr(tab + 1);
        }
    }
    return messages;
}

std::string FileTimeText(uint64_t filetime)
{
    const std::time_t t = std::time_t(filetime / 10000000ull) - 11644473600ll;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// Every variant and every encoding once.
const std::pair<Variant, Crypt> kStoreCases[] = {
    {Variant::Ansi, Crypt::Cyclic}, {Variant::Unicode, Crypt::Permute}, {Variant::Ost2013, Crypt::None}};

TEST(PstFolders, TreeAgreesWithTheManifestLspstAndPypff)
{
    TempDir dir;
    const bool havePypff = RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0;
    const auto script = dir.WriteFile("tree.py", kPypffFolderTreeScript);
    for (const auto& [variant, crypt] : kStoreCases) {
        const BuiltStore built = BuildMixedStore(dir, variant, crypt);
        const auto tree = RunCommand(std::string(VELMOOR_PSTCAT) + " tree " + Quoted(built.path));
        ASSERT_EQ(tree.exitCode, 0);
        std::ostringstream expected;
        for (const auto& f : built.manifest.folders) {
            const std::string path = f.path.empty() ? f.name : built.manifest.topFolderName + "/" + f.path;
            expected << "F\t" << path << "\t" << f.messageCount << "\t" << f.subfolderCount << "\n";
        }
        expected << "F\tSearch Root\t0\t0\n";
        EXPECT_EQ(tree.output, expected.str()) << VariantName(variant) << " " << CryptName(crypt);
        // pff-tools find no items in OST 2013 files; pypff reads the PST variants.
        if (havePypff && variant != Variant::Ost2013) {
            const auto run = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(built.path));
            EXPECT_EQ(tree.output, run.output) << VariantName(variant) << " " << CryptName(crypt);
        }
        if (HaveTool("/usr/bin/lspst")) {
            // lspst: every folder by name, and every message once.
            const FolderListing lspst = ListWithLspst(built.path);
            std::vector<std::string> treeLines;
            std::istringstream ours(tree.output);
            for (std::string line; std::getline(ours, line);)
                treeLines.push_back(line);
            const FolderListing our = ListingOfTreeLines(treeLines);
            EXPECT_EQ(lspst.folders, our.folders) << VariantName(variant);
            EXPECT_EQ(lspst.messages, our.messages) << VariantName(variant);
        }
    }
}

std::string TextOf(const Bytes& raw, uint32_t tag)
{
    if ((tag & 0xFFFF) == 0x001F)
        return DraveneStringUtilities::UTF16LEBytesToUTF8(raw.data(), raw.size());
    return DraveneStringUtilities::BytesToUTF8(raw, DraveneStringUtilities::EncodingForCodePage(1252));
}

TEST(PstFolders, DumpAgreesWithTheManifestAndTheIndependentReaders)
{
    TempDir dir;
    const bool havePypff = RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0;
    const auto script = dir.WriteFile("msgs.py",
                                      "import sys, pypff\n"
                                      "f = pypff.file(); f.open(sys.argv[1])\n"
                                      "def walk(folder, path):\n"
                                      "    for i in range(folder.number_of_sub_folders):\n"
                                      "        sub = folder.get_sub_folder(i)\n"
                                      "        p = path + '/' + sub.name if path else sub.name\n"
                                      "        for k in range(sub.number_of_sub_messages):\n"
                                      "            m = sub.get_sub_message(k)\n"
                                      "            b = m.plain_text_body or b''\n"
                                      "            print('%s\\t%s\\t%s\\t%s\\t%d\\t%d' % (p, m.subject, m.sender_name, m.delivery_time, len(b), m.number_of_attachments))\n"
                                      "        walk(sub, p)\n"
                                      "walk(f.get_root_folder(), '')\n");
    for (const auto& [variant, crypt] : kStoreCases) {
        const std::string what = VariantName(variant) + " " + CryptName(crypt);
        const BuiltStore built = BuildMixedStore(dir, variant, crypt);
        const auto dump = RunCommand(std::string(VELMOOR_PSTCAT) + " dump " + Quoted(built.path));
        ASSERT_EQ(dump.exitCode, 0) << what;
        const auto messages = ParseDump(dump.output);
        ASSERT_EQ(messages.size(), built.manifest.messages.size()) << what;
        const uint16_t str = variant == Variant::Ansi ? 0x001E : 0x001F;
        std::map<uint32_t, std::string> folderPaths;
        for (const auto& f : built.manifest.folders)
            folderPaths[f.nid] = f.path.empty() ? f.name : built.manifest.topFolderName + "/" + f.path;
        for (size_t i = 0; i < messages.size(); ++i) {
            const auto& m = messages[i];
            const auto& spec = built.manifest.messages[i].spec;
            EXPECT_EQ(m.nid, built.manifest.messages[i].nid);
            EXPECT_EQ(m.path, folderPaths[built.manifest.messages[i].folderNid]);
            // cp1252 text of ANSI files decodes to the same characters as the Unicode files hold.
            EXPECT_EQ(Unescape(m.props.at(0x00370000u | str)), spec.subject) << what;
            EXPECT_EQ(Unescape(m.props.at(0x0C1A0000u | str)), spec.senderName) << what;
            EXPECT_EQ(Unescape(m.props.at(0x10000000u | str)), spec.body) << what;
            EXPECT_EQ(m.props.at(0x0E060040), std::to_string(spec.deliveryTime) + "\t" + FileTimeText(spec.deliveryTime));
            EXPECT_EQ(m.attachments, spec.attachments.size());
        }
        // pff-tools and pypff find no items in OST 2013 files.
        if (variant == Variant::Ost2013)
            continue;
        if (havePypff) {
            const auto run = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(built.path));
            std::istringstream lines(run.output);
            size_t i = 0;
            for (std::string line; std::getline(lines, line); ++i) {
                ASSERT_LT(i, messages.size());
                const auto& m = messages[i];
                const std::string subject = Unescape(m.props.at(0x00370000u | str));
                const std::string sender = Unescape(m.props.at(0x0C1A0000u | str));
                std::ostringstream expected;
                // pypff hands back the 8-bit strings of ANSI files undecoded: non-ASCII ones are
                // compared with the manifest above only.
                if (variant == Variant::Ansi && !(Ascii(subject) && Ascii(sender)))
                    continue;
                expected << m.path << "\t" << subject << "\t" << sender << "\t"
                         << m.props.at(0x0E060040).substr(m.props.at(0x0E060040).find('\t') + 1) << "\t"
                         << Unescape(m.props.at(0x10000000u | str)).size() << "\t" << m.attachments;
                EXPECT_EQ(line, expected.str()) << what;
            }
            EXPECT_EQ(i, messages.size()) << what;
        }
        if (HaveTool("/usr/bin/pffexport")) {
            const auto target = dir / ("px" + std::to_string(int(variant)) + std::to_string(int(crypt)));
            RunCommand("/usr/bin/pffexport -q -d -t " + Quoted(target) + " " + Quoted(built.path));
            // pffexport numbers a folder's sub-folders first, then its messages.
            std::map<std::string, size_t> index;
            for (const auto& f : built.manifest.folders)
                index[folderPaths[f.nid]] = f.subfolderCount;
            size_t compared = 0;
            for (const auto& m : messages) {
                char name[32];
                std::snprintf(name, sizeof(name), "Message%05zu", ++index[m.path]);
                const auto values = ParseItemValues(std::filesystem::path(target.string() + ".export") / m.path / name / "ItemValues.txt");
                for (uint32_t id : {0x0037u, 0x0C1Au, 0x1000u}) {
                    const uint32_t tag = (id << 16) | str;
                    ASSERT_TRUE(values.count(tag)) << what << " " << m.path << " " << name << " " << std::hex << tag;
                    EXPECT_EQ(TextOf(values.at(tag), tag), Unescape(m.props.at(tag))) << what << " " << name;
                }
                ASSERT_TRUE(values.count(0x0E060040));
                EXPECT_EQ(std::to_string(Get(values.at(0x0E060040).data(), 8)),
                          m.props.at(0x0E060040).substr(0, m.props.at(0x0E060040).find('\t')));
                ++compared;
            }
            EXPECT_EQ(compared, messages.size());
        }
        if (HaveTool("/usr/bin/readpst")) {
            const auto out = dir / ("rp" + std::to_string(int(variant)) + std::to_string(int(crypt)));
            std::filesystem::create_directories(out);
            RunCommand("/usr/bin/readpst -j 0 -q -e -8 -o " + Quoted(out) + " " + Quoted(built.path));
            std::string all;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
                if (entry.is_regular_file())
                    all += ReadFile(entry.path());
            for (const auto& m : messages) {
                const std::string subject = Unescape(m.props.at(0x00370000u | str));
                if (!Ascii(subject))
                    continue;
                EXPECT_NE(all.find("Subject: " + subject), std::string::npos) << what << " " << subject;
                std::string body = Unescape(m.props.at(0x10000000u | str));
                for (size_t p = 0; (p = body.find("\r\n", p)) != std::string::npos;)
                    body.erase(p, 1);
                EXPECT_NE(all.find(body.substr(0, 2000)), std::string::npos) << what << " " << subject;
            }
        }
    }
}

TEST(PstFolders, SearchFoldersNamelessFoldersAndCycles)
{
    TempDir dir;
    NdbOptions options;
    options.variant = Variant::Unicode;
    NdbFileBuilder builder(options);
    for (const auto& n : HierarchyNodes())
        builder.AddNode(n);
    const auto path = WriteBytes(dir / "h.pst", builder.Build());
    pstsdk::pst file(SystemPath(path));
    const auto root = file.open_root_folder();
    EXPECT_EQ(root->get_hierarchy_table()->get_node()->get_id(), 0x12Du);

    // The search folder row is passed over: two sub-folders, 0x8022 first.
    std::vector<uint32_t> ids;
    {
        const auto range = root->child_folders();
        for (auto it = range.begin(); it != range.end(); ++it) {
            const auto child = *it;
            ids.push_back(child->get_id());
            EXPECT_EQ(child->get_parent(), root);
            EXPECT_EQ(root->find_child(child->get_id()), child);
            if (child->get_id() == 0x8022)
                EXPECT_TRUE(child->get_name().empty());
        }
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x8022, 0x8042}));
    // The nameless child went away quietly and left the parent's map.
    EXPECT_EQ(root->find_child(0x8022), nullptr);

    // The walk reports the cycle once and ends.
    std::vector<std::pair<uint32_t, std::string>> repeats;
    size_t visited = 0;
    const auto started = std::chrono::steady_clock::now();
    pstsdk::walk_folder_tree(
        root, [&](const std::shared_ptr<pstsdk::folder>&, size_t) { ++visited; },
        [&](pstsdk::node_id id, const char* reason) { repeats.push_back({id, reason}); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(visited, 4u);  // the root, 0x8022, 0x8062, 0x8042
    EXPECT_EQ(repeats, (std::vector<std::pair<uint32_t, std::string>>{{0x8022, "folder hierarchy cycle"}}));

    const auto tree = RunCommand(std::string(VELMOOR_PSTCAT) + " tree " + Quoted(path));
    EXPECT_EQ(tree.exitCode, 1);
    EXPECT_EQ(tree.output, "F\t\t0\t1\nF\t/Loop\t0\t1\nF\tNamed\t0\t0\n");
}

}  // namespace
