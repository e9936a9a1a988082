// Copying an archive store to other locations: file by file to one target (a longer file there
// replaced as a whole), item by item over two targets when the first fills up, and a failed or
// cancelled run that takes away what it wrote and leaves everything else at the target.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "core/threads/ICancelable.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/support/LogCapture.h"

using namespace ArchiveCollectionTest;

namespace {

// Bytes that do not compress, so the item takes its size on the medium.
std::string RelocationNoise(size_t size)
{
    std::string text(size, '\0');
    uint32_t state = 2463534242u;
    for (char& c : text) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>('!' + state % 90);
    }
    return text;
}

std::string RelocationFileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every file below the folder, by relative path, with its bytes.
std::map<std::string, std::string> RelocationTree(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(folder))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = RelocationFileText(entry.path());
    return files;
}

class CancelAfter : public DraveneCommon::ICancelable {
public:
    explicit CancelAfter(int questions) : left_(questions) {}
    bool IsCancelled() override { return --left_ < 0; }
    void Cancel() override { left_ = 0; }

private:
    int left_;
};

// A file stream that refuses every write past a size, as a medium that is full.
class FullMediumStream : public DVDataReadWrite {
public:
    FullMediumStream(std::shared_ptr<DVDataReadWrite> inner, uint64_t limit) : inner_(std::move(inner)), limit_(limit) {}
    void Lock() override { inner_->Lock(); }
    void Unlock() override { inner_->Unlock(); }
    uint64_t GetSize_UnLocked() override { return inner_->GetSize_UnLocked(); }
    uint64_t Read_UnLocked(void* buffer, uint64_t count) override { return inner_->Read_UnLocked(buffer, count); }
    uint64_t Seek_UnLocked(int64_t offset, int origin) override { return inner_->Seek_UnLocked(offset, origin); }
    uint64_t Write_UnLocked(const void* buffer, uint64_t count) override
    {
        if (inner_->Seek_UnLocked(0, DVSeekCurrent) + count > limit_)
            return 0;
        return inner_->Write_UnLocked(buffer, count);
    }
    bool Flush_UnLocked() override { return inner_->Flush_UnLocked(); }

private:
    std::shared_ptr<DVDataReadWrite> inner_;
    uint64_t limit_;
};

// Writable files below the given roots hold at most `limit` bytes.
class FullRootSteps : public FailingSteps {
public:
    std::vector<std::string> fullRoots;
    uint64_t limit = 20000;

    int OpenStream(const DVPath& path, std::shared_ptr<DVDataStreamIn>& stream, int mode) override
    {
        const int status = FailingSteps::OpenStream(path, stream, mode);
        const std::string host = DVPlatform::ToHostPath(path.path);
        for (const std::string& root : fullRoots)
            if (mode != 0 && host.rfind(root, 0) == 0)
                if (auto readWrite = std::dynamic_pointer_cast<DVDataReadWrite>(stream))
                    stream = std::make_shared<FullMediumStream>(readWrite, limit);
        return status;
    }
};

class StoreRelocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = folder.Member(kMemberA);
        auto store = OpenStore(source, 5);
        ASSERT_TRUE(store);
        // Three mail archives of five items and one of contacts; the tenth mail is large.
        for (uint64_t id = 1; id <= 14; ++id) {
            const std::string text = id == 10 ? RelocationNoise(60000) : "item " + std::to_string(id);
            const uint16_t type = id == 14 ? Contact : Email;
            ASSERT_FALSE(PushTo(*store, text, ContentItem, {}, type, id).IsNull());
            texts[id] = text;
        }
        store->CloseStore(nullptr, nullptr);
    }
    std::shared_ptr<StorageLocation> Target(const char* id, int order = 0) { return folder.Member(id, order); }
    // The content of every item a store on the location holds, by collection item id.
    std::map<uint64_t, std::string> ItemsOn(const std::shared_ptr<StorageLocation>& location)
    {
        std::map<uint64_t, std::string> found;
        auto store = OpenStore(location, 500);
        EXPECT_TRUE(store);
        if (!store)
            return found;
        for (int type : {Email, Contact})
            for (uint64_t id = 0; id <= store->GetOutArchiveID(type); ++id)
                if (auto archive = store->OpenArchive(type, id))
                    for (uint32_t n = 0; n < archive->GetItemCount(); ++n)
                        if (auto item = archive->GetItem(n))
                            found[item->GetEntry().CollectionID] = Content(item);
        store->CloseStore(nullptr, nullptr);
        return found;
    }
    bool Relocate(const std::vector<std::shared_ptr<StorageLocation>>& targets,
                  std::shared_ptr<DraveneCommon::ICancelable> cancel = nullptr)
    {
        return ArchiveStore::RelocateArchives(CollectionId(), nullptr, nullptr, source, targets, nullptr,
                                              std::move(cancel), false);
    }

    CollectionFolder folder;
    VelmoorTest::LogCapture log;
    std::shared_ptr<StorageLocation> source;
    std::map<uint64_t, std::string> texts;
};

}  // namespace

TEST_F(StoreRelocation, OneTargetGetsEveryArchiveFileByteForByte)
{
    const auto target = Target(kMemberB);
    const std::filesystem::path targetData = folder.MemberData(kMemberB);
    // A longer stale archive at the target and a file of someone else's beside the data folder.
    std::filesystem::create_directories(targetData / "Mails");
    std::ofstream(targetData / "Mails" / "00.orv") << std::string(200000, 'z');
    std::ofstream(folder.MemberRoot(kMemberB) / "other-backup.txt") << "not ours";

    ASSERT_TRUE(Relocate({target})) << log.Text();
    auto sourceFiles = RelocationTree(folder.MemberData(kMemberA));
    auto targetFiles = RelocationTree(targetData);
    for (const auto& [path, bytes] : sourceFiles)
        if (path.find(".orv") != std::string::npos)
            EXPECT_TRUE(targetFiles[path] == bytes) << path;
    EXPECT_EQ(RelocationFileText(folder.MemberRoot(kMemberB) / "other-backup.txt"), "not ours");
    EXPECT_EQ(ItemsOn(target), texts);

    // A target on the source's own root copies nothing.
    EXPECT_TRUE(Relocate({Target(kMemberA)}));
}

TEST_F(StoreRelocation, FailureOrCancelTakesAwayOnlyWhatTheRunWrote)
{
    struct Case {
        const char* name;
        bool dataFolderThere;  // the target's data folder existed, with a file of its own
        int cancelAfter;       // -1: no cancel
        bool mediumFills;      // the target takes 30000 bytes per file: the large mail's archive fails
    };
    const Case cases[] = {
        {"cancel after the first archive, new data folder", false, 1, false},
        {"cancel after the first archive, data folder there", true, 1, false},
        {"a copy that fails half way", true, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.MemberRoot(kMemberB));
        std::filesystem::create_directories(folder.MemberRoot(kMemberB));
        std::ofstream(folder.MemberRoot(kMemberB) / "other-backup.txt") << "not ours";
        if (c.dataFolderThere) {
            std::filesystem::create_directories(folder.MemberData(kMemberB) / "Mails");
            std::ofstream(folder.MemberData(kMemberB) / "Mails" / "notes.txt") << "kept";
        }
        const auto before = RelocationTree(folder.MemberRoot(kMemberB));
        auto steps = std::make_shared<FullRootSteps>();
        if (c.mediumFills)
            steps->fullRoots = {folder.MemberRoot(kMemberB).string()};
        steps->limit = 30000;
        ScopedSteps scoped(steps);
        auto cancel = c.cancelAfter >= 0 ? std::make_shared<CancelAfter>(c.cancelAfter) : nullptr;
        EXPECT_FALSE(Relocate({Target(kMemberB)}, cancel));
        EXPECT_EQ(RelocationTree(folder.MemberRoot(kMemberB)), before);
    }
}

TEST_F(StoreRelocation, TwoTargetsTakeTheItemsTheFirstRefuses)
{
    const auto first = Target(kMemberB, 1);
    const auto second = Target(kMemberC, 2);
    {
        // The first target's medium is full by the tenth mail, the large one.
        auto steps = std::make_shared<FullRootSteps>();
        steps->fullRoots = {folder.MemberRoot(kMemberB).string()};
        ScopedSteps scoped(steps);
        ASSERT_TRUE(Relocate({first, second})) << log.Text();
    }
    auto onFirst = ItemsOn(first);
    auto onSecond = ItemsOn(second);
    std::map<uint64_t, std::string> expectFirst, expectSecond;
    for (const auto& [id, text] : texts)
        (id < 10 || id == 14 ? expectFirst : expectSecond)[id] = text;
    // Contacts come after every mail: the first target is given up by then.
    expectSecond[14] = texts[14];
    expectFirst.erase(14);
    EXPECT_EQ(onFirst, expectFirst);
    EXPECT_EQ(onSecond, expectSecond);
}

TEST_F(StoreRelocation, NoTargetLeftFailsAndRemovesWhatEachTargetGot)
{
    std::filesystem::create_directories(folder.MemberRoot(kMemberB));
    std::ofstream(folder.MemberRoot(kMemberB) / "other-backup.txt") << "not ours";
    const auto before = RelocationTree(folder.MemberRoot(kMemberB));
    auto steps = std::make_shared<FullRootSteps>();
    steps->fullRoots = {folder.MemberRoot(kMemberB).string(), folder.MemberRoot(kMemberC).string()};
    ScopedSteps scoped(steps);
    EXPECT_FALSE(Relocate({Target(kMemberB, 1), Target(kMemberC, 2)}));
    EXPECT_EQ(RelocationTree(folder.MemberRoot(kMemberB)), before);
    EXPECT_TRUE(RelocationTree(folder.MemberRoot(kMemberC)).empty());
}
