#include <gtest/gtest.h>

#include "assets/FolderHierarchyInfo.h"
#include "tests/assets/FolderFixtures.h"
#include "tests/assets/PropertyTags.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorAssetsTest;
using VMRAppCommon::FolderHierarchyInfo;

TEST(FolderHierarchyInfoTest, SnapshotLayoutWithNestedChildren)
{
    auto store = std::make_shared<TestStore>();
    auto root = TestFolder::Root(store);
    auto inbox = TestFolder::Under(root, u"Inbox");
    auto drafts = TestFolder::Under(root, u"Drafts");
    TestFolder::Under(inbox, u"Größe");
    drafts->SetAttributes(0x2001, nullptr, nullptr);

    auto snapshot = BuildFolderHierarchyInfo(root);
    // The root has an empty name: no record 1.
    EXPECT_EQ(TagsOf(*snapshot), (std::vector<uint64_t> {2, 3, 4, 5}));
    EXPECT_EQ(snapshot->GetStringProperty(FolderHierarchyInfo::FolderIdTag), "%5C");
    EXPECT_EQ(snapshot->GetRawProperty(FolderHierarchyInfo::FolderTypeTag).second, 1u);
    EXPECT_EQ(snapshot->GetIntegerProperty(FolderHierarchyInfo::FolderTypeTag, -1), 9);
    EXPECT_EQ(snapshot->GetRawProperty(FolderHierarchyInfo::AttributesTag).second, 2u);

    DVPropertyDataArray children(snapshot->GetDataProperty(FolderHierarchyInfo::SubFoldersTag));
    EXPECT_EQ(TagsOf(children), (std::vector<uint64_t> {0, 1}));
    auto items = children.GetItems();
    ASSERT_EQ(items.size(), 2u);
    // Children in folder-id order: %5CDrafts before %5CInbox.
    FolderHierarchyInfo first(items[0]);
    EXPECT_EQ(TagsOf(first), (std::vector<uint64_t> {1, 2, 3, 4}));
    EXPECT_EQ(first.GetStringProperty(FolderHierarchyInfo::NameTag), "Drafts");
    EXPECT_EQ(first.GetIntegerProperty(FolderHierarchyInfo::AttributesTag, -1), 0x2001);
    EXPECT_EQ(first.GetIntegerProperty(FolderHierarchyInfo::FolderTypeTag, -1), 7);

    FolderHierarchyInfo second(items[1]);
    EXPECT_EQ(second.GetStringProperty(FolderHierarchyInfo::NameTag), "Inbox");
    DVPropertyDataArray grandChildren(second.GetDataProperty(FolderHierarchyInfo::SubFoldersTag));
    auto deeper = grandChildren.GetItems();
    ASSERT_EQ(deeper.size(), 1u);
    FolderHierarchyInfo leaf(deeper[0]);
    EXPECT_EQ(leaf.GetStringProperty(FolderHierarchyInfo::NameTag), "Gr\xC3\xB6\xC3\x9F" "e");
    EXPECT_EQ(leaf.GetStringProperty(FolderHierarchyInfo::FolderIdTag), "%5CInbox%5CGr%C3%B6%C3%9Fe");
    EXPECT_FALSE(leaf.GetDataProperty(FolderHierarchyInfo::SubFoldersTag));
}

TEST(FolderHierarchyInfoTest, DeepTreesKeepEveryLevel)
{
    auto store = std::make_shared<TestStore>();
    auto root = TestFolder::Root(store);
    std::shared_ptr<AssetFolderBase> at = root;
    std::vector<std::shared_ptr<TestFolder>> chain;
    for (int i = 0; i < 400; ++i) {
        // Ids set directly keep the build of the chain linear.
        auto child = std::make_shared<TestFolder>(u"f", u"", store, at);
        child->SetFolderId("id" + std::to_string(i));
        at->AddSubFolder(child);
        chain.push_back(child);
        at = child;
    }
    auto snapshot = BuildFolderHierarchyInfo(root);
    size_t depth = 0;
    std::shared_ptr<DVPropertyData::Bytes> level = snapshot->GetDataProperty(FolderHierarchyInfo::SubFoldersTag);
    while (level) {
        DVPropertyDataArray array(level);
        auto items = array.GetItems();
        ASSERT_EQ(items.size(), 1u);
        ++depth;
        level = FolderHierarchyInfo(items[0]).GetDataProperty(FolderHierarchyInfo::SubFoldersTag);
    }
    EXPECT_EQ(depth, 400u);
}
