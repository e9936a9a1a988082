// The folder tree the PST store shows (names, nesting, content counts) against the builder's
// manifest and the independent readers lspst and pypff, and storecat over PST and OST files.
#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <set>
#include <sstream>

#include "core/text/StringConversions.h"
#include "pst/store/PSTAssetStore.h"
#include "tests/pst/PeerTools.h"
#include "tests/pst/PstTestFiles.h"
#include "tests/pst/store/PSTStoreTestSupport.h"
#include "tests/pstbuilder/StoreBuilder.h"

using namespace VelmoorTest;
using namespace VelmoorTest::PstBuilder;
using namespace DraveneMIMEEngineCommon;

namespace {

// Builds small PST and OST files and checks that their folder trees and item counts are read back
// unchanged. BuildFixture writes one file per row of the fixture table and fills a manifest of
// what went in, which is the reference for both tests. The first test opens the file through
// PSTAssetStore, flattens the tree into text lines and compares them with the manifest, then with
// pypff and lspst where these can be used. The second runs storecat on the same fixtures and
// parses its tab-separated output. Both expect an extra nameless root when the top folder itself
// holds messages.
struct Fixture {
    const char* what;
    Variant variant;
    Crypt crypt;
    // Messages put directly into the top PST folder. A non-zero value also changes the shape the
    // tests expect: the store's root is then "-- No Name --" with the top folder as its child.
    size_t topMessages;
    const char* fileName;
};

// Every variant and encoding, a top folder that holds items, nesting and non-ASCII names.
const Fixture kFixtures[] = {
    {"ANSI cyclic", Variant::Ansi, Crypt::Cyclic, 0, "ansi.pst"},
    {"Unicode permute", Variant::Unicode, Crypt::Permute, 0, "unicode.pst"},
    {"Unicode, top with items", Variant::Unicode, Crypt::None, 2, "top.pst"},
    {"OST 2013", Variant::Ost2013, Crypt::None, 0, "mail.ost"},
};

// Gives three levels below the top: folders[0] holds "Nested", which holds "Deeper". folders[2]
// loses its messages so that a folder with a count of 0 is covered too.
std::vector<FolderSpec> FixtureFolders(Variant variant)
{
    auto folders = GenerateFolders(3, 3, 21);
    folders[0].subfolders = GenerateFolders(2, 1, 23);
    folders[0].subfolders[0].name = "Nested";
    folders[0].subfolders[0].subfolders = GenerateFolders(1, 2, 25);
    folders[0].subfolders[0].subfolders[0].name = "Deeper";
    folders[2].messages.clear();
    // pypff hands back the 8-bit names of ANSI files undecoded.
    if (variant != Variant::Ansi)
        folders[1].name = "R\xC3\xA9sum\xC3\xA9s \xE2\x82\xAC";
    return folders;
}

// Returns the path of the written file and fills manifest on the way. The file names differ
// between fixtures, so one TempDir can serve a whole loop.
std::filesystem::path BuildFixture(const TempDir& dir, const Fixture& f, StoreManifest& manifest)
{
    StoreOptions options;
    options.ndb.variant = f.variant;
    options.ndb.crypt = f.crypt;
    options.ndb.xblockEntryLimit = 4;
    // A folder is generated only for its message list: 2 gives the top folder two messages, 0
    // leaves it without items.
    options.topMessages = GenerateFolders(1, f.topMessages, 3)[0].messages;
    return WriteBytes(dir / f.fileName, BuildStore(options, FixtureFolders(f.variant), &manifest));
}

// "F <TAB> path <TAB> items <TAB> sub-folders" for the top folder and every folder below it, the
// path made of the PST names joined by '/', in sorted order.
void AppendPeerLines(const std::shared_ptr<IAssetFolder>& folder, const std::string& path, std::set<std::string>& out)
{
    // The caller supplies the path of the folder itself, so the top appears under its PST name
    // even where the store calls it "Store Root". Only names below it come from GetName.
    const auto children = folder->GetSubFolders();
    out.insert("F\t" + path + "\t" + std::to_string(folder->GetAssetCount()) + "\t" + std::to_string(children.size()));
    for (const auto& child : children)
        AppendPeerLines(child, path + "/" + DraveneStringUtilities::WideToUTF8(child->GetName()), out);
}

// Every line in order, repeated ones too.
std::vector<std::string> AllLines(const std::string& text)
{
    // A vector and not a set, because two messages may print identical lines and both must be
    // counted.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

// The store's folder over the top PST folder: the root, or the one child of a nameless root.
std::shared_ptr<IAssetFolder> TopFolder(PSTAssetStore& store)
{
    // The result is null when there is no root, or when a nameless root has any number of children
    // other than one.
    auto root = store.GetRootFolder(0);
    if (root && root->GetName() == u"-- No Name --") {
        const auto children = root->GetSubFolders();
        return children.size() == 1 ? children[0] : nullptr;
    }
    return root;
}

TEST(PSTStorePeers, FolderTreeEqualsTheManifestLspstAndPypff)
{
    TempDir dir;
    // Without the pypff module only that comparison is left out; the checks against the manifest
    // still run.
    const bool havePypff = RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode == 0;
    const auto script = dir.WriteFile("tree.py", kPypffFolderTreeScript);
    for (const auto& f : kFixtures) {
        StoreManifest manifest;
        const auto path = BuildFixture(dir, f, manifest);
        auto store = std::make_shared<PSTAssetStore>(SystemPath(path), u"", nullptr, 0, u"");
        ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0) << f.what;
        // The root's name shows which of the two shapes the store chose, before TopFolder hides
        // the difference.
        EXPECT_EQ(store->GetRootFolder(0)->GetName(), f.topMessages ? u"-- No Name --" : u"Store Root") << f.what;
        const auto top = TopFolder(*store);
        ASSERT_NE(top, nullptr) << f.what;
        std::set<std::string> ours;
        AppendPeerLines(top, manifest.topFolderName, ours);

        // The manifest gives the top folder an empty path and the others paths relative to it. The
        // top is therefore listed by its name, and a folder "A/Nested" becomes top name, slash,
        // "A/Nested", as AppendPeerLines builds it.
        std::set<std::string> expected;
        for (const auto& folder : manifest.folders) {
            const std::string p = folder.path.empty() ? folder.name : manifest.topFolderName + "/" + folder.path;
            expected.insert("F\t" + p + "\t" + std::to_string(folder.messageCount) + "\t" +
                            std::to_string(folder.subfolderCount));
        }
        EXPECT_EQ(ours, expected) << f.what;

        // pff-tools find no items in OST 2013 files; pypff reads the PST variants.
        if (havePypff && f.variant != Variant::Ost2013) {
            const auto run = RunCommand("/usr/bin/python3 " + Quoted(script) + " " + Quoted(path));
            ASSERT_EQ(run.exitCode, 0) << f.what;
            // Only lines whose path starts with the top folder's name are kept, so folders pypff
            // reports outside that subtree do not count as differences.
            std::set<std::string> peer;
            for (const auto& line : Lines(run.output))
                if (line.rfind("F\t" + manifest.topFolderName, 0) == 0)
                    peer.insert(line);
            EXPECT_EQ(ours, peer) << f.what;
        }
        if (HaveTool("/usr/bin/lspst")) {
            // This comparison covers folder names and the total number of messages, so our lines
            // are first reduced to the same kind of listing.
            const FolderListing lspst = ListWithLspst(path);
            const FolderListing our = ListingOfTreeLines(ours);
            EXPECT_EQ(lspst.folders, our.folders) << f.what;
            EXPECT_EQ(lspst.messages, our.messages) << f.what;
        }
    }
}

TEST(PSTStorePeers, StorecatPrintsTheFolderTreeOfPstAndOstFiles)
{
    TempDir dir;
    for (const auto& f : kFixtures) {
        StoreManifest manifest;
        const auto path = BuildFixture(dir, f, manifest);
        // storecat takes the store type as a number, 40 for the OST fixture and 10 for the PST
        // ones.
        const int type = f.variant == Variant::Ost2013 ? 40 : 10;
        const auto run = RunCommand(std::string(VELMOOR_STORECAT) + " " + std::to_string(type) + " " + Quoted(path));
        ASSERT_EQ(run.exitCode, 0) << f.what;
        // Folder lines ("folder", full name, id, count) and one item line per message, with the
        // hash of the message's RFC 822 text (storecat registers the converters, as the program does).
        std::set<std::string> printed;
        // Counts item lines per folder name. A folder without items never gets a key here, which
        // the expected map has to match.
        std::map<std::string, size_t> itemLines;
        for (const auto& line : AllLines(run.output)) {
            // A line with fewer than four fields leaves the remaining strings empty. On item lines
            // the third field is the hash, which must be 64 lower-case hex digits.
            std::istringstream fields(line);
            std::string tag, name, id, count;
            std::getline(fields, tag, '\t');
            std::getline(fields, name, '\t');
            std::getline(fields, id, '\t');
            std::getline(fields, count, '\t');
            if (tag == "item") {
                EXPECT_EQ(id.size(), 64u) << line;
                EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << line;
                ++itemLines[name];
                continue;
            }
            ASSERT_EQ(tag, "folder") << line;
            printed.insert(name + "\t" + count);
        }
        // With -s: the kind, size and summary of every item.
        const auto summaries =
            RunCommand(std::string(VELMOOR_STORECAT) + " -s " + std::to_string(type) + " " + Quoted(path));
        ASSERT_EQ(summaries.exitCode, 0) << f.what;
        std::map<std::string, size_t> summaryLines;
        for (const auto& line : AllLines(summaries.output)) {
            if (line.rfind("item\t", 0) != 0)
                continue;
            std::istringstream fields(line);
            std::string tag, name, kind, size, addresses, summary;
            std::getline(fields, tag, '\t');
            std::getline(fields, name, '\t');
            std::getline(fields, kind, '\t');
            std::getline(fields, size, '\t');
            std::getline(fields, addresses, '\t');
            // Read without a tab delimiter, so the summary is the whole rest of the line.
            std::getline(fields, summary);
            EXPECT_EQ(kind, "2") << line;
            EXPECT_GE(std::stoi(addresses), 2) << line;  // From and Sender at least
            EXPECT_EQ(summary.rfind("From : ", 0), 0u) << line;
            ++summaryLines[name];
        }
        // Both runs must list the same number of items in the same folders, whichever columns they
        // print.
        EXPECT_EQ(summaryLines, itemLines) << f.what;
        std::map<std::string, size_t> expectedItems;
        std::set<std::string> expected;
        // Prefix of the full names: empty when the top folder is the root, otherwise a backslash
        // and its name. "A/Nested" is then expected as "\A\Nested" or "\Top\A\Nested" for a top
        // called "Top".
        const std::string top = f.topMessages ? "\\" + manifest.topFolderName : "";
        // The root line is always expected. A nameless root has no items of its own, so its count
        // is 0 and the top folder gets a separate line below.
        expected.insert(std::string("\\\t") + (f.topMessages ? "0" : std::to_string(manifest.folders[0].messageCount)));
        for (const auto& folder : manifest.folders) {
            if (folder.path.empty()) {
                if (f.topMessages)
                    expected.insert(top + "\t" + std::to_string(folder.messageCount));
                continue;
            }
            std::string p = folder.path;
            std::replace(p.begin(), p.end(), '/', '\\');
            expected.insert(top + "\\" + p + "\t" + std::to_string(folder.messageCount));
            // Folders with no messages are left out, since a key with the value 0 would make the
            // map differ from itemLines.
            if (folder.messageCount)
                expectedItems[top + "\\" + p] = folder.messageCount;
        }
        EXPECT_EQ(printed, expected) << f.what;
        // The top folder's own items are listed under a lone backslash when it is the root, and
        // under its name when it is below a nameless root.
        if (!f.topMessages && manifest.folders[0].messageCount)
            expectedItems["\\"] = manifest.folders[0].messageCount;
        if (f.topMessages && manifest.folders[0].messageCount)
            expectedItems[top] = manifest.folders[0].messageCount;
        EXPECT_EQ(itemLines, expectedItems) << f.what;
    }
    // A thousand 'x' bytes are no PST file: storecat must exit with 1 and leave the output empty,
    // with no partial tree.
    const auto junk = dir.WriteFile("junk.pst", std::string(1000, 'x'));
    const auto run = RunCommand(std::string(VELMOOR_STORECAT) + " 10 " + Quoted(junk));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "");
}

}  // namespace
