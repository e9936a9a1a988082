#include <gtest/gtest.h>

#include "assets/AssetQueryResults.h"
#include "tests/assets/FolderFixtures.h"
#include "tests/assets/TestAssets.h"

using namespace DraveneMIMEEngineCommon;
using namespace VelmoorAssetsTest;

namespace {

// A folder of named entries; its filter accepts entries that do not start with '.', and an entry
// named "gone" stands for a file that vanished before it was read.
class ListFolder : public AssetFolderBase {
public:
    ListFolder(std::weak_ptr<IAssetStore> store, std::vector<std::string> entries)
        : AssetFolderBase(u"List", u"", std::move(store), std::weak_ptr<AssetFolderBase>(), false),
          entries(std::move(entries)) {}

    std::shared_ptr<IAssetIterator> GetAssetIterator(int kind, ProgressPtr, CancelPtr, LoggerPtr) override;
    bool Accepts(const std::string& entry) const { return !entry.empty() && entry[0] != '.'; }

    std::vector<std::string> entries;
};

class ListIterator : public IAssetIterator {
public:
    explicit ListIterator(std::shared_ptr<ListFolder> folder) : folder_(std::move(folder)) {}

    int Initialize() override
    {
        if (started_)
            return 0;
        started_ = true;
        Skip();
        return 0;
    }
    bool IsEqual(const IAssetIterator&) const override { return false; }
    std::shared_ptr<IAssetQueryResult> Dereference() override
    {
        if (!HasCurrent())
            return nullptr;
        const std::string& entry = folder_->entries[at_];
        if (entry == "gone")
            return std::make_shared<NewAssetQueryResult>(nullptr, 0, "", 2);
        auto item = std::make_shared<TestContact>(std::u16string(entry.begin(), entry.end()), entry);
        return std::make_shared<NewAssetQueryResult>(item, 1, entry, 0);
    }
    void Increment() override
    {
        if (HasCurrent()) {
            ++at_;
            Skip();
        }
    }
    bool HasCurrent() override { return started_ && at_ < folder_->entries.size(); }
    int GetTotalCount(uint64_t* count) override
    {
        uint64_t n = 0;
        for (size_t i = at_; i < folder_->entries.size(); ++i)
            n += folder_->Accepts(folder_->entries[i]) ? 1 : 0;
        *count = n;
        return 0;
    }
    AssetMetaInfo GetMetaInfo() override
    {
        AssetMetaInfo info;
        if (HasCurrent()) {
            info.itemId = folder_->entries[at_];
            info.folderId = folder_->GetFolderId();
            info.assetType = 3;
        }
        return info;
    }

private:
    void Skip()
    {
        while (at_ < folder_->entries.size() && !folder_->Accepts(folder_->entries[at_]))
            ++at_;
    }

    std::shared_ptr<ListFolder> folder_;
    size_t at_ = 0;
    bool started_ = false;
};

std::shared_ptr<IAssetIterator> ListFolder::GetAssetIterator(int kind, ProgressPtr, CancelPtr, LoggerPtr)
{
    if (kind != AllAssets)
        return nullptr;
    return std::make_shared<ListIterator>(std::static_pointer_cast<ListFolder>(shared_from_this()));
}

// What a backup pass does with a folder: the protocol every iterator supports.
struct Walk {
    std::vector<std::string> fetched;
    int failed = 0;
    uint64_t units = 0;
};

Walk RunProtocol(IAssetFolder& folder)
{
    Walk walk;
    auto iterator = folder.GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    EXPECT_EQ(iterator->Initialize(), 0);
    EXPECT_EQ(iterator->Initialize(), 0);  // a second call leaves the position alone
    while (iterator->IsValid()) {
        auto meta = iterator->GetMetaInfo();
        auto result = iterator->Dereference();
        EXPECT_EQ(result->GetResultKind(), AssetQueryResultNew);
        if (result->GetStatusCode() == 0) {
            EXPECT_EQ(meta.itemId, result->GetAssetId());
            walk.fetched.push_back(result->GetAssetId());
        } else {
            ++walk.failed;
        }
        walk.units += result->GetProgressUnits();
        iterator->Increment();
    }
    EXPECT_FALSE(iterator->HasCurrent());
    EXPECT_EQ(iterator->Dereference(), nullptr);
    auto end = iterator->GetMetaInfo();
    EXPECT_EQ(end.itemId, "");
    EXPECT_EQ(end.secondaryId, "");
    EXPECT_EQ(end.folderId, "");
    EXPECT_EQ(end.assetType, 0);
    EXPECT_EQ(end.index, -1);
    return walk;
}

}  // namespace

TEST(AssetIteratorTest, TheProtocolVisitsAcceptedItemsAndReportsFailedFetches)
{
    auto store = std::make_shared<TestStore>();
    auto folder = std::make_shared<ListFolder>(store, std::vector<std::string> {".hidden", "a", ".x", "gone", "b"});

    auto iterator = folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
    ASSERT_EQ(iterator->Initialize(), 0);
    // Positioned on the first accepted entry at once.
    EXPECT_EQ(iterator->GetMetaInfo().itemId, "a");
    EXPECT_EQ(iterator->GetMetaInfo().folderId, "%5C");
    uint64_t count = 99;
    EXPECT_EQ(iterator->GetTotalCount(&count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(iterator->IsEqual(*folder->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr)));

    Walk walk = RunProtocol(*folder);
    EXPECT_EQ(walk.fetched, (std::vector<std::string> {"a", "b"}));
    EXPECT_EQ(walk.failed, 1);
    EXPECT_EQ(walk.units, 2u);

    // An empty folder, or one whose entries are all filtered: valid at once is false, count 0.
    for (auto entries : {std::vector<std::string> {}, std::vector<std::string> {".a", ".b"}}) {
        auto empty = std::make_shared<ListFolder>(store, entries);
        auto it = empty->GetAssetIterator(AllAssets, nullptr, nullptr, nullptr);
        ASSERT_EQ(it->Initialize(), 0);
        EXPECT_FALSE(it->IsValid());
        EXPECT_EQ(it->GetTotalCount(&count), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(RunProtocol(*empty).fetched.empty());
    }
}
