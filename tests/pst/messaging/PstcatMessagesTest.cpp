// pstcat msgs and names on builder stores: recipients and attachments equal pffexport's export
// (Recipients.txt and the Attachments folder), embedded messages and the name map equal the manifest.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;

namespace {

// A newline at the end adds no empty last line, and empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits a pstcat line at its tabs after dropping the indentation that shows nesting. Empty fields
// are kept, and the result has at least one field. The line must contain something other than
// spaces: otherwise start is npos and substr throws std::out_of_range.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = line.find_first_not_of(' ');
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// What pffexport says of one message: "type name address" per recipient, "name sha256" per attachment.
std::multiset<std::string> PffexportMessage(const std::filesystem::path& folder)
{
    // A multiset leaves the order of the parts open but still counts equal recipients or
    // attachments. A missing Recipients.txt or Attachments folder just adds nothing.
    std::multiset<std::string> found;
    std::ifstream recipients(folder / "Recipients.txt");
    std::string name, address;
    for (std::string line; std::getline(recipients, line);) {
        // The value follows the last tab; without a tab, npos + 1 is 0 and the whole line is
        // taken.
        const auto value = line.substr(line.find_last_of('\t') + 1);
        // The type line completes a recipient, so this relies on the name and address lines coming
        // before it.
        if (line.rfind("Display name:", 0) == 0)
            name = value;
        else if (line.rfind("Email address:", 0) == 0)
            address = value;
        else if (line.rfind("Recipient type:", 0) == 0)
            found.insert("R " + std::string(value == "To" ? "1" : value == "CC" ? "2" : "3") + " " + name + " " + address);
    }
    if (std::filesystem::exists(folder / "Attachments")) {
        for (const auto& entry : std::filesystem::directory_iterator(folder / "Attachments")) {
            if (!entry.is_regular_file())
                continue;
            const auto sum = RunCommand("sha256sum " + Quoted(entry.path())).output.substr(0, 64);
            const auto file = entry.path().filename().string();
            // The exported file name has a prefix ending in the first underscore, which pstcat
            // does not print; later underscores belong to the name.
            found.insert("A " + file.substr(file.find('_') + 1) + " " + sum);
        }
    }
    return found;
}

TEST(PstcatMessages, RecipientsAndAttachmentsEqualPffexport)
{
    if (!HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "pffexport (pff-tools) is not installed";
    TempDir dir;
    auto folders = GenerateFolders(2, 9, 21);
    folders[1].messages[3].attachments.push_back({"second.dat", Bytes(5000, 0x33)});
    const auto path = WriteBytes(dir / "peer.pst", BuildStore({}, folders, nullptr));

    const auto ours = RunCommand(std::string(VELMOOR_PSTCAT) + " msgs " + Quoted(path));
    ASSERT_EQ(ours.exitCode, 0);
    // Our messages, by folder and subject, as pffexport names their parts.
    std::map<std::string, std::vector<std::multiset<std::string>>> byFolder;
    std::string folder;
    // R and A lines belong to the latest M line, and M lines to the latest F line, so the order of
    // the output matters. As Fields drops the indentation, an embedded message would count as one
    // more message of the folder.
    for (const auto& line : Lines(ours.output)) {
        const auto f = Fields(line);
        if (f[0] == "F")
            folder = f[1];
        else if (f[0] == "M")
            byFolder[folder].emplace_back();
        else if (f[0] == "R")
            byFolder[folder].back().insert("R " + f[1] + " " + f[2] + " " + f[3]);
        else if (f[0] == "A")
            byFolder[folder].back().insert("A " + f[1] + " " + f[4]);
    }

    // The relative target "out" makes pffexport write out.export, and the cd puts that in the
    // temporary directory.
    ASSERT_EQ(RunCommand("cd " + Quoted(dir.Path()) + " && /usr/bin/pffexport -q -t out " + Quoted(path)).exitCode, 0);
    size_t compared = 0;
    for (const auto& [name, messages] : byFolder) {
        for (size_t i = 0; i < messages.size(); ++i) {
            char leaf[32];
            // Export folders count from 1, so index 0 is Message00001. Pairing by index needs both
            // tools to list a folder's messages in the same order.
            std::snprintf(leaf, sizeof leaf, "Message%05zu", i + 1);
            EXPECT_EQ(messages[i], PffexportMessage(dir / "out.export" / name / leaf)) << name << " " << leaf;
            ++compared;
        }
    }
    // Two folders of nine messages; without this, output with no messages would pass with nothing
    // compared.
    EXPECT_EQ(compared, 18u);
}

TEST(PstcatMessages, EmbeddedMessagesAndTheNameMapEqualTheManifest)
{
    TempDir dir;
    MessageSpec inner;
    inner.subject = "inner";
    inner.recipients.push_back({"Inner R", "inner@example.org", 2});
    inner.attachments.push_back({"deep.txt", Bytes{'h', 'i'}});
    MessageSpec outer;
    outer.subject = "outer";
    AttachmentSpec embedded;
    embedded.filename = "inner.msg";
    // Method 5 is MAPI's embedded message, the value printed in the attachment's line below.
    embedded.method = 5;
    embedded.embedded = std::make_shared<MessageSpec>(inner);
    outer.attachments.push_back(embedded);
    StoreOptions options;
    options.namedProps = {{Bytes(16, 0x11), true, 0, "Caf\xC3\xA9"}};
    const auto path = WriteBytes(dir / "embedded.pst", BuildStore(options, {{"Mail", {outer}, {}}}, nullptr));

    const auto msgs = RunCommand(std::string(VELMOOR_PSTCAT) + " msgs " + Quoted(path));
    ASSERT_EQ(msgs.exitCode, 0);
    // The match starts inside the outer message's line, so the fields before its subject are not
    // pinned. The embedded attachment shows "embedded" where an ordinary one has size and hash,
    // and its message follows two spaces deeper, with its own recipient and attachment deeper
    // still.
    EXPECT_NE(msgs.output.find("\touter\t0\t1\n    A\tinner.msg\t5\tembedded\n      M\t0x804\tIPM.Note\tinner\t1\t1\n"
                               "        R\t2\tInner R\tinner@example.org\n        A\tdeep.txt\t1\t2\t"
                               "8f434346648f6b96df89dda901c5176b10a6d83961dd3c1ac88b59b2dc327aa4\n"),
              std::string::npos)
        << msgs.output;

    const auto names = RunCommand(std::string(VELMOOR_PSTCAT) + " names " + Quoted(path));
    ASSERT_EQ(names.exitCode, 0);
    // The whole output is compared, so an extra entry fails too. The first two entries are the
    // builder's own; the one from options follows as 0x8002, its name printed in UTF-8.
    EXPECT_EQ(names.output,
              "buckets\t251\n"
              "0x8000\t00062008-0000-0000-c000-000000000046\tid\t0x8501\n"
              "0x8001\t00062008-0000-0000-c000-000000000046\tname\tvelmoor\n"
              "0x8002\t11111111-1111-1111-1111-111111111111\tname\tCaf\xC3\xA9\n");
}

}  // namespace
