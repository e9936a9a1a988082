// The restore branch of the retrieve workflow over a real MBOX backup made through the engine,
// into an account of a loopback Dovecot, driven as the views drive it; Python's imaplib reads
// what arrived.
#include <gtest/gtest.h>

#include <QMetaObject>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assets/ServerConfiguration.h"
#include "core/threads/ThreadHelpers.h"
#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "sources/ews/EWSStoreRegistration.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "streams/security/AuthenticationUIProvider.h"
#include "streams/security/SecureStorage.h"
#include "streams/security/SecureStorageKeys.h"
#include "streams/transfer/TransferSettings.h"
#include "tasks/AgentTaskServices.h"
#include "tasks/AppTaskManager.h"
#include "tasks/TaskServices.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/HttpsStandIn.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/tasks/TaskTestSupport.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/TaskDetailViewModel.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/framework/DestFolderSelectViewModel.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/RestoreTargets.h"
#include "ui/workflows/RetrieveWorkflow.h"
#include "ui/workflows/ServerSourceSelectionWorkflow.h"

namespace {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using VelmoorUiTest::UiTest;

// Runs a shell command and gives back its standard output. A non-zero exit status puts "command
// failed" in front of the output, which the callers look for at position 0 before they compare
// lines; error output is not collected here.
std::string RestoreRunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return "popen failed";
    char buffer[4096];
    size_t got = 0;
    // Reads to the end before pclose, so a long listing cannot leave the command blocked on a full
    // pipe.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    return status == 0 ? output : "command failed: " + output;
}

// One line per message of the account: mailbox, Message-ID, INTERNALDATE in UTC and the digest
// of BODY[] with line ends made LF, sorted; the same line form for the messages of an mbox file
// (its "mailbox" is "-", its date the Date header's). Blanks in mailbox names become "_".
constexpr char kListScript[] = R"PY(
import datetime, email, email.utils, hashlib, imaplib, mailbox, re, sys
def digest(data):
    return hashlib.sha256(data.replace(b"\r\n", b"\n").rstrip(b"\n")).hexdigest()
lines = []
if sys.argv[1] == "mbox":
    for data in (mailbox.mbox(sys.argv[2], create=False).get_bytes(k) for k in mailbox.mbox(sys.argv[2]).keys()):
        message = email.message_from_bytes(data)
        when = email.utils.parsedate_to_datetime(message["Date"]).astimezone(datetime.timezone.utc)
        lines.append(" ".join(["-", message["Message-ID"], when.strftime("%Y-%m-%dT%H:%M:%SZ"), digest(data)]))
else:
    m = imaplib.IMAP4("127.0.0.1", int(sys.argv[2])); m.login(sys.argv[3], sys.argv[4])
    for entry in m.list()[1]:
        name = re.match(rb"\(.*?\) \S+ (.*)", entry).group(1).strip(b"\x22").decode()
        count = int(m.select("\x22" + name + "\x22", readonly=True)[1][0])
        if count == 0: continue
        for part in m.fetch("1:*", "(INTERNALDATE BODY.PEEK[])")[1]:
            if not isinstance(part, tuple): continue
            when = re.search(rb"INTERNALDATE \x22([^\x22]*)\x22", part[0]).group(1).decode()
            when = datetime.datetime.strptime(when.strip(), "%d-%b-%Y %H:%M:%S %z").astimezone(datetime.timezone.utc)
            message = email.message_from_bytes(part[1])
            lines.append(" ".join([name.replace(" ", "_"), message["Message-ID"], when.strftime("%Y-%m-%dT%H:%M:%SZ"), digest(part[1])]))
print("\n".join(sorted(lines)))
)PY";

std::string ListMessages(const std::string& arguments)
{
    std::string script = kListScript;
    std::string quoted = "'";
    // Inside single quotes the shell takes everything literally except the quote itself. Each one
    // is therefore written as: close, escaped quote, open again; a'b becomes 'a'\''b'.
    for (char c : script)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    return RestoreRunCommand("/usr/bin/python3 -c " + quoted + " " + arguments);
}

// Holds the whole chain a restore needs: a Dovecot as target, a started engine with a finished
// MBOX backup as source, a task manager, and a host view model in which the task window opens. The
// tests drive a RetrieveWorkflow over it and let go of their own references before TearDown closes
// the manager and stops the engine.
class RestoreWorkflow : public UiTest {
protected:
    static constexpr int kMessages = 40;
    // How many messages the backed-up inbox holds.
    virtual int MessageCount() const { return kMessages; }

    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(server_.Started()) << VelmoorTest::ReadFile(server_.LogPath());
        DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
        // Lets the engine's transfers accept the certificate of the loopback server, which is
        // issued by a CA of the test's own.
        DVTransfer::SetExtraCABundle(server_.CAFile().string());
        fs::create_directories(mail_);
        {
            std::ofstream out(mail_ / "Inbox.mbox", std::ios::binary);
            for (int i = 0; i < MessageCount(); ++i) {
                // The dates differ in day, hour and minute, so a message stored under the date of
                // another shows up in the comparison. Message 30 gets day 1 + 30 % 28 = 3, hour 30
                // % 24 = 6 and minute 210 % 60 = 30: 03 Nov 06:30:07 +0100, which the listing
                // prints as 2026-11-03T05:30:07Z.
                char date[64];
                std::snprintf(date, sizeof date, "%s, %02d Nov 2026 %02d:%02d:07 +0100",
                              (i % 2) != 0 ? "Tue" : "Tue", 1 + i % 28, i % 24, (i * 7) % 60);
                // The "From " line opens a message in an mbox file, and the blank line after the
                // body closes it. The Message-ID carries the running number, which makes it unique
                // and lets the listings be paired.
                out << "From ann@example.org Mon Jan  5 09:00:00 2026\n"
                    << "From: ann@example.org\nTo: bob@example.org\nSubject: Note " << i << "\nMessage-ID: <r" << i
                    << "@example.org>\nDate: " << date << "\n\nBody of note " << i << ".\n\n";
            }
        }
        // The engine runs before its profile manager is asked for anything. SyncWithSource then
        // makes the backup that the workflows restore from.
        ASSERT_EQ(engine_.Start(), 0);
        auto setup = VelmoorTest::MBOXProfileSetup(mail_, temp_ / "stores");
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile_), 0);
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
        // The agent services and the manager are installed before any workflow exists, since the
        // workflow gets neither of them passed in.
        SetTaskAgentManager(MakeAgentTaskServices());
        manager_ = tasks_.OpenManager();
        ASSERT_TRUE(manager_);
        SetAppTaskManager(manager_);
        host_ = MakeViewModel<DVWorkflowViewModel>();
    }
    // Takes things down from the top: the views' pending work is drained, the manager is withdrawn
    // from the global place before it closes, and the profile is released before the engine that
    // made it stops.
    void TearDown() override
    {
        Drain();
        SetAppTaskManager(nullptr);
        if (manager_)
            manager_->Close();
        SetTaskAgentManager(nullptr);
        profile_.reset();
        // A second drain, for what closing the manager and releasing the profile may have posted
        // to the event loop while the engine is still there.
        Drain();
        engine_.Stop();
        DVTransfer::SetExtraCABundle("");
        UiTest::TearDown();
    }

    // The QML page on top of the stack, or an empty string when the stack is empty; the tests tell
    // by it which step the workflow has reached.
    static std::string TopView(const std::shared_ptr<DVWorkflowViewModel>& workflow)
    {
        auto stack = workflow->GetStack();
        return stack.empty() ? std::string() : stack.back().view;
    }
    // Waits up to six times as long as a single Until, for the steps that talk to a server. The
    // condition runs many times, so it must bear repetition; some of the lambdas passed in also
    // store what they found.
    bool Await(const std::function<bool()>& condition)
    {
        for (int round = 0; round < 6; ++round) {
            if (Until(condition))
                return true;
        }
        return false;
    }
    // The titles are read as Qt properties, the way a QML view reads them, so the class of the
    // items does not matter here.
    static std::vector<std::string> Titles(const std::shared_ptr<SelectionViewModel>& list)
    {
        std::vector<std::string> titles;
        auto* items = list->GetItems();
        for (qint64 i = 0; i < items->GetCount(); ++i)
            titles.push_back(items->getObjectAtIndex(i)->property("title").toString().toStdString());
        return titles;
    }

    // A backup profile "Alice" of the account, its password kept in the key chain.
    void SetUpAliceProfile(const std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration>& account,
                           VMRAppCommon::ProfilePtr& imapProfile)
    {
        // The password goes in before the profile is set up, under the token, which is the key
        // chain key for this kind of account. Tests that need a refused password overwrite the
        // same key afterwards.
        engine_.Keychain()->SetValue(account->AuthenticationToken, "secret");
        VelmoorTest::MBOXProfileOptions options;
        options.name = u"Alice";
        options.profileUID = "3f2504e0-4f89-41d3-9a0c-0305e82c3302";
        options.backupStoreUID = "3f2504e0-4f89-41d3-9a0c-0305e82c33ab";
        // Keeps this backup in a folder of its own beside that of the MBOX profile.
        auto setup = VelmoorTest::IMAPProfileSetup(account, temp_ / "imapstores", options);
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, imapProfile), 0);
    }

    // From the card's command, the account of a backup profile chosen as the target, past the
    // choice of what to restore: the target is opened next.
    void ChooseTheBackedUpAccount(const std::shared_ptr<RetrieveWorkflow>& workflow)
    {
        workflow->profiles = {profile_};
        auto view = workflow->GetWorkflowViewModel();
        workflow->GetModeList()->handleItemSelection("restore.");
        // The entry of a backed-up account has an id of the form "restore.server.upload|" plus the
        // account as XML. The entry for another account is the bare "restore.server.upload", which
        // the search for the bar passes over.
        auto* items = workflow->GetTargetList()->GetItems();
        std::string known;
        for (qint64 i = 0; i < items->GetCount() && known.empty(); ++i) {
            const std::string id = items->getObjectAtIndex(i)->property("uniqueId").toString().toStdString();
            if (id.rfind("restore.server.upload|", 0) == 0)
                known = id;
        }
        // A failed assertion leaves just this helper, so the callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_FALSE(known.empty());
        workflow->GetTargetList()->handleItemSelection(QString::fromStdString(known));
        ASSERT_TRUE(Await([&] { return TopView(view) == "qrc:/StoreContentView.qml"; })) << TopView(view);
        auto choice = workflow->GetFolderChoice();
        ASSERT_TRUE(choice);
        // Confirms the folder choice as it stands, which restores the whole backup.
        choice->handleActionClicked();
    }

    // From the card's command through the account entry to the destination picker.
    std::shared_ptr<RetrieveWorkflow> OpenAtDestination()
    {
        return OpenAtDestination(VelmoorTest::LoopbackAccount(server_.ImapPort(), "alice", "secret", true), "alice",
                                 "secret");
    }
    // Goes through the steps a user takes for an account without a backup: restore mode, "Email
    // Account", the server step, the choice of folders, then the picker. It returns a value, so it
    // cannot use the ASSERT macros; failures are recorded with EXPECT, and a missing step returns
    // early instead of being dereferenced.
    std::shared_ptr<RetrieveWorkflow> OpenAtDestination(
        std::shared_ptr<DraveneMIMEEngineCommon::ServerConfiguration> account, const std::string& user,
        const std::string& secret)
    {
        auto workflow = RetrieveWorkflow::Create(false);
        workflow->profiles = {profile_};
        // The workflow gets a weak reference to the host, so its callback does not keep the host
        // view model alive past the fixture.
        std::weak_ptr<DVWorkflowViewModel> host = host_;
        workflow->taskWindowHost = [host] { return host.lock(); };
        auto view = workflow->GetWorkflowViewModel();
        workflow->GetModeList()->handleItemSelection("restore.");
        EXPECT_EQ(TopView(view), "qrc:/DVFileDialogWrapper.qml");
        // With no server backup among the profiles the list has this single entry. Once there is
        // one, the entry is called "Other Email Account" and follows the known accounts.
        EXPECT_EQ(Titles(workflow->GetTargetList()), (std::vector<std::string> {"Email Account"}));
        workflow->GetTargetList()->handleItemSelection("restore.server.upload");
        auto step = workflow->GetServerAccountStep();
        EXPECT_TRUE(step);
        if (!step)
            return workflow;
        // As the server step ends once the connection test passed.
        step->ServerConfigurationCompleted(account, user, secret);
        EXPECT_TRUE(Await([&] { return TopView(view) == "qrc:/StoreContentView.qml"; })) << TopView(view);
        auto choice = workflow->GetFolderChoice();
        EXPECT_TRUE(choice);
        if (choice)
            choice->handleActionClicked();
        EXPECT_TRUE(Await([&] { return TopView(view) == "qrc:/DestFolderSelectView.qml"; })) << TopView(view);
        return workflow;
    }

    // The order of these members matters: mail_ and engine_ are built from temp_, so temp_ has to
    // stand above them. Destruction runs the other way, so the folder is removed after the things
    // that use it.
    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::LogCapture quiet_ {700};
    VelmoorTest::TempDir temp_;
    fs::path mail_ = temp_ / "mail";
    VelmoorTest::DovecotServer server_;
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
    VelmoorTaskTest::TaskFolder tasks_;
    std::shared_ptr<VelmoorTaskTest::TestTaskManager> manager_;
    std::shared_ptr<DVWorkflowViewModel> host_;
};

TEST_F(RestoreWorkflow, TheBackupArrivesInANewFolderOfTheEnteredAccountAndTheTaskWindowFollows)
{
    // Two earlier restores: the third folder is proposed.
    server_.Doveadm({"mailbox", "create", "-u", "alice", "INBOX.Velmoor-Restored"});
    server_.Doveadm({"mailbox", "create", "-u", "alice", "INBOX.Velmoor-Restored (1)"});
    auto workflow = OpenAtDestination();
    auto view = workflow->GetWorkflowViewModel();
    // The account entry stored the password under the account's key.
    EXPECT_EQ(RestoreServiceName(19), "orvane.velmoor.imaplogin");
    std::string secret;
    // The same key that AcceptRestoreAccount builds: the service of type 19 joined with the user
    // name.
    std::string key = DraveneMIMEEngineCommon::JoinAndEncodeBase64("orvane.velmoor.imaplogin", "alice");
    auto* keychain = DraveneMIMEEngineCommon::GetSecureKeychainStorage();
    ASSERT_NE(keychain, nullptr);
    EXPECT_EQ(keychain->GetValue(key, secret, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(secret, "secret");

    auto picker = std::dynamic_pointer_cast<DestFolderSelectViewModel>(view->GetActiveView());
    ASSERT_TRUE(picker);
    // The picker has already added a node for the proposed folder and chosen it. The two mailboxes
    // made above take the bare name and (1), which leaves (2).
    auto* chosen = qobject_cast<DVFolderSelectModel*>(picker->GetDestFolder());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetName().toStdString(), "Velmoor-Restored (2)");
    // The literal stands for two backslashes in a row: the path shown may not double its separator
    // where the new name joins the parent.
    EXPECT_EQ(chosen->GetPathDesc().count("\\\\"), 0) << chosen->GetPathDesc().toStdString();
    EXPECT_EQ(picker->property("title").toString().toStdString(), "Confirm the folder the data should be restored into:");
    EXPECT_EQ(picker->property("targetName").toString().toStdString(), "alice");

    // -1 is none of the result codes, so any value from 0 up means the workflow has ended. Atomic,
    // so that the callback may come on another thread than the one that polls.
    std::atomic<int> status {-1};
    view->OnWorkflowEnded([&status](DVWorkflowViewModel::WorkflowResultStatus code) { status = int(code); });
    QMetaObject::invokeMethod(picker.get(), "doneClicked");
    picker.reset();
    ASSERT_TRUE(Await([&] { return status.load() >= 0; }));
    EXPECT_EQ(status.load(), 0);
    // The task window is not a page of the workflow's own view: it is a workflow view model of its
    // own, pushed onto the host's stack.
    ASSERT_TRUE(Await([&] { return host_->GetStackSize() > 0; }));
    auto window = std::dynamic_pointer_cast<DVWorkflowViewModel>(host_->GetActiveView());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetTitle().toStdString(), "Task Log: Restoring data to alice");
    EXPECT_EQ(TopView(window), "qrc:/TaskDetailView.qml");

    // No separate wait for the task stands here: the workflow reported its end with 0, and by then
    // the messages must have arrived.
    const std::string restored = ListMessages("imap " + std::to_string(server_.ImapPort()) + " alice secret");
    const std::string source = ListMessages("mbox " + (mail_ / "Inbox.mbox").string());
    ASSERT_EQ(restored.rfind("command failed", 0), std::string::npos) << restored;
    ASSERT_EQ(source.rfind("command failed", 0), std::string::npos) << source;
    // Every message once, at its own date, with its bytes, in the proposed folder below the inbox.
    std::istringstream restoredLines(restored);
    std::istringstream sourceLines(source);
    std::string got;
    std::string want;
    int count = 0;
    // Both listings are sorted and the restored messages share one mailbox, so the lines of both
    // sides are ordered by Message-ID and can be walked in step.
    while (std::getline(sourceLines, want)) {
        ASSERT_TRUE(std::getline(restoredLines, got)) << restored;
        // The script turned the blanks of the mailbox name into "_", so the first blank ends the
        // name. "Velmoor-Restored (2)" therefore reads "Velmoor-Restored_(2)", and folders below
        // it match the prefix too.
        const std::string mailbox = got.substr(0, got.find(' '));
        EXPECT_EQ(mailbox.rfind("INBOX.Velmoor-Restored_(2)", 0), 0u) << got;
        // From the first blank on a line holds Message-ID, date and digest, which must agree; the
        // mailbox differs by design, being "-" for the mbox file.
        EXPECT_EQ(got.substr(got.find(' ')), want.substr(want.find(' '))) << got << "\n" << want;
        ++count;
    }
    EXPECT_EQ(count, kMessages);
    // Nothing may be left over, which rules out a message stored twice.
    EXPECT_FALSE(std::getline(restoredLines, got)) << got;
    workflow.reset();
    Drain();
}

TEST_F(RestoreWorkflow, ContinueWorkingEndsTheWorkflowAndTheTaskRunsToItsEnd)
{
    auto workflow = OpenAtDestination();
    auto view = workflow->GetWorkflowViewModel();
    auto picker = std::dynamic_pointer_cast<DestFolderSelectViewModel>(view->GetActiveView());
    ASSERT_TRUE(picker);
    std::atomic<int> status {-1};
    view->OnWorkflowEnded([&status](DVWorkflowViewModel::WorkflowResultStatus code) { status = int(code); });
    QMetaObject::invokeMethod(picker.get(), "doneClicked");
    picker.reset();
    std::shared_ptr<ProgressViewModel> progress;
    // The button gets this title once the restore can be left to itself, so the title is waited
    // for and not just the page.
    ASSERT_TRUE(Await([&] {
        progress = std::dynamic_pointer_cast<ProgressViewModel>(view->GetActiveView());
        return progress && progress->GetAuxButtonTitle() == "Continue Working";
    }));
    std::shared_ptr<AppTaskBase> task;
    // The task is taken from the manager while it is listed there, because after the click the
    // workflow no longer leads to it.
    ASSERT_TRUE(Await([&] {
        auto tasks = manager_->GetAppTasks();
        if (!tasks.empty())
            task = tasks.front();
        return task != nullptr;
    }));
    progress->handleAuxClicked();
    ASSERT_TRUE(Until([&] { return status.load() == 0; }));
    // The workflow is let go while the task goes on.
    std::weak_ptr<RetrieveWorkflow> weak = workflow;
    workflow.reset();
    progress.reset();
    // Waits as long as the state stays 4; the run has to leave it with 0.
    ASSERT_TRUE(VelmoorTaskTest::WaitForRuns(task, [&] { return task->GetState() != 4; }));
    EXPECT_EQ(task->GetState(), 0);
    ASSERT_TRUE(Await([&] { return weak.expired(); }));
    Drain();
    // Unlike the test before, no task window was opened in the host: the user chose to go on
    // working.
    EXPECT_EQ(host_->GetStackSize(), 0u);
    const std::string restored = ListMessages("imap " + std::to_string(server_.ImapPort()) + " alice secret");
    // The script prints one line per message, each closed by a line feed, so their number is the
    // number of messages.
    EXPECT_EQ(std::count(restored.begin(), restored.end(), '\n'), kMessages) << restored;
}

TEST_F(RestoreWorkflow, TheAccountListOffersTheAccountOfAServerBackupBesideAnother)
{
    auto account = VelmoorTest::LoopbackAccount(server_.ImapPort(), "alice", "secret", false);
    VMRAppCommon::ProfilePtr imapProfile;
    // The profile must exist before the workflow is created and the mode is chosen, since the
    // target list is filled from the profiles.
    ASSERT_NO_FATAL_FAILURE(SetUpAliceProfile(account, imapProfile));

    auto workflow = RetrieveWorkflow::Create(false);
    workflow->GetModeList()->handleItemSelection("restore.");
    auto list = workflow->GetTargetList();
    EXPECT_EQ(Titles(list), (std::vector<std::string> {"alice", "Other Email Account"}));
    auto* items = list->GetItems();
    ASSERT_EQ(items->GetCount(), 2);
    const std::string known = items->getObjectAtIndex(0)->property("uniqueId").toString().toStdString();
    ASSERT_EQ(known.rfind("restore.server.upload|", 0), 0u) << known;
    // The text after the first bar is the account in the form RestoreTargets writes, under the
    // same root element, and must read back by itself.
    auto back = DraveneMIMEEngineCommon::ServerConfiguration::FromXML(known.substr(known.find('|') + 1),
                                                                      "ServerRestoreAccount");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Port, server_.ImapPort());
    EXPECT_EQ(items->getObjectAtIndex(1)->property("uniqueId").toString().toStdString(), "restore.server.upload");
    // The profile belongs to the engine of the fixture and is let go before TearDown stops it.
    imapProfile.reset();
    workflow.reset();
    Drain();
}

// An account whose password the server refuses (changed since it was kept): the user is told
// that the sign-in failed, not that the account could not be accessed.
TEST_F(RestoreWorkflow, ARefusedPasswordSaysTheSignInFailed)
{
    auto account = VelmoorTest::LoopbackAccount(server_.ImapPort(), "alice", "secret", false);
    VMRAppCommon::ProfilePtr imapProfile;
    ASSERT_NO_FATAL_FAILURE(SetUpAliceProfile(account, imapProfile));
    // Changed just now, after the set-up: the profile was made with the right password, and the
    // restore is the first to meet the refusal. No presenter is installed here, so nobody can be
    // asked for a new one.
    engine_.Keychain()->SetValue(account->AuthenticationToken, "changed");

    auto workflow = RetrieveWorkflow::Create(false);
    auto view = workflow->GetWorkflowViewModel();
    ASSERT_NO_FATAL_FAILURE(ChooseTheBackedUpAccount(workflow));
    std::shared_ptr<SingleMessageViewModel> message;
    ASSERT_TRUE(Await([&] {
        message = std::dynamic_pointer_cast<SingleMessageViewModel>(view->GetActiveView());
        return message != nullptr;
    })) << TopView(view);
    EXPECT_EQ(message->property("desc").toString().toStdString(),
              "Login Failed. Please check authentication details and retry.");
    message.reset();
    imapProfile.reset();
    workflow.reset();
    Drain();
}

// The account of a backup profile whose kept password the server now refuses: the user is asked
// to sign in, as for a restore into any other account, and once signed in chooses the folder;
// the new password is kept for the account.
TEST_F(RestoreWorkflow, TheRefusedPasswordOfABackedUpAccountIsAskedFor)
{
    auto account = VelmoorTest::LoopbackAccount(server_.ImapPort(), "alice", "secret", false);
    VMRAppCommon::ProfilePtr imapProfile;
    ASSERT_NO_FATAL_FAILURE(SetUpAliceProfile(account, imapProfile));
    engine_.Keychain()->SetValue(account->AuthenticationToken, "changed");
    // Stands for the user at the sign-in prompt: leaves the user name as it came, types the right
    // password and confirms. The counter tells how often the prompt appeared.
    struct Alice : DraveneMIMEEngineCommon::IAuthenticationUIPresenter {
        std::atomic<int> asked {0};
        void BeginAuthenticationUI() override {}
        bool GetAuthenticationDetails(std::string&, std::string& secret, bool) override
        {
            ++asked;
            secret = "secret";
            return true;
        }
        void EndAuthenticationUI() override {}
        void ShowAuthenticationError() override {}
    };
    auto alice = std::make_shared<Alice>();
    DraveneMIMEEngineCommon::AuthenticationUIProvider::Instance().SetDefaultPresenter(alice);
    // The provider is shared by the whole process. The destructor removes the presenter even when
    // an assertion leaves the test early, so later tests do not get their prompts answered.
    struct Uninstall {
        ~Uninstall() { DraveneMIMEEngineCommon::AuthenticationUIProvider::Instance().SetDefaultPresenter(nullptr); }
    } uninstall;

    auto workflow = RetrieveWorkflow::Create(false);
    auto view = workflow->GetWorkflowViewModel();
    ASSERT_NO_FATAL_FAILURE(ChooseTheBackedUpAccount(workflow));
    // The target is opened: the folder picker follows, or a failure page.
    ASSERT_TRUE(Await([&] {
        return TopView(view) == "qrc:/DestFolderSelectView.qml" || TopView(view) == "qrc:/SingleMessageView.qml";
    })) << TopView(view);
    EXPECT_EQ(TopView(view), "qrc:/DestFolderSelectView.qml");
    // One prompt has to do: a second would mean that the entered password was not used when the
    // target was opened.
    EXPECT_EQ(alice->asked.load(), 1);
    std::string kept;
    std::string key = account->AuthenticationToken;
    // Read under the account's own key, where "changed" stood before: the entered password has
    // replaced it.
    EXPECT_EQ(engine_.Keychain()->GetValue(key, kept, nullptr, false, false, nullptr, nullptr), 0);
    EXPECT_EQ(kept, "secret");
    imapProfile.reset();
    workflow.reset();
    Drain();
}

// Needs neither server nor engine: the texts used here fail before a store could be opened, so the
// plain UI fixture is enough.
class RestoreTargetOpening : public UiTest {};

// The account comes back from its XML text; a text that does not read back leaves no store to
// open, and the user learns that the account could not be accessed.
TEST_F(RestoreTargetOpening, AnAccountThatDoesNotReadBackShowsTheAccessError)
{
    // The selection to restore is passed in directly, which skips the earlier pages and lets
    // OnTargetSelected be called as the first step.
    auto workflow = RetrieveWorkflow::Create(RetrieveSelectionMap {{"p", {}}}, false, {}, -1);
    auto view = workflow->GetWorkflowViewModel();
    std::atomic<int> status {-1};
    view->OnWorkflowEnded([&status](DVWorkflowViewModel::WorkflowResultStatus code) { status = int(code); });
    // The first text is no XML at all; the second is well formed and has the right root element,
    // but its port is not a number. Both must be refused alike.
    for (const char* text : {"not xml at all", "<ServerRestoreAccount><Port>x1</Port></ServerRestoreAccount>"}) {
        SCOPED_TRACE(text);
        workflow->OnTargetSelected("restore.server.upload", text);
        std::shared_ptr<SingleMessageViewModel> message;
        ASSERT_TRUE(Until([&] {
            message = std::dynamic_pointer_cast<SingleMessageViewModel>(view->GetActiveView());
            return message != nullptr;
        }));
        EXPECT_EQ(message->property("desc").toString().toStdString(),
                  "An error occurred while accessing profile to import into.");
        // A progress page left below the message would come back into view once the message is
        // closed.
        for (const auto& entry : view->GetStack())
            EXPECT_NE(entry.view, "qrc:/ProgressView.qml");
        // The page is popped, or the wait of the next round would find this old message and pass
        // without the second text having been tried. The cast goes through DVBaseQMLModel to reach
        // the QObject that PopView takes.
        view->PopView(std::static_pointer_cast<QObject>(std::static_pointer_cast<DVBaseQMLModel>(message)));
    }
    workflow->OnTargetSelected("restore.server.upload", "still not xml");
    std::shared_ptr<SingleMessageViewModel> message;
    // The page's action is set on the GUI thread after the page is shown.
    ASSERT_TRUE(Until([&] {
        message = std::dynamic_pointer_cast<SingleMessageViewModel>(view->GetActiveView());
        return message != nullptr && message->property("actionTitle").toString() == "Ok";
    }));
    QMetaObject::invokeMethod(message.get(), "handleActionClicked");
    ASSERT_TRUE(Until([&] { return status.load() >= 0; }));
    // Closing the message ends the workflow, with the failure as its result. In the loop the pages
    // were popped instead, so the status was still -1 until here.
    EXPECT_EQ(status.load(), int(DVWorkflowViewModel::WorkflowResultStatus::Failed));
    message.reset();
    workflow.reset();
    Drain();
}

// Into an Exchange account of the mailbox stand-in: three backed-up messages reach CreateItem in
// the folder chosen in the picker (made there, the backup's folder inside it).
class RestoreWorkflowEws : public RestoreWorkflow {
protected:
    // The base SetUp calls this to write the mbox file. The object is complete by then, so the
    // override counts and the backup holds Note 0 to Note 2.
    int MessageCount() const override { return 3; }
    void SetUp() override
    {
        RestoreWorkflow::SetUp();
        ASSERT_TRUE(authority_.Ok());
        DraveneMIMEEngineCommon::RegisterEWSStoreCreators();
        standIn_ = std::make_unique<VelmoorTest::HttpsStandIn>(
            authority_, "ews_mailbox_standin.py",
            std::vector<std::string> {"--user", "alice", "--password", "ews-Pa55", "--token", "access-1"});
        ASSERT_TRUE(standIn_->Started());
        DVTransfer::SetExtraCABundle(authority_.CAFile().string());
    }
    void TearDown() override
    {
        RestoreWorkflow::TearDown();
        standIn_.reset();
    }
    // How many folders have that name, and the subjects of the items in them or one level below
    // (the backup's folders are kept), as the stand-in holds them.
    std::string ItemsInFolder(const std::string& name)
    {
        const std::string script =
            "import base64, email, json, ssl, sys, urllib.request\n"
            "context = ssl.create_default_context(cafile=sys.argv[2])\n"
            "state = json.load(urllib.request.urlopen(sys.argv[1], context=context))\n"
            "ids = [k for k, v in state[\"folders\"].items() if v[\"name\"] == sys.argv[3]]\n"
            "below = ids + [k for k, v in state[\"folders\"].items() if v[\"parent\"] in ids]\n"
            "subjects = sorted(email.message_from_bytes(base64.b64decode(v[\"mime\"]))[\"Subject\"]\n"
            "                  for v in state[\"items\"].values() if v[\"folder\"] in below)\n"
            "print(len(ids), \",\".join(subjects))\n";
        std::string quoted = "'";
        for (char ch : script)
            quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        quoted += "'";
        return RestoreRunCommand("/usr/bin/python3 -c " + quoted + " " + standIn_->Url("/state") + " " +
                                 authority_.CAFile().string() + " " + name);
    }

    VelmoorTest::TestCertificateAuthority authority_;
    std::unique_ptr<VelmoorTest::HttpsStandIn> standIn_;
};

TEST_F(RestoreWorkflowEws, ThreeItemsReachCreateItemInTheChosenFolder)
{
    auto account = std::make_shared<DraveneMIMEEngineCommon::ServerConfiguration>();
    account->ServerHostName = standIn_->Url("/EWS/Exchange.asmx");
    account->ServerType = 42;
    account->AuthenticationType = 0;
    account->credentialsInToken = true;
    // Here the token carries user and password themselves, as credentialsInToken says. Once the
    // account is accepted, the token holds the key chain key instead.
    account->AuthenticationToken = DraveneMIMEEngineCommon::JoinAndEncodeBase64("alice", "ews-Pa55");
    auto workflow = OpenAtDestination(account, "alice", "ews-Pa55");
    auto view = workflow->GetWorkflowViewModel();
    auto picker = std::dynamic_pointer_cast<DestFolderSelectViewModel>(view->GetActiveView());
    ASSERT_TRUE(picker);
    auto* chosen = qobject_cast<DVFolderSelectModel*>(picker->GetDestFolder());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetName().toStdString(), "Velmoor-Restored");
    std::atomic<int> status {-1};
    view->OnWorkflowEnded([&status](DVWorkflowViewModel::WorkflowResultStatus code) { status = int(code); });
    QMetaObject::invokeMethod(picker.get(), "doneClicked");
    picker.reset();
    ASSERT_TRUE(Await([&] { return status.load() >= 0; }));
    EXPECT_EQ(status.load(), 0);
    auto tasks = manager_->GetAppTasks();
    ASSERT_EQ(tasks.size(), 1u);
    // The state of the task is checked on its own, besides the workflow's result; when it is not 0
    // the task's log is printed with the failure.
    ASSERT_TRUE(VelmoorTaskTest::WaitForRuns(tasks.front(), [&] { return tasks.front()->GetState() != 4; }));
    EXPECT_EQ(tasks.front()->GetState(), 0) << VelmoorTest::ReadFile(tasks_.LogOf(tasks.front()->GetTaskId()));
    // The leading 1 shows that the chosen folder was made once. The subjects are also counted one
    // level below it, where the backup's own folder lies.
    EXPECT_EQ(ItemsInFolder("Velmoor-Restored"), "1 Note 0,Note 1,Note 2\n");
    workflow.reset();
    Drain();
}

}  // namespace
