/*
 * Plays the user of the data import workflow against a started engine: it picks a source, answers
 * the pages that follow and checks what lands in the profile. The fixture owns the engine, the
 * temporary folders and the workflow, plus an ending status and an ending count that the
 * workflow's callback writes. A test normally calls Start, then ChooseMailFolder, then either
 * confirms the settings page or picks an existing profile. Pages and runs move on asynchronously,
 * so most steps poll with Until before they act on the topmost page. The workflow must be released
 * before the engine stops. A last test checks the rule for import targets without the fixture.
 */
#include "ui/workflows/ImportDataWorkflow.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QUrl>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "assets/AssetStoreBase.h"
#include "assets/StorageLocation.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "platform/HostPath.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "streams/security/RSAEncryption.h"
#include "profiles/engine/VMRProfileBase.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/profiles/engine/MemoryProfile.h"
#include "tests/support/SettledModel.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/dashboard/OpenArchiveFixture.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/ProfileInfoItem.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/DestFolderSelectViewModel.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/ConvertDataWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/DashboardWorkflow.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/SourceSelectionWorkflow.h"
#include "ui/workflows/TempStoreProfile.h"

namespace ImportDataTest {

using namespace VMRAppCommon;
namespace fs = std::filesystem;
using Status = DVWorkflowViewModel::WorkflowResultStatus;
using VelmoorUiTest::UiTest;

// The date filter test counts on exactly four: they fall in January to April, and two of them pass
// its start date.
constexpr int kMessages = 4;

// Messages one a month from January 2026 on.
void WriteDatedMbox(const fs::path& file, int count)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Only the Date header moves with n, the envelope line stays the same. A count of 4 gives Jan,
    // Feb, Mar, Apr; from n = 6 on the months start again at January. The Message-IDs stay
    // distinct because they carry n itself.
    for (int n = 0; n < count; ++n)
        out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nTo: bob@example.org\n"
            << "Subject: message " << n << "\nMessage-ID: <m" << n << "@example.org>\n"
            << "Date: Mon, 5 " << (std::vector<std::string> {"Jan", "Feb", "Mar", "Apr", "May", "Jun"})[n % 6]
            << " 2026 09:00:00 +0000\n\nBody " << n << ".\n\n";
}

using VelmoorTest::RunShell;
using VelmoorTest::ShellQuoted;

// The page the user sees: the top of the stack, through every nested plain workflow (the key
// prompt is one inside the source selection).
ViewStackEntry Top(const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    // Stays a default entry if the workflow has no page at all, so callers then compare against an
    // empty view or a null model.
    ViewStackEntry top;
    auto stack = workflow->GetStack();
    while (!stack.empty()) {
        top = stack.back();
        // Only plain nested workflows are entered. A decorated one, or an entry whose model is no
        // workflow, counts as the page itself.
        auto* nested = top.view == DVWorkflowViewModel::kWorkflowView ? qobject_cast<DVWorkflowViewModel*>(top.model.get())
                                                                         : nullptr;
        if (!nested)
            break;
        // If the nested stack is empty the loop stops, and the nested workflow's own entry is what
        // gets returned.
        stack = nested->GetStack();
    }
    return top;
}

// Gives an empty string for a page that is not a single message, which lets tests wait for a
// message page by polling until the text is not empty.
std::string MessageText(const ViewStackEntry& entry)
{
    auto* message = qobject_cast<SingleMessageViewModel*>(entry.model.get());
    return message ? message->property("desc").toString().toStdString() : std::string();
}

// Reads the whole log afresh at each call. A log that cannot be opened reads as an empty string,
// not as an error.
std::string ProfileLog(const ProfilePtr& profile)
{
    std::ifstream in(fs::path(DVPlatform::ToHostPath(profile->GetDataDirectory())) / "orvane.profile.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A null page gives an empty list, because the loop tests the pointer before it asks for the
// count. Callers can therefore pass a failed cast straight in.
std::vector<std::string> RowTitles(SelectionViewModel* page)
{
    std::vector<std::string> titles;
    for (qint64 i = 0; page && i < page->GetItems()->GetCount(); ++i)
        titles.push_back(
            qobject_cast<SelectionViewItem*>(page->GetItems()->getObjectAtIndex(i))->property("title").toString().toStdString());
    return titles;
}

class ImportData : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A fatal failure here keeps the test body from running, but TearDown is still called, so
        // it has to cope with a workflow that was never made.
        ASSERT_EQ(engine_.Start(), 0);
        fs::create_directories(temp_ / "mail");
        WriteDatedMbox(temp_ / "mail" / "Inbox.mbox", kMessages);
        // The storage folder is made up front because ConfirmSettings hands it over as a folder
        // the user picked, without creating it.
        fs::create_directories(temp_ / "storage");
    }
    void TearDown() override
    {
        // The workflow goes first, while the engine it works with is still running.
        Release();
        // An import profile's schedule may start a run of its own: none begins while the engine stops.
        for (const auto& profile : engine_.ProfileManager()->GetProfiles([](const ProfilePtr&) { return true; })) {
            profile->StopSchedule();
            // Status 2 is the resting state the tests wait for. Waiting here for each profile
            // keeps the engine from being stopped under a run that is still going.
            EXPECT_TRUE(Until([&] { return profile->GetStatus() == 2; }));
        }
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }
    void Release()
    {
        // Makes a second call harmless: some tests release the workflow themselves and TearDown
        // does so again.
        if (!workflow_)
            return;
        // The weak pointers must be taken before the reset, as afterwards there is nothing left to
        // watch. Both expire only when the last other owner, such as a pending callback, has let
        // go, so a leaked reference shows up as a failed wait.
        std::weak_ptr<DVWorkflowViewModel> pages = workflow_->workflowViewModel;
        std::weak_ptr<ImportDataWorkflow> workflow = workflow_;
        workflow_.reset();
        EXPECT_TRUE(Until([&] { return workflow.expired() && pages.expired(); }));
    }
    void Start()
    {
        workflow_ = ImportDataWorkflow::Make();
        // The status and the number of endings are kept apart, so a workflow that ends twice with
        // the same status is still noticed. Neither value is reset here: a test that starts
        // several workflows sets them back itself.
        workflow_->GetWorkflowViewModel()->OnWorkflowEnded([this](Status status) {
            ended_ = int(status);
            ++endings_;
        });
    }
    // Needs a workflow from Start; after Release the pointer is null.
    ViewStackEntry Shown() const { return Top(workflow_->workflowViewModel); }
    bool UntilShown(const std::string& view)
    {
        // A timeout gives false instead of a failure, so that the caller can assert on it and
        // print the page that was shown instead.
        if (!Until([&] { return Shown().view == view; }))
            return false;
        // The view can be on top while its model is still loading, so the model is given time to
        // settle before a test reads it.
        VelmoorTest::Settled(Shown().model.get());
        return true;
    }
    // The MBOX folder chosen and its folder page continued, with an optional date filter.
    void ChooseMailFolder(int dateMode = -2, QDate first = {})
    {
        auto& source = *workflow_->sourceSelection;
        auto* kinds = qobject_cast<SelectionViewModel*>(source.fileDialogModel->GetBaseViewModel());
        // A fatal check in a helper leaves only the helper. The calling test runs on and stops at
        // its own check of the next page.
        ASSERT_TRUE(kinds);
        // The kind of source is chosen before the folder, because the accepted URL carries only a
        // path.
        kinds->handleItemSelection(QStringLiteral("mbox.file"));
        source.fileDialogModel->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(mailFolder_.string())));
        ASSERT_TRUE(UntilShown("qrc:/StoreContentView.qml")) << Shown().view;
        // The folder page, as QML reaches it.
        QObject* page = Shown().model.get();
        ASSERT_TRUE(Until([&] { return page->property("actionTitle").toString() == QStringLiteral("Continue"); }));
        // The default of -2 means that the page's filter is left untouched. Otherwise the start
        // date is set first, so it is already in place when the mode is switched on.
        if (dateMode != -2) {
            page->setProperty("dateFilterValueFirst", first);
            page->setProperty("dateFilterMode", dateMode);
        }
        // The page is held only as a QObject here, so its properties and its click handler are
        // reached by name.
        QMetaObject::invokeMethod(page, "handleActionClicked");
    }
    // The settings page of the new profile with one storage folder on the local disk, confirmed.
    void ConfirmSettings(ProfileSettingsViewModel& settings)
    {
        // The row is looked up by the space's identifier, since its position in the list is not
        // fixed here. It stays -1 if no row matches, which the check after the loop catches.
        qint64 localRow = -1;
        for (qint64 i = 0; i < settings.AvailableSpaces().GetCount(); ++i) {
            auto* item = qobject_cast<SpaceInfoItem*>(settings.AvailableSpaces().getObjectAtIndex(i));
            if (item && item->GetSpace() && item->GetSpace()->GetUID() == "com.orvane.space.localdisk")
                localRow = i;
        }
        ASSERT_GE(localRow, 0);
        settings.handleSpaceAddition(localRow);
        settings.handleLocalFolderSelection(QUrl::fromLocalFile(QString::fromStdString((temp_ / "storage").string())));
        // Adding the folder takes effect later. Waiting for exactly one store, and then draining,
        // makes sure that the settings are confirmed with the storage in them.
        ASSERT_TRUE(Until([&] { return settings.BackupStores().size() == 1; }));
        Drain();
        settings.handleDone();
    }
    // Null means that the page did not appear in time or has another model. The pointer is not
    // owning: the page lives in the workflow's stack, so it should not be used once the workflow
    // has moved on.
    ProfileSettingsViewModel* SettingsShown()
    {
        if (!UntilShown(ProfileSettingsViewModel::kView))
            return nullptr;
        return qobject_cast<ProfileSettingsViewModel*>(Shown().model.get());
    }
    // Gives null both for an unknown name and for a profile of another class, so callers assert on
    // the result before using it.
    std::shared_ptr<VMRProfileBase> ProfileNamed(const std::u16string& name)
    {
        return std::dynamic_pointer_cast<VMRProfileBase>(engine_.ProfileManager()->GetProfileByName(name));
    }
    // A synced backup profile of another MBOX folder.
    std::shared_ptr<VMRProfileBase> MakeBackupProfile(const std::u16string& name)
    {
        // The source and the stores have folders of their own, apart from the mail and storage
        // folders of the import, so this profile's single message never mixes with the imported
        // ones.
        fs::create_directories(temp_ / "other");
        WriteDatedMbox(temp_ / "other" / "Archive.mbox", 1);
        VelmoorTest::MBOXProfileOptions options;
        options.name = name;
        auto setup = VelmoorTest::MBOXProfileSetup(temp_ / "other", temp_ / "backup-stores", options);
        ProfilePtr made;
        EXPECT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, made), 0);
        auto profile = std::dynamic_pointer_cast<VMRProfileBase>(made);
        EXPECT_TRUE(profile);
        // The profile may be null after a failed set-up. The expectations above do not stop the
        // helper, so it returns the null and leaves the fatal check to the caller.
        if (profile)
            EXPECT_EQ(profile->SyncWithSource(true), 0);
        return profile;
    }

    // The order of these members matters: the engine is built with a path inside the temporary
    // folder, so that folder must be made before it and, as members are destroyed in reverse,
    // removed after it.
    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    VelmoorTest::EngineStart engine_ {temp_ / "engine"};
    // The folder ChooseMailFolder hands to the workflow. A test with another source changes it
    // before that call.
    fs::path mailFolder_ = temp_ / "mail";
    std::shared_ptr<ImportDataWorkflow> workflow_;
    // Stays at -1 until the workflow ends, then holds the result status as a number: 0 completed,
    // 1 cancelled, 2 failed. Tests therefore wait for a value of at least 0.
    std::atomic<int> ended_ {-1};
    // Counts calls of the ended callback. It is read after Drain, so that a late second ending is
    // counted too.
    std::atomic<int> endings_ {0};
};

TEST_F(ImportData, WithoutATargetTheSettingsFollowAndTheRunImportsTheFolder)
{
    Start();
    ChooseMailFolder();
    auto* settings = SettingsShown();
    ASSERT_TRUE(settings) << Shown().view;
    EXPECT_EQ(settings->GetEditedName(), "MBOX Data Import");
    EXPECT_EQ(settings->GetProfile()->GetProfileType(), 1);
    ConfirmSettings(*settings);
    // The progress page names the source folder in the host's form.
    std::string shown;
    bool percent = false;
    // The progress page may be gone by the time of the checks, so its text and its percent flag
    // are copied while it is on top. Polling stops at the first text that speaks of importing.
    EXPECT_TRUE(Until([&] {
        if (auto* progress = qobject_cast<ProgressViewModel*>(Shown().model.get())) {
            shown = progress->GetMessage().toStdString();
            percent = progress->property("percent").toBool();
        }
        return shown.find("Importing Data.") != std::string::npos;
    }));
    EXPECT_EQ(shown, "MBOX Data Import : Importing Data. [From following source: " + mailFolder_.string() + "]");
    // The run reports per cent, and the page says so rather than "n of 100" items.
    EXPECT_TRUE(percent);

    // The set-up, then the run; the progress relay ends the workflow once the run has ended.
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    auto profile = ProfileNamed(u"MBOX Data Import");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->GetProfileType(), 1);
    // Status 2 alone proves little, as a profile that has imported nothing rests in it too. Only
    // together with the expected count does it show that the run is over.
    ASSERT_TRUE(Until([&] { return profile->GetStatus() == 2 && profile->GetTotalAssetCount() == kMessages; }))
        << profile->GetTotalAssetCount();
    KeyValueList filter;
    profile->GetSourceFilter(filter);
    EXPECT_TRUE(filter.empty());

    // The storage in the chosen folder, the view cache in the profile's data folder; the run
    // itself lets go of the source once it has copied it.
    ASSERT_EQ(profile->OpenStores(nullptr, nullptr, ProfileOpenForBackup, false), 0);
    // The number passed to GetStores picks the role: 0 is the source, 1 the storage, 2 the view
    // cache.
    EXPECT_TRUE(profile->GetStores(0).empty());
    auto storage = profile->GetStores(1);
    ASSERT_EQ(storage.size(), 1u);
    EXPECT_EQ(storage.front()->GetStoreType(), 21);
    EXPECT_FALSE(fs::is_empty(temp_ / "storage"));
    ASSERT_EQ(profile->GetStores(2).size(), 1u);
    EXPECT_EQ(profile->GetStores(2).front()->GetStoreType(), 17);
    // The test opened the stores itself, so it closes them itself before the fixture takes the
    // engine down.
    profile->CloseStores();
    Drain();
    EXPECT_EQ(endings_.load(), 1);
}

// The benchmarks' seeded corpus as MBOX files: the new profile's view cache holds the Message-IDs
// that Python's own mailbox reader finds in them.
TEST_F(ImportData, ACorpusMboxFolderLandsInTheViewCacheAsPythonReadsIt)
{
    const std::string corpus = std::string(VELMOOR_TEST_SUPPORT_DIR) + "/../../bench/corpus/make_corpus.py";
    ASSERT_EQ(RunShell("python3 " + ShellQuoted(corpus) + " --out " + ShellQuoted((temp_ / "corpus").string()) +
                       " --messages 120 --folders 3 --forms mbox")
                  .first,
              0);
    // Must be set before ChooseMailFolder, which reads it when it accepts the folder.
    mailFolder_ = temp_ / "corpus" / "mbox";
    Start();
    ChooseMailFolder();
    auto* settings = SettingsShown();
    ASSERT_TRUE(settings);
    ConfirmSettings(*settings);
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    auto profile = ProfileNamed(u"MBOX Data Import");
    ASSERT_TRUE(profile);
    // The exact number is not known here, so any import will do at this point; the script below
    // compares the messages one by one.
    ASSERT_TRUE(Until([&] { return profile->GetStatus() == 2 && profile->GetTotalAssetCount() > 0; }));

    // The script collects the Message-IDs of the mbox files, then tries every file under the
    // engine folder as a read-only SQLite database and skips those that are none or lack the
    // table. Spaces and angle brackets are stripped on both sides, so only the identifiers count.
    // Both sides are sets, so duplicates do not matter, and an empty source never counts as a
    // match.
    const auto compared = RunShell("python3 -c " + ShellQuoted(R"PY(
import mailbox, os, sqlite3, sys
def norm(text):
    return (text or "").strip().strip("<>")
source = set()
for name in os.listdir(sys.argv[1]):
    if name.endswith(".mbox"):
        for message in mailbox.mbox(os.path.join(sys.argv[1], name)):
            source.add(norm(message["Message-ID"]))
cached = set()
for top, _, files in os.walk(sys.argv[2]):
    for name in files:
        path = os.path.join(top, name)
        try:
            db = sqlite3.connect("file:" + path + "?mode=ro", uri=True)
            cached |= {norm(row[0]) for row in db.execute("SELECT MESSAGEID FROM MessageDetailsV1")}
            db.close()
        except sqlite3.Error:
            pass
print("same" if source == cached and source else "source %d cached %d missing %s extra %s" % (
    len(source), len(cached), sorted(source - cached)[:3], sorted(cached - source)[:3]))
)PY") + " " + ShellQuoted(mailFolder_.string()) + " " + ShellQuoted((temp_ / "engine").string()));
    // The exit code tells only that the script ran through. A mismatch also exits with 0 and is
    // seen in the printed text, which names up to three missing and three extra identifiers.
    ASSERT_EQ(compared.first, 0) << compared.second;
    EXPECT_EQ(compared.second, "same\n");
}

// Archive collections as the source of a secured application, unprotected and protected (its
// two-line key file chosen at the prompt): the new import profile, set up with the key on its
// source, copies every message of the collection.
TEST_F(ImportData, ArchiveCollectionsAreImportedIntoNewProfilesWithEveryMessage)
{
    // The shared collections are made once, through an engine of their own: this one makes way
    // meanwhile.
    engine_.Stop();
    // Called between the stop and the new start, so the engine that makes the shared collections
    // never runs beside the fixture's own.
    auto& archives = OpenArchiveTest::MadeArchives();
    ASSERT_EQ(engine_.Start(), 0);
    // The key chain keeps store keys only for a secured application.
    std::string publicKey, privateKey;
    ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicKey, privateKey));
    ASSERT_EQ(engine_.Security()->SetPublicKey(publicKey), 0);
    ASSERT_EQ(engine_.Security()->SetPassword("", "application password"), 0);

    // The shared protected collection holds no messages: a protected backup of this test's own
    // folder, made here, is the protected source.
    std::vector<uint8_t> lockedKey(32);
    // Gives 32 different bytes without overflow: the first is 1, the second 6, and the last is 5 *
    // 31 + 1 = 156.
    for (int i = 0; i < 32; ++i)
        lockedKey[i] = static_cast<uint8_t>(5 * i + 1);
    std::string lockedPublic, lockedPrivate;
    ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(lockedPublic, lockedPrivate));
    {
        VelmoorTest::MBOXProfileOptions options;
        options.name = u"Secret";
        auto locked = VelmoorTest::MBOXProfileSetup(mailFolder_, temp_ / "locked", options);
        // Store 1 is the storage. The key, the public key and the flag are put on it before
        // SetupProfile, so the collection is protected from its first message on.
        locked->stores[1]->securityData = std::make_shared<std::vector<uint8_t>>(lockedKey);
        locked->stores[1]->publicKey = std::make_shared<std::string>(lockedPublic);
        locked->stores[1]->storeFlags = 1;
        ProfilePtr made;
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(locked, nullptr, nullptr, nullptr, true, made), 0);
        auto base = std::dynamic_pointer_cast<VMRProfileBase>(made);
        ASSERT_TRUE(base);
        // The sync puts the four messages of the mail folder into the protected collection;
        // without it there would be nothing to import from it.
        ASSERT_EQ(base->SyncWithSource(true), 0);
        uint64_t purged = 0;
        EXPECT_EQ(base->DoPurge(purged), 0);
        // The stores are closed before the collection is copied, so that it is not copied while in
        // use.
        base->CloseStores();
    }
    const fs::path lockedFolder = OpenArchiveTest::ArchiveFolderIn(temp_ / "locked" / "backup");
    ASSERT_FALSE(lockedFolder.empty());
    // Only the copy is offered as a source. It sits in a folder of its own, apart from whatever
    // else the backup profile keeps beside it.
    OpenArchiveTest::CopyArchive(lockedFolder, temp_ / "locked-only", OpenArchiveTest::kLocked);

    // The order of the cases matters: the first runs without any target profile, the second then
    // finds the profile the first has made. The message counts differ because the two collections
    // come from different sources.
    struct Case {
        const char* label;
        fs::path collection;
        bool locked;
        uint64_t messages;
    };
    const Case cases[] = {
        {"unprotected", archives.plainOnly, false, uint64_t(OpenArchiveTest::kMessages)},
        {"protected", temp_ / "locked-only", true, uint64_t(kMessages)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        // Left over from the case before, the old status would end the wait for this run at once.
        ended_ = -1;
        endings_ = 0;
        Start();
        auto& source = *workflow_->sourceSelection;
        qobject_cast<SelectionViewModel*>(source.fileDialogModel->GetBaseViewModel())
            ->handleItemSelection(QStringLiteral("orvane.vlm.file"));
        source.fileDialogModel->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(test.collection.string())));
        if (test.locked) {
            ASSERT_TRUE(
                Until([&] { return MessageText(Shown()) == "Please provide the profile key to unlock the profile."; }))
                << Shown().view;
            auto* prompt = qobject_cast<SingleMessageViewModel*>(Shown().model.get());
            // The prompt can be on top before its second button is ready, so the button's title is
            // awaited before it is clicked.
            ASSERT_TRUE(
                Until([&] { return prompt->property("auxButtonTitle").toString() == QStringLiteral("Use Recovery Key"); }));
            prompt->handleAuxClicked();
            const fs::path keyFile = temp_ / "recovery.key";
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before the workflow is told to read it. The first line holds the store
            // key, the second the public key, both in Base64.
            std::ofstream(keyFile, std::ios::binary)
                << DraveneStringUtilities::Base64Encode(reinterpret_cast<const char*>(lockedKey.data()), lockedKey.size())
                << "\n"
                << DraveneStringUtilities::Base64Encode(lockedPublic.data(), lockedPublic.size()) << "\n";
            // The key file arrives through the same handler as the source folder did; the click on
            // the prompt before it is what makes the difference.
            source.fileDialogModel->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(keyFile.string())));
        }
        ASSERT_TRUE(UntilShown("qrc:/StoreContentView.qml")) << Shown().view << " " << MessageText(Shown());
        if (test.locked)
            EXPECT_EQ(source.storeKey, lockedKey);
        QObject* page = Shown().model.get();
        ASSERT_TRUE(Until([&] { return page->property("actionTitle").toString() == QStringLiteral("Continue"); }));
        QMetaObject::invokeMethod(page, "handleActionClicked");
        // From the second case on, the first's profile is a target: a new profile is asked for.
        ASSERT_TRUE(Until([&] {
            return Shown().view == ProfileSettingsViewModel::kView || Shown().view == "qrc:/ListSelectionView.qml";
        }));
        if (Shown().view == "qrc:/ListSelectionView.qml")
            qobject_cast<SelectionViewModel*>(Shown().model.get())->handleItemSelection(QStringLiteral("profile.new"));
        auto* settings = SettingsShown();
        ASSERT_TRUE(settings) << Shown().view;
        // The name is copied before the settings are confirmed, since the page may be gone
        // afterwards. It is read and not assumed, because the second case cannot get the name the
        // first one took.
        const std::string name = settings->GetEditedName();
        ConfirmSettings(*settings);

        ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
        EXPECT_EQ(ended_.load(), int(Status::Completed));
        auto profile = ProfileNamed(DraveneStringUtilities::UTF8ToWide(name));
        ASSERT_TRUE(profile) << name;
        ASSERT_TRUE(Until([&] {
            return profile->GetStatus() == 2 && profile->GetTotalAssetCount() == test.messages;
        })) << profile->GetTotalAssetCount() << " " << ProfileLog(profile);
        // The run itself files the collection's items under their folders, whatever page came before.
        EXPECT_NE(ProfileLog(profile).find("Preparing asset structure from source vlm..."), std::string::npos);
        Drain();
        EXPECT_EQ(endings_.load(), 1);
        // Each case waits here until its workflow is gone, so the next starts without one left
        // over, and a leak is reported under the right case.
        Release();
    }
}

// The backup profile takes the very name the import would propose, which forces the numbered one.
// Its existence also makes the choice between a new and an existing profile appear. With a filter
// from 20 February on, the messages of 5 January and 5 February fall away and those of 5 March and
// 5 April remain, hence the expected count of 2.
TEST_F(ImportData, ANewProfileBesideATargetGetsTheNextNameAndTheDateFilter)
{
    auto existing = MakeBackupProfile(u"MBOX Data Import");
    ASSERT_TRUE(existing);
    Start();
    // Messages of March 2026 and later: two of the four.
    ChooseMailFolder(1, QDate(2026, 2, 20));
    ASSERT_TRUE(UntilShown("qrc:/ListSelectionView.qml"));
    auto* branches = qobject_cast<SelectionViewModel*>(Shown().model.get());
    ASSERT_TRUE(branches);
    EXPECT_EQ(RowTitles(branches), (std::vector<std::string> {"Create new profile", "Import into existing profile"}));
    branches->handleItemSelection(QStringLiteral("profile.new"));
    auto* settings = SettingsShown();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->GetEditedName(), "MBOX Data Import (1)");
    ConfirmSettings(*settings);

    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    auto profile = ProfileNamed(u"MBOX Data Import (1)");
    ASSERT_TRUE(profile);
    // The stored filter held the run to the two later messages; the run forgets it once done.
    ASSERT_TRUE(Until([&] { return profile->GetStatus() == 2 && profile->GetTotalAssetCount() == 2; }))
        << profile->GetTotalAssetCount();
    KeyValueList filter;
    profile->GetSourceFilter(filter);
    EXPECT_TRUE(filter.empty());
}

TEST_F(ImportData, ContinueWorkingOrTheRunsEndEndsTheWorkflowOnce)
{
    Start();
    ChooseMailFolder();
    auto* settings = SettingsShown();
    ASSERT_TRUE(settings);
    ConfirmSettings(*settings);
    // Whichever comes first, "Continue Working" or the run's end, the workflow ends once with 0.
    std::shared_ptr<QObject> shown;
    // Keeping the shared pointer and not just the raw one holds the page alive, even if the run
    // ends and the workflow drops it before the click below.
    ASSERT_TRUE(Until([&] {
        auto* progress = qobject_cast<ProgressViewModel*>(Shown().model.get());
        if (progress && progress->GetAuxButtonTitle() == QStringLiteral("Continue Working"))
            shown = Shown().model;
        return shown || ended_.load() >= 0;
    }));
    // If the run ended first, nothing was kept, the cast of a null pointer gives null and the
    // click is left out.
    if (auto* progress = qobject_cast<ProgressViewModel*>(shown.get()))
        progress->handleAuxClicked();
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    auto profile = ProfileNamed(u"MBOX Data Import");
    ASSERT_TRUE(profile);
    // After "Continue Working" the run goes on without the workflow. The count of endings is read
    // only when that run is over too, so an ending caused by it would be seen.
    ASSERT_TRUE(Until([&] { return profile->GetStatus() == 2; }));
    Drain();
    EXPECT_EQ(endings_.load(), 1);
}

// A backup of another profile that holds one of the backup queue's workers until it is let go.
class HeldBackup : public ProfileEngineTest::MemoryProfile {
public:
    HeldBackup(std::shared_future<void> release, std::atomic<int>& entered)
        : MemoryProfile(u"Held", Utilities::GetUUID(), u"/nonexistent", ProfileKindBackup),
          release_(std::move(release)), entered_(entered)
    {
    }
    // The counter goes up before the wait, so a count of five means that five workers are inside
    // this method at the same moment.
    int SyncWithSource(bool) override
    {
        ++entered_;
        release_.wait();
        return 0;
    }

private:
    // A shared future lets all held backups wait for one and the same promise.
    std::shared_future<void> release_;
    // Only a reference: the counter belongs to the test and must outlive every run of this backup.
    std::atomic<int>& entered_;
};

// "Cancel" while the new profile's run waits behind other backups, then the run's own end: the
// workflow ends once, as cancelled. Every worker of the backup queue is held, so the run cannot
// start (nor end) before the cancel.
TEST_F(ImportData, CancelBeforeTheRunStartsEndsOnceAndTheRunsEndDoesNotEndItAgain)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> entered {0};
    std::vector<std::shared_ptr<HeldBackup>> held;
    for (int i = 0; i < 5; ++i) {
        held.push_back(std::make_shared<HeldBackup>(released, entered));
        QueueProfileSync(held.back(), false);
    }
    // Only when all five have entered is no worker left that could pick up the new profile's run.
    ASSERT_TRUE(Until([&] { return entered.load() == 5; }));
    // Frees the held workers at the latest when the test returns, also when a check below fails
    // early. Otherwise they would wait on and the engine could not be stopped in an orderly way.
    struct LetGo {
        std::promise<void>& release;
        bool done = false;
        void operator()()
        {
            // The exchange lets only the first call through. The test calls this itself and the
            // destructor does so again, and setting a promise twice throws.
            if (!std::exchange(done, true))
                release.set_value();
        }
        ~LetGo() { (*this)(); }
    } letGo {release};

    Start();
    ChooseMailFolder();
    auto* settings = SettingsShown();
    ASSERT_TRUE(settings);
    ConfirmSettings(*settings);
    ProgressViewModel* progress = nullptr;
    ASSERT_TRUE(Until([&] {
        progress = qobject_cast<ProgressViewModel*>(Shown().model.get());
        return progress && progress->GetAuxButtonTitle() == QStringLiteral("Continue Working");
    }));
    auto profile = ProfileNamed(u"MBOX Data Import");
    ASSERT_TRUE(profile);
    // The workflow has not ended by itself while its run is still waiting in the queue.
    EXPECT_EQ(ended_.load(), -1);
    progress->handleCancelClicked();
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    EXPECT_EQ(ended_.load(), int(Status::Cancelled));

    // The cancelled run left the queue: once the held backups are let go, the queue runs them
    // alone, and the new profile stays as it was set up, with nothing imported.
    EXPECT_EQ(ProfileSyncQueue().PendingCount(), 5u);
    // The five pending entries just counted were the held backups, which the queue still counts
    // while they run. A sixth would have been the cancelled import, which could start from here
    // on.
    letGo();
    ASSERT_TRUE(Until([&] { return ProfileSyncQueue().PendingCount() == 0 && profile->GetStatus() == 2; }));
    // Gives a late ending from the queue the chance to arrive before the status and the count are
    // checked.
    Drain();
    EXPECT_EQ(ended_.load(), int(Status::Cancelled));
    EXPECT_EQ(endings_.load(), 1);
    EXPECT_EQ(profile->GetTotalAssetCount(), 0u);
    EXPECT_EQ(ProfileLog(profile).find("Backup started"), std::string::npos);
}

TEST_F(ImportData, IntoAnExistingProfileWaitsForItsRunAndFillsTheNestedFolderMadeOuterFirst)
{
    auto existing = MakeBackupProfile(u"Mail");
    ASSERT_TRUE(existing);
    // A folder of the base name is there already: the proposal is the next number.
    ASSERT_EQ(existing->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    {
        // The folder is made straight in the view cache, below the default folder, so the workflow
        // finds the base name taken without an import having run.
        std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> root, made;
        auto cache = existing->GetStores(2).front();
        ASSERT_EQ(cache->GetDefaultFolderMutable(2, false, nullptr, nullptr, root), 0);
        ASSERT_EQ(root->CreateAssetFolder(u"MBOX Data Import", 7, "taken-folder", nullptr, nullptr, made), 0);
    }
    // The stores are closed again so that the workflow can open them on its own terms.
    existing->CloseStores();

    Start();
    ChooseMailFolder();
    ASSERT_TRUE(UntilShown("qrc:/ListSelectionView.qml"));
    qobject_cast<SelectionViewModel*>(Shown().model.get())->handleItemSelection(QStringLiteral("profile.existing"));
    // Read without waiting: the list of targets is expected on top as soon as the selection above
    // returns.
    auto* targets = qobject_cast<SelectionViewModel*>(Shown().model.get());
    ASSERT_TRUE(targets);
    EXPECT_EQ(RowTitles(targets), (std::vector<std::string> {"Mail"}));
    targets->handleItemSelection(QString::fromStdString(existing->GetProfileUID()));

    ASSERT_TRUE(UntilShown("qrc:/DestFolderSelectView.qml")) << Shown().view;
    auto picker = std::dynamic_pointer_cast<DestFolderSelectViewModel>(Shown().model);
    ASSERT_TRUE(picker);
    auto* root = qobject_cast<IFolderSelectModel*>(picker->GetRootFolder());
    ASSERT_TRUE(root);
    IFolderSelectModel* proposed = nullptr;
    // The proposed folder is so far only an entry of the model and has no folder behind it. That
    // is how it is told from the taken one, which exists in the cache.
    for (auto* child : root->findChildren<IFolderSelectModel*>(Qt::FindDirectChildrenOnly))
        if (!child->GetFolder())
            proposed = child;
    ASSERT_TRUE(proposed);
    EXPECT_EQ(proposed->GetName().toStdString(), "MBOX Data Import (1)");
    proposed->createSubFolder(QStringLiteral("Inner"));
    // The new subfolder is looked up in the model as a direct child; there must be just one, as
    // its parent was only a proposal.
    auto inner = proposed->findChildren<IFolderSelectModel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(inner.size(), 1);

    // The profile is busy with a backup while the user confirms.
    existing->LockOperations(false);
    // Together with the lock, status 7 makes the profile look as if a backup were running, so
    // confirming leads to the waiting page and not to the import.
    existing->SetSenderStatus(7);
    // Neither the chosen folder nor its parent exists yet, so the import has to create two levels,
    // the outer one first.
    picker->setDestFolder(inner.front());
    picker->doneClicked();
    ASSERT_TRUE(Until([&] { return !MessageText(Shown()).empty(); }));
    EXPECT_EQ(MessageText(Shown()), "Backup is in progress, waiting for the profile to be ready to import.");
    auto* waiting = qobject_cast<SingleMessageViewModel*>(Shown().model.get());
    ASSERT_TRUE(Until([&] { return waiting->property("auxButtonTitle").toString() == QStringLiteral("Stop Running Backup"); }));
    waiting->handleAuxClicked();
    EXPECT_TRUE(existing->IsCancelRequested());
    // Stopping only sets the cancel request. No real backup is there to answer it, so the test
    // plays its end: back to status 2, then unlocked, and the waiting import can go on.
    existing->SetSenderStatus(2);
    existing->UnlockOperations();

    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    ASSERT_EQ(existing->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    auto cache = existing->GetStores(2).front();
    auto outer = cache->GetFolderByPath({u"MBOX Data Import (1)"});
    auto nested = cache->GetFolderByPath({u"MBOX Data Import (1)", u"Inner"});
    ASSERT_TRUE(outer && nested);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(outer->GetFolderId().rfind("com.orvane.orphanfolderuid.", 0), 0u);
    EXPECT_EQ(nested->GetFolderId().rfind("com.orvane.orphanfolderuid.", 0), 0u);
    // The mailbox file Inbox.mbox becomes a folder Inbox below the chosen destination.
    auto imported = cache->GetFolderByPath({u"MBOX Data Import (1)", u"Inner", u"Inbox"});
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->GetAssetCount(), uint64_t(kMessages));
    existing->CloseStores();
    Drain();
    EXPECT_EQ(endings_.load(), 1);
}

TEST_F(ImportData, CancelWhileWaitingEndsWithOneAndImportsNothing)
{
    auto existing = MakeBackupProfile(u"Mail");
    ASSERT_TRUE(existing);
    // Taken before the workflow starts, so that the comparison at the end shows whether anything
    // was added.
    const uint64_t before = existing->GetTotalAssetCount();
    Start();
    ChooseMailFolder();
    ASSERT_TRUE(UntilShown("qrc:/ListSelectionView.qml"));
    qobject_cast<SelectionViewModel*>(Shown().model.get())->handleItemSelection(QStringLiteral("profile.existing"));
    qobject_cast<SelectionViewModel*>(Shown().model.get())
        ->handleItemSelection(QString::fromStdString(existing->GetProfileUID()));
    ASSERT_TRUE(UntilShown("qrc:/DestFolderSelectView.qml"));
    auto picker = std::dynamic_pointer_cast<DestFolderSelectViewModel>(Shown().model);
    ASSERT_TRUE(picker);

    existing->LockOperations(false);
    existing->SetSenderStatus(7);
    // The picker already has a destination before the user chooses one, so it can be confirmed as
    // it stands.
    ASSERT_TRUE(picker->GetDestFolder());
    picker->doneClicked();
    ASSERT_TRUE(Until([&] { return !MessageText(Shown()).empty(); }));
    auto* waiting = qobject_cast<SingleMessageViewModel*>(Shown().model.get());
    ASSERT_TRUE(Until([&] { return waiting->property("actionTitle").toString() == QStringLiteral("Cancel"); }));
    waiting->handleActionClicked();
    // Checked without a wait: the click itself must end the workflow.
    EXPECT_EQ(ended_.load(), int(Status::Cancelled));
    // From here the profile is ready again. An import that was still waiting in spite of the
    // cancel could now start and would change the count checked below.
    existing->SetSenderStatus(2);
    existing->UnlockOperations();
    Release();
    EXPECT_EQ(existing->GetTotalAssetCount(), before);
    EXPECT_EQ(endings_.load(), 1);
}

TEST_F(ImportData, TheSidebarEntriesPushTheWorkflowsDecoratedAndLeaveTheSelection)
{
    auto main = MakeViewModel<DVWorkflowViewModel>();
    auto dashboard = std::make_shared<DashboardWorkflow>();
    dashboard->Show(main);
    // Each sidebar entry is paired with the title its workflow must show; for the second the two
    // differ.
    const std::pair<const char*, const char*> entries[] = {{"Import Data", "Import Data"}, {"Convert", "Convert Data"}};
    for (const auto& [entry, title] : entries) {
        SCOPED_TRACE(entry);
        // False tells the sidebar not to move its selection to this entry.
        EXPECT_FALSE(dashboard->HandleSidebarSelection(entry));
        auto stack = main->GetStack();
        // One entry is the dashboard's own, the other the workflow just pushed on top of it.
        ASSERT_EQ(stack.size(), 2u);
        EXPECT_EQ(stack.back().view, DVWorkflowViewModel::kDecorativeView);
        auto* pushed = qobject_cast<DVWorkflowViewModel*>(stack.back().model.get());
        ASSERT_TRUE(pushed);
        EXPECT_EQ(pushed->GetTitle().toStdString(), title);
        // Back on the source page ends it with 1, and it leaves the main window.
        pushed->handleBackClicked();
        EXPECT_TRUE(Until([&] { return main->GetStackSize() == 1; }));
    }
}

TEST_F(ImportData, AProfileThatIsGoneSaysSoAndOkEndsWithTwo)
{
    // Without a profile to import into, the settings page would follow directly and the list
    // awaited below would not appear.
    ASSERT_TRUE(MakeBackupProfile(u"Mail"));
    Start();
    ChooseMailFolder();
    ASSERT_TRUE(UntilShown("qrc:/ListSelectionView.qml"));
    SourceSelectionWorkflow::StorePtr store;
    // Any store of the chosen source will do, so the last row that has a folder decides.
    workflow_->sourceSelection->ForEachSourceFolder([&](StoreFolderInfo* row) {
        if (row->GetFolder())
            store = row->GetFolder()->GetStore();
    });
    ASSERT_TRUE(store);
    // Called directly, because the list offers only profiles that exist and this identifier
    // belongs to none.
    workflow_->ExistingProfileChosen(store, "3f2504e0-0000-4000-8000-00000000dead");
    ASSERT_TRUE(Until([&] { return !MessageText(Shown()).empty(); }));
    EXPECT_EQ(MessageText(Shown()), "An error occurred while accessing profile to import into.");
    auto* message = qobject_cast<SingleMessageViewModel*>(Shown().model.get());
    ASSERT_TRUE(Until([&] { return message->property("actionTitle").toString() == QStringLiteral("Ok"); }));
    message->handleActionClicked();
    // The click ends the workflow within the call, so the status is there without waiting.
    EXPECT_EQ(ended_.load(), int(Status::Failed));
}

// A profile whose kind and status the test chooses.
// Both Apple Mail rows may find the same layout of mailbox folders: the profile made is labelled
// by the row the user chose, the archive row's profile as a mailbox, not as a database.
TEST_F(ImportData, AnAppleMailProfileIsLabelledByTheWayItsSourceWasChosen)
{
    const fs::path apple = temp_ / "apple";
    const std::string message = "From: ann@example.org\nSubject: one\nMessage-ID: <a1@example.org>\n"
                                "Date: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody.\n";
    fs::create_directories(apple / "Mailboxes" / "Inbox.mbox" / "Messages");
    // The layout is a line with the message's length in bytes, the message itself, then a property
    // list. The length is taken from the string, so the message can be changed without breaking
    // the file.
    std::ofstream(apple / "Mailboxes" / "Inbox.mbox" / "Messages" / "1.emlx", std::ios::binary)
        << message.size() << "\n" << message << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>\n";
    // Both rows get the same folder, so only the chosen row can cause the different label. The
    // phrases are compared character by character, spacing and markup included.
    const struct {
        const char* row;
        const char* phrase;
    } cases[] = {{"apple.mail.archive", "Data was imported from Apple Mail Mailbox  located at following path:<br>"},
                 {"apple.mail.folder", "Data was imported from Apple Mail Database located at following path:<br>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Start();
        auto& source = *workflow_->sourceSelection;
        auto* kinds = qobject_cast<SelectionViewModel*>(source.fileDialogModel->GetBaseViewModel());
        ASSERT_TRUE(kinds);
        kinds->handleItemSelection(QStringLiteral("apple.mail"));
        // The list of kinds is a selection page as well, so the wait is for a selection page other
        // than that one.
        ASSERT_TRUE(Until([&] {
            return qobject_cast<SelectionViewModel*>(Shown().model.get()) != nullptr && Shown().model.get() != kinds;
        }));
        qobject_cast<SelectionViewModel*>(Shown().model.get())->handleItemSelection(QString::fromLatin1(c.row));
        source.fileDialogModel->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(apple.string())));
        ASSERT_TRUE(UntilShown("qrc:/StoreContentView.qml")) << Shown().view;
        QObject* page = Shown().model.get();
        ASSERT_TRUE(Until([&] { return page->property("actionTitle").toString() == QStringLiteral("Continue"); }));
        QMetaObject::invokeMethod(page, "handleActionClicked");
        // The first pass goes straight to the settings, as no profile exists yet; the second meets
        // the profile of the first and is asked to choose.
        ASSERT_TRUE(Until([&] {
            return Shown().view == ProfileSettingsViewModel::kView ||
                   qobject_cast<SelectionViewModel*>(Shown().model.get()) != nullptr;
        }));
        // Once a profile exists, a new one is asked for.
        if (auto* branches = qobject_cast<SelectionViewModel*>(Shown().model.get()))
            branches->handleItemSelection(QStringLiteral("profile.new"));
        auto* settings = SettingsShown();
        ASSERT_TRUE(settings) << Shown().view;
        const std::u16string name = DraveneStringUtilities::UTF8ToWide(settings->GetEditedName());
        ConfirmSettings(*settings);
        ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
        EXPECT_EQ(ended_.load(), int(Status::Completed));
        auto profile = ProfileNamed(name);
        ASSERT_TRUE(profile);
        auto item = MakeViewModel<ProfileInfoItem>(nullptr, profile);
        EXPECT_EQ(item->property("profileDesc").toString().toStdString(),
                  std::string(c.phrase) + "<b>[Local Disk] " + apple.string() + "</b>");
        Release();
        // Reset only after Release, when the workflow is gone and can no longer write a status
        // into it.
        ended_ = -1;
    }
}

// Reports a fixed status in place of a real one, so that the target rule can be tried on a running
// profile without a run.
class TargetProfile : public TempStoreProfile {
public:
    TargetProfile(int type, int status) : TempStoreProfile(nullptr, type, u"Target"), status_(status) {}
    int GetStatus() override { return status_; }

private:
    int status_;
};

// Types 0, 1 and 2 stand for backup, import and archive, and status 7 for a running profile. A
// running backup is still a target, as the workflow can wait for it, while a running import is
// not. An import with another status, such as 4, is accepted.
TEST(ImportTargets, BackupsInAnyStateImportsUnlessRunningArchivesNever)
{
    const struct {
        int type;
        int status;
        bool target;
    } cases[] = {{0, 2, true}, {0, 7, true}, {1, 2, true}, {1, 7, false}, {1, 4, true}, {2, 2, false}, {2, 7, false}};
    for (const auto& c : cases) {
        TargetProfile profile(c.type, c.status);
        EXPECT_EQ(IsImportTarget(profile), c.target) << c.type << " " << c.status;
    }
}

}  // namespace ImportDataTest
