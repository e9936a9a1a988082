/*
 * Checks the folder nodes of a picker over three sources, a temporary directory, a fake FTP drive
 * and a test asset store, and the destination view model that works on such nodes. Path nodes list
 * in the background: loadChildren raises a loading flag and signals, and the result arrives
 * through the event loop, so tests wait for the flag before reading children. Asset nodes have
 * their children when the call returns. Both kinds answer createSubFolder through the
 * createSubFolderUpdate signal, with the new node or with null when the name is already loaded.
 */
#include <QPointer>
#include <QSignalSpy>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/HostPath.h"
#include "tests/assets/FolderFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/streams/fs/FakeDrives.h"
#include "tests/support/TempDir.h"
#include "tests/ui/framework/FolderNodeNames.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/DestFolderSelectViewModel.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/ItemObjectList.h"

namespace {

using VelmoorUiTest::ChildNames;
using VelmoorUiTest::UiTest;
using namespace DVFileSystem;

// Turns a path of the host system into the program's own path form, with the traits for local
// files.
DVPath Local(const std::filesystem::path& host)
{
    return DVPath(std::make_shared<DVPathTraitsFile>(), DVPlatform::FromHostPath(host.string()));
}

// Fills a fresh temporary directory with three folders and one file before each test; the file is
// there to be left out of the listings.
class PathFolderNodeTest : public UiTest {
protected:
    PathFolderNodeTest()
    {
        for (const char* name : {"b", "A", "c"})
            std::filesystem::create_directory(dir_ / name);
        dir_.WriteFile("file.txt", "x");
    }
    // True only says that loading has ended. A failed listing ends it as well, so success has to
    // be read from the children.
    bool Loaded(const DVFolderSelectModel& node)
    {
        return Until([&] { return !node.IsChildrenLoading(); });
    }
    VelmoorTest::TempDir dir_;
};

TEST_F(PathFolderNodeTest, ListsFoldersByNameIgnoringCaseAndSkipsFiles)
{
    DVPathFolderInfoModel root(nullptr, Local(dir_.Path()));
    QSignalSpy changed(&root, &DVFolderSelectModel::childrenChanged);
    root.loadChildren();
    // The flag is up before loadChildren returns, and that is how the call after it can tell that
    // a listing is under way.
    EXPECT_TRUE(root.IsChildrenLoading());
    root.loadChildren();  // still listing: no second listing, no signal
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(Loaded(root));
    Drain();
    EXPECT_EQ(ChildNames(root), (std::vector<QString>{"A", "b", "c"}));
    EXPECT_EQ(changed.count(), 2);
    root.loadChildren();  // loaded: only the signal
    // The signals add up as 1 for the start, 2 for the result and 3 for the repeated call on a
    // loaded node.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(ChildNames(root).size(), 3u);
    auto* a = qobject_cast<DVPathFolderInfoModel*>(root.getSubFolder("A"));
    ASSERT_NE(a, nullptr);
    // Child nodes belong to the list and not to the node above them, so they are deleted together
    // with the list.
    EXPECT_EQ(a->parent(), root.GetSubFolders());
    EXPECT_TRUE(a->GetPathDesc().startsWith(QStringLiteral("[Local Disk] ")));
    EXPECT_EQ(root.getSubFolder("a"), nullptr);
}

TEST_F(PathFolderNodeTest, FailedListingCanBeRetried)
{
    VelmoorTest::LogCapture log(500);
    // The folder is missing at first, so the listing ends with an error in the log.
    DVPathFolderInfoModel node(nullptr, Local(dir_ / "later"));
    node.loadChildren();
    ASSERT_TRUE(Until([&] { return !node.IsChildrenLoading(); }));
    // No child list is left behind, so the node does not count as loaded and the next loadChildren
    // lists again.
    EXPECT_EQ(node.GetSubFolders(), nullptr);
    EXPECT_NE(log.Text().find("ERROR: DVPathFolderInfo::loadChildren - Exception encountered while loading paths\n"),
              std::string::npos);
    std::filesystem::create_directories(dir_ / "later" / "inner");
    node.loadChildren();
    ASSERT_TRUE(Loaded(node));
    EXPECT_EQ(ChildNames(node), (std::vector<QString>{"inner"}));
}

TEST_F(PathFolderNodeTest, CreateSubFolderAnswersNullForALoadedNameAndMakesNewOnes)
{
    DVPathFolderInfoModel root(nullptr, Local(dir_.Path()));
    root.loadChildren();
    ASSERT_TRUE(Loaded(root));
    QSignalSpy update(&root, &DVFolderSelectModel::createSubFolderUpdate);
    root.createSubFolder("A");
    // Read without waiting, because a loaded name is answered inside the call.
    ASSERT_EQ(update.count(), 1);
    EXPECT_EQ(update.at(0).at(0).value<QObject*>(), nullptr);

    root.createSubFolder("new one");
    ASSERT_TRUE(Until([&] { return update.count() == 2; }));
    auto* made = update.at(1).at(0).value<QObject*>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->property("name").toString(), QStringLiteral("new one"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "new one"));
    Drain();
    // The new node joins the loaded children at its sorted place, after "c", without another
    // loadChildren.
    EXPECT_EQ(ChildNames(root), (std::vector<QString>{"A", "b", "c", "new one"}));
}

TEST_F(PathFolderNodeTest, NodeGoneBeforeTheListingEndsGetsNoAnswer)
{
    // Made on the heap so that it can be deleted while its listing is still running. An answer
    // delivered to the deleted node would touch freed memory.
    auto* node = new DVPathFolderInfoModel(nullptr, Local(dir_.Path()));
    DVPathFolderInfoModel witness(nullptr, Local(dir_.Path()));
    node->loadChildren();
    witness.loadChildren();
    delete node;
    // The witness lists the same folder, started after the deleted node: once it has its answer,
    // the deleted node's answer has come and gone too.
    ASSERT_TRUE(Loaded(witness));
    Drain();
    EXPECT_EQ(ChildNames(witness).size(), 3u);
}

TEST_F(PathFolderNodeTest, PathFolderNameFollowsThePathRules)
{
    auto traits = std::make_shared<DVPathTraitsFile>();
    EXPECT_EQ(PathFolderName(DVPath(traits, u"C:\\Mail\\Inbox")), QStringLiteral("Inbox"));
    // A drive root has no last component, so its name is empty.
    EXPECT_EQ(PathFolderName(DVPath(traits, u"C:\\")), QString());
}

TEST_F(PathFolderNodeTest, FtpNodesListAndCreateThroughTheDrive)
{
    auto drive = std::make_shared<VelmoorTest::FakeFTPDrive>();
    // The flag beside each name tells folders from files; mail.dat is a file and must not become a
    // node.
    drive->listings[u"/backup"] = {{u"b", true}, {u"A", true}, {u"c", true}, {u"mail.dat", false}};
    DVPathFolderInfoModel root(nullptr, DVPath(std::make_shared<DVPathTraitsFTP>(drive), u"/backup"));
    EXPECT_TRUE(root.GetPathDesc().startsWith(QStringLiteral("[FTP] ")));
    EXPECT_EQ(root.GetName(), QStringLiteral("backup"));
    root.loadChildren();
    ASSERT_TRUE(Loaded(root));
    Drain();
    EXPECT_EQ(ChildNames(root), (std::vector<QString>{"A", "b", "c"}));
    QSignalSpy update(&root, &DVFolderSelectModel::createSubFolderUpdate);
    root.createSubFolder("d");
    ASSERT_TRUE(Until([&] { return update.count() == 1; }));
    ASSERT_NE(update.at(0).at(0).value<QObject*>(), nullptr);
    ASSERT_FALSE(drive->createCalls.empty());
    // The full path is the parent's path, a slash and the new name: "/backup" and "d" give
    // "/backup/d".
    EXPECT_EQ(drive->createCalls.back().first, u"/backup/d");
}

// Builds a store with an Inbox below the root and three folders below the Inbox. The returned
// child folders are not kept, since the Inbox holds on to them.
class AssetFolderNodeTest : public UiTest {
protected:
    AssetFolderNodeTest()
    {
        store_ = std::make_shared<VelmoorAssetsTest::TestStore>();
        root_ = VelmoorAssetsTest::TestFolder::Root(store_);
        inbox_ = VelmoorAssetsTest::TestFolder::Under(root_, u"Inbox");
        for (const char16_t* name : {u"b", u"A", u"c"})
            VelmoorAssetsTest::TestFolder::Under(inbox_, name);
    }
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store_;
    std::shared_ptr<VelmoorAssetsTest::TestFolder> root_;
    std::shared_ptr<VelmoorAssetsTest::TestFolder> inbox_;
};

TEST_F(AssetFolderNodeTest, ListsAtOnceAndCreatesOnlyNodes)
{
    IFolderSelectModel node(nullptr, inbox_);
    node.loadChildren();
    // No wait here, unlike the path nodes: the children are there when loadChildren returns.
    EXPECT_EQ(ChildNames(node), (std::vector<QString>{"A", "b", "c"}));
    QSignalSpy update(&node, &DVFolderSelectModel::createSubFolderUpdate);
    node.createSubFolder("b");
    node.createSubFolder("Drafts");
    ASSERT_EQ(update.count(), 2);
    EXPECT_EQ(update.at(0).at(0).value<QObject*>(), nullptr);
    auto* made = qobject_cast<IFolderSelectModel*>(update.at(1).at(0).value<QObject*>());
    ASSERT_NE(made, nullptr);
    // The new node stands for a folder that does not exist yet, so it has no folder behind it,
    // only a description made of the parent's, a backslash and the name.
    EXPECT_EQ(made->GetFolder(), nullptr);
    EXPECT_EQ(made->GetPathDesc(), node.GetPathDesc() + QStringLiteral("\\Drafts"));
    EXPECT_EQ(inbox_->GetSubFolders().size(), 3u) << "the store is not touched";
}

TEST_F(AssetFolderNodeTest, DestinationInitialPathRules)
{
    auto* root = new IFolderSelectModel(nullptr, inbox_);
    root->loadChildren();
    const std::string rootDesc = root->GetPathDesc().toStdString();
    struct Case {
        std::string initial;
        const char* expected;  // child name, "root" or nullptr
    };
    // Empty text and a lone backslash both choose the root. Otherwise the text must begin with the
    // root's description and go on with a child's exact name; a wrong case or a foreign start
    // chooses nothing.
    const Case cases[] = {{"", "root"}, {"\\", "root"}, {rootDesc + "\\A", "A"}, {rootDesc + "\\a", nullptr},
                          {"Elsewhere\\A", nullptr}};
    // Must exist before the loop: it becomes the root's parent and keeps it alive. Without it the
    // first model in the loop would adopt the root and delete it when that pass ends.
    auto owner = MakeViewModel<DestFolderSelectViewModel>("qrc:/icon.png", "Target", root, "");
    EXPECT_EQ(root->parent(), owner.get()) << "a parentless root is adopted";
    for (const auto& c : cases) {
        DestFolderSelectViewModel model("qrc:/icon.png", "Target", root, c.initial);
        // Null is tested first because building a std::string from a null pointer is undefined.
        QObject* expected = c.expected == nullptr ? nullptr
                            : std::string(c.expected) == "root" ? static_cast<QObject*>(root)
                                                                 : root->getSubFolder(c.expected);
        EXPECT_EQ(model.GetDestFolder(), expected) << c.initial;
    }
}

TEST_F(AssetFolderNodeTest, DoneAndDestInfo)
{
    auto* root = new IFolderSelectModel(nullptr, inbox_);
    DestFolderSelectViewModel model("", "Target", root, "Elsewhere");
    int done = 0;
    model.SetDoneCallback([&done](DVFolderSelectModel*) { ++done; });
    model.doneClicked();
    // "Elsewhere" matches nothing, so there is no destination yet and the click must not reach the
    // callback.
    EXPECT_EQ(done, 0);
    QSignalSpy changed(&model, &DestFolderSelectViewModel::destChanged);
    model.setProperty("destFolder", QVariant::fromValue(static_cast<QObject*>(root)));
    model.doneClicked();
    EXPECT_EQ(done, 1);
    model.SetDestInfo("Restore into");
    model.SetDestInfo("Restore into");
    // One signal comes from the new destination and one from the first SetDestInfo; repeating the
    // same text adds none.
    EXPECT_EQ(changed.count(), 2);
}

}  // namespace
