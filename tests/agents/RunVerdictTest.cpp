// The verdict a backup or import run records, on profiles of a folder of mbox files set up and run
// as the program runs them: a run that left a file out or kept a message cut short completes with
// warnings (their count in its record, its card's and notification's text and icon level), never
// as a plain success; a source taken away while it is read fails the run; a quit in the middle is
// logged as information with the counts the profile shows, not as an error; a backup location
// that is full is named as full, with the room the waiting items need.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>

#include "core/threads/TestFaults.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"

namespace RunVerdictTest {

namespace fs = std::filesystem;
using namespace VMRAppCommon;

std::string MboxMessage(const std::string& name)
{
    return "From ann@example.org Tue Dec  1 10:00:00 2026\nFrom: Ann <ann@example.org>\nSubject: " + name +
           "\nDate: Tue, 01 Dec 2026 10:00:00 +0000\nMessage-ID: <" + name + "@example.org>\n\nBody of " + name +
           ".\n\n";
}

bool WaitFor(const std::function<bool()>& reached)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!reached()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The part of the profile log that the last run wrote.
std::string LastRunLog(const ProfilePtr& profile)
{
    const std::string log = VelmoorTest::ProfileLogText(profile);
    const size_t start = log.rfind("Backup started from following source");
    return start == std::string::npos ? log : log.substr(start);
}

class RunVerdict : public ::testing::Test {
protected:
    ProfilePtr SetUpProfile(VelmoorTest::EngineStart& engine, int kind)
    {
        auto setup = VelmoorTest::MBOXProfileSetup(mail, temp.Path() / "stores");
        setup->profileType = kind;
        ProfilePtr profile;
        EXPECT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);
        return profile;
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
    fs::path mail = temp.Path() / "mail";
    fs::path appData = temp.Path() / "AppData";
};

TEST_F(RunVerdict, WhatARunLeftOutOrKeptCutMakesItCompleteWithWarnings)
{
    struct Case {
        const char* name;
        bool leftOutFile;
        bool cutMessage;
        uint32_t warnings;
    };
    const Case cases[] = {
        {"whole", false, false, 0},
        {"a file left out", true, false, 1},
        {"a message cut short", false, true, 1},
        {"both", true, true, 2},
    };
    for (const int kind : {ProfileKindImport, ProfileKindBackup}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == ProfileKindImport ? ", import" : ", backup"));
            fs::remove_all(temp.Path());
            fs::create_directories(mail);
            std::ofstream(mail / "Inbox.mbox", std::ios::binary) << MboxMessage("one") << MboxMessage("two");
            std::string sent = MboxMessage("three");
            if (c.cutMessage)
                sent.resize(sent.size() - 8);  // the file ends inside the body's line
            std::ofstream(mail / "Sent.mbox", std::ios::binary) << sent;
            if (c.leftOutFile)
                std::ofstream(mail / "notes.txt", std::ios::binary) << "not mail\n";

            VelmoorTest::EngineStart engine(appData);
            ASSERT_EQ(engine.Start(), 0);
            auto profile = SetUpProfile(engine, kind);
            ASSERT_TRUE(profile);
            EXPECT_EQ(profile->SyncWithSource(true), 0) << LastRunLog(profile);
            const std::string log = LastRunLog(profile);
            SCOPED_TRACE(log);
            EXPECT_EQ(profile->GetTotalAssetCount(), 3u);

            const ProfileSyncStatus last = profile->GetLastSyncStatus();
            const std::string text = last.GetDescription();
            if (c.warnings == 0) {
                EXPECT_EQ(last.status, SyncCompleted);
                EXPECT_EQ(last.GetLevel(), 0u);
                EXPECT_EQ(text.rfind(kind == ProfileKindImport ? "Data was successfully imported on "
                                                               : "Last backup successfully completed on ",
                                     0),
                          0u)
                    << text;
            } else {
                EXPECT_EQ(last.status, SyncCompletedWithWarnings);
                EXPECT_EQ(last.warnings, c.warnings);
                // The warning, never the success.
                EXPECT_EQ(last.GetLevel(), 1u);
                const std::string expected = std::string(kind == ProfileKindImport ? "Import completed with warnings ("
                                                                                   : "Last backup completed with warnings (") +
                                             std::to_string(c.warnings) + ") on ";
                EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
                EXPECT_EQ(log.find("successfully"), std::string::npos);
                // The run's summary in the log says the same.
                EXPECT_NE(log.find(expected), std::string::npos);
            }
            EXPECT_EQ(log.find("notes.txt\" is left out") != std::string::npos, c.leftOutFile);
            engine.Stop();
        }
    }
}

TEST_F(RunVerdict, ARecordWithWarningsReadsBackWithItsCount)
{
    ProfileSyncStatus outcome;
    outcome.status = SyncCompletedWithWarnings;
    outcome.time = 305419896;
    outcome.warnings = 3;
    EXPECT_EQ(outcome.ToText(), "051234567800000003");
    ProfileSyncStatus read;
    ASSERT_TRUE(read.FromText(outcome.ToText(), 1));
    EXPECT_EQ(read.status, SyncCompletedWithWarnings);
    EXPECT_EQ(read.time, 305419896u);
    EXPECT_EQ(read.warnings, 3u);
    // A record without warnings keeps the form it always had.
    ASSERT_TRUE(read.FromText("0012345678", 1));
    EXPECT_EQ(read.warnings, 0u);
}

// The source folder goes while the run reads it (a drive unplugged, the folder moved away), an
// item already copied: the run failed, says so, and keeps what it copied.
TEST_F(RunVerdict, ASourceRemovedWhileItIsReadFailsTheRun)
{
    struct Disarm {
        ~Disarm() { DraveneCommon::HoldIfTestFaultArmed("source removal hold", [] { return true; }); }
    } disarm;
    for (const int kind : {ProfileKindImport, ProfileKindBackup}) {
        SCOPED_TRACE(kind == ProfileKindImport ? "import" : "backup");
        fs::remove_all(temp.Path());
        fs::create_directories(mail);
        std::ofstream(mail / "Inbox.mbox", std::ios::binary) << MboxMessage("one") << MboxMessage("two");
        std::ofstream(mail / "Sent.mbox", std::ios::binary) << MboxMessage("three");
        VelmoorTest::EngineStart engine(appData);
        ASSERT_EQ(engine.Start(), 0);
        auto profile = SetUpProfile(engine, kind);
        ASSERT_TRUE(profile);

        DraveneCommon::ArmTestFault("source removal hold");
        auto run = std::async(std::launch::async, [&] { return profile->SyncWithSource(true); });
        ASSERT_TRUE(WaitFor([&] {
            return !DraveneCommon::IsTestFaultArmed("source removal hold") ||
                   run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        ASSERT_FALSE(DraveneCommon::IsTestFaultArmed("source removal hold")) << "the run copied nothing";
        fs::rename(mail, temp.Path() / "moved");
        EXPECT_NE(run.get(), 0);

        const std::string log = LastRunLog(profile);
        SCOPED_TRACE(log);
        const ProfileSyncStatus last = profile->GetLastSyncStatus();
        EXPECT_EQ(last.status, SyncFailed);
        EXPECT_EQ(last.GetDescription().rfind(kind == ProfileKindImport ? "Import failed on " : "Backup process failed on ", 0),
                  0u);
        EXPECT_NE(log.find("[Error] The run failed as the source was removed while it was read: "), std::string::npos);
        EXPECT_GE(profile->GetTotalAssetCount(), 1u);
        engine.Stop();
    }
}

// The backup location is a folder on a file system of 1 MiB (a tmpfs mounted for the test), the
// source holds some 3 MB of mail that does not compress: the location fills during the write-out.
TEST_F(RunVerdict, AFullBackupLocationIsNamedWithTheRoomTheItemsNeed)
{
    fs::create_directories(mail);
    const fs::path location = temp.Path() / "stores" / "backup";
    fs::create_directories(location);
    if (mount("tmpfs", location.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (the test needs root)";
    struct Unmount {
        fs::path path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount {location};
    {
        std::mt19937 random(7);
        std::ofstream out(mail / "Inbox.mbox", std::ios::binary);
        static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int n = 0; n < 30; ++n) {
            std::string body;
            for (int line = 0; line < 1400; ++line) {
                for (int i = 0; i < 76; ++i)
                    body += kDigits[random() % 64];
                body += '\n';
            }
            out << "From ann@example.org Tue Dec  1 10:00:00 2026\nFrom: Ann <ann@example.org>\nSubject: Large " << n
                << "\nDate: Tue, 01 Dec 2026 10:00:00 +0000\nMessage-ID: <large-" << n << "@example.org>\n\n"
                << body << "\n";
        }
    }
    VelmoorTest::EngineStart engine(appData);
    ASSERT_EQ(engine.Start(), 0);
    auto profile = SetUpProfile(engine, ProfileKindBackup);
    ASSERT_TRUE(profile);
    EXPECT_NE(profile->SyncWithSource(true), 0);
    const std::string log = LastRunLog(profile);
    SCOPED_TRACE(log);
    EXPECT_EQ(profile->GetLastSyncStatus().status, SyncFailed);
    const size_t full = log.find("[Error] The backup location [Local Disk] ");
    ASSERT_NE(full, std::string::npos);
    const std::string line = log.substr(full, log.find('\n', full) - full);
    EXPECT_NE(line.find(location.string()), std::string::npos) << line;
    EXPECT_NE(line.find(" is full: the items waiting need about "), std::string::npos) << line;
    EXPECT_NE(line.find(" MB are free there. Free at least "), std::string::npos) << line;
    EXPECT_EQ(log.find("as soon as it can be reached"), std::string::npos);
    EXPECT_NE(log.find("written to the backup location once there is room"), std::string::npos);
    engine.Stop();
}

}  // namespace RunVerdictTest
