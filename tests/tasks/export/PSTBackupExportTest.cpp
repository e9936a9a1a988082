// A PST file whose items the other readers find outside the usual shapes (an OLE object, contacts
// filed among mail, an appointment in Deleted Items, a sender whose encoded name holds a comma, a
// message without a recipient table) backed up with the real converters, then exported from the
// backup into EML, vCard and iCalendar files and into a PST file, and converted from the PST file
// itself the same two ways. Every export holds every item with its content as the independent
// readers find it in the source: pypff, Python's email, vobject and icalendar.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/factories/StoreFactories.h"
#include "converters/ConvertersRegistration.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "pst/store/PSTConverterSeams.h"
#include "pst/store/PSTStoreRegistration.h"
#include "streams/log/DraveneLogger.h"
#include "tasks/export/ExportRun.h"
#include "tasks/export/OutputGeneralFormatStoreProvider.h"
#include "tasks/export/OutputPSTStoreProvider.h"
#include "tests/profiles/team/LocalBackupProfile.h"
#include "tests/pst/DamagedPstFiles.h"
#include "tests/pst/PeerTools.h"
#include "tests/pstbuilder/Damage.h"
#include "tests/pstbuilder/StoreBuilder.h"
#include "tests/support/SystemPath.h"

using namespace VMRAppCommon;
namespace fs = std::filesystem;
namespace pb = VelmoorTest::PstBuilder;

namespace PSTBackupExportTest {

using TeamProfileTest::AllFolders;
using Folders = std::vector<std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolder>>;

class PSTBackupExport : public TeamProfileTest::LocalBackupFixture {
protected:
    void RegisterSources() override { DraveneMIMEEngineCommon::RegisterPSTStoreCreators(); }
    void SetUp() override
    {
        LocalBackupFixture::SetUp();
        DraveneMIMEEngineCommon::RegisterConverters();
    }
    void TearDown() override
    {
        LocalBackupFixture::TearDown();
        DraveneMIMEEngineCommon::ResetPSTConverterSeams();
    }
};

// What the independent readers find of every item of a PST file or an export folder, one sorted
// line each.
std::string ReadItems(const fs::path& where)
{
    const auto run = VelmoorTest::RunCommand("/usr/bin/python3 " +
                                             VelmoorTest::Quoted(fs::path(VELMOOR_EXPORT_TEST_DIR) / "read_items.py") +
                                             " " + VelmoorTest::Quoted(where));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
}

pb::MessageSpec Item(const std::string& subject, const std::string& messageClass = "IPM.Note")
{
    static uint64_t sent = 133500000000000000ull;  // in May 2024
    pb::MessageSpec m;
    m.deliveryTime = sent += 36000000000ull;
    m.subject = subject;
    m.body = "body of " + subject;
    m.messageClass = messageClass;
    m.senderName = "Ann Sender";
    m.senderAddress = "ann@example.org";
    m.recipients = {{"Bob Row", "bob@example.org", 1}, {"Cy Copy", "cy@example.org", 2}};
    return m;
}

pb::Bytes BuildSource()
{
    const pb::Bytes appointmentSet = {0x02, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    pb::StoreOptions options;
    // The builder's own names take 0x8000 and 0x8001: the start is 0x8002, the end 0x8003.
    options.namedProps = {{appointmentSet, false, 0x820D, ""}, {appointmentSet, false, 0x820E, ""}};
    const auto filetime = [](uint64_t unix) { return (unix + 11644473600ull) * 10000000ull; };

    // An OLE object: its storage is the attachment's content, named by its display name only.
    pb::MessageSpec picture = Item("with a picture");
    pb::AttachmentSpec file;
    file.filename = "notes.txt";
    file.payload = pb::Bytes {'s', 'e', 'e', ' ', 'm', 'e'};
    picture.attachments = {pb::PictureObject(), file};
    // A name with a comma and letters beyond ASCII, which a message header carries encoded.
    pb::MessageSpec comma = Item("from a comma");
    comma.senderName = "M\xC3\xBCller, J\xC3\xB6rg";
    comma.senderAddress = "joerg@example.org";
    pb::MessageSpec alone = Item("without recipients");
    alone.recipients.clear();
    alone.withoutRecipientTable = true;
    pb::MessageSpec meeting = Item("Old meeting", "IPM.Appointment");
    meeting.extraProps = {pb::TimeProp(0x8002, filetime(1718013600)), pb::TimeProp(0x8003, filetime(1718017200))};

    pb::FolderSpec inbox {"Inbox",
                          {picture, Item("Ann Lee", "IPM.Contact"), comma, Item("Hall, Bo", "IPM.Contact"), alone},
                          {}};
    pb::FolderSpec deleted {"Deleted Items", {meeting, Item("gone")}, {}};
    return pb::BuildStore(options, {inbox, deleted});
}

// The providers the export window makes for its EML and PST targets.
std::shared_ptr<DraveneMIMEEngineCommon::IOutputStoreProvider> EmlFiles(const fs::path& out)
{
    return std::make_shared<DraveneMIMEEngineCommon::OutputGeneralFormatStoreProvider>(
        VelmoorTest::SystemPath(out), 7, std::vector<int> {3, 4, 5}, std::vector<int> {3, 4, 5}, false);
}

std::shared_ptr<DraveneMIMEEngineCommon::IOutputStoreProvider> MboxFiles(const fs::path& out)
{
    return std::make_shared<DraveneMIMEEngineCommon::OutputGeneralFormatStoreProvider>(
        VelmoorTest::SystemPath(out), 6, std::vector<int> {3, 4, 5}, std::vector<int> {}, false);
}

std::shared_ptr<DraveneMIMEEngineCommon::IOutputStoreProvider> PstFile(const fs::path& out)
{
    return std::make_shared<DraveneMIMEEngineCommon::OutputPSTStoreProvider>(
        VelmoorTest::SystemPath(out), std::vector<int> {}, 0, u"Export", u"pst", false, false);
}

TEST_F(PSTBackupExport, EveryItemLeavesTheBackupAndTheFileWithItsContentInEveryFormat)
{
    for (const char* module : {"pypff", "vobject", "icalendar"})
        if (VelmoorTest::RunCommand(std::string("/usr/bin/python3 -c 'import ") + module + "'").exitCode != 0)
            GTEST_SKIP() << "python3 " << module << " is needed";
    if (!VelmoorTest::HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "pffexport is needed";
    const fs::path file = agentFolder / "source.pst";
    pb::WriteBytes(file, BuildSource());
    const std::string source = ReadItems(file);
    // The readers see what the file was built with: the object's whole storage, both contacts,
    // the appointment, the sender's encoded name.
    for (const char* want : {"\tPicture (Device Independent Bitmap)=21504:", "contact\tAnn Lee\n", "contact\tHall, Bo\n",
                             "event\tOld meeting\t20240610T100000Z\t20240610T110000Z\n", "\tM\xC3\xBCller, J\xC3\xB6rg\tjoerg@example.org\t"})
        ASSERT_NE(source.find(want), std::string::npos) << want << "\n" << source;

    auto profile = MakeProfile("pst", DraveneMIMEEngineCommon::StoreTypePST, file);
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->SyncWithSource(true), 0) << ProfileLog(profile);
    const std::string log = ProfileLog(profile);
    EXPECT_NE(log.find("New Items backed up : 5"), std::string::npos) << log;
    EXPECT_NE(log.find("New Items backed up : 2"), std::string::npos) << log;
    EXPECT_EQ(log.find("Number of Items failed"), std::string::npos) << log;

    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    const auto cache = profile->GetStoreByUID(stores.viewCache);
    ASSERT_TRUE(cache);
    const Folders backup = AllFolders(cache->GetRootFolder(0));
    std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> pst;
    DraveneMIMEEngineCommon::LocationList locations {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
        DVPlatform::FromHostPath(file.string()), 0, 0, 0, "convert", 0)};
    ASSERT_EQ(DraveneMIMEEngineCommon::CreateSourceStore(DraveneMIMEEngineCommon::StoreTypePST, u"", "", locations, u"",
                                                         pst, 0, 0),
              0);
    ASSERT_EQ(pst->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
    const Folders direct = AllFolders(pst->GetRootFolder(0));

    using MakeProvider = std::function<std::shared_ptr<DraveneMIMEEngineCommon::IOutputStoreProvider>(const fs::path&)>;
    const struct {
        const char* name;
        const Folders& folders;
        MakeProvider provider;
    } cases[] = {{"backup to EML", backup, EmlFiles},
                 {"backup to PST", backup, PstFile},
                 {"file converted to EML", direct, EmlFiles},
                 {"file converted to PST", direct, PstFile}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = agentFolder / "exports" / c.name;
        fs::create_directories(out);
        const fs::path report = out / "Export Log Report.txt";
        auto provider = c.provider(out);
        DraveneMIMEEngineCommon::ExportResult result;
        int64_t counter = 0;
        {
            auto logger = std::make_shared<DraveneMIMEEngineCommon::DraveneLogger>(VelmoorTest::SystemPath(report), false, 0);
            DraveneMIMEEngineCommon::ExportOptions options;
            options.totalFolderCount = int64_t(c.folders.size());
            DraveneMIMEEngineCommon::RunExport(options, result, nullptr, c.folders, logger, nullptr, provider, 0, true,
                                               counter);
            EXPECT_EQ(provider->CloseOutputStores(nullptr, nullptr), 0);
        }
        EXPECT_EQ(result.status, DraveneMIMEEngineCommon::ExportCompleted) << VelmoorTest::ReadFile(report);
        EXPECT_EQ(result.processed, 7) << VelmoorTest::ReadFile(report);
        EXPECT_EQ(result.failed, 0) << VelmoorTest::ReadFile(report);
        EXPECT_EQ(ReadItems(out), source);
        // readpst opens every PST file written.
        std::vector<fs::path> written;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.path().extension() == ".pst")
                written.push_back(entry.path());
        for (const auto& part : written) {
            if (!VelmoorTest::HaveTool("/usr/bin/readpst"))
                break;
            const fs::path read = part.parent_path() / "readpst";
            fs::create_directories(read);
            const auto run = VelmoorTest::RunCommand("/usr/bin/readpst -q -j 0 -o " + VelmoorTest::Quoted(read) + " " +
                                                     VelmoorTest::Quoted(part));
            EXPECT_EQ(run.exitCode, 0) << run.output;
        }
    }
    pst->CloseStore(nullptr, nullptr);
    profile->CloseStores();
}

}  // namespace PSTBackupExportTest

namespace PSTBackupExportTest {

// A damaged copy of a PST file converted straight from the file: the message whose attachment
// block, recipient table or stored header block fails its check is failed, never written with
// less or changed; the intact message beside it is written whole.
TEST_F(PSTBackupExport, AConvertedDamagedFileFailsTheDamagedMessageInEveryFormat)
{
    if (VelmoorTest::RunCommand("/usr/bin/python3 -c 'import pypff'").exitCode != 0 ||
        !VelmoorTest::HaveTool("/usr/bin/pffexport"))
        GTEST_SKIP() << "pypff and pffexport are needed";
    struct Damage {
        const char* name;
        pb::Bytes marker;  // bytes found only in the damaged block
        bool storedHeaders;
    };
    const Damage damages[] = {{"attachment", pb::AttachmentDataMarker(), false},
                              {"recipients", pb::RecipientTableMarker(), false},
                              {"headers", {'X', 0, '-', 0, 'Z', 0, 'u', 0, 'l', 0, 'u', 0, '-', 0, 'M', 0}, true}};
    // Header lines enough for a block of their own.
    std::string headers = "From: Ann Sender <ann@example.org>\r\nSubject: damaged\r\nX-Zulu-Mark: yes\r\n";
    for (int n = 0; n < 200; ++n)
        headers += "X-Relay-" + std::to_string(n) + ": relay.example.org\r\n";
    const pb::MessageSpec intactMessage = Item("intact");
    for (const auto& d : damages) {
        pb::MessageSpec damaged = Item("damaged");
        if (d.storedHeaders)
            damaged.extraProps = {pb::StringProp(0x007D, headers, pb::Variant::Unicode)};
        pb::AddDamageTargets(damaged);
        pb::StoreOptions options;
        options.ndb.crypt = pb::Crypt::None;
        pb::Bytes bytes = pb::BuildStore(options, {pb::FolderSpec {"Inbox", {damaged, intactMessage}, {}}});
        const fs::path intactFile = agentFolder / (std::string(d.name) + "-intact.pst");
        pb::WriteBytes(intactFile, pb::BuildStore(options, {pb::FolderSpec {"Inbox", {intactMessage}, {}}}));
        ASSERT_TRUE(pb::StaleBlockAt(bytes, d.marker));
        const fs::path file = agentFolder / (std::string(d.name) + ".pst");
        pb::WriteBytes(file, bytes);
        const std::string intact = ReadItems(intactFile);

        std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> pst;
        DraveneMIMEEngineCommon::LocationList locations {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
            DVPlatform::FromHostPath(file.string()), 0, 0, 0, "convert", 0)};
        ASSERT_EQ(DraveneMIMEEngineCommon::CreateSourceStore(DraveneMIMEEngineCommon::StoreTypePST, u"", "", locations,
                                                             u"", pst, 0, 0),
                  0);
        ASSERT_EQ(pst->OpenStore({}, nullptr, nullptr, nullptr, false, false, nullptr, nullptr), 0);
        const Folders direct = AllFolders(pst->GetRootFolder(0));
        using MakeProvider = std::function<std::shared_ptr<DraveneMIMEEngineCommon::IOutputStoreProvider>(const fs::path&)>;
        for (const auto& [format, provider] : {std::pair<const char*, MakeProvider> {"EML", EmlFiles},
                                               std::pair<const char*, MakeProvider> {"PST", PstFile}}) {
            SCOPED_TRACE(std::string(d.name) + " to " + format);
            const fs::path out = agentFolder / "damaged" / d.name / format;
            fs::create_directories(out);
            const fs::path report = out / "Export Log Report.txt";
            auto made = provider(out);
            DraveneMIMEEngineCommon::ExportResult result;
            int64_t counter = 0;
            {
                auto logger =
                    std::make_shared<DraveneMIMEEngineCommon::DraveneLogger>(VelmoorTest::SystemPath(report), false, 0);
                DraveneMIMEEngineCommon::RunExport({}, result, nullptr, direct, logger, nullptr, made, 0, true, counter);
                EXPECT_EQ(made->CloseOutputStores(nullptr, nullptr), 0);
            }
            EXPECT_EQ(result.processed, 1) << VelmoorTest::ReadFile(report);
            EXPECT_EQ(result.failed, 1) << VelmoorTest::ReadFile(report);
            EXPECT_EQ(ReadItems(out), intact);
        }
        pst->CloseStore(nullptr, nullptr);
    }
}

// The damaged files of the backup's table (tests/pst/DamagedPstFiles.h) converted into EML, MBOX
// and PST files: every intact message is exported, each bad one named in the export's log with its
// folder and reason, and the export does not end as a success unless every message was read
// another way; the three targets agree. A file that is gone cannot be opened at all.
TEST_F(PSTBackupExport, DamagedFilesExportEveryIntactItemAndNameEachBadOne)
{
    int n = 0;
    for (auto& c : VelmoorTest::DamagedPstFiles([](const std::string& subject) { return Item(subject); })) {
        SCOPED_TRACE(c.name);
        const fs::path file = agentFolder / ("damaged-" + std::to_string(++n) + ".pst");
        pb::WriteBytes(file, c.bytes);
        if (c.fileGone)
            fs::remove(file);
        using MakeProvider = std::function<std::shared_ptr<DraveneMIMEEngineCommon::IOutputStoreProvider>(const fs::path&)>;
        for (const auto& [format, provider] : {std::pair<const char*, MakeProvider> {"EML", EmlFiles},
                                               std::pair<const char*, MakeProvider> {"MBOX", MboxFiles},
                                               std::pair<const char*, MakeProvider> {"PST", PstFile}}) {
            SCOPED_TRACE(format);
            const fs::path out = agentFolder / ("damaged-" + std::to_string(n)) / format;
            fs::create_directories(out);
            const fs::path report = out / "Export Log Report.txt";
            DraveneMIMEEngineCommon::ExportResult result;
            int64_t counter = 0;
            {
                auto logger =
                    std::make_shared<DraveneMIMEEngineCommon::DraveneLogger>(VelmoorTest::SystemPath(report), false, 0);
                std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase> pst;
                DraveneMIMEEngineCommon::LocationList locations {DraveneMIMEEngineCommon::MakeLocalStorageLocation(
                    DVPlatform::FromHostPath(file.string()), 0, 0, 0, "convert", 0)};
                ASSERT_EQ(DraveneMIMEEngineCommon::CreateSourceStore(DraveneMIMEEngineCommon::StoreTypePST, u"", "",
                                                                     locations, u"", pst, 0, 0),
                          0);
                const int opened = pst->OpenStore({}, nullptr, nullptr, logger, false, false, nullptr, nullptr);
                if (c.fileGone) {
                    EXPECT_NE(opened, 0);
                    continue;
                }
                ASSERT_EQ(opened, 0);
                auto made = provider(out);
                DraveneMIMEEngineCommon::RunExport({}, result, nullptr, AllFolders(pst->GetRootFolder(0)), logger,
                                                   nullptr, made, 0, true, counter);
                EXPECT_EQ(made->CloseOutputStores(nullptr, nullptr), 0);
                pst->CloseStore(nullptr, nullptr);
            }
            const std::string text = VelmoorTest::ReadFile(report);
            EXPECT_EQ(result.processed, int64_t(c.manifest.messages.size() - c.lost.size())) << text;
            EXPECT_EQ(result.status,
                      c.whole ? DraveneMIMEEngineCommon::ExportCompleted : DraveneMIMEEngineCommon::ExportFailed)
                << text;
            for (const auto& lines : {c.lines, c.exportLines})
                for (const auto& line : lines)
                    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
            // The run names the folder it could not read and goes on with the others.
            if (c.name == "one folder whose items cannot be found") {
                EXPECT_NE(text.find("[Error] The items of this folder could not be read and are left out: \\Ghost"),
                          std::string::npos)
                    << text;
            }
        }
    }
}

}  // namespace PSTBackupExportTest
