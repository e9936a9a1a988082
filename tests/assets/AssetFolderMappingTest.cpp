#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/assets/StoreFixtures.h"

namespace VelmoorAssetsTest {
using VelmoorTest::LogCapture;
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The source side: Inbox (id "inbox") holding Work (id "work").
struct Source {
    Source()
    {
        store = OpenedStore([this](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
            inbox = StoreFolder::Add(root, u"Inbox", FolderTypeMail, "inbox");
            work = StoreFolder::Add(inbox, u"Work", FolderTypeMail, "work");
        });
    }
    std::shared_ptr<TestAssetStore> store;
    std::shared_ptr<StoreFolder> inbox;
    std::shared_ptr<StoreFolder> work;
};

TEST(MapAssetFolderRelative, CreatesTheChainByNameAndFindsItAgain)
{
    Source source;
    auto target = OpenedStore(nullptr);
    std::shared_ptr<IAssetFolderMutable> start;
    std::shared_ptr<IAssetFolderMutable> mapped;
    EXPECT_EQ(target->MapAssetFolderRelative(source.work, start, true, "", nullptr, nullptr, mapped), 0);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(start, mapped);
    EXPECT_EQ(mapped->GetName(), u"Work");
    EXPECT_EQ(mapped->GetFolderId(), "work");
    EXPECT_EQ(mapped->GetParentFolder()->GetFolderId(), "inbox");
    EXPECT_EQ(target->Root()->createCalls, 1);

    // A second mapping finds what the first one made.
    std::shared_ptr<IAssetFolderMutable> again;
    std::shared_ptr<IAssetFolderMutable> fromRoot;
    EXPECT_EQ(target->MapAssetFolder(source.work, false, nullptr, nullptr, again), 0);
    EXPECT_EQ(again, mapped);
    EXPECT_EQ(target->Root()->createCalls, 1);

    // The source root maps onto the start folder itself.
    auto sourceRoot = source.store->GetRootFolderMutable();
    EXPECT_EQ(target->MapAssetFolderRelative(sourceRoot, fromRoot, false, "", nullptr, nullptr, again), 0);
    EXPECT_EQ(again, target->GetRootFolderMutable());
}

TEST(MapAssetFolderRelative, FailuresClearTheStartFolder)
{
    Source source;
    auto target = OpenedStore(nullptr);
    std::shared_ptr<IAssetFolderMutable> start = target->GetRootFolderMutable();
    std::shared_ptr<IAssetFolderMutable> mapped;
    EXPECT_EQ(target->MapAssetFolderRelative(source.work, start, false, "", nullptr, nullptr, mapped), 2);
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(mapped, nullptr);
    EXPECT_EQ(target->MapAssetFolderRelative(nullptr, start, true, "", nullptr, nullptr, mapped), 2);

    // No start folder and no root.
    auto closed = std::make_shared<TestAssetStore>();
    EXPECT_EQ(closed->MapAssetFolderRelative(source.work, start, true, "", nullptr, nullptr, mapped), 2);
}

TEST(MapAssetFolderRelative, ByIdARenamedSourceFolderKeepsItsTargetAndPrefixesApply)
{
    Source source;
    auto target = OpenedStore(nullptr, {}, true);
    std::shared_ptr<IAssetFolderMutable> start;
    std::shared_ptr<IAssetFolderMutable> first;
    ASSERT_EQ(target->MapAssetFolderRelative(source.work, start, true, "", nullptr, nullptr, first), 0);
    source.work->SetName(u"Work renamed");
    ASSERT_EQ(source.work->GetFolderId(), "work");
    std::shared_ptr<IAssetFolderMutable> second;
    start.reset();
    EXPECT_EQ(target->MapAssetFolderRelative(source.work, start, true, "", nullptr, nullptr, second), 0);
    EXPECT_EQ(second, first);

    auto other = OpenedStore(nullptr, {}, true);
    std::shared_ptr<IAssetFolderMutable> prefixed;
    start.reset();
    EXPECT_EQ(other->MapAssetFolderRelative(source.work, start, true, "p.", nullptr, nullptr, prefixed), 0);
    EXPECT_EQ(prefixed->GetFolderId(), "p.work");
    EXPECT_EQ(prefixed->GetParentFolder()->GetFolderId(), "p.inbox");
}

TEST(MapAssetFolderRelative, ByNameAnIdAlreadyInTheStoreIsRefusedWithBothMessages)
{
    Source source;
    auto target = OpenedStore([](const std::shared_ptr<StoreFolder>& root, const CancelPtr&) {
        StoreFolder::Add(root, u"Elsewhere", FolderTypeMail, "inbox");
    });
    auto logger = std::make_shared<RecordingLogger>();
    LogCapture log;
    std::shared_ptr<IAssetFolderMutable> start;
    std::shared_ptr<IAssetFolderMutable> mapped;
    EXPECT_EQ(target->MapAssetFolderRelative(source.inbox, start, true, "", nullptr, logger, mapped), 2);
    EXPECT_EQ(mapped, nullptr);
    EXPECT_THAT(logger->lines,
                ElementsAre("[Error] Folder-mapping failed because folder-UID is already present in folder hierarchy."));
    EXPECT_THAT(log.Text(), HasSubstr("ERROR: AssetStoreBase::MapAssetFolderRelative - Folder-mapping failed because "
                                      "folder-UID [inbox] is already present at path \\Elsewhere, and can't be "
                                      "created at \\Inbox\n"));
}

TEST(MapAssetFolderRelative, FallsBackToTheDefaultFolder)
{
    Source source;
    auto target = OpenedStore(nullptr);
    auto root = target->Root();
    root->refuseCreation = true;
    auto logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<IAssetFolderMutable> start;
    std::shared_ptr<IAssetFolderMutable> mapped;

    // No default folder either.
    EXPECT_EQ(target->MapAssetFolderRelative(source.inbox, start, true, "", nullptr, logger, mapped), 2);
    EXPECT_EQ(root->createCalls, 2);  // the chain folder's type, then the source folder's
    EXPECT_EQ(target->askedDefaultType, AssetTypeEmail);
    EXPECT_THAT(logger->lines,
                ElementsAre("[Warning] Failed to create asset folder in given hierarchy. Creating the folder in "
                            "default-folder instead.",
                            "[Error] Failed to create folder under default folder because failed to get "
                            "default-folder."));

    target->defaultFolder = StoreFolder::Add(root, u"Default", FolderTypeMail, "default");
    logger->lines.clear();
    EXPECT_EQ(target->MapAssetFolderRelative(source.inbox, start, true, "", nullptr, logger, mapped), 0);
    EXPECT_EQ(mapped->GetParentFolder()->GetFolderId(), "default");
    EXPECT_EQ(mapped->GetFolderId(), "inbox");

    target->defaultFolder->refuseCreation = true;
    logger->lines.clear();
    start.reset();
    std::shared_ptr<IAssetFolderMutable> work;
    EXPECT_EQ(target->MapAssetFolderRelative(source.work, start, true, "x.", nullptr, logger, work), 2);
    EXPECT_EQ(logger->lines.back(), "[Error] Failed to create folder inside default folder.");

    // Any other result of the first attempt is returned as it is.
    root->refusal = 4;
    start.reset();
    EXPECT_EQ(target->MapAssetFolderRelative(source.work, start, true, "y.", nullptr, logger, work), 4);
    EXPECT_EQ(start, nullptr);
}

}  // namespace
}  // namespace VelmoorAssetsTest
