// A profile over real archive collection stores that mirror each other and a real view cache:
// the stores are made and opened by the test, the profile finds them in its rows. Messages are
// pushed with explicit item numbers into the root folder or a folder of a given uid.
#pragma once

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <sstream>

#include "core/sqlite/DBSchemaInfo.h"
#include "core/timer/PeriodicInvoker.h"
#include "profiles/engine/CollectionItemCopy.h"
#include "stores/archive/ArchiveFolderAsset.h"
#include "tests/profiles/engine/ProfileEngineTestSupport.h"
#include "tests/stores/archive/ArchiveCollectionTestSupport.h"
#include "tests/stores/viewcache/ViewCacheStoreSupport.h"

namespace MirrorTest {

using namespace ProfileEngineTest;
using ArchiveCollectionTest::CollectionFolder;
using DraveneMIMEEngineCommon::ArchiveCollectionStore;

inline std::string Mail(uint64_t n, const std::string& extra = "")
{
    return "Message-ID: <m" + std::to_string(n) + "@mirror.test>\r\nSubject: item " + std::to_string(n) +
           "\r\n\r\nBody of item " + std::to_string(n) + extra + "\r\n";
}

// One mirror: a collection on a member location of its own folder, opened (created) at once.
struct Mirror {
    Mirror() : folder(std::make_unique<CollectionFolder>())
    {
        store = folder->Make({folder->Member(ArchiveCollectionTest::kMemberA)});
        EXPECT_EQ(ArchiveCollectionTest::Open(*store), 0);
        // A new collection asks to be verified; the tests set the mark where they want it.
        store->ConsumeNeedsVerification(true);
    }
    ~Mirror()
    {
        if (store)
            store->CloseStore(nullptr, nullptr);
    }
    void Reopen()
    {
        store->CloseStore(nullptr, nullptr);
        ASSERT_EQ(ArchiveCollectionTest::Open(*store, false), 0);
    }
    // The address of the folder of that uid, made under the root when missing.
    ArchivedStorage::ArchiveItemAddress Folder(const std::string& uid)
    {
        store->PrepareFolders(DraveneMIMEEngineCommon::FolderUpdateCallback());
        if (auto found = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ArchiveFolderAsset>(store->GetFolderById(uid)))
            return found->address;
        auto root = store->GetRootFolderMutable();
        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> made;
        EXPECT_EQ(root->CreateAssetFolder(u"Folder " + std::u16string(uid.begin(), uid.end()), 4, uid, nullptr,
                                          nullptr, made),
                  0);
        auto folder = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ArchiveFolderAsset>(made);
        return folder ? folder->address : ArchivedStorage::ArchiveItemAddress();
    }
    void Push(uint64_t id, const std::string& text, const std::string& folderUID = "")
    {
        const ArchivedStorage::ArchiveItemAddress parent =
            folderUID.empty() ? ArchivedStorage::kRootFolderAddress : Folder(folderUID);
        ArchivedStorage::ArchiveItemAddress out;
        store->PushItem(out, ArchiveStoreTest::Stream(text), {}, ArchivedStorage::Email, ArchivedStorage::ContentItem,
                        parent, id);
        ASSERT_FALSE(out.IsNull()) << "push of item " << id;
    }
    std::string Content(uint64_t id)
    {
        VMRAppCommon::CollectionItemCopy copy;
        if (!VMRAppCommon::ReadCollectionItem(store, id, true, copy))
            return "<none>";
        return std::string(copy.data->begin(), copy.data->end());
    }

    std::unique_ptr<CollectionFolder> folder;
    std::shared_ptr<ArchiveCollectionStore> store;
};

// The profile of these tests with access to the members the mirror check and purge use.
class MirrorProfile : public TestProfile {
public:
    using TestProfile::TestProfile;
    int DoPurge(uint64_t& count) override
    {
        const int result = VMRProfileBase::DoPurge(count);
        ++purges;
        return result;
    }
    void SetRetry(int retries, int seconds)
    {
        unavailableRetries = retries;
        unavailableRetrySeconds = seconds;
    }
    std::shared_ptr<DraveneMIMEEngineCommon::PeriodicInvoker> PurgeTimer()
    {
        std::lock_guard<std::recursive_mutex> data(dataMutex);
        return std::dynamic_pointer_cast<DraveneMIMEEngineCommon::PeriodicInvoker>(purgeInvoker);
    }
    std::string LogText()
    {
        auto log = GetLogger();
        if (!log)
            return {};
        std::ifstream in(DVPlatform::ToHostPath(log->GetLogPath()), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void RaiseStop() { stopRequested.store(true); }
    void SetDiskSpaceWaits(int waits, int seconds)
    {
        diskSpaceWaits = waits;
        diskSpaceWaitSeconds = seconds;
    }
    std::atomic<int> purges {0};
};

inline std::shared_ptr<MirrorProfile> MakeMirrorProfile(const VelmoorTest::TempDir& dir, std::vector<StoreRowSpec> rows,
                                                        int kind = ProfileKindBackup)
{
    const std::string path = (dir / "profile").string();
    std::filesystem::create_directories(path);
    auto profile = std::make_shared<MirrorProfile>(std::u16string(path.begin(), path.end()), kind, std::move(rows));
    DraveneCommon::WriteDBSchemaVersion(profile->Database());
    EXPECT_EQ(profile->Initialize(), 0);
    return profile;
}

inline size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The four bytes that, appended to `prefix`, give the zlib CRC-32 `target`.
inline std::string ForgeCRC(const std::string& prefix, uint32_t target)
{
    const z_crc_t* table = get_crc_table();
    uint32_t indices[4];
    uint32_t reg = ~target;
    for (int k = 3; k >= 0; --k) {
        uint32_t i = 0;
        while ((table[i] >> 24) != (reg >> 24))
            ++i;
        indices[k] = i;
        reg = (reg ^ table[i]) << 8;
    }
    uint32_t state = ~static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(prefix.data()),
                                                  static_cast<uInt>(prefix.size())));
    std::string patch;
    for (int k = 0; k < 4; ++k) {
        const uint8_t byte = static_cast<uint8_t>((state ^ indices[k]) & 0xFF);
        patch.push_back(static_cast<char>(byte));
        state = (state >> 8) ^ table[(state ^ byte) & 0xFF];
    }
    return patch;
}

inline uint32_t CRC(const std::string& text)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// Two different messages of equal length and equal CRC-32; their Message-IDs differ unless the
// ids given are equal.
inline std::pair<std::string, std::string> CollidingMessages(const std::string& firstId = "one@crc.test",
                                                             const std::string& secondId = "two@crc.test")
{
    const std::string first = "Message-ID: <" + firstId + ">\r\nSubject: first\r\n\r\nFirst body text.\r\nX-Pad: ";
    std::string second = "Message-ID: <" + secondId + ">\r\nSubject: other\r\n\r\nOther body text.\r\nX-Pad: ";
    const std::string firstWhole = first + "abcd";
    second += ForgeCRC(second, CRC(firstWhole));
    return {firstWhole, second};
}

}  // namespace MirrorTest
