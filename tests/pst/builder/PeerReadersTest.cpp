// Builder files read by the independent readers. The readers check little and exit 0 on much, so
// every test compares what they found with the builder's manifest.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "tests/pst/PeerTools.h"
#include "tests/pstbuilder/LtpWriter.h"
#include "tests/pstbuilder/StoreBuilder.h"
#include "tests/support/TempDir.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

struct Built {
    std::filesystem::path path;
    StoreManifest manifest;
};

Built BuildFile(const TempDir& dir, const std::string& name, StoreOptions options, const std::vector<FolderSpec>& folders)
{
    Built built;
    built.path = WriteBytes(dir / name, BuildStore(options, folders, &built.manifest));
    return built;
}

// Folders with a sub-folder, a long body that needs an XXBLOCK when XBLOCKs are kept small, and a
// message with several attachments (its sub-node tree needs an SIBLOCK when leaves are kept small).
std::vector<FolderSpec> MixedFolders()
{
    auto folders = GenerateFolders(3, 5, 7);
    folders[0].subfolders = GenerateFolders(1, 2, 9);
    folders[0].subfolders[0].name = "Nested";
    for (auto& m : folders[0].subfolders[0].messages)
        m.subject = "Nested " + m.subject;
    auto& m = folders[1].messages[0];
    m.subject = "Caf\xC3\xA9 \xE2\x82\xAC report";
    for (int i = 0; i < 3; ++i)
        m.attachments.push_back({"extra" + std::to_string(i) + ".dat", Bytes(5000 + 100 * i, uint8_t('a' + i))});
    return folders;
}

StoreOptions Options(Variant variant, Crypt crypt)
{
    StoreOptions options;
    options.ndb.variant = variant;
    options.ndb.crypt = crypt;
    options.ndb.xblockEntryLimit = 4;
    options.ndb.subnodeEntryLimit = 3;
    options.ndb.freeGapEvery = 7;
    return options;
}

// Each reader sees every variant it reads and every encoding, on as few files as that takes.
const std::pair<Variant, Crypt> kAllVariants[] = {
    {Variant::Ansi, Crypt::Permute}, {Variant::Unicode, Crypt::Cyclic}, {Variant::Ost2013, Crypt::None},
    {Variant::Ost2013, Crypt::Cyclic}};
const std::pair<Variant, Crypt> kPstVariants[] = {
    {Variant::Ansi, Crypt::None}, {Variant::Ansi, Crypt::Cyclic}, {Variant::Unicode, Crypt::Permute}};

// The ANSI files hold 8-bit strings in code page 1252; readers hand them back as UTF-8 only when
// they convert, so subjects are compared on their ASCII messages.
bool IsAscii(const std::string& s)
{
    for (char c : s)
        if (uint8_t(c) >= 0x80)
            return false;
    return true;
}

TEST(PstBuilderPeers, LspstListsEveryFolderAndMessage)
{
    if (!HaveTool("/usr/bin/lspst"))
        GTEST_SKIP() << "lspst (pst-utils) is not installed";
    TempDir dir;
    for (const auto& [variant, crypt] : kAllVariants) {
        {
            const Built built = BuildFile(dir, "f.pst", Options(variant, crypt), MixedFolders());
            // lspst prints a sub-folder inside its parent's message list, so messages are compared
            // as one list and folders by name.
            const auto run = RunCommand("/usr/bin/lspst " + Quoted(built.path));
            std::multiset<std::string> listedFolders, listedSubjects, folders, subjects;
            std::istringstream lines(run.output);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("Folder \"", 0) == 0)
                    listedFolders.insert(line.substr(8, line.size() - 9));
                else if (line.find("Subject: ") != std::string::npos)
                    listedSubjects.insert(line.substr(line.find("Subject: ") + 9));
            }
            for (const auto& f : built.manifest.folders)
                if (!f.path.empty())
                    folders.insert(f.name);
            for (const auto& m : built.manifest.messages)
                subjects.insert(m.spec.subject);
            EXPECT_EQ(listedFolders, folders) << VariantName(variant) << " " << CryptName(crypt);
            // The one non-ASCII subject is compared as lspst prints it: UTF-8 for Unicode and OST,
            // the stored code page 1252 bytes for ANSI.
            if (variant == Variant::Ansi) {
                subjects.erase(subjects.find("Caf\xC3\xA9 \xE2\x82\xAC report"));
                subjects.insert("Caf\xE9 \x80 report");
            }
            EXPECT_EQ(listedSubjects, subjects) << VariantName(variant) << " " << CryptName(crypt);
        }
    }
}

TEST(PstBuilderPeers, ReadpstWritesOneMboxPerFolderWithItsMessages)
{
    if (!HaveTool("/usr/bin/readpst"))
        GTEST_SKIP() << "readpst (pst-utils) is not installed";
    TempDir dir;
    for (const auto& [variant, crypt] : kAllVariants) {
        {
            const Built built = BuildFile(dir, "f.pst", Options(variant, crypt), MixedFolders());
            const auto out = dir / ("out-" + std::to_string(int(variant)) + std::to_string(int(crypt)));
            std::filesystem::create_directories(out);
            // Without -j 0 readpst writes folders from forked children that may still be writing
            // when it returns.
            RunCommand("/usr/bin/readpst -j 0 -q -r -o " + Quoted(out) + " " + Quoted(built.path));
            for (const auto& f : built.manifest.folders) {
                if (f.path.empty() || f.messageCount == 0)
                    continue;
                const auto mbox = out / built.manifest.storeName / f.path / "mbox";
                const std::string text = ReadFile(mbox);
                // One "From " line opens each message (readpst escapes body lines that start so).
                size_t count = text.rfind("From ", 0) == 0 ? 1 : 0;
                for (size_t pos = 0; (pos = text.find("\nFrom ", pos)) != std::string::npos; ++pos)
                    ++count;
                EXPECT_EQ(count, f.messageCount) << VariantName(variant) << " " << CryptName(crypt) << " " << f.path;
                for (const auto& m : built.manifest.messages) {
                    if (m.folderNid == f.nid && IsAscii(m.spec.subject)) {
                        EXPECT_NE(text.find("Subject: " + m.spec.subject), std::string::npos) << m.spec.subject;
                    }
                }
                // The first long body of the folder arrives whole.
                for (const auto& m : built.manifest.messages) {
                    if (m.folderNid == f.nid && m.spec.body.size() > 30000) {
                        // readpst writes line ends as LF.
                        std::string body = m.spec.body;
                        for (size_t p = 0; (p = body.find("\r\n", p)) != std::string::npos;)
                            body.erase(p, 1);
                        EXPECT_NE(text.find(body), std::string::npos)
                            << VariantName(variant) << " " << CryptName(crypt) << " " << m.spec.subject;
                        break;
                    }
                }
            }
        }
    }
}

std::string Slurp(const std::filesystem::path& path)
{
    return ReadFile(path);
}

TEST(PstBuilderPeers, PffexportBodiesAndAttachmentsEqualTheManifest)
{
    if (!HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "pffexport (pff-tools) is not installed";
    TempDir dir;
    // pff-tools recognise OST 2013 files but find no items in them; only the PST variants here.
    for (const auto& [variant, crypt] : kPstVariants) {
        {
            const Built built = BuildFile(dir, "f.pst", Options(variant, crypt), MixedFolders());
            const auto target = dir / ("x" + std::to_string(int(variant)) + std::to_string(int(crypt)));
            RunCommand("/usr/bin/pffexport -q -t " + Quoted(target) + " " + Quoted(built.path));
            const auto root = std::filesystem::path(target.string() + ".export") / built.manifest.topFolderName;
            size_t checked = 0;
            for (const auto& f : built.manifest.folders) {
                if (f.path.empty())
                    continue;
                size_t index = 0;
                for (const auto& m : built.manifest.messages) {
                    if (m.folderNid != f.nid)
                        continue;
                    char name[32];
                    std::snprintf(name, sizeof(name), "Message%05zu", ++index);
                    const auto folder = root / f.path / name;
                    EXPECT_EQ(Slurp(folder / "Message.txt"), m.spec.body)
                        << VariantName(variant) << " " << CryptName(crypt) << " " << folder;
                    for (size_t a = 0; a < m.spec.attachments.size(); ++a) {
                        const auto& att = m.spec.attachments[a];
                        const auto file = folder / "Attachments" / (std::to_string(a + 1) + "_" + att.filename);
                        EXPECT_EQ(Slurp(file), std::string(att.payload.begin(), att.payload.end())) << file;
                    }
                    ++checked;
                }
            }
            EXPECT_EQ(checked, built.manifest.messages.size());
        }
    }
}

TEST(PstBuilderPeers, PffinfoFreeRangesEqualTheBuilderFreeList)
{
    if (!HaveTool("/usr/bin/pffinfo"))
        GTEST_SKIP() << "pffinfo (pff-tools) is not installed";
    TempDir dir;
    for (Variant variant : {Variant::Ansi, Variant::Unicode}) {
        const Built built = BuildFile(dir, "f.pst", Options(variant, Crypt::Permute), MixedFolders());
        ASSERT_GT(built.manifest.ndb.freeRanges.size(), 3u);
        const auto run = RunCommand("/usr/bin/pffinfo -a " + Quoted(built.path));
        const auto start = run.output.find("Unallocated data blocks:");
        ASSERT_NE(start, std::string::npos) << run.output;
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        std::istringstream lines(run.output.substr(start));
        std::string line;
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            unsigned long long from = 0, to = 0, size = 0;
            if (std::sscanf(line.c_str(), " %llu (0x%*x) - %llu (0x%*x) size: %llu", &from, &to, &size) != 3)
                break;
            EXPECT_EQ(to - from, size);
            ranges.push_back({from, size});
        }
        EXPECT_EQ(ranges, built.manifest.ndb.freeRanges) << VariantName(variant);
    }
}

TEST(PstBuilderPeers, PypffFindsTheSameFoldersCountsAndSubjects)
{
    if (RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode != 0)
        GTEST_SKIP() << "python3-pypff is not installed";
    TempDir dir;
    const auto script = dir.WriteFile("walk.py",
                                      "import sys, pypff\n"
                                      "f = pypff.file(); f.open(sys.argv[1])\n"
                                      "def walk(folder, path):\n"
                                      "    for i in range(folder.number_of_sub_folders):\n"
                                      "        sub = folder.get_sub_folder(i)\n"
                                      "        p = path + '/' + sub.name if path else sub.name\n"
                                      "        print('F\\t%s\\t%d\\t%d' % (p, sub.number_of_sub_messages, sub.number_of_sub_folders))\n"
                                      "        for k in range(sub.number_of_sub_messages):\n"
                                      "            m = sub.get_sub_message(k)\n"
                                      "            print('M\\t%s\\t%s\\t%d' % (p, m.subject, m.number_of_attachments))\n"
                                      "        walk(sub, p)\n"
                                      "walk(f.get_root_folder(), '')\n");
    for (const auto& [variant, crypt] : kPstVariants) {
        {
            const Built built = BuildFile(dir, "f.pst", Options(variant, crypt), MixedFolders());
            const auto run = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(built.path));
            ASSERT_EQ(run.exitCode, 0);
            std::ostringstream expected;
            const std::string top = built.manifest.topFolderName;
            // pypff walks the hierarchy as stored: the top folder, then each folder and its messages
            // before its sub-folders; the search root comes after the top folder.
            std::function<void(uint32_t, const std::string&)> walk = [&](uint32_t parent, const std::string& path) {
                for (const auto& f : built.manifest.folders) {
                    if (f.parentNid != parent || f.nid == parent || f.path.empty())
                        continue;
                    const std::string p = path + "/" + f.name;
                    expected << "F\t" << p << "\t" << f.messageCount << "\t" << f.subfolderCount << "\n";
                    for (const auto& m : built.manifest.messages)
                        if (m.folderNid == f.nid)
                            expected << "M\t" << p << "\t"
                                     << (variant == Variant::Unicode || IsAscii(m.spec.subject) ? m.spec.subject : "")
                                     << "\t" << m.spec.attachments.size() << "\n";
                    walk(f.nid, p);
                }
            };
            expected << "F\t" << top << "\t0\t" << built.manifest.folders.front().subfolderCount << "\n";
            walk(built.manifest.folders.front().nid, top);
            expected << "F\tSearch Root\t0\t0\n";
            std::string actual = run.output;
            if (variant == Variant::Ansi) {
                // Blank out the one non-ASCII subject: its decoding is the reader's business.
                const auto pos = actual.find("Caf");
                if (pos != std::string::npos)
                    actual.erase(pos, actual.find('\t', pos) - pos);
            }
            EXPECT_EQ(actual, expected.str()) << VariantName(variant) << " " << CryptName(crypt);
        }
    }
}

}  // namespace
