/*
 * Exercises the update path from reading a build number to handing over an unpacked installer. The
 * first tests call plain functions with tables of input. The others run against a loopback HTTPS
 * server: a check fetches a number, stores it as a preference and posts a notification, while an
 * upgrade downloads a package and its signature, verifies, unpacks and opens the folder through a
 * stub of xdg-open. Settings such as the public key, check address, PATH and cache folder are
 * process-wide, so the fixture sets them before each test and puts them back or empties them
 * afterwards.
 */
#include "ui/framework/UpdateCheck.h"
#include "app/VMRApp.h"
#include "core/appinfo/IAppInfo.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/sqlite/AppPreferences.h"
#include "core/timer/TimerScheduler.h"
#include "streams/transfer/CurlMultiW.h"
#include "streams/transfer/TransferSettings.h"
#include "ui/framework/UpdatePackage.h"
#include "ui/framework/UpgradeWindowModel.h"
#include "ui/workflows/ActivityItemIds.h"
#include "ui/workflows/UIActivityHandler.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/app/gui/ActivityTestSupport.h"
#include "tests/core/timer/FakeTimerClock.h"
#include "tests/support/HttpsStandIn.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/TempDir.h"

namespace {

using namespace VMRAppCommon;
using namespace VelmoorActivityTest;
using VelmoorAppTest::DrainEvents;
using VelmoorAppTest::UntilTrue;

// --- Readers ----------------------------------------------------------------------------------

TEST(UpdateCheck, BuildNumberReader)
{
    struct Case {
        std::string text;
        bool reads;
        int64_t value;
    };
    // Accepted are digits with at most one line end, "\n" or "\r\n", up to INT64_MAX; leading
    // zeros are fine, so "007" is 7. Signs, blanks, hex and a second line end are refused, as is
    // the number one above INT64_MAX. The last row gives its length explicitly, since the text
    // would otherwise stop before the zero byte.
    const std::vector<Case> cases = {
        {"24296", true, 24296},
        {"24296\n", true, 24296},
        {"24296\r\n", true, 24296},
        {"007", true, 7},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"", false, 0},
        {"\n", false, 0},
        {"24296\n\n", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"12a", false, 0},
        {"0x10", false, 0},
        {std::string(33, '1'), false, 0},
        {std::string("1\0", 2), false, 0},
    };
    for (const auto& c : cases) {
        // No accepted text can give -5, so a reader that answers true without writing the value is
        // caught. After a refusal the value is not looked at.
        int64_t value = -5;
        EXPECT_EQ(ParseBuildNumber(c.text, value), c.reads) << c.text;
        if (c.reads) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(UpdateWindow, PerMilleOfTheDownload)
{
    struct Case {
        int64_t received, total;
        int perMille;
    };
    // The result is cut, not rounded: 2 of 3 is 666.67 and gives 666. An unknown total, 0 or
    // negative, gives -1. The last row has counts far beyond 32 bits: 2^40 × 1000 still fits in 64
    // bits and gives 500.
    for (const Case& c : std::vector<Case>{{1, 3, 333}, {2, 3, 666}, {3, 3, 1000}, {0, 3, 0}, {5, 0, -1}, {0, -1, -1},
                                           {int64_t(1) << 40, int64_t(1) << 41, 500}})
        EXPECT_EQ(UpgradeWindowModel::PerMille(c.received, c.total), c.perMille) << c.received << "/" << c.total;
}

TEST(UpdateWindow, EntryNames)
{
    // The ending may be in any case, and blanks and further dots within the name are allowed.
    for (const char* plain : {"Setup.exe", "setup 2.EXE", "a.b.exe"})
        EXPECT_TRUE(IsPlainEntryName(plain)) << plain;
    // A name is refused for either kind of slash, a drive colon, a control character or "..". That
    // is why "a..exe" fails although it has no separator.
    for (const char* refused : {"../x.exe", "dir/x.exe", "..\\x.exe", "C:x.exe", "..", "", "a..exe", "x\n.exe"})
        EXPECT_FALSE(IsPlainEntryName(refused)) << refused;
}

// --- Against the loopback stand-in ------------------------------------------------------------


struct SigningKey {
    // Generates a new Ed25519 key per object, so a signature from a second SigningKey does not
    // verify against the first one's public key.
    SigningKey() : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}
    std::string PublicPEM() const
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PUBKEY(bio.get(), key.get());
        char* data = nullptr;
        // The pointer leads into the BIO's own memory, so the text is copied out before the BIO is
        // freed on return.
        const long size = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<size_t>(size));
    }
    std::string Sign(const std::string& bytes) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // No digest is named because Ed25519 signs the whole message in one call and does its own
        // hashing.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
        // An Ed25519 signature is 64 bytes long.
        std::string signature(64, '\0');
        size_t length = signature.size();
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return signature;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key;
};

// Returns the bytes of an archive with the entries in the given order. Names go in as they are,
// which lets a test pack "../x.exe".
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    VelmoorTest::TempDir scratch;
    const auto path = (scratch / "package.zip").string();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, body] : entries) {
        // The 0 leaves the buffer with the caller. libzip reads it when the archive is closed, so
        // the entries must live until then.
        zip_source_t* source = zip_source_buffer(archive, body.data(), body.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written to disk here, so the file cannot be read any earlier.
    zip_close(archive);
    return VelmoorTest::ReadFile(path);
}

class UpdateServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so no test goes on without
        // its server.
        ASSERT_TRUE(authority_->Ok());
        ASSERT_TRUE(server_ && server_->Started());
        CurlMultiW::Initialize();
        // Lets transfers accept the server's certificate, which comes from the suite's own
        // authority.
        DVTransfer::SetExtraCABundle(authority_->CAFile().string());
        previousInfo_ = GetAppInfo();
        SetAppInfo(info_);
        SetUpdatePublicKey(key_.PublicPEM());
        // A number left by an earlier run would otherwise pass for a stored result.
        DraveneCommon::GetAppPreferences()->Remove(kLatestBuildPreference);
        // Update folders are then made below cache_, where the tests can look for leftovers.
        setenv("XDG_CACHE_HOME", (cache_.Path()).c_str(), 1);
        // The desktop's handler is a stub that records what it was asked to open.
        const auto stub = bin_ / "xdg-open";
        {
            std::ofstream script(stub);
            // Appends its first argument as one line to opened.txt, which Opened reads back.
            script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (bin_ / "opened.txt").string() << "'\n";
        }
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // The stub's folder goes first, so it is found ahead of the desktop's xdg-open. The rest
        // of PATH stays in place for other programs.
        setenv("PATH", (bin_.Path().string() + ":" + oldPath_).c_str(), 1);
        versionPosts_ = std::make_shared<std::atomic<int>>(0);
        // The handler gets its own shared pointer to the counter, so it does not depend on the
        // fixture's lifetime.
        auto counter = versionPosts_;
        counting_ = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
            [counter](std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>) { ++*counter; });
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler({VersionUpdateNotification::TypeId()},
                                                                             counting_);
    }
    void TearDown() override
    {
        // Goes first, so the changes that follow are not counted.
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(counting_);
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
        SetUpdateCheckAddress("");
        SetUpdatePublicKey("");
        SetAppInfo(previousInfo_);
        DraveneCommon::GetAppPreferences()->Remove(kLatestBuildPreference);
        DVTransfer::SetExtraCABundle("");
        CurlMultiW::Shutdown();
    }

    // Before the stub has run there is no file, and the list is empty.
    std::vector<std::string> Opened() const
    {
        std::vector<std::string> lines;
        std::ifstream in(bin_ / "opened.txt");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string Stored()
    {
        std::string text;
        DraveneCommon::GetAppPreferences()->GetString(kLatestBuildPreference, text);
        return text;
    }
    // Runs the window's download to its end; the model and whether the installer was handed over.
    std::shared_ptr<UpgradeWindowModel> Upgrade(const std::string& name, bool& launched)
    {
        info_->downloadURL = server_->Url("/" + name);
        auto model = MakeViewModel<UpgradeWindowModel>();
        // Listens before the upgrade starts, so an early signal is not missed. The wait ends at
        // the handover or at a failure; launched stays false for a failure and also when the wait
        // runs out.
        QSignalSpy handed(model.get(), &UpgradeWindowModel::installerLaunched);
        model->handleDoUpgrade();
        EXPECT_TRUE(UntilTrue([&] { return handed.count() > 0 || model->HasFailed(); }));
        launched = handed.count() > 0;
        return model;
    }

    // One authority and one stand-in serve every test of the suite; each test writes its files.
    static void SetUpTestSuite()
    {
        authority_ = std::make_unique<VelmoorTest::TestCertificateAuthority>();
        root_ = std::make_unique<VelmoorTest::TempDir>();
        // Without a working authority server_ stays null, which SetUp checks for.
        if (authority_->Ok())
            server_ = std::make_unique<VelmoorTest::HttpsStandIn>(
                *authority_, "update_standin.py", std::vector<std::string>{"--root", root_->Path().string()});
    }
    static void TearDownTestSuite()
    {
        // Taken down in reverse, since the server was given both the authority and the root
        // folder.
        server_.reset();
        root_.reset();
        authority_.reset();
    }

    static inline std::unique_ptr<VelmoorTest::TestCertificateAuthority> authority_;
    static inline std::unique_ptr<VelmoorTest::TempDir> root_;
    static inline std::unique_ptr<VelmoorTest::HttpsStandIn> server_;
    VelmoorTest::TempDir cache_;
    VelmoorTest::TempDir bin_;
    std::shared_ptr<VelmoorActivityTest::TestAppInfo> info_ = std::make_shared<VelmoorActivityTest::TestAppInfo>();
    // A member and not static, so each test signs with a key of its own.
    SigningKey key_;
    std::shared_ptr<std::atomic<int>> versionPosts_;
    std::shared_ptr<DraveneMIMEEngineCommon::DVNotificationHandler> counting_;

private:
    std::shared_ptr<IAppInfo> previousInfo_;
    std::string oldPath_;
};

TEST_F(UpdateServer, CheckStoresOnlyASoundNumberFromAVerifiedServer)
{
    root_->WriteFile("latest", "24296\n");
    root_->WriteFile("same", "24295");
    root_->WriteFile("malformed", "24296; rm -rf /");
    root_->WriteFile("long", std::string(40, '7'));
    EXPECT_EQ(CheckForUpdate(), 2) << "no address: no check";

    SetUpdateCheckAddress(server_->Url("/latest"));
    EXPECT_EQ(CheckForUpdate(), 0);
    EXPECT_EQ(Stored(), "24296");
    EXPECT_TRUE(UntilTrue([&] { return versionPosts_->load() == 1; }));
    // 24295 replaces the higher 24296: the check stores what the server says and does not compare
    // it with the stored number.
    SetUpdateCheckAddress(server_->Url("/same"));
    EXPECT_EQ(CheckForUpdate(), 0);
    EXPECT_EQ(Stored(), "24295");

    struct Refused {
        std::string address;
        const char* why;
    };
    VelmoorTest::TestCertificateAuthority stranger;
    // Serves the same folder as the suite's server, so the certificate's authority is the one
    // thing that can cause the refusal.
    VelmoorTest::HttpsStandIn untrusted(stranger, "update_standin.py", {"--root", root_->Path().string()});
    ASSERT_TRUE(untrusted.Started());
    // A bad text, an HTTP error, a closed port, a foreign certificate and plain HTTP must all end
    // alike: result 2, with the stored number untouched.
    const std::vector<Refused> refused = {
        {server_->Url("/malformed"), "not a number"},
        {server_->Url("/long"), "longer than a build number"},
        {server_->Url("/missing"), "404"},
        {"https://127.0.0.1:" + std::to_string(VelmoorTest::FreeLoopbackPort()) + "/latest", "unreachable"},
        {untrusted.Url("/latest"), "certificate of an unknown authority"},
        {"http://127.0.0.1:" + std::to_string(server_->Port()) + "/latest", "not HTTPS"},
    };
    for (const auto& r : refused) {
        SetUpdateCheckAddress(r.address);
        EXPECT_EQ(CheckForUpdate(), 2) << r.why;
        EXPECT_EQ(Stored(), "24295") << r.why;
    }
    DrainNotifications();
    // The two good checks account for both posts, so none of the refused ones posted.
    EXPECT_EQ(versionPosts_->load(), 2);
}

TEST_F(UpdateServer, HourlyCheckOnTheTimerPostsOnce)
{
    root_->WriteFile("latest", "24300");
    SetUpdateCheckAddress(server_->Url("/latest"));
    auto clock = std::make_shared<VelmoorTest::FakeTimerClock>(1'700'000'000);
    DraveneMIMEEngineCommon::StartTimerScheduler(clock, 1, 1);
    // An empty action due after 1,000,000 s. The test passes 1800 + 1800 + 60 = 3660 s, so it does
    // not come due here.
    auto keeper = std::make_shared<DraveneMIMEEngineCommon::DVFuncInvocation>([] {});
    DraveneMIMEEngineCommon::ScheduleSpec keep;
    keep.kind = DraveneMIMEEngineCommon::ScheduleInterval;
    keep.seconds = 1'000'000;
    keep.id = "keeper";
    DraveneMIMEEngineCommon::TimerScheduleRegister(keep, keeper);
    // Comes after the scheduler's start and before the clock moves, so the hourly check counts
    // from the fake start time.
    UIActivityHandler::Create();
    ASSERT_TRUE(clock->WaitUntilParked());
    // Half an hour in, the check is not due and nothing may be posted. The second half hour brings
    // it to 3600 s.
    ASSERT_TRUE(clock->PassAt(clock->Current() + 1800));
    DrainNotifications();
    EXPECT_EQ(versionPosts_->load(), 0);
    ASSERT_TRUE(clock->PassAt(clock->Current() + 1800));
    EXPECT_TRUE(UntilTrue([&] { return versionPosts_->load() == 1; }));
    DrainNotifications();
    EXPECT_EQ(Stored(), "24300");
    EXPECT_NE(Find(ActivityIds::kShowUpgradeInfo), nullptr);
    // One more minute shows that the check waits for its next hour and does not run again at once.
    ASSERT_TRUE(clock->PassAt(clock->Current() + 60));
    DrainNotifications();
    EXPECT_EQ(versionPosts_->load(), 1);
    // The handler goes before the scheduler, and its pending notifications are run in between.
    UIActivityHandler::Shutdown();
    DrainNotifications();
    DraveneMIMEEngineCommon::ShutdownTimerScheduler();
}

TEST_F(UpdateServer, VerifiedPackageIsUnpackedIntoAPrivateFolderAndShown)
{
    const std::string installer = "MZ installer bytes";
    const std::string package =
        ZipOf({{"readme.txt", "notes"}, {"Setup.EXE", installer}, {"tool.exe", "second"}});
    root_->WriteFile("good.zip", package);
    // The signature covers the bytes of the whole archive and is served beside it under the name
    // with ".sig" added.
    root_->WriteFile("good.zip.sig", key_.Sign(package));

    bool launched = false;
    auto first = Upgrade("good.zip", launched);
    ASSERT_TRUE(launched) << first->GetProgressMessage().toStdString();
    // Progress is in per mille, so 1000 is a complete download.
    EXPECT_EQ(first->GetProgress(), 1000);
    const std::string folder = first->GetUpdateFolder();
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // Just the owner may enter, read or write the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // rfind from position 0 finds the text only at the very start, so this checks that the folder
    // lies below the cache.
    EXPECT_EQ(folder.rfind(cache_.Path().string(), 0), 0u);
    EXPECT_EQ(VelmoorTest::ReadFile(folder + "/Setup.EXE"), installer);
    EXPECT_FALSE(std::filesystem::exists(folder + "/tool.exe"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/upgrade.zip"));
    // The stub is a separate process, so its line may come after the signal.
    EXPECT_TRUE(UntilTrue([&] { return Opened().size() == 1; }));
    // The desktop is given the folder, not the installer in it.
    EXPECT_EQ(Opened(), std::vector<std::string>{folder});

    auto second = Upgrade("good.zip", launched);
    ASSERT_TRUE(launched);
    // A second upgrade with the same package gets a new folder and does not reuse the first.
    EXPECT_NE(second->GetUpdateFolder(), folder);
}

TEST_F(UpdateServer, RefusedPackagesOpenNothingAndAreDeleted)
{
    SigningKey stranger;
    const std::string package = ZipOf({{"Setup.exe", "MZ"}});
    const std::string escaping = ZipOf({{"../x.exe", "MZ escaped"}});
    root_->WriteFile("unsigned.zip", package);
    root_->WriteFile("wrong.zip", package);
    root_->WriteFile("wrong.zip.sig", stranger.Sign(package));
    root_->WriteFile("escaping.zip", escaping);
    // Signed with the accepted key, as is the junk below, so both pass verification and have to be
    // refused for their content.
    root_->WriteFile("escaping.zip.sig", key_.Sign(escaping));
    root_->WriteFile("junk.zip", "not a zip at all");
    root_->WriteFile("junk.zip.sig", key_.Sign("not a zip at all"));

    struct Case {
        std::string name;
        std::string message;
    };
    // The message tells the stage that stopped the update: the signature for the first two, the
    // content for the next two and the download for the last.
    const std::vector<Case> cases = {
        {"unsigned.zip", "The update package could not be verified and was deleted."},
        {"wrong.zip", "The update package could not be verified and was deleted."},
        {"escaping.zip", "The update package holds no installer and was deleted."},
        {"junk.zip", "The update package holds no installer and was deleted."},
        {"missing.zip", "The update could not be downloaded. Please try again later."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as true, so the check below shows that Upgrade really set it to false.
        bool launched = true;
        auto model = Upgrade(c.name, launched);
        EXPECT_FALSE(launched);
        EXPECT_TRUE(model->HasFailed());
        EXPECT_EQ(model->GetProgressMessage().toStdString(), c.message);
        // The model still names the folder after the failure, but the folder itself must be gone.
        EXPECT_FALSE(std::filesystem::exists(model->GetUpdateFolder()));
    }
    // Nothing was written beside the private folders, and the desktop was asked for nothing.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache_.Path()))
        ADD_FAILURE() << "left behind: " << entry.path();
    // Runs what is still queued, so a late request to open something would be seen.
    DrainEvents();
    EXPECT_TRUE(Opened().empty());
}

}  // namespace
