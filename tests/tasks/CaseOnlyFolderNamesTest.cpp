// Folders whose names differ only in case ("Work", "work", "WORK") are three folders of a source:
// folder names compare without regard to case, so each after the first is listed under a name of
// its own, and a backup and an export keep every folder with its messages. Run for each kind of
// source that finds its folders by scanning: a folder of mbox files, a tree of .eml files and an
// IMAP account on the loopback Dovecot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "streams/transfer/TransferSettings.h"
#include "tasks/export/ExportRun.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/CredentialDoubles.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/support/engine/IMAPAccountProfile.h"

namespace CaseOnlyFolderNamesTest {

namespace fs = std::filesystem;

// Puts one message in each of three folders whose names differ only in case, backs the source up
// and exports the backup to .eml files. The fixture writes the source for the kind under test and
// keeps a plain copy of each message. The test then sets up a profile, syncs it, walks the folders
// of the view cache and hands them to the export. Python lists both the export and the plain
// copies, and the two lists are compared by digest. Folder names are left out of that comparison,
// because a renamed folder no longer carries its source name.
const char* const kNames[] = {"Work", "work", "WORK"};

// The name goes into the subject, the Message-ID and the body, so the three messages differ from
// each other in letter case alone: "In Work", "In work", "In WORK".
std::string Message(const std::string& name)
{
    return "From: Ann <ann@example.org>\nTo: Bob <bob@example.org>\nSubject: In " + name +
           "\nDate: Tue, 01 Dec 2026 10:00:00 +0000\nMessage-ID: <" + name +
           "@example.org>\nMIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\nBody of " + name + ".\n";
}

// "folder<TAB>digest" lines, sorted, of what Python's email package reads.
std::vector<std::string> Listing(const std::string& arguments)
{
    // The arguments reach the shell unquoted, so the paths in them must hold no spaces.
    const std::string command =
        "/usr/bin/python3 " + std::string(VELMOOR_TASK_TEST_DIR) + "/restored_messages.py " + arguments;
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {"popen failed"};
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    // The exit status is known only once the pipe is closed. A failure comes back as a single line
    // of text, which then shows up in the failed comparison.
    if (::pclose(pipe) != 0)
        return {"python failed: " + output};
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        // Empty lines are dropped. A last line without a newline is still taken: its end is the
        // size of the output, and the next start lies past it, which ends the loop.
        if (end > at)
            lines.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Cuts the folder column off each line, so "Work<TAB>abc" gives "abc", and sorts again because the
// order by folder means nothing once folders are renamed. In a line without a tab, npos + 1 wraps
// to 0 and the whole line is kept, so an error text stays readable.
std::vector<std::string> Digests(const std::vector<std::string>& listing)
{
    std::vector<std::string> digests;
    for (const auto& line : listing)
        digests.push_back(line.substr(line.find('\t') + 1));
    std::sort(digests.begin(), digests.end());
    return digests;
}

// The set holds each folder once however many messages it has, so its size is the number of
// folders that hold at least one message.
std::set<std::string> Folders(const std::vector<std::string>& listing)
{
    std::set<std::string> folders;
    for (const auto& line : listing)
        folders.insert(line.substr(0, line.find('\t')));
    return folders;
}

enum class Source { MBOX, EML, IMAP };

// Each kind of source gets a fixture object of its own, with a fresh temporary folder and, for
// IMAP, its own server.
class CaseOnlyFolderNames : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override
    {
        // One message in each folder, and the same message as a file of its own for the listing.
        std::string files;
        for (const char* name : kNames) {
            const std::string message = Message(name);
            const fs::path file = temp.Path() / "messages" / (std::string(name) + "-message.eml");
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << message;
            // Each path brings its own leading space, so the test can append the whole string
            // directly to the word "files".
            files += " " + file.string();
            switch (GetParam()) {
            case Source::MBOX:
                fs::create_directories(mail);
                // The "From " line and the closing blank line are mbox framing and no part of the
                // message; the plain copy is written without them. The three files need a file
                // system that tells case apart, or each would overwrite the one before.
                std::ofstream(mail / (std::string(name) + ".mbox"), std::ios::binary)
                    << "From ann@example.org Tue Dec  1 10:00:00 2026\n" << message << "\n";
                break;
            case Source::EML:
                // The file name is the same in all three directories, so nothing but the directory
                // tells the messages apart.
                fs::create_directories(mail / name);
                std::ofstream(mail / name / "message.eml", std::ios::binary) << message;
                break;
            case Source::IMAP:
                // The first folder starts the server and the other two are added to the same
                // account. For the other kinds of source the pointer stays null, which the test
                // uses to skip its server check.
                if (!server)
                    server = std::make_unique<VelmoorTest::DovecotServer>();
                server->AddMessage("alice", message, name);
                break;
            }
        }
        sourceFiles = files;
    }
    void TearDown() override { DVTransfer::SetExtraCABundle(""); }

    std::shared_ptr<VMRAppCommon::VMRProfileSetupInfo> Setup(VelmoorTest::EngineStart& engine)
    {
        const fs::path stores = temp.Path() / "stores";
        if (GetParam() == Source::IMAP) {
            DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
            // The account travels as one string: port, user, password and CA file, joined by
            // colons.
            return VelmoorTest::IMAPAccountProfileSetup(
                *engine.Keychain(), std::to_string(server->ImapPort()) + ":alice:secret:" + server->CAFile().string(),
                stores);
        }
        VelmoorTest::MBOXProfileOptions options;
        // IMAP has already returned, so the second value is reached for MBOX alone.
        options.sourceType = GetParam() == Source::EML ? DraveneMIMEEngineCommon::StoreTypeEML : 6;
        return VelmoorTest::MBOXProfileSetup(mail, stores, options);
    }

    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::QtThreads qt;
    // Must stay above the mail path, whose initializer calls it: members are built in the order
    // they are declared. They are destroyed in reverse, so the server goes before the folder does.
    VelmoorTest::TempDir temp;
    VelmoorTest::LogCapture quiet {700};
    fs::path mail = temp.Path() / "mail";
    std::unique_ptr<VelmoorTest::DovecotServer> server;
    std::string sourceFiles;
};

TEST_P(CaseOnlyFolderNames, EveryFolderIsBackedUpAndExportedWithItsMessage)
{
    if (server) {
        ASSERT_TRUE(server->Started()) << VelmoorTest::ReadFile(server->LogPath());
    }
    VelmoorTest::EngineStart engine(temp.Path() / "AppData");
    ASSERT_EQ(engine.Start(), 0);
    auto setup = Setup(engine);
    ASSERT_TRUE(setup);
    VMRAppCommon::ProfilePtr profile;
    ASSERT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << quiet.Text();

    // Everything but the source is opened, so what is exported below has to come from the backup.
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, VMRAppCommon::ProfileOpenAllButSource, true), 0);
    auto cache = profile->GetStoreByUID("viewcache");
    ASSERT_TRUE(cache);
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>> selected;
    std::set<std::u16string> names;
    // A std::function, because the lambda calls itself by name. It lists a parent before its
    // children and leaves out the root it is started with.
    std::function<void(const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>&)> walk =
        [&](const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>& folder) {
            for (const auto& child : folder->GetSubFolders()) {
                selected.push_back(child);
                names.insert(child->GetName());
                walk(child);
            }
        };
    walk(cache->GetRootFolder(0));
    // The account's INBOX is a folder of its own, empty here.
    names.erase(u"INBOX");
    // A set merges equal names, so three entries mean three different spellings.
    EXPECT_EQ(names.size(), 3u);
    // Just one folder may keep a spelling of the source. Three unchanged names would add up to 3,
    // and three new ones to 0.
    EXPECT_EQ(names.count(u"Work") + names.count(u"work") + names.count(u"WORK"), 1u);

    const fs::path out = temp.Path() / "export";
    fs::create_directories(out);
    auto provider = std::make_shared<DraveneMIMEEngineCommon::OutputGeneralFormatStoreProvider>(
        DVPlatform::FromHostPath(out.string()), DraveneMIMEEngineCommon::StoreTypeEML, std::vector<int> {3, 4, 5},
        std::vector<int> {3, 4, 5}, true);
    DraveneMIMEEngineCommon::ExportResult result;
    int64_t counter = 0;
    const auto report = std::make_shared<VelmoorTest::LineLogger>();
    DraveneMIMEEngineCommon::RunExport({}, result, nullptr, selected, report, nullptr, provider, 0, true, counter);
    // Closed before Python lists the folder, so the listing sees the files as the closed stores
    // leave them.
    provider->CloseOutputStores(nullptr, nullptr);
    EXPECT_EQ(result.status, DraveneMIMEEngineCommon::ExportCompleted) << report->All();
    // One message for each of the three folders; an empty INBOX among the selected folders adds
    // nothing.
    EXPECT_EQ(result.processed, 3);
    EXPECT_EQ(result.failed, 0);
    const auto exported = Listing("eml " + out.string());
    EXPECT_EQ(Digests(exported), Digests(Listing("files" + sourceFiles)));
    // Equal digests alone would also pass if all three messages had landed in one folder. A failed
    // listing is a single line, counts as one folder and fails here.
    EXPECT_EQ(Folders(exported).size(), 3u);
    profile->CloseStores();
}

INSTANTIATE_TEST_SUITE_P(Sources, CaseOnlyFolderNames, ::testing::Values(Source::MBOX, Source::EML, Source::IMAP),
                         [](const ::testing::TestParamInfo<Source>& info) {
                             // The returned text becomes the end of the test's name, so it must be
                             // unique and made of letters, digits or underscores.
                             return info.param == Source::MBOX  ? std::string("MBOX")
                                    : info.param == Source::EML ? std::string("EML")
                                                                : std::string("IMAP");
                         });

}  // namespace CaseOnlyFolderNamesTest
