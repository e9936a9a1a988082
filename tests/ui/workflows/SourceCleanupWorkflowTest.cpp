// The clean-up of a profile's backed-up items at their source: the confirmation, the work list
// the delete task is given, the run followed to its log or left running, and a whole clean-up of
// an IMAP backup's source on a loopback Dovecot, read back with Python's imaplib.
#include "ui/workflows/SourceCleanupWorkflow.h"

#include <gtest/gtest.h>

#include <QMetaObject>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "sources/imap/IMAPStoreRegistration.h"
#include "streams/transfer/TransferSettings.h"
#include "tasks/AgentTaskServices.h"
#include "tasks/AppTaskManager.h"
#include "tasks/TaskServices.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/sources/imap/IMAPStoreTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/support/taskdoubles/TaskDoubles.h"
#include "tests/tasks/TaskTestSupport.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/framework/MessageModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/TaskRunWatch.h"

namespace {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

std::string CleanupTopView(const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    auto stack = workflow->GetStack();
    return stack.empty() ? std::string() : stack.back().view;
}

std::shared_ptr<VelmoorTaskTest::ScriptedTargetFolder> FolderUnder(
    const std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable>& parent, const std::u16string& name,
    const std::string& id)
{
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetFolderMutable> made;
    parent->CreateAssetFolder(name, 4, id, nullptr, nullptr, made);
    return std::dynamic_pointer_cast<VelmoorTaskTest::ScriptedTargetFolder>(made);
}

TEST(CleanupWorkList, RowsFollowTheProfileOrderAndLeaveOutStoreRoots)
{
    auto first = VelmoorTaskTest::ScriptedTargetStore::Make();
    auto second = VelmoorTaskTest::ScriptedTargetStore::Make();
    auto root = std::dynamic_pointer_cast<VelmoorTaskTest::ScriptedTargetFolder>(first->GetRootFolderMutable());
    ASSERT_TRUE(root);
    root->SetTypeForTest(9);
    auto inbox = FolderUnder(first->GetRootFolderMutable(), u"Inbox", "f-inbox");
    auto work = FolderUnder(first->GetRootFolderMutable(), u"Work", "f-work");
    auto other = FolderUnder(second->GetRootFolderMutable(), u"Other", "s-other");
    ProfileStoreFolders folders;
    // Made in the other order: the map puts "a-profile" first.
    folders[{"b-profile", second}] = {other};
    folders[{"a-profile", first}] = {root, work, inbox};
    const auto rows = CleanupFolderRows(folders, "agent");
    std::vector<std::string> seen;
    for (const auto& row : rows) {
        EXPECT_EQ(row.agentUID, "agent");
        EXPECT_TRUE(row.assetTrackId.empty());
        seen.push_back(row.profileUID + "/" + row.folderUID);
    }
    EXPECT_EQ(seen, (std::vector<std::string> {"a-profile/f-work", "a-profile/f-inbox", "b-profile/s-other"}));
}

// The delete task class of these tests: a scripted run, or none at all.
class CleanupTaskManager : public VelmoorTaskTest::TestTaskManager {
public:
    bool runNothing = false;
    std::shared_ptr<AppTaskBase> CreateTask(const std::string& classId, const std::string& taskId,
                                            const std::wstring& title,
                                            std::shared_ptr<DraveneMIMEEngineCommon::ScheduleSpec> schedule, uint64_t flags,
                                            const std::u16string& dataFolder) override
    {
        const bool remap = classId == kDeleteTaskClassId;
        return TestTaskManager::CreateTask(remap ? VelmoorTaskTest::kScriptedTaskClassId : classId, taskId, title,
                                           schedule, flags, dataFolder);
    }
    OperationResultCode ScheduleTask(const std::string& taskId) override
    {
        return runNothing ? DraveneCommon::OperationSuccess : TestTaskManager::ScheduleTask(taskId);
    }
};

class SourceCleanup : public VelmoorUiTest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        manager_ = std::make_shared<CleanupTaskManager>();
        ASSERT_EQ(manager_->OpenFile(tasks_.DatabasePath(), tasks_.TasksFolder()), 0);
        SetAppTaskManager(manager_);
    }
    void TearDown() override
    {
        Drain();
        SetAppTaskManager(nullptr);
        manager_->Close();
        UiTest::TearDown();
    }
    bool Await(const std::function<bool()>& condition)
    {
        for (int round = 0; round < 6; ++round) {
            if (Until(condition))
                return true;
        }
        return false;
    }

    VelmoorTaskTest::TaskFolder tasks_;
    std::shared_ptr<CleanupTaskManager> manager_;
};

TEST_F(SourceCleanup, TheConfirmationWaitsFiveSecondsBeforeDelete)
{
    auto workflow = std::make_shared<SourceCleanupWorkflow>(std::vector<std::shared_ptr<IVMRProfile>> {});
    auto view = workflow->GetWorkflowViewModel();
    EXPECT_EQ(view->GetTitle().toStdString(), "Source Cleaup");
    EXPECT_TRUE(view->GetShowRibbon());
    EXPECT_EQ(CleanupTopView(view), "qrc:/SingleMessageView.qml");
    auto confirmation = workflow->GetConfirmation();
    Drain();
    EXPECT_EQ(confirmation->property("actionTitle").toString().toStdString(), "Delete");
    EXPECT_EQ(confirmation->property("actionDelay").toInt(), 5);
    EXPECT_EQ(confirmation->property("icon").toString().toStdString(), "qrc:/Common/Resources/trash_red_64.png");
    EXPECT_EQ(confirmation->property("desc").toString().toStdString(),
              "Do you really want to delete given items from source?\n\nVelmoor will verify each item's availability "
              "in backup before deleting from source.");

    // Nothing to open: the error page takes the progress page's place, and Ok goes back.
    confirmation->handleActionClicked();
    std::shared_ptr<SingleMessageViewModel> message;
    ASSERT_TRUE(Await([&] {
        message = std::dynamic_pointer_cast<SingleMessageViewModel>(view->GetActiveView());
        return message && message != confirmation && message->property("actionTitle").toString() == "Ok";
    }));
    EXPECT_EQ(view->GetStackSize(), 2u);
    EXPECT_NE(message->property("desc").toString().toStdString().find("Unable to open profile data"), std::string::npos);
    message->handleActionClicked();
    ASSERT_TRUE(Until([&] { return view->GetStackSize() == 1; }));
    message.reset();
    workflow.reset();
}

TEST_F(SourceCleanup, ATaskThatEndsWithAllFlagsClearFailsOnContinue)
{
    manager_->runNothing = true;
    auto workflow = std::make_shared<SourceCleanupWorkflow>(std::vector<std::shared_ptr<IVMRProfile>> {});
    auto view = workflow->GetWorkflowViewModel();
    std::atomic<int> status {-1};
    view->OnWorkflowEnded([&status](Status code) { status = int(code); });
    workflow->FolderSelectionCompletedToCleanup();
    ASSERT_TRUE(Await([&] { return CleanupTopView(view) == "qrc:/LogView.qml"; }));
    EXPECT_FALSE(view->GetShowRibbon());
    auto log = std::dynamic_pointer_cast<LogViewModel>(view->GetActiveView());
    ASSERT_TRUE(log);
    QMetaObject::invokeMethod(log.get(), "handleActionClicked");
    ASSERT_TRUE(Until([&] { return status.load() >= 0; }));
    EXPECT_EQ(status.load(), int(Status::Failed));
    auto tasks = manager_->GetAppTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.front()->GetTitle(), L"Cleaning up backed-up items from source. ");
    log.reset();
    workflow.reset();
}

TEST_F(SourceCleanup, ContinueWorkingEndsCompletedAndNoLogFollows)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    manager_->SetScript([released](VelmoorTaskTest::ScriptedAppTask&) {
        released.wait_for(std::chrono::seconds(10));
        return DraveneCommon::OperationSuccess;
    });
    auto workflow = std::make_shared<SourceCleanupWorkflow>(std::vector<std::shared_ptr<IVMRProfile>> {});
    auto view = workflow->GetWorkflowViewModel();
    std::atomic<int> status {-1};
    view->OnWorkflowEnded([&status](Status code) { status = int(code); });
    workflow->FolderSelectionCompletedToCleanup();
    std::shared_ptr<ProgressViewModel> progress;
    ASSERT_TRUE(Await([&] {
        progress = std::dynamic_pointer_cast<ProgressViewModel>(view->GetActiveView());
        return progress && progress->GetAuxButtonTitle() == "Continue Working" && workflow->GetCleanupWatch();
    }));
    auto task = workflow->GetCleanupWatch()->GetTask();
    progress->handleAuxClicked();
    ASSERT_TRUE(Until([&] { return status.load() >= 0; }));
    EXPECT_EQ(status.load(), int(Status::Completed));
    std::weak_ptr<SourceCleanupWorkflow> weak = workflow;
    workflow.reset();
    progress.reset();
    release.set_value();
    ASSERT_TRUE(VelmoorTaskTest::WaitForRuns(task, [&] { return task->GetState() == 0; }));
    ASSERT_TRUE(Await([&] { return weak.expired(); }));
    for (const auto& entry : view->GetStack())
        EXPECT_NE(entry.view, "qrc:/LogView.qml");
}

// The source of an IMAP backup profile on a loopback Dovecot: the clean-up of the inbox deletes
// its messages at the source, and the other folder stays as it was.
class SourceCleanupDovecot : public VelmoorUiTest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE(server_.Started()) << VelmoorTest::ReadFile(server_.LogPath());
        DraveneMIMEEngineCommon::RegisterIMAPStoreCreators();
        DVTransfer::SetExtraCABundle(server_.CAFile().string());
        for (int i = 0; i < 3; ++i)
            server_.AddMessage("alice", Message("in" + std::to_string(i)));
        for (int i = 0; i < 2; ++i)
            server_.AddMessage("alice", Message("work" + std::to_string(i)), "Work");
        ASSERT_EQ(engine_.Start(), 0);
        auto account = VelmoorTest::LoopbackAccount(server_.ImapPort(), "alice", "secret", false);
        engine_.Keychain()->SetValue(account->AuthenticationToken, "secret");
        auto setup = VelmoorTest::IMAPProfileSetup(account, temp_ / "stores");
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile_), 0);
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
        SetTaskAgentManager(MakeAgentTaskServices());
        manager_ = tasks_.OpenManager();
        ASSERT_TRUE(manager_);
        SetAppTaskManager(manager_);
    }
    void TearDown() override
    {
        Drain();
        SetAppTaskManager(nullptr);
        if (manager_)
            manager_->Close();
        SetTaskAgentManager(nullptr);
        profile_.reset();
        Drain();
        engine_.Stop();
        DVTransfer::SetExtraCABundle("");
        UiTest::TearDown();
    }
    static std::string Message(const std::string& name)
    {
        return "From: ann@example.org\r\nTo: alice@example.org\r\nSubject: " + name + "\r\nMessage-ID: <" + name +
               "@example.org>\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\n\r\nBody of " + name + ".\r\n";
    }
    // "mailbox count" per mailbox, sorted, as imaplib sees them.
    std::string Counts()
    {
        const std::string command = "/usr/bin/python3 -c '\n"
                                    "import imaplib, re, sys\n"
                                    "m = imaplib.IMAP4(\"127.0.0.1\", int(sys.argv[1])); m.login(\"alice\", \"secret\")\n"
                                    "lines = []\n"
                                    "for entry in m.list()[1]:\n"
                                    "    name = re.match(rb\"\\(.*?\\) \\S+ (.*)\", entry).group(1).strip(b\"\\x22\").decode()\n"
                                    "    m.select(\"\\x22\" + name + \"\\x22\")\n"
                                    "    m.expunge()\n"
                                    "    typ, data = m.search(None, \"UNDELETED\")\n"
                                    "    lines.append(name + \" \" + str(len(data[0].split())))\n"
                                    "print(\"\\n\".join(sorted(lines)))\n"
                                    "' " +
                                    std::to_string(server_.ImapPort());
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
            return "popen failed";
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        ::pclose(pipe);
        return output;
    }
    bool Await(const std::function<bool()>& condition)
    {
        for (int round = 0; round < 6; ++round) {
            if (Until(condition))
                return true;
        }
        return false;
    }

    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::LogCapture quiet_ {700};
    VelmoorTest::TempDir temp_;
    VelmoorTest::DovecotServer server_;
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
    VelmoorTaskTest::TaskFolder tasks_;
    std::shared_ptr<VelmoorTaskTest::TestTaskManager> manager_;
};

// The account has no Trash mailbox: the store's default, a move to the trash, deletes in place.
TEST_F(SourceCleanupDovecot, TheChosenFolderIsEmptiedAtTheSourceAndTheOtherKept)
{
    EXPECT_EQ(Counts(), "INBOX 3\nWork 2\n");
    auto workflow = std::make_shared<SourceCleanupWorkflow>(std::vector<std::shared_ptr<IVMRProfile>> {profile_});
    auto view = workflow->GetWorkflowViewModel();
    std::atomic<int> status {-1};
    view->OnWorkflowEnded([&status](Status code) { status = int(code); });
    workflow->GetConfirmation()->handleActionClicked();
    ASSERT_TRUE(Await([&] { return CleanupTopView(view) == "qrc:/StoreContentView.qml"; })) << CleanupTopView(view);
    auto choice = workflow->GetFolderChoice();
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->GetSelOptionLabel().isEmpty());
    int unticked = 0;
    choice->IterateFoldersRecursive([&unticked](StoreFolderInfo* row) {
        if (row->GetName() == "Work") {
            row->SetSelected(false);
            ++unticked;
        }
    });
    EXPECT_EQ(unticked, 1);
    choice->handleActionClicked();
    ASSERT_TRUE(Await([&] { return CleanupTopView(view) == "qrc:/LogView.qml"; })) << CleanupTopView(view);
    auto log = std::dynamic_pointer_cast<LogViewModel>(view->GetActiveView());
    ASSERT_TRUE(log);
    choice.reset();
    QMetaObject::invokeMethod(log.get(), "handleActionClicked");
    ASSERT_TRUE(Until([&] { return status.load() >= 0; }));
    EXPECT_EQ(status.load(), int(Status::Completed));
    auto tasks = manager_->GetAppTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks.front()->GetState(), 0) << VelmoorTest::ReadFile(tasks_.LogOf(tasks.front()->GetTaskId()));
    EXPECT_EQ(Counts(), "INBOX 0\nWork 2\n");
    log.reset();
    workflow.reset();
    Drain();
}

}  // namespace
