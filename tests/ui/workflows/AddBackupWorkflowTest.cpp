/*
 * Drives the add-backup workflow through its view models against a started engine in a private
 * home, and checks what is left behind: profile, stores, data folders and stored secret. The usual
 * path runs from the source cards through the folder chooser to the settings page, where
 * handleDone starts a set-up that finishes in the background. The tests therefore poll with Until,
 * either on the page on top of the stack or on the fixture's ended_, which the workflow's end
 * callback fills in. A recording manager can be swapped into the local agent to see, refuse or
 * alter a set-up. Tear-down waits until the workflow is released and the sync queue is empty
 * before it stops the engine.
 */
#include "ui/workflows/AddBackupWorkflow.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "agents/VMRAgentBase.h"
#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "assets/AssetFolder.h"
#include "assets/AssetStore.h"
#include "assets/AssetStoreBase.h"
#include "assets/ServerConfiguration.h"
#include "assets/StorageLocation.h"
#include "assets/factories/StoreCreatorRegistry.h"
#include "core/text/StringConversions.h"
#include "core/text/UUID.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/ProfileSyncQueue.h"
#include "profiles/managers/SetupInfo.h"
#include "sources/imap/IMAPServerPresets.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "sources/thunderbird/store/TBStoreRegistration.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/RSAEncryption.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/TransferSettings.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/SettledModel.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "tests/ui/workflows/SecurityWorkflowTestSupport.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/ServerSourceSelectionWorkflow.h"

namespace {

using namespace VMRAppCommon;
namespace fs = std::filesystem;
using Status = DVWorkflowViewModel::WorkflowResultStatus;
using VelmoorUiTest::UiTest;

// The first-backup test expects exactly 300 assets from this Inbox, so the fixture and that number
// have to change together.
const fs::path kLocal300 = fs::path(VELMOOR_TB_FIXTURES) / "local-300";

// The page the user would see. When the top entry is itself a workflow, the answer is that
// workflow's own top page, one level down and no further. A nested workflow without pages answers
// its own entry, and an empty stack a default entry whose view matches no page name.
ViewStackEntry Top(const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    auto stack = workflow->GetStack();
    if (stack.empty())
        return {};
    ViewStackEntry top = stack.back();
    if (auto* nested = qobject_cast<DVWorkflowViewModel*>(top.model.get())) {
        auto inner = nested->GetStack();
        if (!inner.empty())
            return inner.back();
    }
    return top;
}

// Finds the message either directly on the page or inside the file dialog wrapper, and answers
// null for other pages and for an empty entry. The pointer is not owning: it lasts only while the
// page's model does.
SingleMessageViewModel* MessageOf(const ViewStackEntry& entry)
{
    if (auto* dialog = qobject_cast<DVFileDialogWrapperModel*>(entry.model.get()))
        return qobject_cast<SingleMessageViewModel*>(dialog->GetBaseViewModel());
    return qobject_cast<SingleMessageViewModel*>(entry.model.get());
}

// A page without a message gives an empty string, so this can be polled while the pages are still
// changing.
std::string MessageText(const ViewStackEntry& entry)
{
    auto* message = MessageOf(entry);
    return message ? message->property("desc").toString().toStdString() : std::string();
}

// One string per row in list order, either the title shown or the unique id that
// handleItemSelection takes. A null page gives an empty list, so a comparison fails instead of
// crashing.
std::vector<std::string> Rows(SelectionViewModel* page, bool titles)
{
    std::vector<std::string> rows;
    for (qint64 i = 0; page && i < page->GetItems()->GetCount(); ++i) {
        auto* item = qobject_cast<SelectionViewItem*>(page->GetItems()->getObjectAtIndex(i));
        rows.push_back(titles ? item->property("title").toString().toStdString() : item->GetUniqueId().toStdString());
    }
    return rows;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // caller goes on. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A profile folder as Thunderbird leaves it: its settings naming the local folders, and there the
// Inbox of the fixture.
void MakeThunderbirdProfile(const fs::path& folder)
{
    // "[ProfD]" stands for the profile's own folder, so the same settings work wherever a test
    // puts the profile.
    WriteFile(folder / "prefs.js",
              "user_pref(\"mail.server.server1.directory-rel\", \"[ProfD]Mail/Local Folders\");\n"
              "user_pref(\"mail.server.server1.name\", \"Local Folders\");\n"
              "user_pref(\"mail.server.server1.type\", \"none\");\n");
    const fs::path local = folder / "Mail" / "Local Folders";
    // Newer Thunderbird keeps its folder cache in JSON; the older Mork cache is left empty.
    WriteFile(folder / "panacea.dat", "");
    // The cache names the Inbox by the absolute path of its ".msf" file, so the text has to be
    // built for each folder and would not survive moving the profile.
    WriteFile(folder / "folderCache.json",
              "{\"" + (local / "Inbox.msf").string() + "\": {\"folderName\": \"Inbox\", \"flags\": 4096}}");
    fs::create_directories(local);
    // copy_file throws when the target exists, so a profile can be made only once per folder. The
    // small files above are simply overwritten, which lets a test start with a bare "prefs.js" and
    // complete it later.
    fs::copy_file(kLocal300 / "Inbox", local / "Inbox");
    fs::copy_file(kLocal300 / "Inbox.msf", local / "Inbox.msf");
}

// One section of "profiles.ini". Index 0, "default", "abc.default" and true give "[Profile0]",
// "Name=default", "IsRelative=1" and "Path=abc.default". The closing blank line lets sections be
// joined as they are.
std::string ProfileSection(int index, const std::string& name, const std::string& path, bool relative)
{
    return "[Profile" + std::to_string(index) + "]\nName=" + name + "\nIsRelative=" + (relative ? "1" : "0") +
           "\nPath=" + path + "\n\n";
}

// The engine's profile manager behind a wrapper that keeps every set-up record; `refused` answers
// a set-up without making it, `forced` replaces the manager's answer when it made the profile.
class RecordingManager : public IVMRProfileManager {
public:
    // Shares ownership of the real manager, so it stays alive while it is out of the agent. Apart
    // from SetupProfile, each call goes straight through to it.
    explicit RecordingManager(std::shared_ptr<IVMRProfileManager> real) : real_(std::move(real)) {}
    int SetupProfile(std::shared_ptr<VMRProfileSetupInfo> setup, std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                     std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                     bool notify, ProfilePtr& profile) override
    {
        {
            // The set-up worker writes the list while the test reads it. The lock covers the push
            // alone, so Setups can be called while a long set-up or the hook below is still
            // running.
            std::lock_guard<std::mutex> hold(lock_);
            setups_.push_back(setup);
        }
        // The record is already kept here, so a set-up refused below still shows up in Setups, and
        // a test can tell "refused" from "never asked".
        if (duringSetUp)
            duringSetUp();
        // Returns before the real manager is asked, so nothing is made and `profile` stays as the
        // caller passed it.
        if (refused != 0)
            return refused;
        const int result = real_->SetupProfile(setup, progress, cancel, logger, notify, profile);
        // Only a success is replaced. With forced at 5, a real 0 becomes 5 while a real failure of
        // 2 stays 2, so a test cannot mistake a failed set-up for an announced one.
        return result == 0 && forced != 0 ? forced.load() : result;
    }
    // Answers a copy taken under the lock, so the caller can walk it while the worker adds more.
    // The records themselves are shared with the manager.
    std::vector<std::shared_ptr<VMRProfileSetupInfo>> Setups()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return setups_;
    }
    int Initialize() override { return real_->Initialize(); }
    int Terminate() override { return real_->Terminate(); }
    ProfileList GetAdditionalProfiles() override { return real_->GetAdditionalProfiles(); }
    ProfileList GetProfiles(std::function<bool(ProfilePtr)> filter) override { return real_->GetProfiles(filter); }
    int RemoveProfile(std::string uid, bool deleteData) override { return real_->RemoveProfile(uid, deleteData); }
    ProfilePtr GetProfileByName(std::u16string name) override { return real_->GetProfileByName(name); }
    ProfilePtr GetProfile(std::string uid) override { return real_->GetProfile(uid); }
    int RenameProfile(std::string uid, std::u16string name) override { return real_->RenameProfile(uid, name); }
    std::u16string GetDataDirectory() override { return real_->GetDataDirectory(); }
    uint64_t GetProfileCount() override { return real_->GetProfileCount(); }
    ProfilePtr FindProfileForStore(std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store) override
    {
        return real_->FindProfileForStore(store);
    }
    std::u16string MakeUniqueProfileName(std::u16string name) override { return real_->MakeUniqueProfileName(name); }
    int OpenAllProfiles(std::shared_ptr<DraveneCommon::IProgressPresenter> progress,
                        std::shared_ptr<DraveneCommon::ICancelable> cancel, std::shared_ptr<DraveneCommon::ILogger> logger,
                        int openMode) override
    {
        return real_->OpenAllProfiles(progress, cancel, logger, openMode);
    }
    std::string GetUID() override { return real_->GetUID(); }

    // Zero switches refused and forced off. They are atomic because the test sets them on its own
    // thread and the worker reads them.
    std::atomic<int> refused {0};
    std::atomic<int> forced {0};
    // Runs on the set-up worker before the set-up; set before the set-up starts.
    std::function<void()> duringSetUp;

private:
    std::shared_ptr<IVMRProfileManager> real_;
    std::mutex lock_;
    std::vector<std::shared_ptr<VMRProfileSetupInfo>> setups_;
};

// Puts another profile manager in the local agent's place, under the agent's own lock; answers
// the one it replaced.
class AgentsProfileManager : VMRAgentBase {
public:
    // The agent's lock and manager are not public. Naming them through this derived class is
    // allowed, and since the base declares them, the resulting member pointers apply to any
    // VMRAgentBase. No object of this class is ever made.
    static std::shared_ptr<IVMRProfileManager> Swap(VMRAgentBase& agent, std::shared_ptr<IVMRProfileManager> manager)
    {
        std::lock_guard<std::recursive_mutex> hold(agent.*(&AgentsProfileManager::agentLock));
        // After the swap the parameter holds the manager that was in place, which is what the
        // caller gets back and has to keep if it wants to restore it.
        std::swap(agent.*(&AgentsProfileManager::profileManager), manager);
        return manager;
    }
};

// Each test gets a fresh home, config home, engine and workflow standing on its first page. SetUp
// and TearDown mirror each other: what is changed for the whole process, HOME and the store
// creators, is put back once the engine has stopped.
class AddBackup : public UiTest {
protected:
    void SetUp() override
    {
        // HOME exists in every environment: only its value changes, before the engine's threads.
        if (const char* old = std::getenv("HOME"))
            savedHome_ = old;
        ::setenv("HOME", home_.Path().c_str(), 1);
        UiTest::SetUp();
        // A failed start ends SetUp here and skips the test body, but TearDown still runs. That is
        // why it checks workflow_ for null and restores only as many creators as were saved.
        ASSERT_EQ(engine_.Start(), 0);
        // The program registers the mail clients' stores at start-up; the tests after this one find
        // the registry as it was.
        for (int type : {3, 4})
            savedCreators_.push_back(DraveneMIMEEngineCommon::FindSourceStoreCreator(type));
        DraveneMIMEEngineCommon::RegisterThunderbirdStoreCreators();
        workflow_ = AddBackupWorkflow::Make();
        // The callback holds a bare pointer to the fixture, one more reason for TearDown to wait
        // until the workflow is gone.
        workflow_->GetWorkflowViewModel()->OnWorkflowEnded([this](Status status) { ended_ = int(status); });
    }
    void TearDown() override
    {
        // Weak pointers taken before the reset show whether the workflow and its pages are really
        // released. An ownership cycle, or a worker that never lets go, makes the wait below fail.
        std::weak_ptr<DVWorkflowViewModel> pages = workflow_ ? workflow_->workflowViewModel : nullptr;
        std::weak_ptr<AddBackupWorkflow> workflow = workflow_;
        workflow_.reset();
        EXPECT_TRUE(Until([&] { return workflow.expired() && pages.expired(); }));
        // A finished workflow may have queued a first backup. It has to run out before the engine
        // and the temporary folders it works with go away.
        EXPECT_TRUE(Until([] { return ProfileSyncQueue().PendingCount() == 0; }));
        Drain();
        // The agent gets its own manager back before the engine stops, so it shuts down with the
        // manager it started with.
        if (recording_)
            AgentsProfileManager::Swap(*LocalAgent(), realManager_);
        engine_.Stop();
        for (size_t i = 0; i < savedCreators_.size(); ++i)
            DraveneMIMEEngineCommon::RegisterSourceStoreCreator(static_cast<int>(3 + i), savedCreators_[i]);
        UiTest::TearDown();
        ::setenv("HOME", savedHome_.c_str(), 1);
    }
    std::shared_ptr<DVWorkflowViewModel> Stack() const { return workflow_->workflowViewModel; }
    std::shared_ptr<VMRAgentBase> LocalAgent() const
    {
        // Null when the engine's agent is not a VMRAgentBase, which RecordSetUps passes on to its
        // caller.
        return std::dynamic_pointer_cast<VMRAgentBase>(engine_.Agent());
    }
    // The local agent's profile manager wrapped for the rest of the test.
    std::shared_ptr<RecordingManager> RecordSetUps()
    {
        auto agent = LocalAgent();
        if (!agent)
            return nullptr;
        // Meant to be called once per test. A second call would store the first wrapper in
        // realManager_, and TearDown would then put that wrapper back instead of the real manager.
        recording_ = std::make_shared<RecordingManager>(engine_.ProfileManager());
        realManager_ = AgentsProfileManager::Swap(*agent, recording_);
        return recording_;
    }
    // A new workflow on its first page, as a second "Setup a new backup now" gives.
    void Restart()
    {
        // Reset first: with the value of an earlier run still there, a wait for ended_ >= 0 would
        // succeed at once. The previous workflow is released when the new one is assigned.
        ended_ = -1;
        workflow_ = AddBackupWorkflow::Make();
        workflow_->GetWorkflowViewModel()->OnWorkflowEnded([this](Status status) { ended_ = int(status); });
    }
    bool UntilTop(const std::string& view)
    {
        // Compares the page Top finds, so a page inside a nested workflow counts as well. False
        // means the wait ran out, and callers then print the view or message that was there
        // instead.
        if (!Until([&] { return Top(Stack()).view == view; }))
            return false;
        VelmoorTest::Settled(Top(Stack()).model.get());
        return true;
    }
    fs::path ThunderbirdRoot() const { return home_.Path() / ".thunderbird"; }
    // The folders of the profile manager's data directory, where each profile has its own.
    std::vector<fs::path> DataFolders() const
    {
        std::vector<fs::path> folders;
        // Errors go into this code instead of being thrown. A data directory that cannot be opened
        // ends the loop at once and counts as having no folders, so a "before" list can be taken
        // when no profile exists yet.
        std::error_code error;
        const fs::path directory = DVPlatform::ToHostPath(engine_.ProfileManager()->GetDataDirectory());
        for (fs::directory_iterator entry(directory, error), end; !error && entry != end; entry.increment(error))
            if (entry->is_directory())
                folders.push_back(entry->path());
        return folders;
    }
    // From the first card to the settings page of the one profile of the private home.
    std::shared_ptr<ProfileSettingsViewModel> ToSettingsPage()
    {
        // With a single profile in the file, the workflow skips the list page and goes straight to
        // the folder chooser.
        WriteFile(ThunderbirdRoot() / "profiles.ini", ProfileSection(0, "default", "abc.default", true));
        // A test that restarts the workflow comes here again in the same home, and a second
        // MakeThunderbirdProfile on that folder would throw in copy_file.
        if (!fs::exists(ThunderbirdRoot() / "abc.default"))
            MakeThunderbirdProfile(ThunderbirdRoot() / "abc.default");
        workflow_->GetSourcePage()->handleItemSelection(QString::fromLatin1(AddBackupWorkflow::kThunderbird));
        EXPECT_TRUE(UntilTop("qrc:/StoreContentView.qml")) << Top(Stack()).view << MessageText(Top(Stack()));
        auto chooser = workflow_->GetFolderChooser();
        // The chooser can be on top before its button reads "Continue", so the click has to wait
        // for that title.
        if (!chooser || !Until([&] { return chooser->GetActionTitle() == QStringLiteral("Continue"); }))
            return nullptr;
        chooser->handleActionClicked();
        EXPECT_TRUE(UntilTop(ProfileSettingsViewModel::kView));
        // Null when another page is on top, so each caller checks the result before using it.
        return std::dynamic_pointer_cast<ProfileSettingsViewModel>(Top(Stack()).model);
    }
    void AddStorage(ProfileSettingsViewModel& settings, const std::string& spaceUID, const fs::path& folder)
    {
        // The folder exists even when the space UID names no space. In the failing set-up test the
        // unknown space is then the only thing wrong with the location.
        fs::create_directories(folder);
        const DVFileSystem::DVPath path(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                        DVPlatform::FromHostPath(folder.string()));
        BackupStoreEntry entry;
        // One entry becomes one storage store, and this one has a single location with a UUID of
        // its own. The zero right after the UUID is the location's replication mode, the place
        // where the replication test passes 2 and 3.
        entry.locations.push_back(
            std::make_shared<SpaceStorageLocation>(spaceUID, path, u"", 0, 0, 0, Utilities::GetUUID(), 0, 0));
        settings.BackupStores().push_back(entry);
    }

    std::shared_ptr<RecordingManager> recording_;
    // The manager that RecordSetUps took out of the agent, kept for TearDown to put back.
    std::shared_ptr<IVMRProfileManager> realManager_;
    // Members are destroyed in reverse order. The three folders come before the engine, so they
    // are still there when it is destroyed, and engine_ needs temp_ for its own path.
    VelmoorTest::TempDir home_;
    VelmoorTest::ScopedConfigHome config_;
    VelmoorTest::TempDir temp_;
    VelmoorTest::EngineStart engine_ {temp_ / "engine"};
    std::shared_ptr<AddBackupWorkflow> workflow_;
    // -1 while the workflow runs, afterwards its end status as a number. A workflow that merely
    // shows an error page still leaves -1 here.
    std::atomic<int> ended_ {-1};
    std::string savedHome_;
    std::vector<DraveneMIMEEngineCommon::SourceStoreCreator> savedCreators_;
};

// Each case starts and ends on the source cards, so the three share one workflow. The made-up id
// shows that a source the workflow does not know gets a message too instead of being ignored.
TEST_F(AddBackup, OffersFourSourcesAndSaysWhyOutlookAndPostboxCannotBeUsed)
{
    EXPECT_EQ(Top(Stack()).view, "qrc:/IconSelectionView.qml");
    EXPECT_EQ(Stack()->GetTitle(), QStringLiteral("Add New Backup"));
    EXPECT_EQ(Rows(workflow_->GetSourcePage().get(), false),
              (std::vector<std::string> {"microsoft.outlook.auto", "thunderbird.profile.auto", "postbox.profile.auto",
                                         "server"}));
    EXPECT_EQ(Rows(workflow_->GetSourcePage().get(), true),
              (std::vector<std::string> {"Microsoft Outlook", "Mozilla Thunderbird", "Postbox", "Email Server"}));

    struct Case {
        const char* id;
        const char* text;
        const char* icon;
    };
    for (const Case& c : {Case {"microsoft.outlook.auto", "It seems that Outlook is not installed on your system.",
                                "qrc:/Common/Resources/warning_64.png"},
                          Case {"postbox.profile.auto", "It seems that PostBox is not configured on your system.",
                                "qrc:/Common/Resources/error_64.png"},
                          Case {"no.such.source", "Unknown error occurred.", "qrc:/Common/Resources/error_64.png"}}) {
        SCOPED_TRACE(c.id);
        workflow_->GetSourcePage()->handleItemSelection(QString::fromLatin1(c.id));
        EXPECT_EQ(Top(Stack()).view, "qrc:/SingleMessageView.qml");
        EXPECT_EQ(MessageText(Top(Stack())), c.text);
        auto* message = MessageOf(Top(Stack()));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->property("icon").toString().toStdString(), c.icon);
        // The click takes the page off the stack, and the message may go with it, so the pointer
        // is not used after this.
        message->handleActionClicked();
        EXPECT_EQ(Top(Stack()).view, "qrc:/IconSelectionView.qml");
    }
}

TEST_F(AddBackup, ThunderbirdProfilesAreFoundListedOrRefused)
{
    // No "profiles.ini": the message offers a portable profile.
    workflow_->GetSourcePage()->handleItemSelection(QString::fromLatin1(AddBackupWorkflow::kThunderbird));
    // Here the message sits inside the file dialog wrapper, so MessageText and MessageOf have to
    // reach through it. The cases without a dialog use the plain message page.
    EXPECT_EQ(Top(Stack()).view, "qrc:/DVFileDialogWrapper.qml");
    EXPECT_EQ(MessageText(Top(Stack())), "It seems that Thunderbird is not configured on your system.");
    auto* dialog = qobject_cast<DVFileDialogWrapperModel*>(Top(Stack()).model.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(MessageOf(Top(Stack()))->property("auxButtonTitle").toString(), QStringLiteral("Browse Portable Profile"));
    EXPECT_TRUE(dialog->property("selectFolder").toBool());
    EXPECT_EQ(dialog->property("title").toString(), QStringLiteral("Browse Portable Profile"));

    // "prefs.js" alone is no portable profile.
    const fs::path portable = temp_ / "portable";
    WriteFile(portable / "prefs.js", "");
    // Calling handleAccepted stands for the user confirming the folder dialog, which hands over a
    // URL and not a path.
    dialog->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(portable.string())));
    EXPECT_EQ(Top(Stack()).view, "qrc:/SingleMessageView.qml");
    EXPECT_EQ(MessageText(Top(Stack())), "Unable to load a Thunderbird profile from the specified path.");
    MessageOf(Top(Stack()))->handleActionClicked();
    EXPECT_EQ(Top(Stack()).view, "qrc:/IconSelectionView.qml");

    // With "panacea.dat" too it opens.
    workflow_->GetSourcePage()->handleItemSelection(QString::fromLatin1(AddBackupWorkflow::kThunderbird));
    // The earlier dialog left the stack with its page, so it has to be fetched again before it is
    // used.
    dialog = qobject_cast<DVFileDialogWrapperModel*>(Top(Stack()).model.get());
    ASSERT_TRUE(dialog);
    // Same folder as before: the empty "prefs.js" is overwritten and the missing files are added.
    MakeThunderbirdProfile(portable);
    dialog->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(portable.string())));
    EXPECT_TRUE(UntilTop("qrc:/StoreContentView.qml")) << MessageText(Top(Stack()));
    // Two pages, the cards and the chooser. The portable profile's dialog is not left between
    // them, so one step back reaches the cards.
    EXPECT_EQ(Stack()->GetStackSize(), 2u);
    Stack()->handleBackClicked();
    EXPECT_EQ(Top(Stack()).view, "qrc:/IconSelectionView.qml");

    // A file without profiles.
    WriteFile(ThunderbirdRoot() / "profiles.ini", "[General]\nStartWithLastProfile=1\n");
    workflow_->GetSourcePage()->handleItemSelection(QString::fromLatin1(AddBackupWorkflow::kThunderbird));
    EXPECT_EQ(MessageText(Top(Stack())), "No Thunderbird profiles detected on your system.");
    MessageOf(Top(Stack()))->handleActionClicked();

    // Three profiles, relative and absolute, listed in file order.
    const fs::path absolute = temp_ / "elsewhere";
    MakeThunderbirdProfile(ThunderbirdRoot() / "b.second");
    MakeThunderbirdProfile(ThunderbirdRoot() / "a.first");
    MakeThunderbirdProfile(absolute);
    // Neither the names nor the paths are in alphabetical order, so the expected "Second", "Away",
    // "First" can only come from the order in the file.
    WriteFile(ThunderbirdRoot() / "profiles.ini", ProfileSection(0, "Second", "b.second", true) +
                                                      ProfileSection(1, "Away", absolute.string(), false) +
                                                      ProfileSection(2, "First", "a.first", true));
    workflow_->GetSourcePage()->handleItemSelection(QString::fromLatin1(AddBackupWorkflow::kThunderbird));
    EXPECT_EQ(Top(Stack()).view, "qrc:/ListSelectionView.qml");
    auto* list = qobject_cast<SelectionViewModel*>(Top(Stack()).model.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("title").toString(), QStringLiteral("Please select your desired Thunderbird profile:"));
    EXPECT_EQ(Rows(list, true), (std::vector<std::string> {"Second", "Away", "First"}));
    // A row's id is the full path of its profile. Relative paths are resolved against the folder
    // holding "profiles.ini", while the absolute one is taken as it stands.
    EXPECT_EQ(Rows(list, false),
              (std::vector<std::string> {(ThunderbirdRoot() / "b.second").string(), absolute.string(),
                                         (ThunderbirdRoot() / "a.first").string()}));
    list->handleItemSelection(QString::fromStdString(absolute.string()));
    EXPECT_TRUE(UntilTop("qrc:/StoreContentView.qml"));
}

// A portable profile as a current Thunderbird leaves it opens whatever its folder cache: only
// "folderCache.json", an empty "panacea.dat" beside it, or an empty "panacea.dat" alone (no folder
// cache: the mail directories are walked). The chooser lists the Inbox each time.
TEST_F(AddBackup, APortableProfileWithoutAMorkFolderCacheOpens)
{
    struct Case {
        const char* what;
        bool json;
        bool panacea;
    };
    int index = 0;
    for (const Case& c : {Case {"folderCache.json alone", true, false}, Case {"both, panacea.dat empty", true, true},
                          Case {"an empty panacea.dat alone", false, true}}) {
        SCOPED_TRACE(c.what);
        // Each case gets a new workflow and a folder of its own, since copy_file will not write
        // over an earlier profile. The home has no "profiles.ini", so the Thunderbird card leads
        // to the portable profile's dialog each time.
        Restart();
        const fs::path portable = temp_ / ("portable-" + std::to_string(index++));
        MakeThunderbirdProfile(portable);
        // The profile is made with both cache files and then loses those the case does not want.
        // In the third case only the empty "panacea.dat" is left, so the Inbox can be found only
        // by walking the directories.
        if (!c.json)
            fs::remove(portable / "folderCache.json");
        if (!c.panacea)
            fs::remove(portable / "panacea.dat");
        workflow_->GetSourcePage()->handleItemSelection(QString::fromLatin1(AddBackupWorkflow::kThunderbird));
        auto* dialog = qobject_cast<DVFileDialogWrapperModel*>(Top(Stack()).model.get());
        ASSERT_TRUE(dialog);
        dialog->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(portable.string())));
        ASSERT_TRUE(UntilTop("qrc:/StoreContentView.qml")) << MessageText(Top(Stack()));
        auto chooser = workflow_->GetFolderChooser();
        ASSERT_TRUE(chooser);
        // The names are read only once the button says "Continue", so that the walk does not see a
        // half-filled chooser.
        ASSERT_TRUE(Until([&] { return chooser->GetActionTitle() == QStringLiteral("Continue"); }));
        std::vector<std::string> names;
        chooser->IterateFoldersRecursive(
            [&](StoreFolderInfo* row) { names.push_back(row->GetName().toStdString()); });
        EXPECT_NE(std::find(names.begin(), names.end(), "Inbox"), names.end()) << ::testing::PrintToString(names);
        Stack()->handleBackClicked();
        ASSERT_TRUE(UntilTop("qrc:/IconSelectionView.qml"));
    }
}

TEST_F(AddBackup, AThunderbirdProfileBecomesABackupProfileWithItsFirstBackup)
{
    auto settings = ToSettingsPage();
    ASSERT_TRUE(settings);
    // The chooser ticked by the folders' attributes.
    int folders = 0;
    bool inboxTicked = false;
    std::string inboxId;
    workflow_->GetFolderChooser()->IterateFoldersRecursive([&](StoreFolderInfo* row) {
        auto folder = row->GetFolder();
        // Inside the lambda a failed ASSERT leaves only this call. The walk goes on with the next
        // row, and the checks after the loop still run.
        ASSERT_TRUE(folder);
        ++folders;
        // A folder is ticked exactly when none of the bits in 0x349 is set. Attributes of 0x40
        // share a bit with the mask and leave the row unticked; 0x2 shares none, so the row is
        // ticked.
        EXPECT_EQ(row->IsSelected(), (folder->GetAttributes() & 0x349) == 0) << row->GetName().toStdString();
        if (row->GetName() == QStringLiteral("Inbox")) {
            inboxTicked = row->IsSelected();
            // Kept so that the finished profile can be asked about this same folder further down.
            inboxId = folder->GetFolderId();
        }
    });
    EXPECT_GT(folders, 0);
    EXPECT_TRUE(inboxTicked);
    EXPECT_TRUE(workflow_->GetFolderChooser()->GetSelectionOptionState());

    EXPECT_EQ(settings->GetEditedName(), "Thunderbird Backup");
    const fs::path storage = temp_ / "storage";
    AddStorage(*settings, kLocalDiskSpaceUID, storage);
    // Returns while the set-up is still running in the background, so the result is read only
    // after ended_ has changed.
    settings->handleDone();
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; })) << Top(Stack()).view << MessageText(Top(Stack()));
    EXPECT_EQ(ended_.load(), int(Status::Completed));

    auto manager = engine_.ProfileManager();
    auto profile = manager->GetProfileByName(u"Thunderbird Backup");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->GetProfileType(), 0);
    EXPECT_EQ(profile->GetSourceType(), 3);
    // Role 0 is the source, 1 the backup storage and 2 the view cache. One of each is expected,
    // because one storage entry was added.
    ASSERT_EQ(profile->GetStores(0).size(), 1u);
    ASSERT_EQ(profile->GetStores(1).size(), 1u);
    ASSERT_EQ(profile->GetStores(2).size(), 1u);
    // The view cache lies in the profile's data folder, in a folder named after its store.
    const std::string previewUID = profile->GetStoreUID(profile->GetStores(2).front());
    auto previewLocations = profile->GetStoreLocations(previewUID);
    ASSERT_EQ(previewLocations.size(), 1u);
    const std::u16string previewPath = previewLocations.front()->GetPath().path;
    const std::u16string dataFolder = profile->GetDataDirectory();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the cache path begins with the data folder.
    EXPECT_EQ(previewPath.rfind(dataFolder, 0), 0u);
    EXPECT_NE(previewPath.find(DraveneStringUtilities::UTF8ToUTF16(previewUID)), std::u16string::npos);
    // Without security no store carries a key.
    for (int role : {0, 1, 2}) {
        const std::string uid = profile->GetStoreUID(profile->GetStores(role).front());
        // Bit 0 of the store flags marks a store protected with a key, the bit the encryption test
        // expects on role 1 alone.
        EXPECT_EQ(profile->GetStoreFlags(uid) & 1, 0u) << role;
    }
    int state = -1;
    ASSERT_FALSE(inboxId.empty());
    // The Inbox was ticked in the chooser, and the new profile has to report that choice as state
    // 1.
    EXPECT_TRUE(profile->GetFolderQueryStatus(inboxId, state));
    EXPECT_EQ(state, 1);

    // The first backup was queued and runs to its end: the Inbox's messages are in the view cache.
    auto backedUp = [&] { return profile->GetTotalAssetCount() > 0 && ProfileSyncQueue().PendingCount() == 0; };
    // Each Until has its own time limit, so up to six in a row give the backup longer than a
    // single wait. Both halves of the condition matter: assets are counted before the backup ends,
    // and an empty queue alone does not show that anything was stored.
    for (int wait = 0; wait < 6 && !backedUp(); ++wait)
        Until(backedUp);
    ASSERT_TRUE(backedUp());
    EXPECT_EQ(profile->GetTotalAssetCount(), 300u);
    EXPECT_FALSE(fs::is_empty(storage));
}

// With the application secured and encryption chosen, the storage stores are protected with the
// application's key; the source and the view cache are not.
TEST_F(AddBackup, AnEncryptedNewProfileProtectsItsStorageOnly)
{
    std::string publicKey;
    std::string privateKey;
    // Only the public key goes to the engine. The set-up can protect the storage without ever
    // seeing the private one.
    ASSERT_TRUE(DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicKey, privateKey));
    ASSERT_EQ(engine_.Security()->SetPublicKey(publicKey), 0);
    ASSERT_EQ(engine_.Security()->SetPassword("", "application password"), 0);
    auto settings = ToSettingsPage();
    ASSERT_TRUE(settings);
    AddStorage(*settings, kLocalDiskSpaceUID, temp_ / "storage");
    // Mode 1 chooses encryption. The public key and the password were set before the settings page
    // was opened, so the choice is made in an application that is already secured.
    settings->SetSecurityMode(1);
    settings->handleDone();
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; })) << Top(Stack()).view << MessageText(Top(Stack()));
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    auto profile = engine_.ProfileManager()->GetProfileByName(u"Thunderbird Backup");
    ASSERT_TRUE(profile);
    for (int role : {0, 1, 2}) {
        SCOPED_TRACE(role);
        ASSERT_EQ(profile->GetStores(role).size(), 1u);
        const std::string uid = profile->GetStoreUID(profile->GetStores(role).front());
        // Both outputs are declared anew for each role, so a key read for the storage at role 1
        // cannot be mistaken for one of the view cache at role 2.
        std::shared_ptr<std::vector<uint8_t>> key;
        std::string pem;
        profile->GetStoreEncryption(uid, key, pem);
        // The flag and the key have to agree: both present for role 1, both absent for roles 0 and
        // 2.
        EXPECT_EQ((profile->GetStoreFlags(uid) & 1) != 0, role == 1);
        EXPECT_EQ(key && !key->empty(), role == 1);
    }
}

TEST_F(AddBackup, AFailedSetUpLeavesNoProfileNorDataFolder)
{
    auto settings = ToSettingsPage();
    ASSERT_TRUE(settings);
    // Taken once the settings page is reached. Whatever the data directory held by then is
    // allowed, and the failed set-up must add nothing to it.
    const auto before = DataFolders();
    // A storage in a space that does not exist: the manager refuses the set-up.
    AddStorage(*settings, "no-such-space", temp_ / "storage");
    settings->handleDone();
    // The set-up fails in the background, so the message is polled for. Nothing has ended yet at
    // this point: the workflow waits for the user to close the page.
    ASSERT_TRUE(Until([&] {
        return MessageText(Top(Stack())) ==
               "An error occurred while setting up new profile. Please check for network issues or backup-locations "
               "accessible.";
    })) << Top(Stack()).view;
    EXPECT_EQ(engine_.ProfileManager()->GetProfileByName(u"Thunderbird Backup"), nullptr);
    EXPECT_EQ(engine_.ProfileManager()->GetProfileCount(), 0u);
    EXPECT_EQ(DataFolders(), before);
    auto* message = MessageOf(Top(Stack()));
    ASSERT_TRUE(message);
    // The text can be there before the button has its title, so the click waits for the title too.
    ASSERT_TRUE(Until([&] { return !message->property("actionTitle").toString().isEmpty(); }));
    message->handleActionClicked();
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    EXPECT_EQ(ended_.load(), int(Status::Cancelled));
}

// The first step back leads from the settings to the chooser, the second to the cards, and the
// third leaves the workflow from its first page. No set-up is started on the way, so no profile
// and no data folder may appear.
TEST_F(AddBackup, BackingOutOfTheSettingsWritesNothing)
{
    auto settings = ToSettingsPage();
    ASSERT_TRUE(settings);
    const auto before = DataFolders();
    Stack()->handleBackClicked();
    EXPECT_EQ(Top(Stack()).view, "qrc:/StoreContentView.qml");
    Stack()->handleBackClicked();
    Stack()->handleBackClicked();
    // Queued work runs now, so anything written late would still be seen by the checks below.
    Drain();
    EXPECT_EQ(engine_.ProfileManager()->GetProfileCount(), 0u);
    EXPECT_EQ(DataFolders(), before);
}

// The server step's completion keeps the secret under the account's key; a workflow that ends
// without a profile takes it back, and a type without a service stores nothing.
TEST_F(AddBackup, AServerAccountsSecretGoesWithAWorkflowThatMadeNoProfile)
{
    auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
    ASSERT_TRUE(keychain);
    auto unknown = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
    // A server type without a service to store under: the call fails with a message for the user,
    // and the account's key stays empty.
    unknown->ServerType = 7;
    std::u16string error;
    EXPECT_NE(workflow_->ServerAccountCompleted(unknown, "joe@example.com", "pw", error),
              DraveneCommon::OperationSuccess);
    EXPECT_EQ(error, u"Unknown error occurred.");
    EXPECT_TRUE(workflow_->GetServerAccount().secretKey.empty());

    auto imap = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
    imap->ServerType = 19;
    imap->ServerHostName = "mail.example.com";
    EXPECT_EQ(workflow_->ServerAccountCompleted(imap, "joe@example.com", "pw", error), DraveneCommon::OperationSuccess);
    // The key is built from the service and the account name, so the test can work it out itself
    // and compare it with what the workflow kept.
    const std::string key = DraveneMIMEEngineCommon::JoinAndEncodeBase64(
        DraveneMIMEEngineCommon::SecureStorageServices::kIMAPLogin, "joe@example.com");
    EXPECT_EQ(workflow_->GetServerAccount().secretKey, key);
    EXPECT_EQ(workflow_->GetServerAccount().serverDisplayName, u"mail.example.com");
    std::string stored;
    // The lookup gets a copy of the key, leaving the original as it was for the second lookup at
    // the end.
    std::string asked = key;
    EXPECT_EQ(keychain->GetValue(asked, stored, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(stored, "pw");

    // The account was completed by a direct call, so the cards are still on top and one step back
    // ends the workflow.
    Stack()->handleBackClicked();
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    EXPECT_EQ(ended_.load(), int(Status::Cancelled));
    // Emptied first, or the "pw" from the earlier lookup would still be there. The second call's
    // result is not checked, only that no secret comes back.
    stored.clear();
    asked = key;
    keychain->GetValue(asked, stored, nullptr, false, false, nullptr, nullptr);
    EXPECT_TRUE(stored.empty());
}

// "Email Server" runs the server-account step inside the workflow, without its own ribbon; once
// it completed, its account is opened as the source (here an account nobody answers).
TEST_F(AddBackup, TheServerStepsAccountIsOpenedAsTheSource)
{
    // SetUp registers only the Thunderbird creators, so a test that opens an IMAP source has to
    // add these itself.
    DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
    workflow_->GetSourcePage()->handleItemSelection(QString::fromLatin1(AddBackupWorkflow::kServer));
    auto step = workflow_->GetServerStep();
    ASSERT_TRUE(step);
    // Reads the outer stack directly because Top would step into the nested workflow and answer
    // its first page instead.
    EXPECT_EQ(Stack()->GetStack().back().view, DVWorkflowViewModel::kWorkflowView);
    EXPECT_FALSE(step->GetWorkflowViewModel()->GetShowRibbon());

    auto account = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
    account->ServerType = 19;
    account->ServerHostName = "127.0.0.1";
    // Nothing is expected to listen on port 1 of the local machine, so opening the account fails
    // without any outside network.
    account->Port = 1;
    std::u16string error;
    // Stands in for filling in the step's form. The account has to be in place before the step
    // ends, because that end is what makes the outer workflow open it.
    ASSERT_EQ(workflow_->ServerAccountCompleted(account, "joe@example.com", "pw", error),
              DraveneCommon::OperationSuccess);
    step->GetWorkflowViewModel()->EndWorkflow(Status::Completed);
    ASSERT_TRUE(Until([&] { return !MessageText(Top(Stack())).empty(); })) << Top(Stack()).view;
    // Which of the two messages appears depends on how the connection fails. The second is
    // compared by its beginning only, so text after it is allowed.
    EXPECT_TRUE(MessageText(Top(Stack())) ==
                    "Unable to load content from source. Please check internet connectivity and try again later." ||
                MessageText(Top(Stack())).rfind(
                    "Failed to load content from source. Please retry or choose a different backup source.", 0) == 0)
        << MessageText(Top(Stack()));
    // The failure is shown as a page inside the workflow, which is still running.
    EXPECT_EQ(ended_.load(), -1);
}

// The manager answers 5 for a profile it made and announced: as good as 0, so the profile, its
// data folder and its first backup stay.
TEST_F(AddBackup, AProfileTheManagerAnnouncedItselfIsKept)
{
    auto recording = RecordSetUps();
    ASSERT_TRUE(recording);
    // The real manager still makes the profile, and only its answer changes from 0 to 5. If the
    // workflow took 5 for a failure, it would remove the profile and the checks below would find
    // nothing.
    recording->forced = 5;
    auto settings = ToSettingsPage();
    ASSERT_TRUE(settings);
    AddStorage(*settings, kLocalDiskSpaceUID, temp_ / "storage");
    settings->handleDone();
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; })) << Top(Stack()).view << MessageText(Top(Stack()));
    EXPECT_EQ(ended_.load(), int(Status::Completed));
    ASSERT_EQ(recording->Setups().size(), 1u);
    auto profile = engine_.ProfileManager()->GetProfileByName(u"Thunderbird Backup");
    ASSERT_TRUE(profile);
    // The profile found by name is the one from the only recorded set-up, so it was not removed
    // and made again.
    EXPECT_EQ(profile->GetProfileUID(), recording->Setups().front()->profileUID);
    EXPECT_TRUE(fs::is_directory(DVPlatform::ToHostPath(profile->GetDataDirectory())));
    EXPECT_EQ(profile->GetStores(1).size(), 1u);
}

// Each storage location's replication mode: the settings' own choice for every location, or with
// -1 the mode each location carries.
TEST_F(AddBackup, StorageLocationsTakeTheSettingsReplicationModeOrTheirOwn)
{
    auto recording = RecordSetUps();
    ASSERT_TRUE(recording);
    // Only the record is looked at: the manager is not asked.
    recording->refused = 2;
    struct Case {
        int settingsMode;
        std::vector<int> expected;
    };
    const std::vector<int> own {2, 3};
    // The two locations carry modes 2 and 3. A setting of -1 keeps them as {2, 3}, 1 turns both
    // into {1, 1}, and 0 gives {0, 0}: zero is a real choice here and does not mean "not set".
    for (const Case& c : {Case {-1, {2, 3}}, Case {1, {1, 1}}, Case {0, {0, 0}}}) {
        SCOPED_TRACE(c.settingsMode);
        Restart();
        auto settings = ToSettingsPage();
        ASSERT_TRUE(settings);
        BackupStoreEntry entry;
        for (int mode : own) {
            const fs::path folder = temp_ / ("storage-" + std::to_string(mode));
            fs::create_directories(folder);
            const DVFileSystem::DVPath path(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                            DVPlatform::FromHostPath(folder.string()));
            entry.locations.push_back(std::make_shared<SpaceStorageLocation>(kLocalDiskSpaceUID, path, u"", 0, 0, 0,
                                                                             Utilities::GetUUID(), mode, 0));
        }
        // Both locations go into one entry, so the set-up has three stores and not four, with the
        // two modes side by side in the storage store.
        settings->BackupStores().push_back(entry);
        settings->SetReplicationMode(c.settingsMode);
        // The recorder keeps the set-ups of earlier cases too, so a new one shows only as a
        // growing count.
        const size_t before = recording->Setups().size();
        settings->handleDone();
        // The record is made before the refusal is answered, so a new record alone comes too
        // early. The message page has to be up as well, since it is clicked below.
        ASSERT_TRUE(Until([&] { return recording->Setups().size() > before && Top(Stack()).view == "qrc:/SingleMessageView.qml"; }));
        const auto setup = recording->Setups().back();
        // The stores stand in the set-up in role order: index 1 is the storage and index 2 the
        // view cache.
        ASSERT_EQ(setup->stores.size(), 3u);
        std::vector<int> modes;
        for (const auto& location : setup->stores[1]->locations)
            modes.push_back(location->replicationModeOverride);
        EXPECT_EQ(modes, c.expected);
        // The source and the view cache keep mode 0.
        EXPECT_EQ(setup->stores[2]->locations.at(0)->replicationModeOverride, 0);
        // Closing the message ends the workflow, so it is over before the next case restarts it.
        MessageOf(Top(Stack()))->handleActionClicked();
        ASSERT_TRUE(Until([&] { return ended_.load() >= 0; }));
    }
    EXPECT_EQ(engine_.ProfileManager()->GetProfileCount(), 0u);
}

// The server step's account as the workflow keeps it: an NTLM sign-in "user@domain@mail-domain"
// names "user@domain"; an Exchange account goes to the consumer service by its mail domain in any
// letter case, and the key stays the one the secret was stored under.
TEST_F(AddBackup, TheServerAccountIsNamedAndTypedByItsAddress)
{
    const auto consumers = DraveneMIMEEngineCommon::IMAPPresetDomainsOfType(26);
    ASSERT_FALSE(consumers.empty());
    std::string shouting = consumers.front();
    // Raises every second letter, so "example.com" would become "ExAmPlE.CoM". The cast to
    // unsigned char is there because toupper is undefined for negative values.
    for (size_t i = 0; i < shouting.size(); i += 2)
        shouting[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(shouting[i])));
    struct Case {
        int type;
        int authentication;
        std::string account;
        std::string kept;
        int keptType;
    };
    const int ntlm = DraveneMIMEEngineCommon::AuthenticationNTLM;
    const int password = DraveneMIMEEngineCommon::AuthenticationPassword;
    for (const Case& c : {Case {42, ntlm, "joe@corp.example@example.com", "joe@corp.example", 42},
                          Case {42, ntlm, "joe@example.com", "joe@example.com", 42},
                          Case {42, ntlm, "joe", "joe", 42},
                          Case {42, password, "joe@corp.example@example.com", "joe@corp.example@example.com", 42},
                          Case {42, password, "joe@" + shouting, "joe@" + shouting, 43},
                          Case {43, password, "joe@example.com", "joe@example.com", 42},
                          Case {43, password, "joe@" + consumers.back(), "joe@" + consumers.back(), 43},
                          Case {42, password, "joe@not" + consumers.front(), "joe@not" + consumers.front(), 42},
                          Case {19, ntlm, "a@b@example.com", "a@b", 19}}) {
        SCOPED_TRACE(c.account + " " + std::to_string(c.type));
        auto configuration = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
        configuration->ServerType = c.type;
        configuration->AuthenticationType = c.authentication;
        configuration->ServerHostName = "https://mail.example.com/EWS/Exchange.asmx";
        std::u16string error;
        // The cases share one workflow, and each call replaces the account kept by the one before.
        ASSERT_EQ(workflow_->ServerAccountCompleted(configuration, c.account, "pw", error),
                  DraveneCommon::OperationSuccess);
        const ServerAccountRecord kept = workflow_->GetServerAccount();
        EXPECT_EQ(kept.accountName, c.kept);
        ASSERT_TRUE(kept.configuration);
        EXPECT_EQ(kept.configuration->ServerType, c.keptType);
        const std::string key = DraveneMIMEEngineCommon::JoinAndEncodeBase64(ServerAccountService(c.type), c.account);
        EXPECT_EQ(kept.secretKey, key);
        // The configuration carries the key under which the secret is stored, not the password
        // itself.
        EXPECT_EQ(kept.configuration->AuthenticationToken, key);
    }
}

// The window closed while the profile is set up: the worker runs to its end without the pages'
// holders, and the profile is either whole or gone with its data folder.
TEST_F(AddBackup, ClosingTheWindowDuringTheSetUpLeavesAWholeProfileOrNone)
{
    auto settings = ToSettingsPage();
    ASSERT_TRUE(settings);
    const auto before = DataFolders();
    AddStorage(*settings, kLocalDiskSpaceUID, temp_ / "storage");
    // From here the set-up runs in the background, and releasing the workflow below races with it.
    // Either may win, so the test accepts both outcomes but nothing in between.
    settings->handleDone();
    std::weak_ptr<AddBackupWorkflow> workflow = workflow_;
    std::weak_ptr<DVWorkflowViewModel> pages = workflow_->workflowViewModel;
    // This pointer holds the settings page, so it has to go along with the workflow. Otherwise the
    // test itself would be keeping a part of the closed window alive.
    settings.reset();
    workflow_.reset();
    ASSERT_TRUE(Until([&] { return workflow.expired() && pages.expired(); }));
    // A profile that was made queues its first backup. The queue has to be empty before the result
    // is judged.
    ASSERT_TRUE(Until([] { return ProfileSyncQueue().PendingCount() == 0; }));
    auto profile = engine_.ProfileManager()->GetProfileByName(u"Thunderbird Backup");
    if (profile) {
        EXPECT_EQ(profile->GetStores(0).size(), 1u);
        EXPECT_EQ(profile->GetStores(1).size(), 1u);
        EXPECT_EQ(profile->GetStores(2).size(), 1u);
        EXPECT_TRUE(fs::is_directory(DVPlatform::ToHostPath(profile->GetDataDirectory())));
    } else {
        EXPECT_EQ(engine_.ProfileManager()->GetProfileCount(), 0u);
        EXPECT_EQ(DataFolders(), before);
    }
}

// "From Now Onwards" cancelled on the progress page while the profile is set up: the workflow ends
// cancelled and takes back the profile, its data folder and the account's secret.
TEST_F(AddBackup, ACancelledFromNowOnwardsLeavesNoProfileNorSecret)
{
    VelmoorTest::DovecotServer server;
    ASSERT_TRUE(server.Started());
    DVTransfer::SetExtraCABundle(server.CAFile().string());
    // A guard without an object: shared_ptr calls its deleter even for a null pointer, so the
    // extra certificate is taken back on each way out, failed assertions included.
    std::shared_ptr<void> untrust(nullptr, [](void*) { DVTransfer::SetExtraCABundle(""); });
    server.AddMessage("alice", "From: ann@example.org\r\nSubject: one\r\nMessage-ID: <one@example.org>\r\n\r\nBody\r\n", "");
    DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
    auto recording = RecordSetUps();
    ASSERT_TRUE(recording);
    std::weak_ptr<DVWorkflowViewModel> pages = Stack();
    // The recorder outlives the workflow and keeps this hook. A strong pointer here would hold the
    // pages, and TearDown would wait in vain for them to go.
    recording->duringSetUp = [pages] {
        auto stack = pages.lock();
        auto progress = stack ? std::dynamic_pointer_cast<ProgressViewModel>(Top(stack).model) : nullptr;
        // Runs on the worker after the set-up was recorded and before the real manager is asked,
        // so the cancel always falls in the middle of the set-up and needs no timing.
        if (progress)
            progress->Cancel();
    };
    workflow_->GetSourcePage()->handleItemSelection(QString::fromLatin1(AddBackupWorkflow::kServer));
    auto step = workflow_->GetServerStep();
    ASSERT_TRUE(step);
    auto account = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
    account->ServerType = 19;
    account->ServerHostName = "127.0.0.1";
    account->Port = server.ImapPort();
    account->SSLTSLType = 0;
    std::u16string error;
    ASSERT_EQ(workflow_->ServerAccountCompleted(account, "alice", "secret", error), DraveneCommon::OperationSuccess);
    // Noted now, because the workflow is expected to remove the secret when it ends.
    const std::string key = workflow_->GetServerAccount().secretKey;
    step->GetWorkflowViewModel()->EndWorkflow(Status::Completed);
    ASSERT_TRUE(UntilTop("qrc:/StoreContentView.qml")) << MessageText(Top(Stack()));
    auto chooser = workflow_->GetFolderChooser();
    ASSERT_TRUE(chooser && Until([&] { return chooser->GetActionTitle() == QStringLiteral("Continue"); }));
    chooser->handleActionClicked();
    ASSERT_TRUE(UntilTop(ProfileSettingsViewModel::kView));
    auto settings = std::dynamic_pointer_cast<ProfileSettingsViewModel>(Top(Stack()).model);
    ASSERT_TRUE(settings);
    AddStorage(*settings, kLocalDiskSpaceUID, temp_ / "storage");
    // Taken just before the set-up starts, so opening the source and choosing folders do not count
    // as changes.
    const auto before = DataFolders();
    settings->handleDone();
    // For this source handleDone first opens a question in the settings page's popup. Its second
    // button is the "From Now Onwards" answer, and the set-up starts only after that.
    auto* question = qobject_cast<SingleMessageViewModel*>(settings->GetPopupModel()->GetPopupViewModel());
    ASSERT_TRUE(question);
    question->handleAuxClicked();
    ASSERT_TRUE(Until([&] { return ended_.load() >= 0; })) << Top(Stack()).view << MessageText(Top(Stack()));
    EXPECT_EQ(ended_.load(), int(Status::Cancelled));
    // One record shows that the set-up had really begun. Without it, a cancel that came too early
    // would pass the checks below as well.
    ASSERT_EQ(recording->Setups().size(), 1u);
    // Looked up by the recorded UID, so a profile left under some other name would be noticed too.
    EXPECT_EQ(engine_.ProfileManager()->GetProfile(recording->Setups().front()->profileUID), nullptr);
    EXPECT_EQ(engine_.ProfileManager()->GetProfileCount(), 0u);
    EXPECT_EQ(DataFolders(), before);
    std::string stored;
    std::string asked = key;
    DraveneMIMEEngineCommon::GetSecureKeychainStorage()->GetValue(asked, stored, nullptr, false, false, nullptr, nullptr);
    EXPECT_TRUE(stored.empty());
}

// The activity centre's "Setup a new backup now" and the profile list's "New Backup" push the
// workflow, decorated, on the main window; going back from its first page ends it.
TEST_F(AddBackup, IsPushedOnTheMainWindowAndEndsFromItsFirstPage)
{
    auto shell = std::make_shared<VelmoorUiTest::RecordingShell>();
    SetActivityShell(shell);
    // Declared after the shell, so it runs first and unsets the global shell even when an
    // assertion ends the test early.
    std::shared_ptr<void> unset(nullptr, [](void*) { SetActivityShell(nullptr); });
    PushAddBackupWorkflow();
    ASSERT_EQ(shell->main->GetStackSize(), 1u);
    // This copy of the entry keeps the model alive for the raw pointer below, also after the
    // workflow has left the window's stack.
    const ViewStackEntry pushed = shell->main->GetStack().back();
    EXPECT_EQ(pushed.view, DVWorkflowViewModel::kDecorativeView);
    auto* pages = qobject_cast<DVWorkflowViewModel*>(pushed.model.get());
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->GetTitle(), QStringLiteral("Add New Backup"));
    EXPECT_TRUE(pages->GetShowRibbon());
    EXPECT_EQ(Top(shell->main).view, "qrc:/IconSelectionView.qml");
    pages->handleBackClicked();
    // The workflow may leave the window's stack only after the click has returned, so the empty
    // stack is waited for.
    EXPECT_TRUE(Until([&] { return shell->main->GetStackSize() == 0; }));
}

}  // namespace
