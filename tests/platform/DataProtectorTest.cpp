/*
 * Checks that ProtectHostData and UnprotectHostData round-trip a secret under a 32-byte master key
 * held in DataProtectionKeyFile, and that two kinds of failure stay apart: Absent for a blob that
 * cannot be opened, Unavailable for a key file that cannot be used. Each test begins with a
 * ScopedConfigHome, so no key exists until the first protect call makes one. The tests then alter
 * the blob or the key file and look at the status and at what happened to the output buffer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "platform/DataProtector.h"
#include "tests/platform/ScopedConfigHome.h"

using namespace DVPlatform;
using VelmoorTest::ReadFile;
using VelmoorTest::ScopedConfigHome;

namespace {

// The ASCII run "ssw" between the two non-ASCII letters is what the round-trip test searches for
// in the blob, so a new text must keep it.
std::vector<uint8_t> Secret()
{
    const std::string text = "p\u00e4ssw\u00f6rd of anna";
    return {text.begin(), text.end()};
}

}  // namespace

TEST(DataProtector, RoundTripsUnderOneMasterKeyMadeOnce)
{
    ScopedConfigHome home;
    std::vector<uint8_t> out {1};
    EXPECT_EQ(UnprotectHostData(std::vector<uint8_t>(40, 0), out), HostStoreStatus::Absent);  // no key yet
    EXPECT_FALSE(std::filesystem::exists(DataProtectionKeyFile()));

    std::vector<uint8_t> first, second, empty;
    ASSERT_TRUE(ProtectHostData(Secret(), "Velmoor secured data.", first));
    const std::string key = ReadFile(DataProtectionKeyFile());
    EXPECT_EQ(key.size(), 32u);
    struct stat info {};
    ASSERT_EQ(stat(DataProtectionKeyFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_TRUE(ProtectHostData(Secret(), "Velmoor secured data.", second));
    ASSERT_TRUE(ProtectHostData({}, "", empty));
    EXPECT_EQ(ReadFile(DataProtectionKeyFile()), key);
    // Same secret, same description, same key, yet the blobs must differ: equal blobs would reveal
    // equal secrets.
    EXPECT_NE(first, second);
    const std::string blobText(first.begin(), first.end());
    EXPECT_EQ(blobText.find("ssw"), std::string::npos);

    std::string description;
    ASSERT_EQ(UnprotectHostData(first, out, &description), HostStoreStatus::Found);
    EXPECT_EQ(out, Secret());
    EXPECT_EQ(description, "Velmoor secured data.");
    ASSERT_EQ(UnprotectHostData(second, out), HostStoreStatus::Found);
    EXPECT_EQ(out, Secret());
    // An empty secret is a real value: the status is Found and the old content of out is cleared.
    ASSERT_EQ(UnprotectHostData(empty, out), HostStoreStatus::Found);
    EXPECT_TRUE(out.empty());
}

TEST(DataProtector, DamagedBlobsAndOtherKeysFailAlike)
{
    ScopedConfigHome home;
    std::vector<uint8_t> blob;
    ASSERT_TRUE(ProtectHostData(Secret(), "Velmoor secured data.", blob));
    // The description length takes bytes 16 to 19, so the description starts at 20 and its 21
    // bytes end at 41. Another description text needs another number here.
    const size_t descriptionAt = 20, cipherAt = 20 + 21;
    std::vector<std::vector<uint8_t>> damaged;
    for (size_t at : {size_t(0), size_t(5), size_t(16), size_t(17), descriptionAt, cipherAt, blob.size() - 1}) {
        auto copy = blob;
        // Flipping one bit changes the byte whatever it held; storing a constant might not.
        copy[at] ^= 0x20;
        damaged.push_back(copy);
    }
    damaged.emplace_back(blob.begin(), blob.end() - 1);
    damaged.emplace_back(blob.begin(), blob.begin() + 20);
    damaged.emplace_back();
    auto huge = blob;
    huge[16] = huge[17] = huge[18] = huge[19] = 0xFF;  // description length past the end
    damaged.push_back(huge);
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        std::vector<uint8_t> out {7};
        EXPECT_EQ(UnprotectHostData(damaged[i], out), HostStoreStatus::Absent);
        // A failed call leaves the caller's buffer as it was.
        EXPECT_EQ(out, std::vector<uint8_t>({7}));
    }

    // Another master key: the blob reads as another user's.
    std::filesystem::remove(DataProtectionKeyFile());
    std::vector<uint8_t> other, out;
    ASSERT_TRUE(ProtectHostData(Secret(), "x", other));
    EXPECT_EQ(UnprotectHostData(blob, out), HostStoreStatus::Absent);
    EXPECT_EQ(UnprotectHostData(other, out), HostStoreStatus::Found);
}

TEST(DataProtector, UnreadableMasterKeyIsUnavailable)
{
    ScopedConfigHome home;
    std::vector<uint8_t> blob, out {3};
    ASSERT_TRUE(ProtectHostData(Secret(), "d", blob));
    // A key file of the wrong size is damaged, not absent: it must not be replaced by a new key.
    home.Dir().WriteFile("Velmoor/dataprotection.key", "short");
    EXPECT_EQ(UnprotectHostData(blob, out), HostStoreStatus::Unavailable);
    EXPECT_EQ(out, std::vector<uint8_t>({3}));
    EXPECT_FALSE(ProtectHostData(Secret(), "d", blob));
    EXPECT_EQ(ReadFile(DataProtectionKeyFile()), "short");
}

TEST(DataProtector, ProcessesStartingTogetherShareOneMasterKey)
{
    ScopedConfigHome home;
    constexpr int kThreads = 8;
    std::vector<std::vector<uint8_t>> blobs(kThreads);
    // Ints rather than bools: vector<bool> packs its elements into shared words, so threads
    // writing neighbouring results would race.
    std::vector<int> made(kThreads, 0);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] { made[i] = ProtectHostData(Secret(), "d", blobs[i]) ? 1 : 0; });
        for (auto& thread : threads)
            thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(made[i], 1);
        std::vector<uint8_t> out;
        // A thread that had protected its blob under a key of its own, later lost to another
        // thread's, would fail here.
        EXPECT_EQ(UnprotectHostData(blobs[i], out), HostStoreStatus::Found);
        EXPECT_EQ(out, Secret());
    }
    // No temporary key files are left behind.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.Dir().Path() / "Velmoor")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}
