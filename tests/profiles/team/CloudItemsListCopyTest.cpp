// The items-list copy between a local ".meta" folder and the cloud side: which numbered files
// travel and in what order, the progress it shows, crash leftovers, the cloud's direct names, the
// folder description kept until its replacement is whole, and the encrypted form that an
// independent tool (openssl, then unzip) reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "platform/HostPath.h"
#include "profiles/team/VMRTeamProfile.h"
#include "streams/AESKeys.h"
#include "streams/fs/PathTraits.h"
#include "tests/streams/fs/FakeDrives.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using VMRAppCommon::VMRTeamProfile;
using DVFileSystem::DVPath;
namespace fs = std::filesystem;

namespace ItemsListCopyTest {

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// non-empty expected bytes fails for a missing file too. Binary mode keeps zip bytes as they are
// on disk.
std::string ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opening the stream truncates an existing file. The stream is a temporary, so it is flushed and
// closed at the end of the statement and the next line of a test can read the file. The parent
// folder must exist, because an open that fails raises no error here.
void WriteWhole(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
}

DVPath LocalPath(const fs::path& host)
{
    return DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), DVPlatform::FromHostPath(host.string()));
}

// Length and filler letter both depend on n, so a swapped, mixed or shortened copy shows up in a
// plain comparison. Batch(0) is "batch 0" and 100 times 'a', 107 bytes; Batch(5) is "batch 5" and
// 135 times 'f', 142 bytes.
std::string Batch(int64_t n)
{
    return "batch " + std::to_string(n) + std::string(100 + n * 7, static_cast<char>('a' + n % 26));
}

// Records the total, the progress after each step and the progress at each cancellation check;
// cancels once the check count reaches cancelAt (0: never).
class RecordingPresenter : public DraveneCommon::ICancelableProgressPresenter {
public:
    void BeginProgress() override {}
    void EndProgress() override {}
    void SetItemCount(int64_t) override {}
    // Progress restarts at zero with the total, so the recorded steps are running sums since the
    // last SetTotal.
    void SetTotal(int64_t value) override
    {
        total = value;
        done = 0;
    }
    // A step of zero is recorded as well, which is why a repeated value can stand in the expected
    // lists.
    void AddProgress(int64_t amount) override
    {
        done += amount;
        steps.push_back(done);
    }
    void SetProgressText(std::u16string) override {}
    void SetSecondaryText(std::u16string) override {}
    void SetDetailText(std::u16string) override {}
    void SetStatusText(std::u16string) override {}
    // With cancelAt at 0 the && stops before the increment, so checks stays 0. Otherwise each call
    // counts, and from the call numbered cancelAt onwards the answer stays true: with cancelAt 3
    // the calls answer false, false, true, true.
    bool IsCancelled() override { return cancelAt != 0 && ++checks >= cancelAt; }
    void Cancel() override {}

    // The odd start value tells a total that was never set from one that was set to 0.
    int64_t total = -99;
    int64_t done = 0;
    std::vector<int64_t> steps;
    int checks = 0;
    int cancelAt = 0;
};

// A cloud drive whose listings are the entries under the asked folder, and which remembers the
// names files were written under.
class ListingCloudDrive : public VelmoorTest::FakeCloudDrive {
public:
    std::vector<std::shared_ptr<CloudDriveEntity>> ListEntities(const std::shared_ptr<CloudDriveEntity>& folder,
                                                                std::string& token, CloudCallResult* status) override
    {
        std::lock_guard<std::mutex> hold(lock);
        // The whole listing is given in one answer, so no continuation token is handed back.
        token.clear();
        *status = CloudCallSuccess;
        std::vector<std::shared_ptr<CloudDriveEntity>> found;
        // The root already ends in a slash. For other folders the added slash keeps a sibling with
        // a longer name out: "/space/.meta" must not match "/space/.metadata".
        const std::u16string prefix = folder->path == u"/" ? u"/" : folder->path + u"/";
        // Direct children only. For "/space" the entry "/space/.meta" is taken, while
        // "/space/.meta/meta0.zip" has another slash after the prefix and is passed over. The size
        // test leaves out an entry equal to the prefix.
        for (const auto& [path, entity] : entities)
            if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
                path.find(u'/', prefix.size()) == std::u16string::npos)
                found.push_back(entity);
        return found;
    }
    std::shared_ptr<CloudDriveFile> UploadFile(const std::string& id, const std::shared_ptr<CloudDriveEntity>& parent,
                                               const std::string& name, const std::string& mimeType,
                                               std::shared_ptr<DraveneMIMEEngineCommon::DVDataReadable> data,
                                               CloudProgressFunction progress) override
    {
        {
            // The lock guards just the list of names and is released before the base class does
            // the upload. The name is noted first, so an upload that then fails is listed too.
            std::lock_guard<std::mutex> hold(lock);
            written.push_back(name);
        }
        return FakeCloudDrive::UploadFile(id, parent, name, mimeType, std::move(data), std::move(progress));
    }
    // An unknown path gives an empty string, since operator[] adds an empty entry for it. The path
    // is widened byte by byte, so it must be ASCII. No lock is taken: call it once the copy has
    // returned.
    std::string Content(const std::string& path) { return contents[std::u16string(path.begin(), path.end())]; }

    std::mutex lock;
    std::vector<std::string> written;
};

// Both folders are fresh for each test, and the source is filled by the test itself. Tests with a
// cloud side or a second local folder bring their own target instead of the one here.
class ItemsListCopy : public ::testing::Test {
protected:
    // Source folder with folders.xml and meta0 .. meta<version>.
    void FillSource(int64_t version, const std::string& xml = "<folders v='new'/>")
    {
        WriteWhole(source.Path() / "folders.xml", xml);
        // The version is the highest number, not a count: version 2 writes meta0, meta1 and meta2.
        for (int64_t n = 0; n <= version; ++n)
            WriteWhole(source.Path() / ("meta" + std::to_string(n) + ".zip"), Batch(n));
    }
    // Lets one test run several cases without files of the previous case being counted as
    // versions. remove_all deletes the folder itself as well, so it has to be created again for
    // the stored path to stay usable.
    void EmptyBothFolders()
    {
        for (const auto* folder : {&source, &target}) {
            fs::remove_all(folder->Path());
            fs::create_directories(folder->Path());
        }
    }
    std::vector<std::string> TargetNames()
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(target.Path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no set order, so names are sorted before they are compared with
        // a list. An underscore sorts before lower-case letters, which puts "_folders.xml" ahead
        // of "folders.xml".
        std::sort(names.begin(), names.end());
        return names;
    }

    VelmoorTest::TempDir source;
    VelmoorTest::TempDir target;
};

}  // namespace ItemsListCopyTest

using namespace ItemsListCopyTest;

TEST_F(ItemsListCopy, OnlyTheNumbersTheTargetLacksTravelWithTheProgressOfTheTable)
{
    struct Case {
        const char* name;
        // Highest zip number already in the target; -1 means that it holds no zip at all.
        int64_t targetVersion;
        int64_t sourceVersion;
        std::vector<int64_t> steps;
    };
    // The steps are one for folders.xml, then one jump over the numbers the target already has
    // (targetVersion + 1), then one per copied zip. "one behind" gives 1, 1 + 2 = 3, then 4 for
    // meta2. The empty target records a jump of zero, hence 1 twice. A target that is ahead jumps
    // by 5 to 6, beyond the total of 4.
    const Case cases[] = {
        {"empty target", -1, 2, {1, 1, 2, 3, 4}},
        {"one behind", 1, 2, {1, 3, 4}},
        {"equal", 2, 2, {1, 4}},
        {"target ahead", 4, 2, {1, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyBothFolders();
        FillSource(c.sourceVersion);
        WriteWhole(target.Path() / "folders.xml", "<folders v='old'/>");
        // These contents differ from Batch(n) on purpose: a zip that was copied again although the
        // target had it would lose its "kept" text.
        for (int64_t n = 0; n <= c.targetVersion; ++n)
            WriteWhole(target.Path() / ("meta" + std::to_string(n) + ".zip"), "kept " + std::to_string(n));

        auto presenter = std::make_shared<RecordingPresenter>();
        EXPECT_TRUE(VMRTeamProfile::SyncSourceMetaInfoToTarget(LocalPath(source.Path()), LocalPath(target.Path()),
                                                               c.sourceVersion, presenter, false, nullptr));
        // One step for folders.xml and one for each of the zips 0 to sourceVersion, so version 2
        // makes a total of 4, whatever the target already holds.
        EXPECT_EQ(presenter->total, c.sourceVersion + 2);
        EXPECT_EQ(presenter->steps, c.steps);
        EXPECT_EQ(ReadWhole(target.Path() / "folders.xml"), "<folders v='new'/>");
        // Running to the larger version also covers zips that only the target has: in "target
        // ahead" meta3 and meta4 must still hold their "kept" text after the copy.
        for (int64_t n = 0; n <= std::max(c.sourceVersion, c.targetVersion); ++n) {
            const auto name = "meta" + std::to_string(n) + ".zip";
            EXPECT_EQ(ReadWhole(target.Path() / name),
                      n <= c.targetVersion ? "kept " + std::to_string(n) : Batch(n))
                << name;
        }
        // A leading underscore marks a file still being written, so none may remain after a copy
        // that succeeded.
        for (const auto& name : TargetNames())
            EXPECT_NE(name.front(), '_') << name << " left behind";
    }
}

TEST_F(ItemsListCopy, ACrashLeftoverIsNotCountedAndIsWrittenAgainWhole)
{
    FillSource(3);
    for (int64_t n = 0; n <= 2; ++n)
        WriteWhole(target.Path() / ("meta" + std::to_string(n) + ".zip"), Batch(n));
    // Longer than the real file: a write over it must not keep its tail.
    WriteWhole(target.Path() / "_meta3.zip", std::string(4000, 'x'));
    int64_t version = 0;
    // Counting the leftover would give 3, and the copy below would then take meta3 as already
    // present and never write it.
    ASSERT_TRUE(VMRTeamProfile::FindLatestMetaZipNumber(LocalPath(target.Path()), version));
    EXPECT_EQ(version, 2);

    // No presenter is passed here: the copy has to work without one.
    EXPECT_TRUE(VMRTeamProfile::SyncSourceMetaInfoToTarget(LocalPath(source.Path()), LocalPath(target.Path()), 3,
                                                           nullptr, false, nullptr));
    // The real file has 128 bytes against the 4000 of the leftover, so any kept tail would make
    // this comparison fail.
    EXPECT_EQ(ReadWhole(target.Path() / "meta3.zip"), Batch(3));
    EXPECT_FALSE(fs::exists(target.Path() / "_meta3.zip"));
}

TEST_F(ItemsListCopy, FailuresLeaveWhatWasWholeAndSayFalse)
{
    struct Case {
        const char* name;
        // Applied to the source after it has been filled with folders.xml and meta0 to meta2.
        std::function<void(const fs::path&)> damage;
        int cancelAt;
        std::vector<std::string> expected;
    };
    // The expected names show where each run stopped. With meta1 missing, meta0 is copied and
    // meta2 is not, so the target's numbering gets no gap. The cancelAt values count calls of
    // IsCancelled, so they depend on how often the copy asks; a check added to or taken out of the
    // copy shifts them. Cancelling at the third check leaves the partial "_folders.xml" beside the
    // old description.
    const Case cases[] = {
        {"missing source folders.xml", [](const fs::path& s) { fs::remove(s / "folders.xml"); }, 0,
         {"folders.xml"}},
        {"gap in the source numbering", [](const fs::path& s) { fs::remove(s / "meta1.zip"); }, 0,
         {"folders.xml", "meta0.zip"}},
        {"cancelled before anything", [](const fs::path&) {}, 1, {"folders.xml"}},
        {"cancelled inside the folders.xml copy", [](const fs::path&) {}, 3, {"_folders.xml", "folders.xml"}},
        {"cancelled before the second zip", [](const fs::path&) {}, 6, {"folders.xml", "meta0.zip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EmptyBothFolders();
        FillSource(2);
        c.damage(source.Path());
        WriteWhole(target.Path() / "folders.xml", "<folders v='old'/>");
        auto presenter = std::make_shared<RecordingPresenter>();
        presenter->cancelAt = c.cancelAt;
        EXPECT_FALSE(VMRTeamProfile::SyncSourceMetaInfoToTarget(LocalPath(source.Path()), LocalPath(target.Path()), 2,
                                                                presenter, false, nullptr));
        EXPECT_EQ(TargetNames(), c.expected);
        // The old description stays until a whole new one replaces it.
        const std::string xml = ReadWhole(target.Path() / "folders.xml");
        // Which of the two is right depends on how far the case got, so both pass. A mixed, cut or
        // empty file does not.
        EXPECT_TRUE(xml == "<folders v='old'/>" || xml == "<folders v='new'/>") << xml;
        // The unfinished copy went to the underscore name, so here the old text must still be in
        // place.
        if (c.cancelAt == 3)
            EXPECT_EQ(xml, "<folders v='old'/>");
    }
}

TEST_F(ItemsListCopy, HugeOrSignedNumbersInAFolderAreNotVersions)
{
    // Besides the real meta2.zip: the largest int64_t, a number too high to count as a version,
    // and two with a sign. Taking any of them as the latest would change the result from 2.
    for (const char* name : {"meta2.zip", "meta9223372036854775807.zip", "meta1000000001.zip", "meta-0.zip",
                             "meta+5.zip"})
        WriteWhole(target.Path() / name, "z");
    int64_t version = 0;
    ASSERT_TRUE(VMRTeamProfile::FindLatestMetaZipNumber(LocalPath(target.Path()), version));
    EXPECT_EQ(version, 2);
    int64_t number = 0;
    // Parsing accepts this well-formed name although the folder search above ignored it, so the
    // upper limit belongs to the search and not to the parser. A sign is refused by the parser
    // itself.
    EXPECT_TRUE(VMRTeamProfile::ParseMetaZipName("meta1000000001.zip", number));
    EXPECT_FALSE(VMRTeamProfile::ParseMetaZipName("meta-0.zip", number));

    // A caller's version from elsewhere cannot overflow the total either.
    FillSource(0);
    auto presenter = std::make_shared<RecordingPresenter>();
    // INT64_MAX + 2 would overflow a signed integer, so the total must come from the capped
    // version. The result is false because the source holds only meta0.zip and cannot supply the
    // numbers after the target's meta2.
    EXPECT_FALSE(VMRTeamProfile::SyncSourceMetaInfoToTarget(LocalPath(source.Path()), LocalPath(target.Path()),
                                                            INT64_MAX, presenter, false, nullptr));
    EXPECT_EQ(presenter->total, VMRAppCommon::kMaxMetaZipNumber + 2);
}

TEST_F(ItemsListCopy, ACloudTargetGetsFinalNamesAndPlainCopiesWithoutAKey)
{
    FillSource(5);
    auto drive = std::make_shared<ListingCloudDrive>();
    drive->AddFolder(u"/space");
    drive->AddFolder(u"/space/.meta");
    // The digit is built from one character, so this works for numbers 0 to 9 only.
    for (int64_t n = 0; n <= 4; ++n)
        drive->AddFile(u"/space/.meta/meta" + std::u16string(1, char16_t(u'0' + n)) + u".zip", Batch(n));
    // The old text is longer than the new one, so an overwrite that kept its tail would be seen in
    // the last check.
    drive->AddFile(u"/space/.meta/folders.xml", "<folders v='old and much longer than the new one'/>");
    const DVPath cloud(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), u"/space/.meta");

    // The fifth argument is true for the way up to the cloud side and false in the other copies of
    // this file. Without a key the zip is stored as plain bytes, which the content checks below
    // confirm.
    EXPECT_TRUE(VMRTeamProfile::SyncSourceMetaInfoToTarget(LocalPath(source.Path()), cloud, 5, nullptr, true, nullptr));
    // Order matters here: folders.xml goes first, then the one missing zip. Neither name has the
    // underscore used for local targets.
    EXPECT_EQ(drive->written, (std::vector<std::string> {"folders.xml", "meta5.zip"}));
    EXPECT_EQ(drive->Content("/space/.meta/meta5.zip"), Batch(5));
    EXPECT_EQ(drive->Content("/space/.meta/folders.xml"), "<folders v='new'/>");
}

TEST_F(ItemsListCopy, AnUploadedZipDecryptsWithOpensslAndPassesUnzipAndComesDownAgain)
{
    if (!fs::exists("/usr/bin/openssl") || !fs::exists("/usr/bin/unzip") || !fs::exists("/usr/bin/zip"))
        GTEST_SKIP() << "openssl, zip or unzip is not installed (scripts/setup.sh)";
    // A real zip archive written by the zip tool.
    WriteWhole(source.Path() / "record.txt", std::string(20000, 'r') + "end");
    // The -j option drops the folder part, so the archive holds just "record.txt". The archive
    // must be real, since unzip tests it later.
    ASSERT_TRUE(VelmoorTest::RunCommand(
        {"/usr/bin/zip", "-q", "-j", (source.Path() / "meta0.zip").string(), (source.Path() / "record.txt").string()}));
    fs::remove(source.Path() / "record.txt");
    WriteWhole(source.Path() / "folders.xml", "<folders/>");
    auto key = DraveneMIMEEngineCommon::GenerateRandomKey();

    // A local folder takes the part of the cloud side, so that openssl and unzip can read the
    // stored files from disk.
    VelmoorTest::TempDir cloud;
    ASSERT_TRUE(VMRTeamProfile::SyncSourceMetaInfoToTarget(LocalPath(source.Path()), LocalPath(cloud.Path()), 0,
                                                           nullptr, true, key));
    const std::string sealed = ReadWhole(cloud.Path() / "meta0.zip");
    const std::string plain = ReadWhole(source.Path() / "meta0.zip");
    // Counter mode adds no padding, so the nonce accounts for all the extra bytes. The assertion
    // also ends the test before substr(12), which throws on a string shorter than 12.
    ASSERT_EQ(sealed.size(), plain.size() + 12);
    EXPECT_NE(sealed.substr(12), plain);

    // The stored form: a 12-byte nonce, then AES-256-CTR with the counter block nonce || 0.
    std::ostringstream hexKey;
    std::ostringstream hexIv;
    // Each half byte is written on its own, so leading zeros stay: the byte 0x0a becomes "0a",
    // where printing it whole would give "a" and shift the digits that follow.
    for (uint8_t byte : *key)
        hexKey << std::hex << (byte >> 4) << (byte & 15);
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise turn into a
    // negative int and print as a long run of digits.
    for (size_t i = 0; i < 12; ++i)
        hexIv << std::hex << (static_cast<uint8_t>(sealed[i]) >> 4) << (static_cast<uint8_t>(sealed[i]) & 15);
    // Eight hex digits are the four counter bytes. With the 12 of the nonce they fill the 16-byte
    // block that openssl expects as its IV.
    hexIv << "00000000";
    WriteWhole(cloud.Path() / "body.bin", sealed.substr(12));
    const auto opened = cloud.Path() / "opened.zip";
    ASSERT_TRUE(VelmoorTest::RunCommand({"/usr/bin/openssl", "enc", "-d", "-aes-256-ctr", "-K", hexKey.str(), "-iv",
                                         hexIv.str(), "-in", (cloud.Path() / "body.bin").string(), "-out",
                                         opened.string()}));
    // The -t option checks the stored checksum of each entry, so a wrong key, nonce or counter
    // start fails here.
    EXPECT_TRUE(VelmoorTest::RunCommand({"/usr/bin/unzip", "-tq", opened.string()}));
    // The folder is the source of the next copy, so the two helper files go first and it holds
    // just what the upload wrote.
    fs::remove(cloud.Path() / "body.bin");
    fs::remove(opened);

    // Downloading with the key gives the plain files back.
    VelmoorTest::TempDir local;
    // The same key with the fifth argument false runs the way down, which has to remove the nonce
    // and decrypt.
    ASSERT_TRUE(VMRTeamProfile::SyncSourceMetaInfoToTarget(LocalPath(cloud.Path()), LocalPath(local.Path()), 0,
                                                           nullptr, false, key));
    EXPECT_EQ(ReadWhole(local.Path() / "meta0.zip"), plain);
    EXPECT_EQ(ReadWhole(local.Path() / "folders.xml"), "<folders/>");
}
