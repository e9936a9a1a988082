// The profile settings window's model over real profiles of the engine: what it reads when it
// opens, what "Save" decides, and what saving writes into the profile manager's and the agent's
// databases, read back with SQLite.
#include "ui/settings/ProfileSettingsViewModel.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "agents/usb/AutoSnapshotUSBManager.h"
#include "assets/ServerAssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/factories/StoreFactories.h"
#include "profiles/engine/IAppTaskManager.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "tasks/VMRAppTaskManager.h"
#include "core/timer/ScheduleSpec.h"
#include "platform/HostPath.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/localmail/EMLAssetStore.h"
#include "tests/agents/usb/USBTestSupport.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/SystemPath.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ProfileSaveCheck.h"
#include "ui/settings/ProfileSaveSteps.h"
#include "ui/settings/USBConfigRows.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/TempStoreProfile.h"

namespace {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using VelmoorUiTest::UiTest;

// The fixture sets its first profile up with the default options, and StoredName, StoredSchedule
// and StoredUSB filter on this UID, so it has to equal the default profile UID of those options.
constexpr const char* kMailUID = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
// The second profile exists to occupy the name "Other" for the tests of taken names; its UID must
// differ from the first one's.
constexpr const char* kOtherUID = "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
constexpr int kMessages = 4;

// Writes count messages numbered from 0, each with its own Message-ID so that no two of them look
// like the same mail. The "From " line opens a message and the blank line after the body closes
// it; without either, a reader of the format would run two messages together.
void WriteMbox(const fs::path& file, int count)
{
    // Binary mode keeps the line ends as written on every platform, and trunc replaces an earlier
    // file instead of adding to it.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int n = 0; n < count; ++n)
        out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nTo: bob@example.org\n"
            << "Subject: message " << n << "\nMessage-ID: <s" << n << "@example.org>\n"
            << "Date: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody " << n << ".\n\n";
}

// One text column of the first row a query gives, from the database file at path.
std::string QueryText(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::string text = "<none>";
    // A connection of its own, read-only: it sees what the engine has committed, and it does not
    // create an empty database when the path is wrong.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            if (sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* value = sqlite3_column_text(statement, 0);
                // SQLite owns the text and frees it with the statement, so it is copied here,
                // before the finalize.
                text = value ? reinterpret_cast<const char*>(value) : "";
            }
            // A statement left open would make sqlite3_close refuse with SQLITE_BUSY and keep the
            // connection.
            sqlite3_finalize(statement);
        } else {
            text = std::string("<error> ") + sqlite3_errmsg(db);
        }
    }
    // Runs on a failed open too, because SQLite may hand out a handle even then; closing a null
    // handle does nothing.
    sqlite3_close(db);
    return text;
}

// An engine with two mbox profiles, "Mail" and "Other", over one mail folder. Tests change a model
// from Open, save it with Commit and compare what the Stored helpers read from the agent's
// database file. The engine, the profile and the USB manager are built in SetUp and taken down in
// the reverse order of their dependence.
class ProfileSettings : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A failed ASSERT leaves SetUp and skips the test body, but TearDown still runs, so
        // TearDown has to cope with members that were not set yet.
        ASSERT_EQ(engine.Start(), 0);
        fs::create_directories(temp / "mail");
        WriteMbox(temp / "mail" / "Inbox.mbox", kMessages);
        VMRAppCommon::ProfilePtr made;
        ASSERT_EQ(engine.ProfileManager()->SetupProfile(VelmoorTest::MBOXProfileSetup(temp / "mail", temp / "stores"),
                                                        nullptr, nullptr, nullptr, true, made),
                  0);
        // SetupProfile hands out the general profile pointer; the tests need the engine's own
        // class for calls such as DoPurge and UpdateSchedule.
        profile = std::dynamic_pointer_cast<VMRProfileBase>(made);
        ASSERT_TRUE(profile);
        ASSERT_EQ(profile->SyncWithSource(true), 0);
        // The backup moves from the collection's cache into its storage location, as the purge
        // after a backup does.
        uint64_t purged = 0;
        ASSERT_EQ(profile->DoPurge(purged), 0);

        VelmoorTest::MBOXProfileOptions other;
        // Name, both UIDs and the store folder differ from the first profile's, while the mail
        // folder is shared.
        other.name = u"Other";
        other.profileUID = kOtherUID;
        other.backupStoreUID = "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";
        VMRAppCommon::ProfilePtr second;
        ASSERT_EQ(engine.ProfileManager()->SetupProfile(
                      VelmoorTest::MBOXProfileSetup(temp / "mail", temp / "other", other), nullptr, nullptr, nullptr,
                      true, second),
                  0);

        // The file's path is asked of the open connection, so that QueryText opens exactly the
        // database the agent writes to.
        agentDatabase = sqlite3_db_filename(engine.AgentManager()->GetDatabase(), "main");
        // The manager works on the agent's raw database handle and on the fixture's watcher. Both
        // have to outlive it, which is why TearDown clears it before the engine stops.
        usb = std::make_shared<AutoSnapshotUSBManager>(engine.AgentManager()->GetDatabase(), &watcher);
        SetAutoSnapshotUSBManager(usb);
    }
    void TearDown() override
    {
        // Work the window has queued runs while the profile and the engine still exist. Then the
        // manager is unregistered before it is cleared, so that nobody fetches it half taken down.
        Drain();
        SetAutoSnapshotUSBManager(nullptr);
        if (usb)
            usb->Clear();
        // The fixture lets go of its profile before the engine stops.
        profile.reset();
        engine.Stop();
        UiTest::TearDown();
    }

    std::shared_ptr<ProfileSettingsViewModel> Open()
    {
        // The first argument is false for a profile that already exists and true for one being set
        // up. The drain lets work queued by the opening finish before a test looks at the model.
        auto model = MakeViewModel<ProfileSettingsViewModel>(false, engine.Agent(), profile);
        Drain();
        return model;
    }

    // The pop-up's view and, for a message, its text.
    std::string PopupView(ProfileSettingsViewModel& model)
    {
        Drain();
        // The property holds the address of the page shown and is empty when the pop-up is closed,
        // so comparing with "" tests that it is closed.
        return model.GetPopupModel()->property("popupView").toString().toStdString();
    }
    SingleMessageViewModel* PopupMessage(ProfileSettingsViewModel& model)
    {
        Drain();
        // The cast gives nullptr when the pop-up is closed or shows another kind of page, such as
        // the progress of a save; PopupText turns that into "<no message>".
        return qobject_cast<SingleMessageViewModel*>(model.GetPopupModel()->GetPopupViewModel());
    }
    std::string PopupText(ProfileSettingsViewModel& model)
    {
        auto* message = PopupMessage(model);
        return message ? message->property("desc").toString().toStdString() : std::string("<no message>");
    }

    std::string StoredName()
    {
        // The table's name contains a dot, so it must be quoted; unquoted, SQLite would read the
        // part before the dot as the name of a database.
        return QueryText(agentDatabase, std::string("SELECT PROFILENAME FROM 'VMRTeamProfileManager.ProfileInfoV1' "
                                                    "WHERE PROFILEUID='") +
                                            kMailUID + "'");
    }
    DraveneMIMEEngineCommon::ScheduleSpec StoredSchedule()
    {
        return DraveneMIMEEngineCommon::ParseScheduleSpec(QueryText(
            agentDatabase,
            std::string("SELECT SCHEDULEINFO FROM 'VMRTeamProfileManager.ProfileInfoV1' WHERE PROFILEUID='") +
                kMailUID + "'"));
    }
    std::string StoredUSB(const std::string& column, const std::string& configuration)
    {
        // Both UIDs are needed to name one row, since a stick's configuration is stored together
        // with the profile it belongs to.
        return QueryText(agentDatabase, "SELECT " + column + " FROM USBSnapshotProfileInfo WHERE CONFIGURATIONUID='" +
                                            configuration + "' AND PROFILEUID='" + kMailUID + "'");
    }

    // Saves and waits for the outcome: 1 done(true), 0 done(false), -1 not called once the save's
    // worker has ended, with the pop-up closed or showing a message.
    int Commit(ProfileSettingsViewModel& model, bool pressOk = true)
    {
        // Starting at -1 keeps "done was not called" apart from done(false). The callback holds a
        // reference to this local, another reason to wait below until the worker has ended.
        std::atomic<int> outcome {-1};
        model.CommitChanges([&outcome](bool saved) { outcome = saved ? 1 : 0; });
        // The save's worker holds its progress page until it has posted all it shows: the close,
        // then any message. Once the page is gone, nothing more comes.
        QPointer<QObject> progress = model.GetPopupModel()->GetPopupViewModel();
        auto view = [&model] { return model.GetPopupModel()->property("popupView").toString().toStdString(); };
        // The first wait ends when done is called or the progress page gives way to something
        // else; the second ends when the worker has let go of the page. After the first alone, a
        // message could still be on its way.
        EXPECT_TRUE(Until([&] { return outcome.load() >= 0 || view() != "qrc:/ProgressView.qml"; }));
        EXPECT_TRUE(Until([&] { return progress.isNull(); })) << "the save's worker still holds its progress page";
        Drain();
        // A message holds done back until it is confirmed. With no message and no call, as after a
        // cancelled relocation, the result stays -1. Since lastMessage and lastIcon are set only
        // here, they keep the values of an earlier save when this one shows nothing.
        if (outcome.load() < 0 && pressOk) {
            if (auto* message = PopupMessage(model)) {
                lastMessage = message->property("desc").toString().toStdString();
                lastIcon = message->property("icon").toString().toStdString();
                message->handleActionClicked();
                // A wait that times out is not reported here; it shows as -1 in the caller's
                // comparison.
                Until([&] { return outcome.load() >= 0; });
            }
        }
        Drain();
        return outcome.load();
    }

    // The members are built in this order and destroyed in reverse: the configuration home is
    // redirected before the engine is made, and the temporary folder outlives the engine that
    // keeps its data in it.
    VelmoorTest::ScopedConfigHome home;
    VelmoorTest::TempDir tempDir;
    fs::path temp = tempDir.Path();
    // The initializer reads temp, so temp has to be declared above it.
    VelmoorTest::EngineStart engine {temp / "data"};
    std::shared_ptr<VMRProfileBase> profile;
    std::string agentDatabase;
    USBTest::FolderWatcher watcher;
    std::shared_ptr<AutoSnapshotUSBManager> usb;
    std::string lastMessage;
    std::string lastIcon;
};

TEST_F(ProfileSettings, OpensWithTheProfilesSettings)
{
    DraveneMIMEEngineCommon::ScheduleSpec weekly;
    weekly.kind = DraveneMIMEEngineCommon::ScheduleWeekly;
    // 21 * 3600 + 30 * 60 + 59 = 77459. The window counts whole minutes, and 77459 / 60 gives
    // 1290, the value expected below.
    weekly.seconds = 77459;  // 21:30:59, shown as 21:30
    // 0x8A sets bits 1, 3 and 7: Monday, Wednesday and the one that stands for no day.
    weekly.weekdays = 0x8A;  // the high bit is not a day
    // The schedule has to be in the profile before the window opens, because the model reads it at
    // that moment.
    profile->UpdateSchedule(weekly);
    auto model = Open();
    EXPECT_EQ(model->GetEditedName(), "Mail");
    EXPECT_EQ(model->GetProfileName(), QStringLiteral("Mail"));
    EXPECT_FALSE(model->IsNewProfile());
    EXPECT_TRUE(model->CanEditName());
    EXPECT_TRUE(model->ShowFolderSelection());
    EXPECT_FALSE(model->CanEditServerSettings());
    EXPECT_FALSE(model->CanEditReplication());
    EXPECT_EQ(model->GetReplicationMode(), -1);
    EXPECT_EQ(model->GetRemoteShareMode(), -1);
    EXPECT_EQ(model->GetSecurityMode(), 0);
    EXPECT_EQ(model->GetBackupSchedule(), 2);
    EXPECT_EQ(model->GetRecurringMode(), 2);
    EXPECT_EQ(model->GetScheduleTime(), 1290);
    // The mask comes through with the extra bit, both in the field and in the schedule built from
    // it, so opening the window does not alter what was stored.
    EXPECT_EQ(model->GetScheduleDays(), 0x8A);
    EXPECT_EQ(model->GetScheduleSpec()->weekdays, 0x8A);
    // A local source offers no clean-up.
    EXPECT_EQ(model->GetAutoSourceCleanupMode(), -1);
    EXPECT_TRUE(model->GetSourceCleanupFilter().empty());
    ASSERT_EQ(model->BackupStores().size(), 1u);
    EXPECT_EQ(model->BackupStores().front().storeUID, "3f2504e0-4f89-41d3-9a0c-0305e82c33aa");
    EXPECT_EQ(model->BackupStores().front().state, 0);
    ASSERT_EQ(model->BackupStores().front().locations.size(), 1u);
    const auto stores = model->GetStoreLocations();
    ASSERT_EQ(stores.size(), 1u);
    // Copies: the window's edits never reach the profile's own locations.
    EXPECT_NE(stores.front().second.front(), model->BackupStores().front().locations.front());
    // The addresses are compared, not the contents: a location equal in content but shared with
    // the profile would fail here.
    EXPECT_NE(stores.front().second.front(), profile->GetStoreLocations(stores.front().first).front());
    auto* groups = qobject_cast<ItemObjectList*>(model->GetLocationInfoList());
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->GetCount(), 1);
    // The local-disk space is offered for a new mirror.
    EXPECT_GE(model->AvailableSpaces().GetCount(), 1);
    EXPECT_TRUE(model->GetSourceAccountName().empty());
}

TEST_F(ProfileSettings, NameChangesAreTrimmedAndAnnounced)
{
    auto model = Open();
    int announced = 0;
    QObject::connect(model.get(), &ProfileInfoItem::profileInfoChanged, [&announced] { ++announced; });
    // Trimmed, this is the name the profile already has, so nothing is announced. A comparison
    // made before trimming would announce a change that is none.
    model->handleNameChange(QStringLiteral("  Mail  "));
    EXPECT_EQ(announced, 0);
    model->handleNameChange(QStringLiteral("\tWork mail "));
    EXPECT_EQ(model->GetEditedName(), "Work mail");
    EXPECT_EQ(model->GetProfileName(), QStringLiteral("Work mail"));
    EXPECT_EQ(announced, 1);
}

// handleDone checks the fields and calls doneHandler only when they are accepted. A refusal opens
// a message instead, and confirming that message leaves the window open without calling the
// handler.
TEST_F(ProfileSettings, SaveDecidesByTheName)
{
    const struct {
        const char* typed;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"   ", kEmptyNameMessage},
        {"Other", kTakenNameMessage},
        // The manager compares exactly: another case is another name.
        {"other", nullptr},
        {"Mail", nullptr},
        {"Renamed", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each row gets a new model, so that neither a typed name nor an open message carries over
        // to the next.
        auto model = Open();
        int done = 0;
        model->doneHandler = [&done] { ++done; };
        model->handleNameChange(QString::fromUtf8(c.typed));
        model->handleDone();
        if (c.message) {
            EXPECT_EQ(done, 0);
            EXPECT_EQ(PopupView(*model), "qrc:/SingleMessageView.qml");
            EXPECT_EQ(PopupText(*model), c.message);
            EXPECT_EQ(PopupMessage(*model)->property("icon").toString(),
                      QStringLiteral("qrc:/Common/Resources/error_64.png"));
            PopupMessage(*model)->handleActionClicked();
            EXPECT_EQ(PopupView(*model), "");
        } else {
            // "Mail" is in the accepted rows because a profile's own name must not count as taken;
            // otherwise no profile could be saved without renaming it.
            EXPECT_EQ(done, 1);
            EXPECT_EQ(PopupView(*model), "");
        }
    }
}

TEST_F(ProfileSettings, AWeeklyScheduleWithoutADayIsRefused)
{
    auto model = Open();
    int done = 0;
    model->doneHandler = [&done] { ++done; };
    // Schedule 2 with recurring mode 2 is the weekly schedule, the one combination that needs a
    // day.
    model->SetBackupSchedule(2);
    model->SetRecurringMode(2);
    model->SetScheduleDays(0);
    model->handleDone();
    EXPECT_EQ(done, 0);
    EXPECT_EQ(PopupText(*model), kNoWeekdayMessage);
}

// The refusal has to come before the fields become a schedule: there an interval of 0 minutes
// turns into 60 seconds, and the user would get a backup every minute without having asked for it.
TEST_F(ProfileSettings, ARecurringIntervalOfNoLengthIsRefusedAndOneMinuteIsKept)
{
    auto model = Open();
    int done = 0;
    model->doneHandler = [&done] { ++done; };
    model->SetBackupSchedule(2);
    model->SetRecurringMode(0);
    model->SetScheduleInterval(0);
    model->handleDone();
    EXPECT_EQ(done, 0) << "0 hours and 0 minutes is not saved";
    EXPECT_EQ(PopupText(*model), kNoIntervalMessage);
    PopupMessage(*model)->handleActionClicked();
    // The same model goes on after the refusal, which shows that the message leaves the window
    // usable.
    model->SetScheduleInterval(1);
    model->handleDone();
    EXPECT_EQ(done, 1) << "the smallest interval, one minute, is saved";
}

TEST_F(ProfileSettings, SavingNothingChangedKeepsEverything)
{
    auto model = Open();
    // Read from the database, not from the model, so that both sides of the comparison are stored
    // values.
    const auto before = StoredSchedule();
    EXPECT_EQ(Commit(*model), 1);
    EXPECT_EQ(StoredName(), "Mail");
    const auto after = StoredSchedule();
    EXPECT_EQ(after.kind, before.kind);
    EXPECT_EQ(after.seconds, before.seconds);
    EXPECT_EQ(PopupView(*model), "");
}

TEST_F(ProfileSettings, SavingWritesNameScheduleAndUSBRows)
{
    const std::string agentUID = engine.Agent()->GetUID();
    // The rows are stored before the window opens, because its list is filled on opening.
    ASSERT_EQ(usb->AddProfileConfiguration({"Old stick", "cfg-old", false, agentUID, kMailUID}), 0);
    ASSERT_EQ(usb->AddProfileConfiguration({"Kept stick", "cfg-kept", false, agentUID, kMailUID}), 0);
    auto model = Open();
    ASSERT_EQ(model->USBConfigList().GetCount(), 2);
    model->handleNameChange(QStringLiteral("Renamed"));
    model->SetBackupSchedule(2);
    model->SetRecurringMode(2);
    // Minutes since midnight: 1290, stored as 1290 * 60 = 77400 seconds.
    model->SetScheduleTime(21 * 60 + 30);
    // Bit 1 and bit 5 of the mask, 0x02 + 0x20.
    model->SetScheduleDays(0x22);  // Monday and Friday
    // The old stick goes, the kept one starts its copy by itself, a new one comes.
    for (qint64 row = 0; row < model->USBConfigList().GetCount(); ++row) {
        auto* item = qobject_cast<USBConfigInfoItem*>(model->USBConfigList().getObjectAtIndex(row));
        ASSERT_TRUE(item);
        if (item->ConfigurationUID == "cfg-kept")
            item->SetAutoStartCopy(true);
    }
    for (qint64 row = 0; row < model->USBConfigList().GetCount(); ++row) {
        auto* item = qobject_cast<USBConfigInfoItem*>(model->USBConfigList().getObjectAtIndex(row));
        if (item->ConfigurationUID == "cfg-old") {
            model->handleAutoUSBConfigRemoval(item);
            // The removal changes the list being walked and may free the item, so the loop ends at
            // once.
            break;
        }
    }
    AddUSBConfigRow(model->USBConfigList(), {"New stick", "cfg-new", true, agentUID, kMailUID});
    Drain();
    // The edited list is in its final order before anything is saved: the kept row first, the
    // added one at the end.
    const auto rows = model->GetUSBConfigurations();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ConfigurationUID, "cfg-kept");
    EXPECT_TRUE(rows[0].AutoStartCopy);
    EXPECT_EQ(rows[1].ConfigurationUID, "cfg-new");

    EXPECT_EQ(Commit(*model), 1);
    EXPECT_EQ(StoredName(), "Renamed");
    const auto schedule = StoredSchedule();
    EXPECT_EQ(schedule.kind, DraveneMIMEEngineCommon::ScheduleWeekly);
    EXPECT_EQ(schedule.seconds, 77400);
    EXPECT_EQ(schedule.weekdays, 0x22);
    EXPECT_EQ(StoredUSB("USBLABEL", "cfg-old"), "<none>");
    EXPECT_EQ(StoredUSB("AUTOSTARTCOPY", "cfg-kept"), "1");
    EXPECT_EQ(StoredUSB("USBLABEL", "cfg-new"), "New stick");
}

// Commit goes straight to CommitChanges, past the name check of handleDone, so the refusal tested
// here is that of the save itself. It must also keep the schedule out, or the profile would be
// left with half of the user's changes.
TEST_F(ProfileSettings, ARenameOntoAnotherProfilesNameWritesNothing)
{
    auto model = Open();
    const auto before = StoredSchedule();
    model->handleNameChange(QStringLiteral("Other"));
    model->SetBackupSchedule(2);
    model->SetRecurringMode(1);
    // A daily backup at 10:00, which would be stored as kind 3 with 36000 seconds; the unchanged
    // schedule below shows that it was not.
    model->SetScheduleTime(600);
    EXPECT_EQ(Commit(*model), 0);
    EXPECT_EQ(lastMessage, "Profile name already used by some other profile. Please provide a new name.");
    EXPECT_EQ(lastIcon, "qrc:/Common/Resources/error_64.png");
    EXPECT_EQ(StoredName(), "Mail");
    EXPECT_EQ(StoredSchedule().kind, before.kind);
    EXPECT_EQ(StoredSchedule().seconds, before.seconds);
}

// The relocation's outcome as the engine would give it, store by store.
ProfileSettingsViewModel::RelocateFunction Relocations(std::vector<int> results, std::atomic<int>* calls)
{
    // The list is shared because the function object may be copied, and all copies must go through
    // the same results. The counter stays the caller's and has to live as long as the save may
    // call this function.
    auto shared = std::make_shared<std::vector<int>>(std::move(results));
    return [shared, calls](VMRProfileBase&, const std::string&, const auto&, auto, auto) {
        // Each call takes the next result, and calls past the end succeed. With {3, 0} the first
        // store gets 3, the second 0 and a third would get 0. A negative entry stands for a step
        // that throws.
        const int index = calls->fetch_add(1);
        if (index >= static_cast<int>(shared->size()))
            return 0;
        if ((*shared)[index] < 0)
            throw std::runtime_error("relocation broke");
        return (*shared)[index];
    };
}

TEST_F(ProfileSettings, RelocationOutcomes)
{
    // Each row gives one result of the relocation step and what must follow: the outcome, the
    // message, and whether the name and the schedule are still written.
    const struct {
        std::vector<int> results;
        int outcome;          // as Commit reports it
        const char* message;  // nullptr: none shown
        bool otherStepsRun;
    } cases[] = {
        {{0}, 1, nullptr, true},
        // Partly mounted: the other changes are still written, then the warning.
        {{3}, 1, kPartialMountMessage, true},
        // Cancelled: silent, the window stays open, done is not called.
        {{1}, -1, nullptr, false},
        {{2}, 0, kMountFailedMessage, false},
        // A throwing step: the last message set, and no lock left behind.
        {{-1}, 0, kSaveFailedMessage, false},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(round);
        auto model = Open();
        std::atomic<int> calls {0};
        model->relocateStore = Relocations(c.results, &calls);
        // The name is new in each round. After a cancelled third round the database still holds
        // "Moved 1", which differs from "Moved 2", so a write of an earlier round cannot pass for
        // one of this round.
        const std::string name = "Moved " + std::to_string(round++);
        model->handleNameChange(QString::fromStdString(name));
        model->SetBackupSchedule(1);
        // State 2 marks the store for relocation; a store just read from the profile has state 0.
        // The profile has one backup store, hence the single call expected below.
        model->BackupStores().front().state = 2;
        // Commit leaves the text alone when no message appears, so without this a silent round
        // would be compared with the message of the round before.
        lastMessage.clear();
        EXPECT_EQ(Commit(*model), c.outcome);
        EXPECT_EQ(calls.load(), 1);
        EXPECT_EQ(lastMessage, c.message ? c.message : "");
        // The partial mount is the one row that both saves and shows a message, and so the one
        // with a warning icon.
        if (c.message && c.outcome == 1) {
            EXPECT_EQ(lastIcon, "qrc:/Common/Resources/warning_64.png");
        }
        // Comparing the two truth values covers both directions: the name must be written when the
        // other steps run and must not be when they do not.
        EXPECT_EQ(StoredName() == name, c.otherStepsRun) << StoredName();
        if (c.otherStepsRun) {
            EXPECT_EQ(StoredSchedule().kind, DraveneMIMEEngineCommon::ScheduleManual);
        }
        EXPECT_EQ(PopupView(*model), "");
        // Both profile locks are free again: the next backup runs.
        auto next = std::async(std::launch::async, [this] { return profile->SyncWithSource(true); });
        // The backup runs in a thread of its own, so that a lock still held shows as a wait that
        // runs out.
        ASSERT_EQ(next.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a lock is still held";
        EXPECT_EQ(next.get(), 0);
        if (c.otherStepsRun) {
            // A default schedule is automatic. Putting it back keeps a manual schedule written in
            // this round from satisfying the check of the next one.
            DraveneMIMEEngineCommon::ScheduleSpec automatic;
            profile->UpdateSchedule(automatic);
        }
    }
}

// Two mirrors relocated: a partial mount of the first stays reported after the second relocates
// cleanly, and the other changes are written.
TEST_F(ProfileSettings, APartialMountIsKeptWhenALaterStoreRelocates)
{
    VelmoorTest::MBOXProfileOptions options;
    options.name = u"Mirrored";
    options.profileUID = "8b9c0d1e-2f3a-4b4c-9d5e-6f7a8b9c0d1e";
    options.backupStoreUID = "9c0d1e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f";
    auto setup = VelmoorTest::MBOXProfileSetup(temp / "mail", temp / "mirrored", options);
    // The copy shares its location objects with the first mirror, so a new location is made and
    // put in their place below. Changing the path through the shared pointer would move both
    // mirrors.
    auto second = std::make_shared<StoreSetupInfo>(*setup->stores[1]);
    second->storeUID = "0d1e2f3a-4b5c-4d6e-9f7a-8b9c0d1e2f3a";
    second->storeName = u"second";
    auto location = std::make_shared<StorageLocationSetupInfo>(*second->locations.front());
    location->path = DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                          DVPlatform::FromHostPath((temp / "mirrored" / "second").string()));
    location->locationUID = "1e2f3a4b-5c6d-4e7f-8a9b-0c1d2e3f4a5b";
    second->locations = {location};
    // Placed directly behind the first mirror, ahead of whatever the setup lists after it.
    setup->stores.insert(setup->stores.begin() + 2, second);
    VMRAppCommon::ProfilePtr made;
    ASSERT_EQ(engine.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, false, made), 0);
    auto mirrored = std::dynamic_pointer_cast<VMRProfileBase>(made);
    ASSERT_TRUE(mirrored);
    // Confirms that the engine took both mirrors; with one, the relocation would be called only
    // once.
    ASSERT_EQ(mirrored->GetStores(1).size(), 2u);

    auto model = MakeViewModel<ProfileSettingsViewModel>(false, engine.Agent(), mirrored);
    Drain();
    ASSERT_EQ(model->BackupStores().size(), 2u);
    std::atomic<int> calls {0};
    // The partial mount comes first and the clean result last, so a save that kept only the latest
    // result would lose the warning.
    model->relocateStore = Relocations({3, 0}, &calls);
    for (auto& entry : model->BackupStores())
        entry.state = 2;
    model->handleNameChange(QStringLiteral("Mirrored twice"));
    EXPECT_EQ(Commit(*model), 1);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(lastMessage, kPartialMountMessage);
    // StoredName looks for the UID of "Mail", so the name is read from this profile itself.
    EXPECT_EQ(mirrored->GetProfileName(), u"Mirrored twice");
    // The window's model goes before the profile it works on is terminated.
    model.reset();
    Drain();
    mirrored->Terminate();
}

TEST_F(ProfileSettings, ClosingTheWindowDuringASaveLetsTheSaveFinish)
{
    auto model = Open();
    // Two flags hold the worker at a known point: relocating tells the test that the step has
    // begun, release lets it go on. Without them the save could be over before the window closes.
    std::atomic<bool> relocating {false};
    std::atomic<bool> release {false};
    model->relocateStore = [&](VMRProfileBase&, const std::string&, const auto&, auto, auto) {
        relocating = true;
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A partial mount, which would show a warning if the window were still open.
        return 3;
    };
    model->handleNameChange(QStringLiteral("Closed early"));
    model->BackupStores().front().state = 2;
    std::atomic<int> outcome {-1};
    model->CommitChanges([&outcome](bool saved) { outcome = saved ? 1 : 0; });
    ASSERT_TRUE(Until([&] { return relocating.load(); }));
    // The window goes: its model is freed while the worker still relocates.
    std::weak_ptr<ProfileSettingsViewModel> weak = model;
    model.reset();
    Drain();
    // The model is really gone, so the worker held no owning pointer to it and has to finish
    // without it.
    EXPECT_TRUE(weak.expired());
    // Set only after the model has been seen to be freed; set earlier, the save might end while
    // the window still exists.
    release = true;
    ASSERT_TRUE(Until([&] { return outcome.load() >= 0; }));
    // Nobody is left to read the warning: the caller learns at once that the save went through.
    EXPECT_EQ(outcome.load(), 1);
    // The steps after the relocation must run without the window too, so the new name has to reach
    // the database.
    EXPECT_TRUE(Until([&] { return StoredName() == "Closed early"; }));
}

// The new store's UID is random: the existing store, its messages from an mbox file, comes first in
// the mirror check in about every second run.
TEST_F(ProfileSettings, ANewMirrorOnALocalFolderGetsTheBackup)
{
    auto model = Open();
    auto spaces = GetSpaceManager();
    ASSERT_TRUE(spaces);
    auto local = spaces->GetSpace("com.orvane.space.localdisk");
    ASSERT_TRUE(local);
    fs::create_directories(temp / "mirror");
    // The entry carries a location but no store UID; the save sets up a new store for it.
    BackupStoreEntry mirror;
    mirror.locations.push_back(std::make_shared<SpaceStorageLocation>(
        local, DVPlatform::FromHostPath((temp / "mirror").string()), 0, 0, 1, "", 0, 0));
    model->BackupStores().push_back(mirror);
    EXPECT_EQ(Commit(*model), 1) << lastMessage;
    const auto stores = profile->GetStores(1);
    ASSERT_EQ(stores.size(), 2u);
    size_t written = 0;
    // Only regular files count, because a tree of empty folders would not show that mail was
    // copied.
    for (const auto& entry : fs::recursive_directory_iterator(temp / "mirror"))
        written += entry.is_regular_file() ? 1 : 0;
    EXPECT_GT(written, 0u);
}

TEST_F(ProfileSettings, AFailingNewMirrorLeavesTheWindowsList)
{
    auto model = Open();
    BackupStoreEntry mirror;
    // A location of a space that is not there: the mirror cannot be set up.
    mirror.locations.push_back(std::make_shared<SpaceStorageLocation>(
        "Space-404", DVFileSystem::DVPath(), u"/nowhere", 0, 0, 1, "", 0, 0));
    model->BackupStores().push_back(mirror);
    EXPECT_EQ(Commit(*model), 0);
    // rfind with position 0 tests only the start of the text; what follows it is left open.
    EXPECT_EQ(lastMessage.rfind("Failed to add new mirror locations.", 0), 0u) << lastMessage;
    Drain();
    // The entry that could not be set up is taken out of the window's list, back from two to one,
    // so that the list agrees with the profile's stores again.
    EXPECT_EQ(model->BackupStores().size(), 1u);
    EXPECT_EQ(profile->GetStores(1).size(), 1u);
}

// Three passes through the same question: answered No, answered Yes, and answered Yes for a
// profile that cannot be reset.
TEST_F(ProfileSettings, ResetAsksFiveSecondsThenResets)
{
    auto model = Open();
    model->handleResetBackup();
    auto* question = PopupMessage(*model);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->property("actionDelay").toInt(), 5);
    EXPECT_EQ(question->property("actionTitle").toString(), QStringLiteral("Yes"));
    EXPECT_EQ(question->property("auxButtonTitle").toString(), QStringLiteral("No"));
    question->handleAuxClicked();
    EXPECT_EQ(PopupView(*model), "");

    model->handleResetBackup();
    // The message is fetched again, because the pointer from the first question belongs to a
    // pop-up that has closed.
    PopupMessage(*model)->handleActionClicked();
    EXPECT_TRUE(Until([&] { return model->GetPopupModel()->property("popupView").toString().isEmpty(); }));

    // A terminated profile cannot be reset.
    ASSERT_EQ(profile->Terminate(), 0);
    model->handleResetBackup();
    PopupMessage(*model)->handleActionClicked();
    // The question uses the same page as the error, so the page alone does not tell that the reset
    // has ended; the start of the text does.
    EXPECT_TRUE(Until([&] { return model->GetPopupModel()->property("popupView").toString() ==
                                   QStringLiteral("qrc:/SingleMessageView.qml") &&
                               PopupText(*model).rfind("Failed to reset backup.", 0) == 0; }));
}

// An IMAP profile of an account nobody answers: the clean-up section is offered to server sources,
// and its filter is read from and written to the profile's clean-up task.
TEST_F(ProfileSettings, TheCleanUpOfAServerSourceRoundTrips)
{
    auto account = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
    account->ServerType = 19;
    account->ServerHostName = "127.0.0.1";
    account->Port = 1;
    // The account name shown in the window is the part behind the bar.
    account->AuthenticationToken = "c2VydmljZXxhbm5hQGV4YW1wbGUub3Jn";  // "service|anna@example.org"
    VelmoorTest::MBOXProfileOptions options;
    options.name = u"Server";
    options.profileUID = "5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b";
    options.backupStoreUID = "6f7a8b9c-0d1e-4f2a-9b3c-4d5e6f7a8b9c";
    // Must come before SetupProfile, which has to create a store for this server type.
    DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
    // The clean-up runs as a delete task of the application's task list.
    fs::create_directories(temp / "tasks");
    auto tasks = std::make_shared<VMRAppTaskManager>();
    ASSERT_EQ(tasks->OpenFile(DVPlatform::FromHostPath((temp / "tasks" / "orvane.tasks").string()),
                              DVPlatform::FromHostPath((temp / "tasks").string())),
              0);
    SetAppTaskManager(tasks);
    // A failed ASSERT returns from the middle of the test, so the clean-up sits in a destructor.
    // The guard is declared before the profile and the models and is destroyed after them, which
    // keeps the task list open as long as they may use it.
    struct Unset {
        std::shared_ptr<VMRAppTaskManager> tasks;
        ~Unset()
        {
            // Unregistered first, so that nobody is handed a list that is already closed.
            SetAppTaskManager(nullptr);
            tasks->Close();
        }
    } unset {tasks};
    VMRAppCommon::ProfilePtr made;
    ASSERT_EQ(engine.ProfileManager()->SetupProfile(VelmoorTest::IMAPProfileSetup(account, temp / "server", options),
                                                    nullptr, nullptr, nullptr, false, made),
              0);
    auto server = std::dynamic_pointer_cast<VMRProfileBase>(made);
    ASSERT_TRUE(server);
    auto open = [&] {
        auto model = MakeViewModel<ProfileSettingsViewModel>(false, engine.Agent(), server);
        Drain();
        return model;
    };
    auto stored = [&] {
        KeyValueList filter;
        // ASSERT cannot be used in a lambda that returns a value, so a failed read is only noted
        // here.
        EXPECT_EQ(server->GetSourceCleanupFilter(filter), 0);
        return filter;
    };

    auto model = open();
    EXPECT_TRUE(model->CanEditServerSettings());
    EXPECT_EQ(model->GetSourceAccountName(), u"anna@example.org");
    // No clean-up is stored yet: the section is off, but the day count and the date are filled in
    // already for a user who turns it on.
    EXPECT_EQ(model->GetAutoSourceCleanupMode(), 0);
    EXPECT_EQ(model->GetSourceCleanupDay(), 365);
    EXPECT_TRUE(model->GetSourceCleanupDate().isValid());

    // On: older than 30 days.
    model->SetAutoSourceCleanupMode(1);
    model->SetSourceCleanupDay(30);
    EXPECT_EQ(Commit(*model), 1) << lastMessage;
    EXPECT_EQ(stored(), (KeyValueList {{"before", "-30"}}));
    // The filter lives in one delete task of the list.
    EXPECT_EQ(tasks->GetTasks().size(), 1u);
    model = open();
    EXPECT_EQ(model->GetAutoSourceCleanupMode(), 1);
    EXPECT_EQ(model->GetSourceCleanupDay(), 30);

    // A stored date that does not read in the user's format stays as it was written, window
    // opened and saved or not.
    ASSERT_EQ(server->SetSourceCleanupCriteria({{"before", "abc"}}), 0);
    // "abc" is no day count, so the section opens in mode 2, by date. The save that follows
    // changes nothing, and the text must come back as it was.
    model = open();
    EXPECT_EQ(model->GetAutoSourceCleanupMode(), 2);
    EXPECT_EQ(Commit(*model), 1) << lastMessage;
    EXPECT_EQ(stored(), (KeyValueList {{"before", "abc"}}));

    // Off: the task goes.
    model = open();
    model->SetAutoSourceCleanupMode(0);
    EXPECT_EQ(Commit(*model), 1) << lastMessage;
    EXPECT_TRUE(stored().empty());
    // The model goes first, then its queued work, then the profile; the guard closes the task list
    // last.
    model.reset();
    Drain();
    server->Terminate();
}

TEST_F(ProfileSettings, ADriveRegisteredAgainKeepsOneRowTheNewerAtTheEnd)
{
    VelmoorTest::TempDir drives;
    fs::create_directories(drives.Path() / "one");
    fs::create_directories(drives.Path() / "two");
    // The watcher is told that a folder stands for each drive, so no real USB stick is needed.
    watcher.Attach("\\one", drives.Path() / "one");
    watcher.Attach("\\two", drives.Path() / "two");
    auto model = Open();
    // The registration runs in a workflow inside the window's pop-up; registering closes it.
    model->handleAddUSBDrive();
    EXPECT_EQ(PopupView(*model), "qrc:/DVWorkflowView.qml");
    model->AddUSBRegistration("\\one", u"First label", false);
    EXPECT_EQ(PopupView(*model), "");
    model->AddUSBRegistration("\\two", u"Second", false);
    // The drive "\\one" is known already: its old row goes and the new one is added at the end,
    // which turns one, two into two, one.
    model->AddUSBRegistration("\\one", u"Relabelled", true);
    Drain();
    const auto rows = model->GetUSBConfigurations();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].USBLabel, "Second");
    EXPECT_EQ(rows[1].USBLabel, "Relabelled");
    EXPECT_TRUE(rows[1].AutoStartCopy);
    EXPECT_FALSE(rows[1].ConfigurationUID.empty());
    // The UID comes from the manager and belongs to the drive, not to the label, which is how the
    // second registration is matched to the first.
    EXPECT_EQ(rows[1].ConfigurationUID, usb->GetConfigurationUID("\\one"));
    EXPECT_EQ(rows[1].ProfileUID, kMailUID);
    EXPECT_EQ(rows[1].AgentUID, engine.Agent()->GetUID());
}

// A profile still being set up: its temporary profile over the chosen source.
class NewProfileSettings : public UiTest {
protected:
    // No engine and no agent are started: the window runs over a temporary profile whose source is
    // a folder with a single message.
    void SetUp() override
    {
        UiTest::SetUp();
        dir.WriteFile("one.eml", "Subject: one\r\nMessage-ID: <one@x>\r\n\r\nbody\r\n");
        store = std::make_shared<DraveneMIMEEngineCommon::EMLAssetStore>(VelmoorTest::SystemPath(dir.Path()), u"", 1,
                                                                         u"");
        temporary = std::make_shared<TempStoreProfile>(store, 0, u"New Backup");
    }
    VelmoorTest::TempDir dir;
    std::shared_ptr<DraveneMIMEEngineCommon::EMLAssetStore> store;
    std::shared_ptr<TempStoreProfile> temporary;
};

// A new profile differs in what it offers: replication can be edited, while the folder selection
// of an existing profile is not shown. The model is made without an agent.
TEST_F(NewProfileSettings, OpensWithTheDefaultsOfANewBackup)
{
    auto model = MakeViewModel<ProfileSettingsViewModel>(true, nullptr, temporary);
    Drain();
    EXPECT_TRUE(model->IsNewProfile());
    EXPECT_TRUE(model->CanEditReplication());
    EXPECT_FALSE(model->ShowFolderSelection());
    EXPECT_FALSE(model->CanEditServerSettings());
    EXPECT_EQ(model->GetBackupSchedule(), 0);
    EXPECT_EQ(model->GetScheduleSpec()->kind, DraveneMIMEEngineCommon::ScheduleAutomatic);
    EXPECT_TRUE(model->BackupStores().empty());
    EXPECT_EQ(model->USBConfigList().GetCount(), 0);

    int done = 0;
    model->doneHandler = [&done] { ++done; };
    // The list of backup stores is still empty, so the check for storage refuses.
    model->handleDone();
    EXPECT_EQ(done, 0);
    Drain();
    auto* message = qobject_cast<SingleMessageViewModel*>(model->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("desc").toString().toStdString(), kNoStorageMessage);

    // Without an agent nothing can be saved into a profile.
    std::atomic<int> outcome {-1};
    model->CommitChanges([&outcome](bool saved) { outcome = saved ? 1 : 0; });
    // The outcome is compared without a wait: the refusal reaches the callback before
    // CommitChanges returns.
    EXPECT_EQ(outcome.load(), 0);
}

TEST_F(NewProfileSettings, ASecuredNewProfileNeedsTheApplicationsSecurityFirst)
{
    auto model = MakeViewModel<ProfileSettingsViewModel>(true, nullptr, temporary);
    int done = 0;
    model->doneHandler = [&done] { ++done; };
    // An empty entry is enough to pass the check for storage, so that handleDone gets as far as
    // the security question.
    model->BackupStores().push_back({});
    model->SetSecurityMode(1);
    model->handleDone();
    Drain();
    auto* message = qobject_cast<SingleMessageViewModel*>(model->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("desc").toString().toStdString(), kSecuritySetupMessage);
    // No icon: this is a question with Continue and Cancel, not an error.
    EXPECT_EQ(message->property("icon").toString(), QString());
    EXPECT_EQ(message->property("actionTitle").toString(), QStringLiteral("Continue"));
    EXPECT_EQ(message->property("auxButtonTitle").toString(), QStringLiteral("Cancel"));
    message->handleAuxClicked();
    Drain();
    EXPECT_EQ(model->GetPopupModel()->GetPopupViewModel(), nullptr);
    EXPECT_EQ(done, 0);
}

TEST_F(NewProfileSettings, ANewServerBackupAsksWhereToStart)
{
    auto account = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
    account->ServerType = 19;
    account->ServerHostName = "127.0.0.1";
    account->Port = 1;
    DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
    // One store serves both rounds; the temporary profile and the model are made anew for each
    // answer.
    std::shared_ptr<DraveneMIMEEngineCommon::ServerAssetStoreBase> server;
    ASSERT_EQ(DraveneMIMEEngineCommon::CreateServerStore(19, u"", account, u":memory:", server), 0);
    // Both buttons lead on to done. They differ only in what IsFromNowOnwards reports afterwards:
    // false for the action button, true for the auxiliary one.
    for (const bool fromNow : {false, true}) {
        SCOPED_TRACE(fromNow);
        auto imap = std::make_shared<TempStoreProfile>(server, 0, u"New Backup");
        auto model = MakeViewModel<ProfileSettingsViewModel>(true, nullptr, imap);
        int done = 0;
        model->doneHandler = [&done] { ++done; };
        model->BackupStores().push_back({});
        model->handleDone();
        Drain();
        auto* message = qobject_cast<SingleMessageViewModel*>(model->GetPopupModel()->GetPopupViewModel());
        ASSERT_TRUE(message);
        EXPECT_EQ(message->property("desc").toString().toStdString(), kBackupStartQuestion);
        EXPECT_EQ(message->property("actionTitle").toString(), QStringLiteral("Since Beginning"));
        EXPECT_EQ(message->property("auxButtonTitle").toString(), QStringLiteral("From Now Onwards"));
        if (fromNow)
            message->handleAuxClicked();
        else
            message->handleActionClicked();
        Drain();
        EXPECT_EQ(done, 1);
        EXPECT_EQ(model->IsFromNowOnwards(), fromNow);
        EXPECT_EQ(model->GetPopupModel()->GetPopupViewModel(), nullptr);
    }
}

}  // namespace
