// A backup's own archive on the backup location damaged after a backup (its message archive cut
// short or gone, or one item's content trailer or index entry changed with the block's CRC made to
// match): the next backup run finds the items its archive can no longer give back, copies
// each again from the source and names it, and completes with a warning per item; an item the
// source no longer holds is named as lost and the run fails. Afterwards every item the source still
// has reads back whole, and the run after that finds nothing to heal. Run as the program runs it,
// for a folder of mbox files (whose messages have no ids), a tree of .eml files and an IMAP account
// on the loopback Dovecot (both asked for one item by its id).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/types/StoreType.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncStatus.h"
#include "profiles/engine/StoreInfo.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "stores/archive/ArchiveFormat.h"
#include "assets/ItemReport.h"
#include "core/text/StringConversions.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/support/engine/IMAPAccountProfile.h"

namespace BackupArchiveHealTest {

namespace fs = std::filesystem;
using namespace VMRAppCommon;

constexpr int kMessages = 15;

std::string Name(int n)
{
    return "heal" + std::to_string(n);
}

std::string Message(int n)
{
    std::string body;
    for (int line = 0; line < 30; ++line)
        body += "Line " + std::to_string(line) + " of message " + std::to_string(n) + ", " +
                std::to_string((line + 3) * (n + 11) * 7919 % 100003) + "\n";
    return "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nSubject: " + Name(n) +
           "\nDate: Tue, 01 Dec 2026 10:00:00 +0000\nMessage-ID: <" + Name(n) +
           "@example.org>\nMIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\n" + body;
}

// The subject of a stored message; empty when there is none.
std::string SubjectOf(const std::string& content)
{
    const size_t at = content.find("Subject: ");
    if (at == std::string::npos)
        return {};
    const size_t end = content.find_first_of("\r\n", at);
    return content.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
}

// The part of the profile log that the last run wrote.
std::string LastRunLog(const ProfilePtr& profile)
{
    const std::string log = VelmoorTest::ProfileLogText(profile);
    const size_t start = log.rfind("Backup started from following source");
    return start == std::string::npos ? log : log.substr(start);
}

// The subjects of the blocks of a log that begin with `outcome`.
std::set<std::string> NamedAfter(const std::string& log, const std::string& outcome)
{
    std::set<std::string> subjects;
    for (size_t at = log.find(outcome); at != std::string::npos; at = log.find(outcome, at + 1)) {
        const size_t next = log.find("\t[", at + 1);
        const std::string block = log.substr(at, next == std::string::npos ? std::string::npos : next - at);
        subjects.insert(SubjectOf(block));
    }
    return subjects;
}

enum class Source { MBOX, EML, IMAP };
enum class Damage { CutTo60Percent, Removed, TrailerChanged, EntryChanged };

class BackupArchiveHeal : public ::testing::TestWithParam<Source> {
protected:
    void TearDown() override { DVTransfer::SetExtraCABundle(""); }

    void WriteSource(const std::set<int>& left)
    {
        switch (GetParam()) {
        case Source::MBOX: {
            fs::create_directories(mail);
            std::ofstream out(mail / "Inbox.mbox", std::ios::binary | std::ios::trunc);
            for (int n : left)
                out << "From ann@example.org Tue Dec  1 10:00:00 2026\n" << Message(n) << "\n";
            break;
        }
        case Source::EML:
            fs::create_directories(mail / "Inbox");
            for (int n = 0; n < kMessages; ++n) {
                const fs::path file = mail / "Inbox" / (Name(n) + ".eml");
                if (left.count(n))
                    std::ofstream(file, std::ios::binary) << Message(n);
                else
                    fs::remove(file);
            }
            break;
        case Source::IMAP:
            if (!server) {
                server = std::make_unique<VelmoorTest::DovecotServer>();
                for (int n : left)
                    server->AddMessage("alice", Message(n));
                break;
            }
            // A message the user deleted on the server: its file gone from the mailbox.
            for (const char* sub : {"cur", "new"})
                for (const auto& file : fs::directory_iterator(server->Maildir("alice") / sub)) {
                    std::ifstream in(file.path(), std::ios::binary);
                    const std::string text((std::istreambuf_iterator<char>(in)), {});
                    for (int n = 0; n < kMessages; ++n)
                        if (!left.count(n) && SubjectOf(text) == Name(n))
                            fs::remove(file.path());
                }
            break;
        }
    }

    std::shared_ptr<VMRProfileSetupInfo> Setup(VelmoorTest::EngineStart& engine)
    {
        if (GetParam() == Source::IMAP) {
            DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
            DVTransfer::SetExtraCABundle(server->CAFile().string());
            return VelmoorTest::IMAPAccountProfileSetup(
                *engine.Keychain(), std::to_string(server->ImapPort()) + ":alice:secret:" + server->CAFile().string(),
                temp.Path() / "stores");
        }
        VelmoorTest::MBOXProfileOptions options;
        options.sourceType = GetParam() == Source::EML ? DraveneMIMEEngineCommon::StoreTypeEML : 6;
        return VelmoorTest::MBOXProfileSetup(mail, temp.Path() / "stores", options);
    }

    // The subject of every item of the backup by whether it reads back whole.
    void ReadBackup(const ProfilePtr& profile, std::set<std::string>& whole, std::set<std::string>& unreadable)
    {
        whole.clear();
        unreadable.clear();
        ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, true), 0);
        auto stores = profile->GetStores(StoreRoleBackup);
        ASSERT_EQ(stores.size(), 1u);
        auto collection = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ArchiveCollectionStore>(stores.front());
        ASSERT_TRUE(collection);
        const uint64_t largest = collection->GetMaxItemID(0);
        for (uint64_t id = 1; id <= largest; ++id) {
            // As an export or a restore reads it: the whole item, its content checked.
            std::shared_ptr<DraveneMIMEEngineCommon::IAsset> asset;
            const DraveneMIMEEngineCommon::ArchiveItemAddress address {ArchivedStorage::Email, 0, 0, id};
            if (collection->RetrieveAsset(address, asset) == 0 && asset)
                whole.insert(DraveneStringUtilities::WideToUTF8(DraveneMIMEEngineCommon::SummaryOfAsset(*asset).subject));
            else
                unreadable.insert("item " + std::to_string(id));
        }
        profile->CloseStores();
    }

    // The push time of the fourth item's content trailer, or the check value of its index entry,
    // the block's CRC made to match.
    static void ChangeABlock(const fs::path& archive, bool trailerBlock)
    {
        std::ifstream in(archive, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        in.close();
        using namespace ArchivedStorage;
        ArchiveTrailer end;
        std::memcpy(&end, bytes.data() + bytes.size() - sizeof(end), sizeof(end));
        uint8_t* entryAt = bytes.data() + bytes.size() - sizeof(end) - (end.ItemCount - 3) * sizeof(IndexEntry);
        IndexEntry entry;
        std::memcpy(&entry, entryAt, sizeof(entry));
        uint8_t* block = trailerBlock ? bytes.data() + entry.HeaderOffset + sizeof(ContentHeader) + entry.DataLength : entryAt;
        const size_t size = trailerBlock ? sizeof(ContentTrailer) : sizeof(IndexEntry);
        block[trailerBlock ? offsetof(ContentTrailer, PushTime) : offsetof(IndexEntry, ContentCrc)] ^= 1;
        const uint32_t crc = BlockCrc(block, size);
        std::memcpy(block + offsetof(BlockPrefix, Crc), &crc, sizeof(crc));
        std::ofstream(archive, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path MessageArchive()
    {
        for (const auto& entry : fs::recursive_directory_iterator(temp.Path() / "stores" / "backup"))
            if (entry.path().filename() == "00.orv" && entry.path().parent_path().filename() == "Mails")
                return entry.path();
        return {};
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir temp;
    VelmoorTest::LogCapture quiet {700};
    fs::path mail = temp.Path() / "mail";
    std::unique_ptr<VelmoorTest::DovecotServer> server;
};

TEST_P(BackupArchiveHeal, TheNextRunCopiesWhatTheArchiveLostAgainAndNamesWhatTheSourceNoLongerHas)
{
    struct Case {
        const char* name;
        Damage damage;
        // Whether the last of the lost messages is deleted from the source before the next run.
        bool deletedFromSource;
    };
    const Case cases[] = {
        {"cut to 60 %", Damage::CutTo60Percent, false},
        {"cut to 60 %, one lost message deleted from the source", Damage::CutTo60Percent, true},
        {"archive file removed", Damage::Removed, false},
        // Its index is whole: only a reader that met the item knows, and the next run hears of it.
        {"one item's content trailer changed, its CRC made to match", Damage::TrailerChanged, false},
        {"one item's index entry given another check value, its CRC made to match", Damage::EntryChanged, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reset();
        fs::remove_all(temp.Path());
        std::set<int> all;
        for (int n = 0; n < kMessages; ++n)
            all.insert(n);
        WriteSource(all);
        if (server) {
            ASSERT_TRUE(server->Started());
        }
        VelmoorTest::EngineStart engine(temp.Path() / "AppData");
        ASSERT_EQ(engine.Start(), 0);
        auto setup = Setup(engine);
        ASSERT_TRUE(setup);
        ProfilePtr profile;
        ASSERT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);
        ASSERT_EQ(profile->SyncWithSource(true), 0) << LastRunLog(profile);
        std::set<std::string> whole, unreadable;
        ReadBackup(profile, whole, unreadable);
        ASSERT_EQ(whole.size(), size_t(kMessages));

        const fs::path archive = MessageArchive();
        ASSERT_FALSE(archive.empty());
        if (c.damage == Damage::CutTo60Percent)
            fs::resize_file(archive, fs::file_size(archive) * 6 / 10);
        else if (c.damage == Damage::Removed)
            fs::remove(archive);
        else
            ChangeABlock(archive, c.damage == Damage::TrailerChanged);
        std::set<std::string> kept;
        ReadBackup(profile, kept, unreadable);
        ASSERT_FALSE(unreadable.empty());
        // What restore and export would fail on: the messages that are no longer read back.
        std::set<std::string> lostSubjects;
        for (int n = 0; n < kMessages; ++n)
            if (!kept.count(Name(n)))
                lostSubjects.insert(Name(n));
        ASSERT_EQ(lostSubjects.size(), unreadable.size());
        std::set<std::string> gone;
        if (c.deletedFromSource) {
            gone.insert(*lostSubjects.rbegin());
            std::set<int> left = all;
            for (int n = 0; n < kMessages; ++n)
                if (gone.count(Name(n)))
                    left.erase(n);
            WriteSource(left);
        }

        const int result = profile->SyncWithSource(true);
        const std::string log = LastRunLog(profile);
        SCOPED_TRACE(log);
        std::set<std::string> copiedAgain;
        for (const auto& subject : lostSubjects)
            if (!gone.count(subject))
                copiedAgain.insert(subject);
        EXPECT_EQ(NamedAfter(log, "[Warning] Copied again from the source: "), copiedAgain);
        EXPECT_EQ(NamedAfter(log, "[Error] Lost from the backup: "), gone);
        const ProfileSyncStatus last = profile->GetLastSyncStatus();
        if (gone.empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(last.status, SyncCompletedWithWarnings);
            EXPECT_EQ(last.warnings, copiedAgain.size());
        } else {
            EXPECT_NE(result, 0);
            EXPECT_EQ(last.status, SyncFailed);
            EXPECT_NE(log.find("[Error] 1 item of the backup is missing from the backup location"), std::string::npos);
        }
        EXPECT_EQ(log.find("successfully"), std::string::npos);

        // Every message the source still has reads back whole; the lost one stays the only gap.
        ReadBackup(profile, whole, unreadable);
        std::set<std::string> expected;
        for (int n = 0; n < kMessages; ++n)
            if (!gone.count(Name(n)))
                expected.insert(Name(n));
        EXPECT_EQ(whole, expected);
        EXPECT_EQ(unreadable.size(), gone.size());

        // The run after that copies nothing again; a loss stays named and fails it.
        const int again = profile->SyncWithSource(true);
        const std::string next = LastRunLog(profile);
        EXPECT_EQ(next.find("Copied again"), std::string::npos) << next;
        EXPECT_EQ(NamedAfter(next, "[Error] Lost from the backup: "), gone) << next;
        EXPECT_EQ(again == 0, gone.empty()) << next;
        if (gone.empty()) {
            EXPECT_EQ(profile->GetLastSyncStatus().status, SyncCompleted) << next;
        }
        engine.Stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, BackupArchiveHeal, ::testing::Values(Source::MBOX, Source::EML, Source::IMAP),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             return info.param == Source::MBOX ? "MBOX" : info.param == Source::EML ? "EML" : "IMAP";
                         });

}  // namespace BackupArchiveHealTest
