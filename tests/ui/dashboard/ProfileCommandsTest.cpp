// The commands of "My Backup Profiles" over profiles whose engine calls are recorded: what each
// command queues, removes, renames, opens and closes, the windows it pushes on the main window's
// stack, and the key file it writes.
#include "ui/dashboard/ProfilesListViewModel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "agents/security/AppSecurityManager.h"
#include "core/text/Base64.h"
#include "core/text/StringConversions.h"
#include "platform/HostPath.h"
#include "streams/security/RSAEncryption.h"
#include "tests/agents/usb/AgentDoubles.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dashboard/CommandWindows.h"
#include "tests/ui/dashboard/DashboardDoubles.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "tests/ui/workflows/SecurityWorkflowTestSupport.h"
#include "ui/dashboard/ProfileDataOpening.h"
#include "ui/dashboard/ProfileInfoItem.h"
#include "ui/dashboard/ProfileKeyExport.h"
#include "ui/dashboard/ProfileKeyFile.h"
#include "ui/finder/DatabaseFinderViewModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/AssetResolveWorkflow.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

namespace {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using DashboardTest::TestProfile;
using VelmoorUiTest::UiTest;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

// Reads the file in binary mode, so no byte is translated and sizes and contents can be compared
// exactly. A file that cannot be opened yields an empty string, not an error, so a caller sees it
// as a mismatch.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A profile whose backups, store openings and closings are counted; its opening can be held.
class CommandProfile : public TestProfile {
public:
    using TestProfile::TestProfile;
    // Does no work beyond the count, which is how the tests tell which profiles a backup command
    // reached.
    int SyncWithSource(bool) override
    {
        ++syncs;
        return 0;
    }
    // Counts the call before it can block, so a test can wait for opens to reach 1 and act while
    // the opening is still held. A held opening has to run on another thread than the test's,
    // since the test's thread is the one that calls Release.
    int OpenStores(std::shared_ptr<DraveneCommon::IProgressPresenter>, std::shared_ptr<DraveneCommon::ICancelable>,
                   int mode, bool) override
    {
        std::unique_lock<std::mutex> hold(gate);
        ++opens;
        lastMode = mode;
        // With holdOpening false the predicate is true at once and the call does not block. The
        // predicate also covers a Release that came before the wait and a spurious wake-up. The
        // wait gives up the gate while it sleeps, which lets Release take it.
        released.wait(hold, [this] { return !holdOpening; });
        return openResult;
    }
    int CloseStores() override
    {
        ++closes;
        return 0;
    }
    // The opening reads the stores once it has kept them for the finder.
    std::vector<std::shared_ptr<DraveneMIMEEngineCommon::AssetStoreBase>> GetStores(int role) override
    {
        ++storeReads;
        return TestProfile::GetStores(role);
    }
    void Release()
    {
        {
            // The flag changes under the gate, so a waiter cannot test it, miss the notification
            // and then sleep for good. The inner scope ends before notify_all, so the woken thread
            // finds the gate free. Releasing a profile that was not held has no effect.
            std::lock_guard<std::mutex> hold(gate);
            holdOpening = false;
        }
        released.notify_all();
    }
    // The key and the result come from the base class, but the public key is replaced by
    // publicKeyPEM whatever the result was. A test therefore chooses the PEM text that goes into
    // the exported file.
    int GetStoreEncryption(const std::string& uid, std::shared_ptr<std::vector<uint8_t>>& key,
                           std::string& publicKey) override
    {
        const int result = TestProfile::GetStoreEncryption(uid, key, publicKey);
        publicKey = publicKeyPEM;
        return result;
    }

    // The counters are atomic because worker threads raise them while the test thread polls them.
    std::atomic<int> syncs {0};
    std::atomic<int> opens {0};
    std::atomic<int> closes {0};
    std::atomic<int> storeReads {0};
    // Stays -1 until an opening has passed its mode in.
    std::atomic<int> lastMode {-1};
    std::mutex gate;
    std::condition_variable released;
    // Tests set this and openResult before they start the opening; afterwards the flag is changed
    // through Release, under the gate.
    bool holdOpening = false;
    int openResult = 0;
    std::string publicKeyPEM;
};

// The profile manager's removals and renames, with a failure forced for one profile.
class RecordingManager : public AgentDoubles::ProfileManager {
public:
    // Returns a copy of the list, so callers walk it without the lock. The filter runs while lock_
    // is held and must not call back into this manager, because std::mutex is not recursive. An
    // empty filter accepts each profile.
    VMRAppCommon::ProfileList GetProfiles(std::function<bool(VMRAppCommon::ProfilePtr)> filter) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        VMRAppCommon::ProfileList out;
        for (const auto& profile : list_)
            if (!filter || filter(profile))
                out.push_back(profile);
        return out;
    }
    VMRAppCommon::ProfilePtr GetProfile(std::string uid) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& profile : list_)
            if (profile->GetProfileUID() == uid)
                return profile;
        return nullptr;
    }
    // With deleteData the profile leaves the list. Without it the profile stays and gets bit 2 in
    // its flag word, the mark of an archived profile that the tests also pass to Add. An unknown
    // uid returns 2, the same code as a forced failure.
    int RemoveProfile(std::string uid, bool deleteData) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The attempt is recorded before its outcome is known, so a removal that fails still shows
        // in Removals. The test of several deletions relies on this to see that B was tried and C
        // was not.
        removals.push_back({uid, deleteData});
        if (uid == failing)
            return 2;
        for (auto at = list_.begin(); at != list_.end(); ++at) {
            if ((*at)->GetProfileUID() != uid)
                continue;
            if (deleteData)
                list_.erase(at);
            else
                std::static_pointer_cast<TestProfile>(*at)->flagWord |= 2;
            // Returning here matters after the erase, which has invalidated the iterator that the
            // loop would otherwise advance.
            return 0;
        }
        return 2;
    }
    // The profile is renamed in place under the lock, with no check that the name is free; the
    // caller gets a free one from MakeUniqueProfileName first. An unknown uid returns 2.
    int RenameProfile(std::string uid, std::u16string name) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& profile : list_)
            if (profile->GetProfileUID() == uid)
                return std::static_pointer_cast<TestProfile>(profile)->SetProfileName(name);
        return 2;
    }
    // As the engine's: " (N)" appended while another profile has the name.
    std::u16string MakeUniqueProfileName(std::u16string name) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Relies on the lock taken above and walks list_ directly. Calling GetProfiles or
        // GetProfile from here would lock the same mutex twice.
        auto taken = [&](const std::u16string& candidate) {
            for (const auto& profile : list_)
                if (profile->GetProfileName() == candidate)
                    return true;
            return false;
        };
        std::u16string candidate = name;
        // The number is added to the requested name, not to the last candidate, so suffixes do not
        // pile up. With "Mail - Archived" taken, n = 1 gives "Mail - Archived (1)"; if that is
        // taken too, the next try is "Mail - Archived (2)".
        for (int n = 1; taken(candidate); ++n)
            candidate = name + u" (" + DraveneStringUtilities::UTF8ToUTF16(std::to_string(n)) + u")";
        return candidate;
    }
    void Append(const VMRAppCommon::ProfilePtr& profile)
    {
        std::lock_guard<std::mutex> hold(lock_);
        // RemoveProfile and RenameProfile cast the entries to TestProfile without a check, so what
        // is appended must derive from it.
        list_.push_back(profile);
    }
    // Hands out a copy made under the lock, since removals are recorded while a worker may still
    // be running.
    std::vector<std::pair<std::string, bool>> Removals()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return removals;
    }

    // The uid whose removal is refused. Tests write it without the lock, so it has to be set
    // before the command that starts the removal.
    std::string failing;

private:
    std::mutex lock_;
    VMRAppCommon::ProfileList list_;
    std::vector<std::pair<std::string, bool>> removals;
};

// Fixture that puts a single agent, "local-agent", behind the global agent manager and a recording
// shell behind the global activity shell. The list model under test then finds its profiles in
// RecordingManager, and the windows it opens land on a stack the tests can read.
class ProfileCommands : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The global manager is kept so that TearDown can put it back and later tests do not see
        // this one's agents.
        previous_ = GetAgentManager();
        agents = std::make_shared<AgentDoubles::AgentManager>();
        agent = std::make_shared<AgentDoubles::Agent>("local-agent");
        agent->profiles = manager;
        // The map key is the id that the commands are given; any other id stands for an unknown
        // agent.
        agents->agents["local-agent"] = agent;
        SetAgentManager(agents);
        SetActivityShell(shell);
    }
    void TearDown() override
    {
        // Events still queued may hold a window, so they are delivered before the check below.
        Drain();
        // The test body's own pointers are gone by now. A closed window that is still alive is
        // therefore held by something else, such as a callback that captured it, and this check
        // turns that leak into a failure.
        EXPECT_TRUE(Until([&] { return seen_.ClosedOnesGone(shell->main); })) << "a closed window is still held";
        SetActivityShell(nullptr);
        SetAgentManager(previous_);
        UiTest::TearDown();
    }
    // The uid is derived from the name, so "Mail" becomes "uid-Mail", the form the tests pass to
    // the commands. Two profiles of one name would share a uid; a test that needs such a pair
    // creates the second by hand. A flags value of 2 makes an archived profile.
    std::shared_ptr<CommandProfile> Add(const std::u16string& name, int type = ProfileKindBackup, uint64_t flags = 0)
    {
        auto profile = std::make_shared<CommandProfile>(name, "uid-" + DraveneStringUtilities::UTF16ToUTF8(name), type);
        profile->flagWord = flags;
        manager->Append(profile);
        return profile;
    }
    // The callback accepts each agent and profile pair, so nothing is filtered out of the list.
    // Drain delivers the queued events before the tests look for cards.
    std::shared_ptr<ProfilesListViewModel> Open()
    {
        auto model = MakeViewModel<ProfilesListViewModel>(
            [](std::shared_ptr<IVMRAgent>, std::shared_ptr<IVMRProfile>) { return true; });
        Drain();
        return model;
    }
    // The result follows the order of the names, not of the cards, and the order matters: a
    // multiple delete names the first item in its title and removes in this order. A name without
    // a card adds nothing. The pointers do not own the cards, so the list must outlive them.
    QList<QObject*> Items(const std::shared_ptr<ProfilesListViewModel>& list, std::vector<std::string> names)
    {
        QList<QObject*> out;
        for (const auto& name : names)
            for (qint64 at = 0; at < list->ProfileItems()->GetCount(); ++at) {
                QObject* item = list->ProfileItems()->getObjectAtIndex(at);
                if (item->property("profileName").toString().toStdString() == name)
                    out.push_back(item);
            }
        return out;
    }
    // The windows pushed on the main window, bottom first.
    std::vector<std::shared_ptr<DVWorkflowViewModel>> Windows()
    {
        // Windows seen through Record are the ones TearDown checks for leaks. The returned
        // pointers keep the windows alive, which is why the tests reset theirs once they are done
        // with them.
        return seen_.Record(DashboardTest::WindowsOn(shell->main));
    }
    static std::string TopView(const std::shared_ptr<DVWorkflowViewModel>& window) { return DashboardTest::TopViewOf(window); }
    // Gives null when the top page is not a Model, so callers test the pointer; the search for a
    // nested workflow ends on that null.
    template <class Model>
    static std::shared_ptr<Model> Top(const std::shared_ptr<DVWorkflowViewModel>& window)
    {
        return DashboardTest::TopOf<Model>(window);
    }
    static std::string Text(QObject* model, const char* name) { return DashboardTest::TextOf(model, name); }

    // Created with the fixture, before SetUp runs, so SetUp can hand it to the agent and the
    // derived fixtures can add profiles to it.
    std::shared_ptr<RecordingManager> manager = std::make_shared<RecordingManager>();
    std::shared_ptr<AgentDoubles::AgentManager> agents;
    std::shared_ptr<AgentDoubles::Agent> agent;
    std::shared_ptr<VelmoorUiTest::RecordingShell> shell = std::make_shared<VelmoorUiTest::RecordingShell>();

private:
    std::shared_ptr<IVMRAgentManager> previous_;
    DashboardTest::SeenWindows seen_;
};

TEST_F(ProfileCommands, BackupCommandsQueueOnlyWhatTheyShould)
{
    auto mail = Add(u"Mail");
    auto work = Add(u"Work");
    auto archived = Add(u"Old", ProfileKindBackup, 2);
    auto imported = Add(u"Imported", ProfileKindImport);
    auto opened = Add(u"Opened", ProfileKindArchive);
    auto list = Open();

    list->handleBackupAllNow();
    EXPECT_TRUE(Until([&] { return mail->syncs.load() == 1 && work->syncs.load() == 1; }));
    // That something does not happen cannot be waited for. The expected backups are awaited first,
    // then this pause gives a wrongly queued one time to show in the counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(archived->syncs.load(), 0) << "archived profiles are left alone";
    EXPECT_EQ(imported->syncs.load(), 0);
    EXPECT_EQ(opened->syncs.load(), 0);

    // Backup All passed over the import profile, but a command that names it runs it: the kind
    // restricts the general command, not the direct one.
    list->handleBackupNow("local-agent", "uid-Imported");
    EXPECT_TRUE(Until([&] { return imported->syncs.load() == 1; }));
    // Unknown agent or profile: nothing at all.
    list->handleBackupNow("other-agent", "uid-Mail");
    list->handleBackupNow("local-agent", "uid-None");
    list->handleBackupStop("local-agent", "uid-None");

    // An opened archive chosen by hand is backed up too, although Backup All skipped it. The
    // foreign model and the null added below must be passed over without stopping the rest.
    QList<QObject*> selection = Items(list, {"Work", "Opened"});
    // Kept in a local because the selection holds a raw pointer, which must stay valid during the
    // call.
    auto stray = MakeViewModel<SingleMessageViewModel>("not a profile", "");
    selection.push_back(stray.get());
    selection.push_back(nullptr);
    list->handleBackupNowMultiple(selection);
    EXPECT_TRUE(Until([&] { return work->syncs.load() == 2 && opened->syncs.load() == 1; }));
    list->handleBackupNowMultiple({});

    // The cancel is counted within the call itself, so no wait is needed, and it must reach Work
    // alone.
    list->handleBackupStop("local-agent", "uid-Work");
    EXPECT_EQ(work->cancels.load(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Still 1 from Backup All: neither the command for the unknown agent nor the empty selection
    // started another backup of Mail.
    EXPECT_EQ(mail->syncs.load(), 1);
    EXPECT_EQ(mail->cancels.load(), 0);
    EXPECT_TRUE(Windows().empty()) << "backup commands open no window";
}

TEST_F(ProfileCommands, DeleteOffersArchiveOnlyForAnActiveBackupProfile)
{
    Add(u"Mail");
    Add(u"Old", ProfileKindBackup, 2);
    Add(u"Imported", ProfileKindImport);
    Add(u"Opened", ProfileKindArchive);
    auto list = Open();
    const std::string longText =
        "Click on \"Archive\" button to archive this profile. An archived profile will no longer participate in "
        "backup process, allowing you to preserve your data for future reference.\n\n\nIf you want to remove this "
        "profile from backup immediately then please click on \"Delete\" button. Deleting the profile will not "
        "delete (*.vlm) profile data.";
    const std::string shortText =
        "Deleting the profile will not delete (*.vlm) profile data. Are you sure you want to delete it ?";
    // One row for each kind of profile. Only the active backup profile, Mail, gets the long text
    // and the second button; the archived one shares the short text with the imported and opened
    // ones.
    struct Case {
        std::string name;
        std::string text;
        std::string aux;
    } cases[] = {{"Mail", longText, "Archive"}, {"Old", shortText, ""}, {"Imported", shortText, ""}, {"Opened", shortText, ""}};
    for (const auto& one : cases) {
        list->handleDelete("local-agent", QString::fromStdString("uid-" + one.name));
        auto windows = Windows();
        ASSERT_FALSE(windows.empty()) << one.name;
        auto window = windows.back();
        EXPECT_EQ(Utf8Text(window->GetTitle()), "Deleting profile : " + one.name);
        EXPECT_TRUE(window->GetShowRibbon());
        EXPECT_EQ(TopView(window), "qrc:/SingleMessageView.qml");
        auto message = Top<SingleMessageViewModel>(window);
        ASSERT_TRUE(message);
        EXPECT_EQ(Text(message.get(), "desc"), one.text) << one.name;
        EXPECT_EQ(Text(message.get(), "icon"), "qrc:/Common/Resources/trash_red_64.png");
        EXPECT_EQ(Text(message.get(), "actionTitle"), "Delete");
        EXPECT_EQ(Text(message.get(), "auxButtonTitle"), one.aux) << one.name;
        // The count-down runs in the view from this delay; Archive has none.
        EXPECT_EQ(message->property("actionDelay").toInt(), 5);
        window->EndWorkflow(Status::Cancelled);
        // Waits until the stack is shorter than the copy taken above, here from one window to
        // none. Otherwise the next pass could take the old window for its own.
        EXPECT_TRUE(Until([&] { return Windows().size() < windows.size(); }));
    }
    EXPECT_TRUE(manager->Removals().empty()) << "nothing is removed before a button is pressed";
    list->handleDelete("local-agent", "uid-None");
    EXPECT_TRUE(Windows().empty());
}

TEST_F(ProfileCommands, DeleteRemovesAndArchiveRenamesUniquely)
{
    Add(u"Mail");
    // Two profiles of one name: the second archive takes the next free name.
    auto secondUid = "uid-Mail2";
    {
        auto other = std::make_shared<CommandProfile>(u"Mail", secondUid);
        manager->Append(other);
    }
    Add(u"Gone");
    auto list = Open();

    // Opens the delete prompt, presses its second button and returns once the window is gone, so
    // two archives in a row do not overlap. The ASSERT inside leaves the lambda only, not the
    // test.
    auto archive = [&](const std::string& uid) {
        list->handleDelete("local-agent", QString::fromStdString(uid));
        auto window = Windows().back();
        std::weak_ptr<DVWorkflowViewModel> watched = window;
        Top<SingleMessageViewModel>(window)->handleAuxClicked();
        // Checked without waiting: the click itself puts the progress page on top, before the work
        // has ended.
        EXPECT_EQ(TopView(window), "qrc:/ProgressView.qml");
        auto progress = Top<ProgressViewModel>(window);
        ASSERT_TRUE(progress);
        EXPECT_EQ(Utf8Text(progress->GetMessage()), "Archiving profile, please wait ...");
        EXPECT_FALSE(progress->CanCancel());
        window.reset();
        EXPECT_TRUE(Until([&] { return Windows().empty(); })) << "the window goes when the work ends";
    };
    // Attached before the first archive, so the signal that follows the rename cannot be missed.
    QSignalSpy cardReads(list->ProfileItems()->getObjectAtIndex(0), SIGNAL(profileInfoChanged()));
    archive("uid-Mail");
    // The rename sends no notification: the cards are told to read their data again.
    EXPECT_TRUE(Until([&] { return cardReads.count() >= 1; }));
    // The first archive has taken "Mail - Archived", so this one must end as "Mail - Archived
    // (1)".
    archive(secondUid);
    EXPECT_EQ(DraveneStringUtilities::UTF16ToUTF8(manager->GetProfile("uid-Mail")->GetProfileName()), "Mail - Archived");
    EXPECT_EQ(DraveneStringUtilities::UTF16ToUTF8(manager->GetProfile(secondUid)->GetProfileName()),
              "Mail - Archived (1)");

    list->handleDelete("local-agent", "uid-Gone");
    auto window = Windows().back();
    Top<SingleMessageViewModel>(window)->handleActionClicked();
    auto progress = Top<ProgressViewModel>(window);
    ASSERT_TRUE(progress);
    EXPECT_EQ(Utf8Text(progress->GetMessage()), "Deleting profile, please wait ...");
    window.reset();
    EXPECT_TRUE(Until([&] { return Windows().empty(); }));
    EXPECT_EQ(manager->GetProfile("uid-Gone"), nullptr);
    // The flag tells the two buttons apart: archiving removes with false, which keeps the profile
    // and marks it, while deleting passes true and takes it off the list.
    EXPECT_EQ(manager->Removals(), (std::vector<std::pair<std::string, bool>> {
                                       {"uid-Mail", false}, {secondUid, false}, {"uid-Gone", true}}));
}

TEST_F(ProfileCommands, MultipleDeleteTextsAndItsStopAtTheFirstFailure)
{
    Add(u"A");
    Add(u"B");
    Add(u"C");
    auto list = Open();
    // An empty selection returns without a prompt.
    list->handleDeleteMultiple({});
    EXPECT_TRUE(Windows().empty());

    list->handleDeleteMultiple(Items(list, {"B"}));
    auto one = Windows().back();
    EXPECT_EQ(Utf8Text(one->GetTitle()), "Deleting profile : B");
    EXPECT_EQ(Text(Top<SingleMessageViewModel>(one).get(), "desc"),
              "Deleting the profile will not delete (*.vlm) profile data, are you sure you want to delete your profile ?");
    // Mail-like active backup profiles get an Archive button from the single delete, but the
    // multiple delete offers none, even for one selected profile.
    EXPECT_EQ(Text(Top<SingleMessageViewModel>(one).get(), "auxButtonTitle"), "");
    EXPECT_EQ(Top<SingleMessageViewModel>(one)->property("actionDelay").toInt(), 5);
    one->EndWorkflow(Status::Cancelled);
    one.reset();
    EXPECT_TRUE(Until([&] { return Windows().empty(); }));

    // Set after the cancelled prompt and before the next one, so it affects just the removal that
    // follows.
    manager->failing = "uid-B";
    list->handleDeleteMultiple(Items(list, {"A", "B", "C"}));
    auto three = Windows().back();
    // More than one item gives the first name and "+ others", so the title depends on the order
    // Items returns.
    EXPECT_EQ(Utf8Text(three->GetTitle()), "Deleting profiles : A + others");
    EXPECT_EQ(Text(Top<SingleMessageViewModel>(three).get(), "desc"),
              "Deleting a profile will not delete (*.vlm) profile data, are you sure you want to delete selected "
              "profiles ?");
    // Shared with the callback by value, so the callback stays valid whenever the window ends. The
    // -1 means no end was reported yet and is printed if the wait fails.
    auto ended = std::make_shared<std::atomic<int>>(-1);
    three->OnWorkflowEnded([ended](Status status) { *ended = static_cast<int>(status); });
    Top<SingleMessageViewModel>(three)->handleActionClicked();
    three.reset();
    EXPECT_TRUE(Until([&] { return Windows().empty(); }));
    EXPECT_TRUE(Until([&] { return ended->load() == static_cast<int>(Status::Failed); })) << ended->load();
    // A was removed and B was tried and refused, then the loop ended. C does not appear, so it was
    // not even attempted.
    EXPECT_EQ(manager->Removals(), (std::vector<std::pair<std::string, bool>> {{"uid-A", true}, {"uid-B", true}}))
        << "the removal stops at the failing second";
    // The removal of A stands: a later failure does not bring it back.
    EXPECT_EQ(manager->GetProfile("uid-A"), nullptr);
    EXPECT_NE(manager->GetProfile("uid-C"), nullptr);
}

TEST_F(ProfileCommands, LogWindowAndInstalledHandlers)
{
    Add(u"Mail");
    auto list = Open();
    list->handleLogClicked("local-agent", "uid-Mail");
    auto window = Windows().back();
    EXPECT_EQ(Utf8Text(window->GetTitle()), "Velmoor Profile Log - Mail");
    EXPECT_EQ(TopView(window), "qrc:/LogView.qml");
    auto* buttons = qobject_cast<ItemObjectList*>(window->GetRibbonButtons());
    // The count is asserted first, because the next lines read the button at index 0.
    ASSERT_EQ(buttons->GetCount(), 1);
    EXPECT_EQ(Text(buttons->getObjectAtIndex(0), "text"), "Clear Log");
    EXPECT_EQ(Text(buttons->getObjectAtIndex(0), "icon"), "qrc:/Common/Resources/trash_red_64.png");
    window->EndWorkflow(Status::Cancelled);
    window.reset();
    EXPECT_TRUE(Until([&] { return Windows().empty(); }));

    std::vector<std::string> handled;
    // An installed handler takes the place of the built-in reaction. The log command opened a
    // window above; from here on it calls the handler and leaves the window stack empty.
    list->SetLogHandler([&](std::shared_ptr<IVMRProfile> profile) { handled.push_back("log " + profile->GetProfileUID()); });
    list->SetProfileOpenHandler(
        [&](std::shared_ptr<IVMRProfile> profile) { handled.push_back("open " + profile->GetProfileUID()); });
    list->handleLogClicked("local-agent", "uid-Mail");
    list->handleProfileDoubleClicked("local-agent", "uid-Mail");
    // Compared right after the calls, so the handlers must run inside the commands and in their
    // order.
    EXPECT_EQ(handled, (std::vector<std::string> {"log uid-Mail", "open uid-Mail"}));
    EXPECT_TRUE(Windows().empty());
}

TEST_F(ProfileCommands, SettingsCompletedMakesEveryCardReadItsDataAgain)
{
    Add(u"Mail");
    Add(u"Work");
    auto list = Open();
    // One spy for each card, since the refresh must reach Work as well although the settings
    // belong to Mail. A QSignalSpy can be neither copied nor moved, hence the pointers.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (qint64 at = 0; at < list->ProfileItems()->GetCount(); ++at)
        spies.push_back(std::make_unique<QSignalSpy>(list->ProfileItems()->getObjectAtIndex(at),
                                                     SIGNAL(profileInfoChanged())));
    // Cancelled has to come first because the spies keep counting across both passes: 0 after the
    // cancelled one, then 1 after the completed one. In the other order the cancelled pass would
    // still see the earlier signal.
    for (Status status : {Status::Cancelled, Status::Completed}) {
        list->handleSettingsClicked("local-agent", "uid-Mail");
        auto window = Windows().back();
        EXPECT_EQ(Utf8Text(window->GetTitle()), "Backup Profile Settings");
        EXPECT_EQ(TopView(window), "qrc:/ProfileSettingsView.qml");
        window->EndWorkflow(status);
        window.reset();
        EXPECT_TRUE(Until([&] { return Windows().empty(); }));
        // Delivers signals still in the queue, so that a late or doubled one is included in the
        // count.
        Drain();
        for (const auto& spy : spies)
            EXPECT_EQ(spy->count(), status == Status::Completed ? 1 : 0);
    }
}

// View Data: every opening of the stores is closed once, whichever way the finder goes.
class DataOpening : public ProfileCommands {
protected:
    struct Shown {
        std::shared_ptr<DatabaseFinderViewModel> finder;
        std::atomic<int> backs {0};
    };
};

TEST_F(DataOpening, OpenedArchivesAreScannedOnlyWhenNotReindexing)
{
    // The three rows fix the choice of mode: a backup profile opens the view cache, a ready
    // archive opens everything but the source, and an archive that is being re-indexed falls back
    // to the view cache.
    struct Case {
        int type;
        int status;
        int mode;
    } cases[] = {{ProfileKindBackup, ProfileReady, ProfileOpenViewCache},
                 {ProfileKindArchive, ProfileReady, ProfileOpenAllButSource},
                 {ProfileKindArchive, ProfileReindexing, ProfileOpenViewCache}};
    for (const auto& one : cases) {
        // The profile is handed straight to OpenProfileData, so it need not be known to the
        // manager.
        auto profile = std::make_shared<CommandProfile>(u"Box", "box", one.type);
        profile->runStatus = one.status;
        std::shared_ptr<DatabaseFinderViewModel> kept;
        // The finder arrives through the callback, and the test keeps it alive. No handler is
        // given for Back, so pressing it must close the stores without one.
        OpenProfileData(profile, [&](const std::shared_ptr<DatabaseFinderViewModel>& finder) { kept = finder; }, nullptr);
        EXPECT_TRUE(Until([&] { return profile->opens.load() == 1; }));
        EXPECT_EQ(profile->lastMode.load(), one.mode) << one.type << " " << one.status;
        kept->handleBackClicked();
        EXPECT_TRUE(Until([&] { return profile->closes.load() == 1; }));
        kept.reset();
        // Dropping the finder is a second occasion on which the stores could be closed. The pause
        // lets such a second closing show before the count is read again.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(profile->closes.load(), 1) << "closed once";
    }
}

TEST_F(DataOpening, EveryOpeningIsClosedOnceOnEveryPath)
{
    // Back after the opening; the finder dropped after the opening; the finder dropped and Back
    // pressed while the stores were still opening; a failed opening.
    enum Path { BackAfter, DroppedAfter, DroppedDuring, BackDuring, OpenFails };
    for (Path path : {BackAfter, DroppedAfter, DroppedDuring, BackDuring, OpenFails}) {
        auto profile = std::make_shared<CommandProfile>(u"Box", "box");
        // Set before the opening starts. On these two paths the stores are still opening when Back
        // is pressed or the finder is dropped, and they stay so until Release below.
        profile->holdOpening = path == DroppedDuring || path == BackDuring;
        profile->openResult = path == OpenFails ? 2 : 0;
        std::shared_ptr<DatabaseFinderViewModel> kept;
        std::atomic<int> backs {0};
        // A weak pointer, so the test can see at the end that nothing keeps the finder alive.
        std::weak_ptr<DatabaseFinderViewModel> watched = OpenProfileData(
            profile, [&](const std::shared_ptr<DatabaseFinderViewModel>& finder) { kept = finder; }, [&] { ++backs; });
        EXPECT_TRUE(Until([&] { return profile->opens.load() == 1; })) << path;
        if (path == BackDuring || path == BackAfter) {
            // The opens count rises when an opening starts, so it cannot show that one has ended.
            // The first read of the stores can, and it keeps this path apart from BackDuring.
            if (path == BackAfter)
                EXPECT_TRUE(Until([&] { return profile->storeReads.load() > 0; })) << "the opening has ended";
            kept->handleBackClicked();
            // Back reports at once, even while the stores are still opening; their closing follows
            // later.
            EXPECT_EQ(backs.load(), 1);
        }
        // On the other paths the finder goes before Release. For the two held ones this means the
        // opening finishes with no finder left and still has to close what it opened.
        if (path != BackAfter)
            kept.reset();
        profile->Release();
        // An opening that failed has nothing to close, so for it a single closing would already be
        // wrong.
        const int expected = path == OpenFails ? 0 : 1;
        // With 0 expected this passes at once. The pause and the second comparison below are what
        // prove that no closing comes late, and likewise that one closing does not become two.
        EXPECT_TRUE(Until([&] { return profile->closes.load() == expected; })) << path;
        kept.reset();
        Drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(profile->closes.load(), expected) << "path " << path;
        EXPECT_TRUE(watched.expired()) << "path " << path;
    }
}

// The key file: two lines, owner-only, whole or not at all, and read back by the unlock.
class KeyExport : public ProfileCommands {
protected:
    // Makes a real RSA key pair and gives the profile one store with a known key, so an export can
    // be compared byte for byte. The ASSERT stops the set-up here if the openssl command is
    // missing or fails.
    void SetUp() override
    {
        ProfileCommands::SetUp();
        const std::string plain = (dir.Path() / "key.pem").string();
        ASSERT_EQ(std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + plain +
                               "' 2>/dev/null && openssl pkey -in '" + plain + "' -pubout -out '" + plain +
                               ".pub' 2>/dev/null")
                                  .c_str()),
                  0);
        publicPEM = ReadAll(plain + ".pub");
        profile = Add(u"Locked");
        auto& store = profile->AddStore("store", 1);
        store.key = std::make_shared<std::vector<uint8_t>>(32);
        // The bytes run 1, 8, 15 up to 31 * 7 + 1 = 218. They do not wrap and are all different,
        // so a shortened, shifted or reordered key cannot compare equal.
        for (size_t at = 0; at < 32; ++at)
            (*store.key)[at] = static_cast<uint8_t>(at * 7 + 1);
        // A copy of its own, so that a test can take the key away from the store and still know
        // what it was.
        key = *store.key;
        profile->publicKeyPEM = publicPEM;
    }
    // Returns the decoded bytes as a string, which can hold zero bytes and compares directly with
    // file contents. The decoder's result is not looked at; a bad line shows as a failed
    // comparison.
    std::string Decode(const std::string& line)
    {
        std::vector<uint8_t> out;
        DraveneStringUtilities::Base64Decode(std::vector<char>(line.begin(), line.end()), out);
        return std::string(out.begin(), out.end());
    }
    // Waits for the window that reports the export, presses Ok and returns its text once the
    // window is gone, so the next export starts with an empty stack. It returns an empty string if
    // no window comes. Because it waits, the file can be read as soon as it returns.
    std::string ResultText()
    {
        if (!Until([&] { return !Windows().empty(); }))
            return {};
        auto window = Windows().back();
        EXPECT_EQ(Utf8Text(window->GetTitle()), "Export Profile Key");
        auto message = Top<SingleMessageViewModel>(window);
        std::string text = message ? Text(message.get(), "desc") : std::string();
        if (message) {
            // The page is made on the writing worker; its button is set on the GUI thread.
            EXPECT_TRUE(Until([&] { return Text(message.get(), "actionTitle") == "Ok"; }));
            message->handleActionClicked();
        }
        window.reset();
        EXPECT_TRUE(Until([&] { return Windows().empty(); }));
        return text;
    }

    VelmoorTest::TempDir dir;
    std::string publicPEM;
    std::vector<uint8_t> key;
    std::shared_ptr<CommandProfile> profile;
};

TEST_F(KeyExport, TwoLinesOwnerOnlyOverALongerFileAndReadBackByTheUnlock)
{
    auto list = Open();
    const fs::path target = dir.Path() / "profile.key";
    // The old file is far longer than the new content and readable by others, so both left-over
    // bytes and left-over permissions would be noticed. The temporary stream is closed at the end
    // of the statement, before the export starts.
    std::ofstream(target) << std::string(20000, 'x') << "\n";
    ::chmod(target.c_str(), 0644);
    list->handleExportKey("local-agent", "uid-Locked", QUrl::fromLocalFile(QString::fromStdString(target.string())));
    // A search from position 0 that returns 0 means the text starts with this sentence; more may
    // follow it.
    EXPECT_EQ(ResultText().rfind("The profile key was saved to \"" + target.string() + "\".", 0), 0u);

    const std::string bytes = ReadAll(target);
    const size_t newline = bytes.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(bytes.find('\n', newline + 1), std::string::npos) << "exactly two lines, no final line break";
    // The search above also finds no second line break when the only one ends the file. This check
    // rules that case out.
    EXPECT_NE(bytes.back(), '\n');
    EXPECT_EQ(Decode(bytes.substr(0, newline)), std::string(key.begin(), key.end()));
    EXPECT_EQ(Decode(bytes.substr(newline + 1)), publicPEM);
    EXPECT_EQ(bytes, ProfileKeyFileText(key, publicPEM)) << "nothing of the longer file is left";
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. The result must be owner read
    // and write only, although the file was 0644 before.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    {
        // The second line must be a public key that openssl itself can parse, not just the text
        // that went in.
        std::ofstream(dir.Path() / "pub.pem") << Decode(bytes.substr(newline + 1));
        EXPECT_EQ(std::system(("openssl pkey -pubin -noout -in '" + (dir.Path() / "pub.pem").string() + "' 2>/dev/null")
                                  .c_str()),
                  0);
    }

    // The written file unlocks the store again.
    class Unlocking : public TestProfile {
    public:
        Unlocking() : TestProfile(u"Locked", "L1") { AddStore("store", 1); }
        // Accepts just the exported key for the store named "store", with the null check ahead of
        // the comparison. It keeps the text as well, so the test can see that the public key came
        // back from the file unchanged.
        int SetStoreSecurity(const std::string& uid, std::shared_ptr<std::vector<uint8_t>> given,
                             const std::string& text) override
        {
            accepted = uid == "store" && given && *given == expected;
            acceptedText = text;
            return accepted ? 0 : 2;
        }
        int ReIndex(bool) override { return 0; }
        std::vector<uint8_t> expected;
        std::string acceptedText;
        bool accepted = false;
    };
    auto locked = std::make_shared<Unlocking>();
    locked->expected = key;
    EXPECT_TRUE(ApplyProfileKeyFile(locked, locked->GetStores(1).front(), DVPlatform::FromHostPath(target.string())));
    EXPECT_TRUE(locked->accepted);
    EXPECT_EQ(locked->acceptedText, publicPEM);
}

TEST_F(KeyExport, FailuresAreReportedAndLeaveTheOldFile)
{
    auto list = Open();
    const fs::path folder = dir.Path() / "readonly";
    fs::create_directories(folder);
    // The folder is made read-only, not the file, which stays writable. A writer that overwrote
    // the file in place would succeed here, so this also checks that the export goes through a new
    // entry in the folder.
    const fs::path target = folder / "profile.key";
    std::ofstream(target) << "old key";
    ::chmod(folder.c_str(), 0555);
    // A user such as root can write despite the permission bits. The export may then succeed, so
    // the read-only case is judged only when the folder really refuses writes.
    const bool rootLike = ::access(folder.c_str(), W_OK) == 0;
    list->handleExportKey("local-agent", "uid-Locked", QUrl::fromLocalFile(QString::fromStdString(target.string())));
    // The result is awaited before the folder becomes writable again; the export runs on a worker
    // and could otherwise find the folder open.
    const std::string readOnly = ResultText();
    ::chmod(folder.c_str(), 0755);
    if (!rootLike) {
        EXPECT_EQ(readOnly.rfind("The profile key could not be saved to \"" + target.string() + "\": ", 0), 0u)
            << readOnly;
        EXPECT_EQ(ReadAll(target), "old key");
    }
    // Written afresh because the export above may have replaced the file for a user who is not
    // bound by the permissions. The checks below need the old content.
    std::ofstream(target, std::ios::trunc) << "old key";
    // A folder that is not there fails for every user.
    const fs::path nowhere = folder / "missing" / "profile.key";
    list->handleExportKey("local-agent", "uid-Locked", QUrl::fromLocalFile(QString::fromStdString(nowhere.string())));
    const std::string missing = ResultText();
    EXPECT_EQ(missing.rfind("The profile key could not be saved to \"" + nowhere.string() + "\": ", 0), 0u) << missing;
    // The export does not create the missing folder either.
    EXPECT_FALSE(fs::exists(nowhere));

    // A locked store holds no key: nothing is written, and the user is told.
    profile->stores.front().key.reset();
    list->handleExportKey("local-agent", "uid-Locked", QUrl::fromLocalFile(QString::fromStdString(target.string())));
    EXPECT_EQ(ResultText(), "The profile key is not available: the profile is locked or not open. Nothing was saved.");
    EXPECT_EQ(ReadAll(target), "old key");
    // No profile: nothing at all.
    list->handleExportKey("local-agent", "uid-None", QUrl::fromLocalFile(QString::fromStdString(target.string())));
    // A pause and a drain, since the absence of a result window cannot be waited for.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Drain();
    EXPECT_TRUE(Windows().empty());
}

// A writer killed at any point leaves the old file whole or the new one complete.
TEST_F(KeyExport, AKilledWriterLeavesOldOrNewWhole)
{
    const fs::path target = dir.Path() / "profile.key";
    const std::string old(5000, 'o');
    const std::string fresh = ProfileKeyFileText(key, publicPEM);
    // A fixed seed gives the same series of delays in each run.
    std::srand(113);
    for (int round = 0; round < 20; ++round) {
        // Each round starts again from the old content, since the round before may have left the
        // new one.
        std::ofstream(target, std::ios::trunc) << old;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child writes without end, so the signal finds it at work at whatever moment it
            // comes. It leaves this loop only by being killed and so does not return into the
            // test, where its copy of the fixture would be torn down.
            for (;;) {
                std::string why;
                ExportProfileKeyFile(profile, target.string(), why);
            }
        }
        // Between 0 and 2999 microseconds, so the kills fall at different points of the writing.
        std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 3000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Read after waitpid, when the child is gone and the file can no longer change. An empty
        // or partly written file equals neither text. Repeated writes do no harm, as each one
        // writes the same bytes.
        const std::string now = ReadAll(target);
        EXPECT_TRUE(now == old || now == fresh) << "round " << round << ": " << now.size() << " bytes";
    }
}

// Unlock: the set-up first when the application has no security, then the key prompt.
class Unlock : public KeyExport {
protected:
    // The base set-up comes first because it makes the public key that Secure uses. The key chain
    // lies in the test's own folder, so it starts without security.
    void SetUp() override
    {
        KeyExport::SetUp();
        security = std::make_shared<AppSecurityManager>(DraveneStringUtilities::UTF8ToWide((dir / "KeyChain").string()));
        SetAppSecurityManager(security);
    }
    void TearDown() override
    {
        // The global is cleared before the base class tears down the windows and agents; the
        // fixture's own pointer still holds the manager until the fixture goes.
        SetAppSecurityManager(nullptr);
        KeyExport::TearDown();
    }
    // Puts the current security manager into the secured state, as a finished set-up would. A
    // failed ASSERT ends this helper but not the test that called it.
    void Secure()
    {
        ASSERT_EQ(security->SetPublicKey(publicPEM), 0);
        ASSERT_EQ(security->SetPassword("", "Secret-Password-1"), 0);
        ASSERT_TRUE(security->IsSecured());
    }
    std::shared_ptr<AppSecurityManager> security;
};

// Accepts the key it was given for its backup store.
class LockedProfile : public CommandProfile {
public:
    using CommandProfile::CommandProfile;
    // A refused key returns 2 and is not counted, so unlocks gives the number of successful
    // unlocks alone. The null check has to come before the comparison, which reads through the
    // pointer.
    int SetStoreSecurity(const std::string& uid, std::shared_ptr<std::vector<uint8_t>> given, const std::string&) override
    {
        if (uid != "store" || !given || *given != expected)
            return 2;
        ++unlocks;
        return 0;
    }
    int ReIndex(bool) override
    {
        ++reindexes;
        return 0;
    }
    // Set by the test before the profile is used.
    std::vector<uint8_t> expected;
    std::atomic<int> unlocks {0};
    std::atomic<int> reindexes {0};
};

TEST_F(Unlock, WithoutSecurityTheSetUpComesFirstAndItsEndDecidesTheRestart)
{
    Add(u"Other");
    auto list = Open();
    const std::string setUpText =
        "You have chosen to unlock an encrypted profile so you must setup App Level Security before proceeding. This "
        "action is required only once.";
    // Cancelled set-up; completed set-up with the list gone; completed with the list there.
    enum Way { Cancelled, ListGone, Completed };
    // The order of the ways matters, as the second one destroys the list and the third has to open
    // a new one. The profile "Locked" comes from the KeyExport set-up.
    for (Way way : {Cancelled, ListGone, Completed}) {
        if (!list)
            list = Open();
        // Each way starts from an application without security.
        security = std::make_shared<AppSecurityManager>(
            DraveneStringUtilities::UTF8ToWide((dir / ("KeyChain" + std::to_string(way))).string()));
        SetAppSecurityManager(security);
        list->handleUnlock("local-agent", "uid-Locked");
        auto window = Windows().back();
        EXPECT_EQ(Utf8Text(window->GetTitle()), "Unlock Profile");
        auto message = Top<SingleMessageViewModel>(window);
        ASSERT_TRUE(message);
        EXPECT_EQ(Text(message.get(), "desc"), setUpText);
        EXPECT_EQ(Text(message.get(), "icon"), "");
        EXPECT_EQ(Text(message.get(), "actionTitle"), "Continue");
        message->handleActionClicked();
        auto setup = Top<DVWorkflowViewModel>(window);
        ASSERT_TRUE(setup) << "the set-up runs inside the unlock window";
        EXPECT_FALSE(setup->GetShowRibbon());
        // The list goes while its window is still open, so the end of the set-up must cope with a
        // list model that no longer exists.
        if (way == ListGone) {
            list.reset();
            Drain();
        }
        // Takes the place of filling in the set-up pages: the manager is secured directly, then
        // the set-up is ended as completed.
        if (way != Cancelled)
            Secure();
        setup->EndWorkflow(way == Cancelled ? Status::Cancelled : Status::Completed);
        setup.reset();
        message.reset();
        window.reset();
        // On the Completed way this passes at once, because a new window follows and the stack
        // need not become empty. That way is checked further down.
        EXPECT_TRUE(Until([&] { return Windows().empty() || way == Completed; }));
        Drain();
        if (way != Completed) {
            EXPECT_TRUE(Windows().empty()) << way;
            continue;
        }
        // Exactly one window, showing the file dialog page: the set-up must not remain beneath the
        // prompt.
        EXPECT_TRUE(Until([&] {
            auto now = Windows();
            return now.size() == 1 && TopView(now.back()) == "qrc:/DVFileDialogWrapper.qml";
        })) << "the key prompt follows the set-up";
    }
}

TEST_F(Unlock, TheKeyPromptAcceptsTheExportedFileAndReportsAWrongOne)
{
    // With security in place the unlock goes straight to the key prompt.
    Secure();
    auto locked = std::make_shared<LockedProfile>(u"Vault", "uid-Vault");
    locked->AddStore("store", 1);
    locked->expected = key;
    manager->Append(locked);
    auto list = Open();
    const fs::path good = dir.Path() / "good.key";
    std::ofstream(good, std::ios::binary) << ProfileKeyFileText(key, publicPEM);
    const fs::path wrong = dir.Path() / "wrong.key";
    // A well-formed file with the right length and public key but a different secret, 32 bytes of
    // 9. The refusal is therefore about the key itself, not about a file that cannot be read.
    std::ofstream(wrong, std::ios::binary) << ProfileKeyFileText(std::vector<uint8_t>(32, 9), publicPEM);

    list->handleUnlock("local-agent", "uid-Vault");
    auto window = Windows().back();
    EXPECT_EQ(Utf8Text(window->GetTitle()), "Unlock Profile");
    auto dialog = Top<DVFileDialogWrapperModel>(window);
    ASSERT_TRUE(dialog);
    // The dialog page wraps the prompt: the texts and buttons belong to the inner model, while the
    // file chooser's title and answer belong to the wrapper.
    auto* prompt = dialog->GetBaseViewModel();
    EXPECT_EQ(Text(prompt, "desc"), "Please provide the profile key to unlock the profile.");
    EXPECT_EQ(Text(prompt, "icon"), "qrc:/Common/Resources/lock_open_64.png");
    EXPECT_EQ(Text(prompt, "actionTitle"), "Browse");
    EXPECT_EQ(Text(prompt, "auxButtonTitle"), "Use Recovery Key");

    // The prompt is known here as a plain QObject, so its slot is called by name. It runs at once
    // on this thread, and the new title can be read on the next line.
    QMetaObject::invokeMethod(prompt, "handleAuxClicked");
    EXPECT_EQ(Text(dialog.get(), "title"), "Open Recovery Key");
    // Stands for the user choosing a file in the dialog. The wrong file goes through the recovery
    // button and the good one through Browse, so both ways in are used.
    dialog->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(wrong.string())));
    EXPECT_TRUE(Until([&] { return TopView(window) == "qrc:/SingleMessageView.qml"; }));
    auto error = Top<SingleMessageViewModel>(window);
    ASSERT_TRUE(error);
    EXPECT_EQ(Text(error.get(), "desc"), "Unable to unlock profile with the provided key.");
    EXPECT_EQ(Text(error.get(), "icon"), "qrc:/Common/Resources/error_64.png");
    EXPECT_EQ(Text(error.get(), "actionTitle"), "Ok");
    error->handleActionClicked();
    EXPECT_EQ(TopView(window), "qrc:/DVFileDialogWrapper.qml") << "Ok returns to the prompt";
    EXPECT_EQ(locked->unlocks.load(), 0);

    // The same prompt is used again: a wrong key must not use it up.
    QMetaObject::invokeMethod(prompt, "handleActionClicked");
    EXPECT_EQ(Text(dialog.get(), "title"), "Open Profile Key");
    dialog->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(good.string())));
    // The test lets go of its pages and window here, and prompt is not used after this.
    dialog.reset();
    error.reset();
    window.reset();
    EXPECT_TRUE(Until([&] { return Windows().empty(); }));
    EXPECT_EQ(locked->unlocks.load(), 1);
    EXPECT_TRUE(Until([&] { return locked->reindexes.load() == 1; })) << "a re-index follows the unlock";
}

TEST_F(ProfileCommands, UsbCopyOfAnUnknownAgentDoesNothingAndNotificationsClearOnce)
{
    auto list = Open();
    // No window and no notification may come of it, which the checks at the end cover.
    list->handleUSBCopy("no-such-agent");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    list->clearNotifications();
    // The second call finds an empty list and must leave it so.
    list->clearNotifications();
    EXPECT_EQ(list->TaskItems()->GetCount(), 0);
    EXPECT_TRUE(Windows().empty());
}

TEST_F(ProfileCommands, ResolveUncachedPushesTheResolvePageForAKnownProfileOnly)
{
    Add(u"Mail");
    auto list = Open();
    // The two calls fail on different parts: first a known agent with an unknown profile, then an
    // unknown agent with a uid that does exist.
    list->handleResolveUncached("local-agent", "uid-Missing");
    list->handleResolveUncached("no-such-agent", "uid-Mail");
    EXPECT_TRUE(Windows().empty()) << "a profile that is not found opens nothing";

    list->handleResolveUncached("local-agent", "uid-Mail");
    ASSERT_EQ(Windows().size(), 1U);
    auto window = Windows().back();
    EXPECT_EQ(Utf8Text(window->GetTitle()), "Resolve Uncached Warning");
    EXPECT_EQ(TopView(window), "qrc:/SingleMessageView.qml");
    // A plain pointer is enough because window, which is kept until after the click, holds the
    // page.
    auto* message = Top<SingleMessageViewModel>(window).get();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Text(message, "actionTitle"), "Continue");
    EXPECT_EQ(Text(message, "icon"), "qrc:/Common/Resources/info_blue_64.png");
    EXPECT_EQ(Text(message, "desc"), AssetResolveWorkflow::MessageText());
    // "Continue" ends the window, which leaves the main window's stack.
    message->handleActionClicked();
    window.reset();
    EXPECT_TRUE(Until([&] { return Windows().empty(); }));
}

// "New Backup" and "Import Data" open their own set-up windows, decorated, each starting on its
// choice of source; leaving that first page ends the window.
TEST_F(ProfileCommands, NewBackupAndImportDataOpenTheirWorkflows)
{
    auto list = Open();
    // Pairs a command, as a pointer to member, with the title its window must show, so both run
    // through the same steps.
    struct Case {
        void (ProfilesListViewModel::*command)();
        const char* title;
    };
    for (const Case& c : {Case {&ProfilesListViewModel::handleAddBackup, "Add New Backup"},
                          Case {&ProfilesListViewModel::handleImportData, "Import Data"}}) {
        SCOPED_TRACE(c.title);
        ((*list).*(c.command))();
        ASSERT_TRUE(Until([&] { return Windows().size() == 1; }));
        auto window = Windows().back();
        std::string title;
        // The title is read from the outer window and the page from the innermost workflow. The
        // loop goes down as long as the top page is itself a workflow, and stops when Top returns
        // null. The title is kept outside the lambda so that a failure can print the last one
        // seen.
        EXPECT_TRUE(Until([&] {
            // The import's window holds its source selection as a nested workflow.
            auto shown = window;
            while (auto inner = Top<DVWorkflowViewModel>(shown))
                shown = inner;
            title = Utf8Text(window->GetTitle());
            return title == c.title && !TopView(shown).empty();
        })) << title;
        // Ending the outer window is enough: the nested workflow is not ended separately, and the
        // stack must still become empty before the next command.
        window->EndWorkflow(Status::Cancelled);
        window.reset();
        EXPECT_TRUE(Until([&] { return Windows().empty(); }));
    }
}

}  // namespace
