// The reference data folders of both layouts behind an open store: incremental runs see exactly
// the files added, changed and removed while the store stayed open (through the real directory
// watch), a lost-changes report reloads the reader, and every sourced message converts back to
// its source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include <sys/wait.h>

#include "assets/AssetQueryResults.h"
#include "core/watch/FSWatcherInternal.h"
#include "sources/olk/OLKAssetFolder.h"
#include "sources/olk/OLKAssets.h"
#include "sources/olk/OLKConverterSeams.h"
#include "sources/olk/OLKDatabaseStore.h"
#include "streams/ContainerData.h"
#include "tests/sources/olk/OLKStoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace OLKTest;
using namespace DraveneMIMEEngineCommon;

// Packs the record number into the upper 32 bits and the record kind into the lower 32, then
// prints the sum in decimal. Key(900) is therefore 900 * 4294967296 = 3865470566400, plus
// kMessage.
std::string Key(int32_t id)
{
    return std::to_string((static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32) | olkbuild::kMessage);
}

// Turns a lone CR, a lone LF and a CRLF pair alike into one CRLF, so "a\r\n\nb\r" becomes
// "a\r\n\r\nb\r\n".
std::string CRLF(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += "\r\n";
            // Steps over the LF of a CRLF pair; otherwise the next pass would write a second line
            // end for it. The length test comes first because the CR may be the last character.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// One incremental run over every folder of the store: item id -> result kind.
std::map<std::string, int> IncrementalRun(OLKDatabaseStore& store)
{
    // The folder states are updated before the folders are prepared and iterated, so changes
    // collected up to this point belong to this run and later ones to the next.
    store.UpdateFolderStates();
    EXPECT_EQ(store.PrepareFolders({}, nullptr, nullptr, nullptr), 0);
    std::map<std::string, int> seen;
    for (const auto& folder : store.GetAllFolders()) {
        auto it = folder->GetAssetIterator(1, nullptr, nullptr, nullptr);
        // A folder without a usable iterator is passed over without a failure, so the caller
        // notices it just through ids missing from the returned map.
        if (!it || it->Initialize() != 0)
            continue;
        for (; it->IsValid(); it->Increment()) {
            auto result = it->Dereference();
            // An id may turn up once per run across all folders. A repeat fails here, and the kind
            // seen first stays in the map.
            EXPECT_TRUE(seen.emplace(result->GetAssetId(), result->GetResultKind()).second) << result->GetAssetId();
        }
    }
    return seen;
}

class OLKEndToEnd : public ::testing::TestWithParam<int> {};

// The steps depend on each other: each run is measured against the one before it, with the same
// open store and state database, so a step cannot be moved or dropped alone.
TEST_P(OLKEndToEnd, IncrementalRunsWhileTheStoreStaysOpen)
{
    LogCapture log;
    VelmoorTest::TempDir dir;
    const fs::path root = dir.Path() / "Store" / "Data";
    const olkbuild::Manifest manifest = olkbuild::WriteReferenceFolder(GetParam(), root.string());
    auto store = std::make_shared<OLKDatabaseStore>(37, SystemPath(dir.Path() / "Store"), u"Mac",
                                                    SystemPath(dir.Path() / "state.db"));
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);

    const auto first = IncrementalRun(*store);
    // An id that was not reported yields -1, which fails with that id in the message instead of
    // throwing from at() and ending the loop.
    for (int32_t id : {100, 101, 102, 103, 104})
        EXPECT_EQ(first.count(Key(id)) ? first.at(Key(id)) : -1, AssetQueryResultNew) << id;
    for (const auto& [id, kind] : first)
        EXPECT_EQ(kind, AssetQueryResultNew) << id;
    EXPECT_TRUE(IncrementalRun(*store).empty()) << "nothing changed";

    // Added, changed (in the recovered container) and removed (from a placeholder).
    DataFolderWriter writer(GetParam(), root);
    const fs::path added = writer.Message("added", 900, 10);
    const fs::path changed = root / "Messages" / ("m103" + writer.Ext("message"));
    // The bytes must be in memory before the stream below truncates the file. The same content
    // goes back, so this file counts as modified although no byte differs.
    const std::string bytes = VelmoorTest::ReadFile(changed);
    std::ofstream(changed, std::ios::binary | std::ios::trunc) << bytes;
    // The temporary stream was closed at the end of the previous statement, so no late write can
    // replace this time.
    SetFileTime(changed, 1800000000);
    fs::remove(root / "Messages" / ("m102" + writer.Ext("message")));
    // The watch reports on its own schedule, and a run started too early would miss files. The
    // test is "at least three" because one file may be reported more than once.
    ASSERT_TRUE(WaitFor([&] { return store->GetCollectedChangeCount() >= 3; }))
        << "the watch reports the three files: " << store->GetCollectedChangeCount();

    const auto second = IncrementalRun(*store);
    EXPECT_EQ(second, (std::map<std::string, int>{{Key(900), AssetQueryResultNew},
                                                  {Key(103), AssetQueryResultModified},
                                                  {Key(102), AssetQueryResultDeleted}}));
    fs::remove(added);
    // Waiting for a count of one works because the run above used up the earlier changes; a
    // leftover count would end the wait before the removal arrived.
    ASSERT_TRUE(WaitFor([&] { return store->GetCollectedChangeCount() >= 1; }));
    EXPECT_EQ(IncrementalRun(*store), (std::map<std::string, int>{{Key(900), AssetQueryResultDeleted}}));

    // Lost changes: the watch names its root; the next update reads the folder again.
    const auto before = store->GetReader();
    // The overflow change carries no path, so it cannot say what differs. It is delivered by hand
    // against the reader's root and must leave a full reload pending.
    DraveneCommon::FSWatcherInternal::DispatchChanges(
        {DVPlatform::DirectoryChange{DVPlatform::DirectoryChange::Overflow, {}}}, store->GetReaderRoot(), false, *store);
    EXPECT_TRUE(store->IsFullReloadPending());
    writer.Message("quiet", 901, 10);
    store->DisableAutoupdateNotifications();
    const auto third = IncrementalRun(*store);
    EXPECT_NE(store->GetReader(), before);
    EXPECT_FALSE(store->IsFullReloadPending());
    // Just this id is checked, not the whole map, since the run follows a reload. A new reader
    // object and a cleared pending flag show that the reload took place.
    EXPECT_EQ(third.count(Key(901)), 1u);
    store->CloseStore(nullptr, nullptr);
}

TEST_P(OLKEndToEnd, SourcedMessagesConvertBackToTheirSource)
{
    LogCapture log;
    VelmoorTest::TempDir dir;
    const fs::path root = dir.Path() / "Store" / "Data Records";
    const olkbuild::Manifest manifest = olkbuild::WriteReferenceFolder(GetParam(), root.string());
    auto store = std::make_shared<OLKDatabaseStore>(9, SystemPath(dir.Path() / "Store"), u"Mac",
                                                    SystemPath(dir.Path() / "state.db"));
    ASSERT_EQ(store->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    int checked = 0;
    std::string pairs;
    // A PST writer that accepts every message, to see the flags and keywords that follow it.
    auto& seams = GetOLKConverterSeams();
    seams.messageToPST = [](GMimeMessage*, pstsdk::message&, PSTContextPtr) { return 0; };
    bool readSeen = false;
    std::vector<std::u16string> keywordsSeen;
    // Copies what the converter passes on into locals, where the loop below compares it with the
    // manifest. Returning 0 reports success.
    seams.messageProperties = [&](pstsdk::message&, PSTContextPtr, bool read, const std::vector<std::u16string>& keywords) {
        readSeen = read;
        keywordsSeen = keywords;
        return 0;
    };
    for (const auto& [path, message] : manifest.messages) {
        // A message needs a source to compare with, a parent to be looked up in, and a place that
        // did not change.
        if (message.source.empty() || !message.relocatedTo.empty() || !message.parent)
            continue;
        // Folders are found by the bare record number, while a message needs the combined number
        // from Key.
        auto folder = store->GetFolderById(std::to_string(*message.parent));
        ASSERT_TRUE(folder) << path;
        std::shared_ptr<IAsset> asset;
        ASSERT_EQ(folder->RetrieveAsset(Key(message.id), nullptr, nullptr, nullptr, &asset), 0);
        auto mail = std::dynamic_pointer_cast<IEmailAsset>(asset);
        ASSERT_TRUE(mail) << path;
        auto out = std::make_shared<DVByteVectorData>();
        ASSERT_EQ(mail->ConvertToEML(out, nullptr, nullptr), 0);
        const std::string eml(out->Data()->begin(), out->Data()->end());
        EXPECT_EQ(eml, CRLF(message.source)) << path;
        ++checked;
        alignas(16) unsigned char storage[64] = {};
        // Without this preset, a message with no categories would pass even if the keywords were
        // never handed over.
        keywordsSeen = {u"stale"};
        ASSERT_EQ(mail->ConvertToPSTMessage(*reinterpret_cast<pstsdk::message*>(storage), nullptr, nullptr, nullptr), 0);
        std::vector<std::u16string> expected;
        for (uint32_t category : message.categories)
            expected.push_back(manifest.categories.at(category));
        EXPECT_EQ(readSeen, message.read) << path;
        EXPECT_EQ(keywordsSeen, expected) << "keywords go over whatever the read state: " << path;
        const fs::path ours = dir.Path() / ("ours" + std::to_string(checked) + ".eml");
        const fs::path theirs = dir.Path() / ("theirs" + std::to_string(checked) + ".eml");
        std::ofstream(ours, std::ios::binary) << eml;
        std::ofstream(theirs, std::ios::binary) << message.source;
        pairs += " '" + ours.string() + "' '" + theirs.string() + "'";
    }
    // Guards against a manifest whose messages were all skipped, which would pass without
    // comparing anything.
    EXPECT_GE(checked, 1);
    // One interpreter for all pairs: Python's email package must read the same headers.
    std::ofstream(dir.Path() / "headers.py")
        << "import email,sys\n"
           "h=lambda p: [(k,str(v)) for k,v in email.message_from_bytes(open(p,'rb').read()).items()]\n"
           "a=sys.argv[1:]\n"
           "sys.exit(0 if all(h(a[i])==h(a[i+1]) and h(a[i]) for i in range(0,len(a),2)) else 1)\n";
    // The arguments alternate between our file and the source file, and the script walks them in
    // steps of two. It exits with 0 when both files of each pair give the same, non-empty header
    // list.
    const int status = std::system(("python3 '" + (dir.Path() / "headers.py").string() + "'" + pairs).c_str());
    // system() returns a wait status, so the exit code has to be extracted; 127 is the shell's
    // code for a command it cannot find.
    if (WEXITSTATUS(status) == 127)
        GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(status, 0) << "Python's email package reads other headers";
    ResetOLKConverterSeams();
    store->CloseStore(nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, OLKEndToEnd, ::testing::Values(0, 1));

}  // namespace
