// The data-folder scan and the change steps: where each record lands, recovered containers and
// placeholders, parent cycles, and what survives ApplyChangedFiles and ReconcileParents.
#include <gtest/gtest.h>

#include "core/threads/ICancelable.h"
#include "sources/olk/OLKStore.h"
#include "tests/sources/olk/OLKStoreTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace OLKTest;
using olkintp::OLKStore;

constexpr uint64_t kOptions = olkintp::ScanMessages | olkintp::ScanContacts | olkintp::ScanEvents;

class OLKScan : public ::testing::TestWithParam<int> {
protected:
    OLKScan() : writer(GetParam(), dir.Path() / "Data") {}

    std::shared_ptr<OLKStore> Load()
    {
        auto store = std::make_shared<OLKStore>(writer.RootText(), kOptions);
        EXPECT_TRUE(store->Load(nullptr, nullptr));
        return store;
    }

    static void ExpectEveryItemOnce(const OLKStore& store, size_t expectedItems)
    {
        const TreeCensus census = TakeCensus(store);
        EXPECT_FALSE(census.loop);
        EXPECT_EQ(census.items.size(), expectedItems);
        for (const auto& [item, count] : census.items)
            EXPECT_EQ(count, 1) << "record " << item->GetRecordId();
    }

    VelmoorTest::TempDir dir;
    DataFolderWriter writer;
};

TEST_P(OLKScan, RecordsLandUnderTheirFolderPlaceholderOrRecoveredContainer)
{
    LogCapture log(0);
    writer.Folder("Inbox", 10, std::nullopt);
    writer.Folder("Sub", 11, 10);
    writer.Message("m100", 100, 10);
    writer.Message("m101", 101, 50);
    writer.Message("m102", 102, 50);
    writer.Message("m103", 103, 60);
    writer.Message("m104", 104, std::nullopt);
    writer.Message("m105", 105, 0);
    writer.Message("m106", 106, 11);
    auto store = Load();

    const std::vector<std::pair<int32_t, std::string>> cases = {
        {100, "/Inbox"},
        {104, "/Recovered Messages"},
        {105, "/Recovered Messages"},
        {106, "/Inbox/Sub"},
    };
    for (const auto& [id, where] : cases)
        EXPECT_EQ(WhereIs(*store, id), where) << "record " << id;
    // Placeholders are numbered in the order the walk meets their first item.
    const std::string placeholder50 = WhereIs(*store, 101);
    const std::string placeholder60 = WhereIs(*store, 103);
    EXPECT_EQ(WhereIs(*store, 102), placeholder50);
    EXPECT_NE(placeholder50, placeholder60);
    for (const auto& where : {placeholder50, placeholder60})
        EXPECT_TRUE(where == "/Recovered Messages/Folder 0" || where == "/Recovered Messages/Folder 1") << where;
    ExpectEveryItemOnce(*store, cases.size() + 3);
    EXPECT_NE(log.Text().find("No such parent id on asset : 50"), std::string::npos);
    EXPECT_NE(log.Text().find("No parent for file"), std::string::npos);
    // Placeholders stand in the container table under the missing id.
    EXPECT_EQ(store->GetContainers().count(50), 1u);
}

TEST_P(OLKScan, FoldersWithMissingParentsAndParentCycles)
{
    LogCapture log(0);
    writer.Folder("Top", 10, std::nullopt);
    writer.Folder("Lost", 12, 99);
    writer.Folder("Self", 20, 20);
    writer.Folder("PairA", 21, 22);
    writer.Folder("PairB", 22, 21);
    writer.Folder("BelowPair", 23, 21);
    writer.Folder("Kind3Lost", 24, 98, 3);
    for (int32_t id : {10, 12, 20, 21, 22, 23, 24})
        writer.Message("in" + std::to_string(id), 200 + id, id);
    auto store = Load();

    const std::vector<std::pair<int32_t, std::string>> cases = {
        {210, "/Top"},
        {212, "/Recovered Messages/Lost"},
        {220, "/Recovered Messages/Self"},
        {221, "/Recovered Messages/PairA"},
        {222, "/Recovered Messages/PairB"},
        {223, "/Recovered Messages/PairA/BelowPair"},
        {224, "/Recovered Assets/Kind3Lost"},
    };
    for (const auto& [id, where] : cases)
        EXPECT_EQ(WhereIs(*store, id), where) << "record " << id;
    ExpectEveryItemOnce(*store, cases.size());
    EXPECT_NE(log.Text().find("Parent cycle at container [20]"), std::string::npos);
    EXPECT_NE(log.Text().find("No such parent id [98] of container [24]"), std::string::npos);
}

TEST_P(OLKScan, AnEmptyChangeSetKeepsEveryItemIncludingRecoveredOnes)
{
    writer.Folder("Inbox", 10, std::nullopt);
    writer.Message("m100", 100, 10);
    writer.Message("m101", 101, 50);
    writer.Message("m104", 104, std::nullopt);
    auto store = Load();
    const size_t roots = store->GetRootContainers().size();
    for (int round = 0; round < 3; ++round) {
        std::set<std::u16string> none;
        store->ApplyChangedFiles(none);
        store->ReconcileParents();
    }
    EXPECT_EQ(WhereIs(*store, 100), "/Inbox");
    EXPECT_EQ(WhereIs(*store, 101), "/Recovered Messages/Folder 0");
    EXPECT_EQ(WhereIs(*store, 104), "/Recovered Messages");
    EXPECT_EQ(store->GetRootContainers().size(), roots);
    ExpectEveryItemOnce(*store, 3);
}

TEST_P(OLKScan, ChangedFilesAreFiledAgain)
{
    writer.Folder("Inbox", 10, std::nullopt);
    writer.Folder("Sub", 11, 10);
    const auto moved = writer.Message("m100", 100, 10);
    const auto removed = writer.Message("m101", 101, 10);
    writer.Message("m102", 102, 50);
    auto store = Load();
    ASSERT_EQ(store->GetRootContainers().size(), 2u);  // Recovered Messages, Inbox

    // A late folder record adopts its placeholder's items; a changed message follows its parent;
    // a removed file leaves; a new message without parent reaches the recovered container.
    writer.Folder("Late", 50, std::nullopt);
    writer.Message("m100", 100, 11);
    fs::remove(removed);
    const auto added = writer.Message("m103", 103, std::nullopt);
    std::set<std::u16string> changed{SystemPath(moved), SystemPath(removed), SystemPath(added)};
    store->ApplyChangedFiles(changed);
    store->ReconcileParents();
    EXPECT_TRUE(changed.empty());

    EXPECT_EQ(WhereIs(*store, 100), "/Inbox/Sub");
    EXPECT_EQ(WhereIs(*store, 101), "");
    EXPECT_EQ(WhereIs(*store, 102), "/Late");
    EXPECT_EQ(WhereIs(*store, 103), "/Recovered Messages");
    ExpectEveryItemOnce(*store, 3);
}

TEST_P(OLKScan, LaterOrphansReachTheRootList)
{
    writer.Folder("Inbox", 10, std::nullopt);
    writer.Message("m100", 100, 10);
    auto store = Load();
    ASSERT_EQ(store->GetRootContainers().size(), 1u);
    const auto orphan = writer.Message("m104", 104, std::nullopt);
    std::set<std::u16string> changed{SystemPath(orphan)};
    store->ApplyChangedFiles(changed);
    EXPECT_EQ(WhereIs(*store, 104), "/Recovered Messages");
    EXPECT_EQ(store->GetRootContainers().size(), 2u);
}

TEST_P(OLKScan, ReconcileMovesTheChangedOneOfTwoIdlessItems)
{
    writer.Folder("Inbox", 10, std::nullopt);
    writer.Folder("Sub", 11, 10);
    const auto first = writer.Message("a", std::nullopt, 10, u"A");
    const auto second = writer.Message("b", std::nullopt, 10, u"B");
    SetFileTime(first, 1700000000);
    SetFileTime(second, 1700000000);
    auto store = Load();
    auto inbox = store->GetContainers().at(10);
    ASSERT_EQ(inbox->items.size(), 2u);
    const auto itemB = olkintp::OLKRecordPath(inbox->items[0]) == SystemPath(second) ? inbox->items[0] : inbox->items[1];

    writer.Message("b", std::nullopt, 11, u"B");
    SetFileTime(second, 1700000100);
    store->ReconcileParents();
    ASSERT_EQ(inbox->items.size(), 1u);
    EXPECT_NE(inbox->items[0], itemB) << "the unchanged record stays";
    ASSERT_EQ(store->GetContainers().at(11)->items.size(), 1u);
    EXPECT_EQ(store->GetContainers().at(11)->items[0], itemB);
}

TEST_P(OLKScan, AFolderMovedBelowItsDescendantStaysReachable)
{
    LogCapture log(0);
    const auto parent = writer.Folder("Parent", 30, std::nullopt);
    writer.Folder("Child", 31, 30);
    writer.Message("p", 300, 30);
    writer.Message("c", 301, 31);
    auto store = Load();
    writer.Folder("Parent", 30, 31);
    std::set<std::u16string> changed{SystemPath(parent)};
    store->ApplyChangedFiles(changed);
    store->ReconcileParents();
    ExpectEveryItemOnce(*store, 2);
    EXPECT_NE(log.Text().find("Parent cycle at container [30]"), std::string::npos);
}

TEST_P(OLKScan, MissingRootAndCancelledScan)
{
    auto missing = std::make_shared<OLKStore>(SystemPath(dir.Path() / "nothing"), kOptions);
    EXPECT_FALSE(missing->Load(nullptr, nullptr));

    struct Cancelled : DraveneCommon::ICancelable {
        bool IsCancelled() override { return true; }
        void Cancel() override {}
    };
    writer.Folder("Inbox", 10, std::nullopt);
    writer.Message("m100", 100, 10);
    auto store = std::make_shared<OLKStore>(writer.RootText(), kOptions);
    EXPECT_FALSE(store->Load(nullptr, std::make_shared<Cancelled>()));
    EXPECT_EQ(WhereIs(*store, 100), "");
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, OLKScan, ::testing::Values(0, 1));

}  // namespace

namespace {

class OLKMessageSources : public ::testing::TestWithParam<int> {};

TEST_P(OLKMessageSources, OrphanSourcesAreListedAndMovedSourcesRelocated)
{
    LogCapture log;
    VelmoorTest::TempDir dir;
    const auto manifest = olkbuild::WriteReferenceFolder(GetParam(), (dir.Path() / "Data").string());
    auto store = std::make_shared<OLKStore>(SystemPath(dir.Path() / "Data"), kOptions | olkintp::MessageSources);
    ASSERT_TRUE(store->Load(nullptr, nullptr));
    auto recovered = store->GetOrphanContainer(olkintp::OLKItemKindMessage);
    ASSERT_TRUE(recovered);
    std::vector<std::string> sources;
    for (const auto& item : recovered->items)
        if (item->GetSignature() == olkintp::OLKSignatureMessageSource)
            sources.push_back(DVPlatform::ToHostPath(olkintp::OLKRecordPath(item)));
    ASSERT_EQ(sources.size(), 1u) << "the source no message names";
    EXPECT_EQ(fs::path(sources[0]), dir.Path() / "Data" / manifest.nonRecords.at(1));
    const size_t relocated =
        GetParam() == 0 ? store->RelocatedSourcesV0().size() : store->RelocatedSourcesV1().size();
    EXPECT_EQ(relocated, 1u) << "the source found away from its computed path";
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, OLKMessageSources, ::testing::Values(0, 1));

}  // namespace
