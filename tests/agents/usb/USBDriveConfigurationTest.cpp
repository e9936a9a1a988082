// The configuration file on a drive: what a registration writes, byte for byte, and what crafted
// files can make the automatic copy do (nothing outside "__VelmoorProfile__").
#include <gtest/gtest.h>

#include "agents/usb/AutoSnapshotAgentUpdatedNotification.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "agents/usb/AutoSnapshotUSBProfileManager.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/text/CRC32Identifier.h"
#include "tests/agents/spaces/SpaceTestSupport.h"
#include "tests/agents/usb/USBTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/profiles/team/ProfileTestDatabase.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace {

using VMRAppCommon::AutoSnapshotUSBManager;
using VMRAppCommon::AutoSnapshotUSBProfileManager;
using VMRAppCommon::USBConfigInfo;

const std::string kDrive = "\\drive";
const std::string kAgent = "local-agent";
const std::string kProfile = "9a1e7c3e-5b0d-4c59-9a0f-3f7b1c2d4e5f";

class USBDriveConfiguration : public ::testing::Test {
protected:
    void SetUp() override
    {
        USBTest::CreateAgentAttributes(db.Db());
        profile = std::make_shared<USBTest::SnapshotProfile>(u"Mail Backup", kProfile,
                                                             DVPlatform::FromHostPath((folder / "data").string()));
        scope.directory->AddProfile(kAgent, profile);
        std::filesystem::create_directories(root());
        watcher.Attach(kDrive, root());
        manager = std::make_shared<AutoSnapshotUSBManager>(db.Db(), &watcher);
    }
    void TearDown() override
    {
        if (manager)
            manager->Clear();
        for (auto& handler : listening)
            DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(handler);
    }
    std::filesystem::path root() const { return folder / "drive"; }
    std::filesystem::path profileFolder() const { return root() / "__VelmoorProfile__"; }
    std::filesystem::path configFile() const
    {
        return profileFolder() / ("Config-" + Utilities::CRC32DecimalString(manager->GetManagerUID()));
    }
    std::shared_ptr<VelmoorTest::CollectingHandler> ListenToAgentUpdates()
    {
        auto handler = std::make_shared<VelmoorTest::CollectingHandler>();
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler(
            {VMRAppCommon::AutoSnapshotAgentUpdatedNotification::TypeId()}, handler);
        listening.push_back(handler);
        return handler;
    }
    // A drive object of its own over the drive, as a later arrival makes it.
    std::shared_ptr<AutoSnapshotUSBProfileManager> FreshDrive()
    {
        return std::make_shared<AutoSnapshotUSBProfileManager>(kDrive, manager, &watcher);
    }
    std::string Register(bool autoStart, const std::string& label = "Stick")
    {
        std::string configurationUID = manager->GetConfigurationUID(kDrive);
        EXPECT_EQ(manager->AddProfileConfiguration({label, configurationUID, autoStart, kAgent, kProfile}), 0);
        return configurationUID;
    }

    VelmoorTest::QtThreads qt;
    VelmoorTest::TempDir folder;
    VelmoorTest::ProfileTestDatabase db;
    USBTest::ScopedDirectory scope;
    USBTest::FolderWatcher watcher;
    std::shared_ptr<USBTest::SnapshotProfile> profile;
    std::shared_ptr<AutoSnapshotUSBManager> manager;
    std::vector<std::shared_ptr<VelmoorTest::CollectingHandler>> listening;
};

TEST_F(USBDriveConfiguration, RegistrationWritesRowFileAndFolder)
{
    std::string configurationUID = Register(true);
    ASSERT_FALSE(configurationUID.empty());

    EXPECT_EQ(db.Rows("SELECT CONFIGURATIONUID, AGENTUID, PROFILEUID, USBLABEL, AUTOSTARTCOPY FROM USBSnapshotProfileInfo"),
              std::vector<std::string>{configurationUID + "|" + kAgent + "|" + kProfile + "|Stick|1"});
    EXPECT_TRUE(std::filesystem::is_directory(profileFolder() / "Mail Backup.vla"));

    std::string expected = "<?xml version=\"1.0\"?>\n"
                           "<OrvaneUSBProfileConfiguration ConfigurationUID=\"" + configurationUID + "\">\n"
                           "\t<OrvaneUSBProfile>\n"
                           "\t\t<ProfileUID>" + kProfile + "</ProfileUID>\n"
                           "\t\t<AgentUID>" + kAgent + "</AgentUID>\n"
                           "\t\t<ProfileExportPath>Mail Backup.vla</ProfileExportPath>\n"
                           "\t</OrvaneUSBProfile>\n"
                           "</OrvaneUSBProfileConfiguration>\n";
    EXPECT_EQ(VelmoorTest::ReadFile(configFile()), expected);

    // The name is the CRC-32 that zlib computes over the manager UID; other parsers read the file.
    std::string crc = USBTest::RunCommand("python3 -c 'import sys, zlib; print(zlib.crc32(sys.argv[1].encode()))' " +
                                          manager->GetManagerUID());
    EXPECT_TRUE(std::filesystem::exists(profileFolder() / ("Config-" + crc)));
    EXPECT_EQ(std::system(("xmllint --noout '" + configFile().string() + "'").c_str()), 0);
    EXPECT_EQ(USBTest::RunCommand("python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                                  "print(r.find(\"OrvaneUSBProfile/ProfileExportPath\").text)' '" + configFile().string() + "'"),
              "Mail Backup.vla");
    EXPECT_FALSE(std::filesystem::exists(configFile().string() + ".tmp")) << "the temporary file is renamed";

    // A second registration of an equally named profile gets the counter.
    auto second = std::make_shared<USBTest::SnapshotProfile>(u"Mail Backup", "second-profile", u"");
    scope.directory->AddProfile(kAgent, second);
    ASSERT_EQ(manager->AddProfileConfiguration({"Stick", configurationUID, false, kAgent, "second-profile"}), 0);
    EXPECT_TRUE(std::filesystem::is_directory(profileFolder() / "Mail Backup (1).vla"));

    // Removing both leaves the root element alone; the next load deletes the file.
    manager->RemoveProfileConfiguration({"", configurationUID, false, kAgent, kProfile});
    manager->RemoveProfileConfiguration({"", configurationUID, false, kAgent, "second-profile"});
    EXPECT_EQ(VelmoorTest::ReadFile(configFile()), "<?xml version=\"1.0\"?>\n<OrvaneUSBProfileConfiguration ConfigurationUID=\"" +
                                                       configurationUID + "\" />\n");
    EXPECT_TRUE(db.Rows("SELECT * FROM USBSnapshotProfileInfo").empty());
    EXPECT_EQ(FreshDrive()->LoadConfiguration(), 2);
    EXPECT_FALSE(std::filesystem::exists(configFile()));
    EXPECT_TRUE(std::filesystem::is_directory(profileFolder() / "Mail Backup.vla")) << "snapshots stay on the drive";
}

TEST_F(USBDriveConfiguration, RegistrationQueriesAndKeys)
{
    std::string configurationUID = Register(false, "First");
    EXPECT_EQ(manager->AddProfileConfiguration({"x", configurationUID, true, "", kProfile}), 2);
    EXPECT_EQ(manager->AddProfileConfiguration({"x", "", true, kAgent, kProfile}), 2);
    EXPECT_EQ(manager->RemoveProfileConfiguration({"x", configurationUID, true, kAgent, ""}), 2);
    // The same keys again replace the label and the flag.
    Register(true, "Second");
    USBConfigInfo info = manager->GetConfiguration(configurationUID, kAgent, kProfile);
    EXPECT_EQ(info.USBLabel, "Second");
    EXPECT_TRUE(info.AutoStartCopy);
    EXPECT_EQ(manager->GetProfileConfigurations(kAgent, kProfile).size(), 1u);
    USBConfigInfo none = manager->GetConfiguration(configurationUID, kAgent, "other");
    EXPECT_TRUE(none.ConfigurationUID.empty() && none.USBLabel.empty() && !none.AutoStartCopy);
    EXPECT_EQ(manager->GetDriveForConfiguration(configurationUID), kDrive);
    ASSERT_EQ(manager->GetSnapshotAgents().size(), 1u);
    auto agent = manager->GetSnapshotAgents().front();
    EXPECT_EQ(manager->GetSnapshotAgent(agent->GetSnapshotAgentId()), agent);
    EXPECT_EQ(manager->GetProfileSnapshotAgents(kAgent, kProfile).size(), 1u);

    // The manager UID is kept in the agent database; setting it names another file.
    std::string managerUID = manager->GetManagerUID();
    EXPECT_EQ(db.Rows("SELECT VALUE FROM DBAttributes WHERE KEY='USB_PROFILE_MANAGER_UID'"),
              std::vector<std::string>{managerUID});
    EXPECT_EQ(std::make_shared<AutoSnapshotUSBManager>(db.Db(), &watcher)->GetManagerUID(), managerUID);
    EXPECT_EQ(manager->SetManagerUID(managerUID), 0);
    EXPECT_EQ(manager->SetManagerUID("another-installation"), 0);
    EXPECT_TRUE(manager->GetUSBProfileManager(kDrive)->SaveConfiguration() == 0);
    EXPECT_TRUE(std::filesystem::exists(configFile()));
    EXPECT_TRUE(std::filesystem::exists(profileFolder() / ("Config-" + Utilities::CRC32DecimalString(managerUID))));
}

TEST_F(USBDriveConfiguration, MountedElsewhereFindsTheFileAndOneAgent)
{
    Register(false);
    manager->Clear();
    watcher.Detach(kDrive);
    std::filesystem::rename(root(), folder / "other");
    watcher.Attach("\\other", folder / "other");
    auto drive = std::make_shared<AutoSnapshotUSBProfileManager>("\\other", manager, &watcher);
    ASSERT_EQ(drive->LoadConfiguration(), 0);
    ASSERT_EQ(drive->GetSnapshotAgents().size(), 1u);
    EXPECT_EQ(drive->GetSnapshotAgents().front()->targetFolder,
              DVPlatform::FromHostPath((folder / "other" / "__VelmoorProfile__" / "Mail Backup.vla").string()));
}

TEST_F(USBDriveConfiguration, NoRootPathWritesNothing)
{
    std::string configurationUID = manager->GetConfigurationUID(kDrive);
    watcher.roots.clear();
    VelmoorTest::LogCapture log;
    auto drive = manager->GetUSBProfileManager(kDrive);
    EXPECT_EQ(drive->GetProfileFolderPath(), u"");
    EXPECT_EQ(drive->SaveConfiguration(), 2);
    EXPECT_EQ(drive->AddSnapshotAgent(kAgent, kProfile), nullptr);
    EXPECT_EQ(drive->LoadConfiguration(), 2);
    EXPECT_EQ(log.Count("has no root path"), 2u);
    EXPECT_TRUE(USBTest::TreeOutside(folder.Path(), "data").size() == 1u) << "only the empty drive folder";
}

// Crafted files from the drive: each gives the agents it may, and nothing is written outside
// the profile folder, also when the agents copy.
struct CraftedCase {
    const char* name;
    std::string entries;  // the OrvaneUSBProfile elements
    size_t agents;
    const char* snapshotFolder;  // relative to the profile folder, when one agent results
};

std::string Entry(const std::string& exportPath, bool withAgent = true, bool withProfile = true)
{
    return std::string("<OrvaneUSBProfile>") + (withProfile ? "<ProfileUID>" + kProfile + "</ProfileUID>" : "") +
           (withAgent ? "<AgentUID>" + kAgent + "</AgentUID>" : "") + "<ProfileExportPath>" + exportPath +
           "</ProfileExportPath></OrvaneUSBProfile>";
}

TEST_F(USBDriveConfiguration, CraftedFilesStayInsideTheProfileFolder)
{
    std::string configurationUID = Register(false);
    std::filesystem::create_directories(folder / "outside");
    std::filesystem::create_directory_symlink(folder / "outside", profileFolder() / "link");
    const CraftedCase cases[] = {
        {"dotdot chain", Entry("..\\..\\..\\escape"), 0, nullptr},
        {"dotdot after a name", Entry("a\\..\\..\\escape"), 0, nullptr},
        {"slashes", Entry("../../escape"), 0, nullptr},
        {"absolute", Entry("\\tmp\\escape"), 0, nullptr},
        {"absolute host", Entry("/tmp/escape"), 0, nullptr},
        {"drive letter", Entry("C:\\escape"), 0, nullptr},
        {"the folder by dot", Entry("."), 0, nullptr},
        {"through a link", Entry("link\\x"), 0, nullptr},
        {"empty text", Entry(""), 1, ""},
        {"inner dotdot", Entry("a\\..\\Inner.vla"), 1, "Inner.vla"},
        {"no AgentUID", Entry("Mail Backup.vla", false), 1, "Mail Backup.vla"},
        {"no ProfileUID", Entry("Mail Backup.vla", true, false), 0, nullptr},
        {"no export path", "<OrvaneUSBProfile><ProfileUID>" + kProfile + "</ProfileUID></OrvaneUSBProfile>", 0, nullptr},
        {"profile twice", Entry("Mail Backup.vla") + Entry("Mail Backup.vla"), 1, "Mail Backup.vla"},
        {"not registered", "<OrvaneUSBProfile><ProfileUID>unknown</ProfileUID><AgentUID>" + kAgent +
                               "</AgentUID><ProfileExportPath>x</ProfileExportPath></OrvaneUSBProfile>", 0, nullptr},
    };
    auto before = USBTest::TreeOutside(folder.Path(), "drive/__VelmoorProfile__");
    for (const auto& crafted : cases) {
        SCOPED_TRACE(crafted.name);
        std::filesystem::create_directories(profileFolder());
        std::ofstream(configFile(), std::ios::binary | std::ios::trunc)
            << "<?xml version=\"1.0\"?><OrvaneUSBProfileConfiguration ConfigurationUID=\"" << configurationUID << "\">"
            << crafted.entries << "</OrvaneUSBProfileConfiguration>";
        VelmoorTest::LogCapture log;
        auto drive = FreshDrive();
        EXPECT_EQ(drive->LoadConfiguration(), crafted.agents > 0 ? 0 : 2);
        auto agents = drive->GetSnapshotAgents();
        ASSERT_EQ(agents.size(), crafted.agents);
        for (const auto& agent : agents) {
            EXPECT_EQ(agent->targetFolder,
                      DVPlatform::FromHostPath((profileFolder() / crafted.snapshotFolder).lexically_normal().string())
                          .substr(0, agent->targetFolder.size()));
            EXPECT_EQ(agent->CopyProfileSnapshot(), 0);
            EXPECT_EQ(agent->GetStatus(), 0);
        }
        if (crafted.agents == 0)
            EXPECT_FALSE(std::filesystem::exists(configFile())) << "a file that yields no agent is deleted";
        else
            EXPECT_EQ(std::system(("xmllint --noout '" + configFile().string() + "'").c_str()), 0);
        EXPECT_EQ(USBTest::TreeOutside(folder.Path(), "drive/__VelmoorProfile__"), before);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder / "outside"));
}

TEST_F(USBDriveConfiguration, ProfileFolderLinkedOffTheDriveIsNotUsed)
{
    std::filesystem::create_directories(folder / "elsewhere");
    std::filesystem::create_directory_symlink(folder / "elsewhere", profileFolder());
    std::string configurationUID = manager->GetConfigurationUID(kDrive);
    VelmoorTest::LogCapture log;
    ASSERT_EQ(manager->AddProfileConfiguration({"Stick", configurationUID, true, kAgent, kProfile}), 0);
    EXPECT_TRUE(manager->GetSnapshotAgents().empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder / "elsewhere"));
    EXPECT_EQ(log.Count("the profile folder leads off the drive"), 1u);

    // A file found there is not read either.
    std::ofstream(folder / "elsewhere" / configFile().filename(), std::ios::binary)
        << "<OrvaneUSBProfileConfiguration ConfigurationUID=\"" << configurationUID << "\">" << "<OrvaneUSBProfile><ProfileUID>"
        << kProfile << "</ProfileUID><ProfileExportPath>x</ProfileExportPath></OrvaneUSBProfile></OrvaneUSBProfileConfiguration>";
    EXPECT_EQ(FreshDrive()->LoadConfiguration(), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere" / "x"));
    EXPECT_TRUE(std::filesystem::exists(folder / "elsewhere" / configFile().filename())) << "left alone";
}

TEST_F(USBDriveConfiguration, UnparsableFileIsSetAside)
{
    std::string configurationUID = Register(false);
    std::ofstream(configFile(), std::ios::binary | std::ios::trunc) << "<OrvaneUSBProfileConfiguration ConfigurationUID=\"x\"><Orvane";
    VelmoorTest::LogCapture log;
    auto drive = FreshDrive();
    EXPECT_EQ(drive->LoadConfiguration(), 2);
    EXPECT_EQ(log.Count("does not parse"), 1u);
    std::filesystem::path aside = configFile();
    aside += ".unreadable";
    EXPECT_EQ(VelmoorTest::ReadFile(aside), "<OrvaneUSBProfileConfiguration ConfigurationUID=\"x\"><Orvane");
    EXPECT_FALSE(std::filesystem::exists(configFile()));
    EXPECT_NE(drive->GetConfigurationUID(), configurationUID) << "the drive gets a new configuration UID";
}

TEST_F(USBDriveConfiguration, ArrivalWithTwoRegistrationsCopiesTheAutomaticOne)
{
    auto second = std::make_shared<USBTest::SnapshotProfile>(u"Contacts", "second-profile", u"");
    scope.directory->AddProfile(kAgent, second);
    std::string configurationUID = Register(true);
    ASSERT_EQ(manager->AddProfileConfiguration({"Stick", configurationUID, false, kAgent, "second-profile"}), 0);

    // The drive comes again: one arrival job, two announcements, one copy.
    manager->Clear();
    auto updates = ListenToAgentUpdates();
    manager->RunArrivalJob();
    auto received = updates->WaitFor(2);
    ASSERT_EQ(received.size(), 2u);
    for (const auto& notification : received)
        EXPECT_EQ(std::static_pointer_cast<VMRAppCommon::AutoSnapshotAgentUpdatedNotification>(notification)->available, 1);
    ASSERT_TRUE(profile->WaitForExports(1));
    EXPECT_TRUE(std::filesystem::exists(profileFolder() / "Mail Backup.vla" / kProfile / "snapshot.marker"));
    EXPECT_EQ(second->ExportCount(), 0u);
    // A drive already in the table is not read again.
    manager->RunArrivalJob();
    EXPECT_EQ(manager->GetSnapshotAgents().size(), 2u);

    // Removal: one announcement per agent, then the drive is forgotten.
    manager->RunRemovalJob(kDrive);
    received = updates->WaitFor(4);
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(std::static_pointer_cast<VMRAppCommon::AutoSnapshotAgentUpdatedNotification>(received[3])->available, 0);
    EXPECT_TRUE(manager->GetSnapshotAgents().empty());
    EXPECT_EQ(manager->GetDriveForConfiguration(configurationUID), "");
    manager->RunRemovalJob(kDrive);
}

TEST_F(USBDriveConfiguration, ArrivalsWithoutAFileAndDrivesAskedForFirst)
{
    auto updates = ListenToAgentUpdates();
    // No configuration file: no entry, no agent, no announcement.
    manager->RunArrivalJob();
    EXPECT_EQ(manager->GetDriveForConfiguration(manager->GetConfigurationUID(kDrive)), kDrive)
        << "asking for the drive enters it with a fresh configuration UID";
    EXPECT_TRUE(manager->GetSnapshotAgents().empty());

    // A registered drive that a view asks about before its arrival job: agents without
    // announcements or automatic copies, and the arrival job leaves it alone.
    Register(true);
    manager->Clear();
    qt.DrainNotificationThread();
    const size_t announced = updates->Received().size();
    manager->GetConfigurationUID(kDrive);
    EXPECT_EQ(manager->GetSnapshotAgents().size(), 1u);
    manager->RunArrivalJob();
    qt.DrainNotificationThread();
    EXPECT_EQ(updates->Received().size(), announced);
    EXPECT_EQ(profile->ExportCount(), 0u);
}

TEST_F(USBDriveConfiguration, DriveEventsOnlyQueueJobs)
{
    Register(true);
    manager->Clear();
    watcher.RegisterHandler(manager);
    ASSERT_TRUE(profile->WaitForExports(1));
    ASSERT_TRUE(USBTest::WaitUntil([&] { return manager->GetSnapshotAgents().size() == 1; }));
    watcher.Detach(kDrive);
    ASSERT_TRUE(USBTest::WaitUntil([&] { return manager->GetSnapshotAgents().empty(); }));
    watcher.UnregisterHandler(manager);
}

}  // namespace
