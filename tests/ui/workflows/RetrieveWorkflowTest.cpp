// The export of backed-up data: the folders it writes, the split size, and whole runs of the
// workflow over a real MBOX backup made through the engine, driven as the views drive it.
#include "ui/workflows/RetrieveWorkflow.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/AssetStoreBase.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/sqlite/AppPreferences.h"
#include "core/text/StringConversions.h"
#include "core/threads/TestFaults.h"
#include "profiles/engine/IVMRProfile.h"
#include "stores/archive/ArchiveCollectionStore.h"
#include "tasks/export/ExportQuit.h"
#include "tests/platform/ScopedConfigHome.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ShellCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "tests/tasks/export/ExportTestSupport.h"
#include "tests/ui/framework/UiTestSupport.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/dashboard/TextLineViewModel.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ExportFolders.h"
#include "ui/workflows/ExportNotifications.h"
#include "ui/workflows/ProgressViewModel.h"

namespace {

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using VelmoorUiTest::UiTest;

// A file that is missing or cannot be opened gives an empty string, so a caller that searches the
// text for a line fails its own expectation instead of meeting an exception. Reading in binary
// keeps CR LF pairs as they are on disk, which the comparison of the log's last lines depends on.
std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The log is written as UTF-16 or UTF-8 by the logger; its ASCII lines are compared with the
// zero bytes taken out.
std::string AsciiOf(std::string bytes)
{
    // In UTF-16 an ASCII letter is its own byte and a zero byte, so "O" as 4F 00 comes out as 4F;
    // UTF-8 text passes through unchanged. The bytes of a byte order mark are not zero and stay in
    // front, so callers search with find or compare the end, not the start.
    std::string out;
    for (char c : bytes) {
        if (c != '\0')
            out += c;
    }
    return out;
}

using VelmoorTest::RunShell;
using VelmoorTest::ShellQuoted;

// Message-ID to body (its text stripped) of every .eml file under the folder, as Python's own
// e-mail parser reads them; a second Message-ID or a file without one shows as "duplicate" or
// "missing".
std::map<std::string, std::string> EmlFilesAsPythonReadsThem(const fs::path& folder)
{
    static const char* script = R"PY(
import email, email.policy, pathlib, sys
seen = {}
for path in sorted(pathlib.Path(sys.argv[1]).rglob("*.eml")):
    message = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    key = str(message.get("Message-ID", "missing")).strip()
    if key in seen:
        key = "duplicate " + key
    seen[key] = message.get_body(("plain",)).get_content().strip()
for key, body in seen.items():
    print(key + "\t" + body.replace("\n", " "))
)PY";
    // The script and the folder are quoted separately, so the shell hands each over as one
    // argument and the folder arrives as sys.argv[1]. If the script ends with an error, its output
    // is stored under "python failed", and the caller's comparison then shows the reason instead
    // of an empty map.
    const auto run = RunShell("python3 -c " + ShellQuoted(script) + " " + ShellQuoted(folder.string()));
    std::map<std::string, std::string> read;
    if (run.first != 0) {
        read["python failed"] = run.second;
        return read;
    }
    std::istringstream lines(run.second);
    std::string line;
    while (std::getline(lines, line)) {
        // The line is split at its first tab, so later tabs stay in the body. A line without a tab
        // gives npos: substr(0, npos) takes the whole line as the key, and the body is set to
        // empty because tab + 1 would wrap round to zero.
        const size_t tab = line.find('\t');
        read[line.substr(0, tab)] = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    }
    return read;
}

// The subjects of the items storecat lists for the store of that type at the path, with how often
// each appears; "storecat failed" holds its output when it could not read the store.
std::map<std::string, int> SubjectsAsStorecatReadsThem(int type, const fs::path& path)
{
    // Error output is joined to normal output so that the reason for a failure ends up in the
    // map's key, where a failed comparison prints it.
    const auto run = RunShell(std::string(VELMOOR_STORECAT) + " " + std::to_string(type) + " " +
                              ShellQuoted(path.string()) + " 2>&1");
    std::map<std::string, int> subjects;
    if (run.first != 0) {
        subjects["storecat failed: " + run.second] = 1;
        return subjects;
    }
    std::istringstream lines(run.second);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 can match only at the start of the line, which makes it a test for
        // the prefix. Lines of other kinds are skipped.
        if (line.rfind("item\t", 0) != 0)
            continue;
        // item, folder, hash (or "failed"), subject.
        const size_t last = line.rfind('\t');
        // The subject is what follows the last tab: a line with the fields item, Inbox, a hash and
        // Note 5 counts "Note 5". Counting instead of inserting makes a message listed twice show
        // as 2.
        ++subjects[line.substr(last + 1)];
    }
    return subjects;
}

// The table separates three outcomes. Whole gigabytes are multiplied by 2^30, so "15" gives 15 *
// 1073741824 = 16106127360. Text that is not a plain number, or is negative, gives 0. A size
// beyond a signed 64-bit count gives no value: 8589934591 is 2^33 - 1, whose product 2^63 - 2^30
// still fits, while 8589934592 would be 2^63. "1099511627776" is 2^40, whose product 2^70 would
// wrap to 0 in 64 bits and look like the second outcome.
TEST(ExportFolders, SplitSizeTable)
{
    struct Case {
        std::string text;
        std::optional<int64_t> bytes;
    };
    const std::vector<Case> cases {
        {"", 0},
        {"0", 0},
        {"abc", 0},
        {"15", 16106127360LL},
        {"+2", 2LL << 30},
        {"-1", 0},
        {"-", 0},
        {"1 5", 0},
        {"8589934591", 8589934591LL << 30},
        {"8589934592", std::nullopt},
        {"1099511627776", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseSplitSizeGB(c.text), c.bytes) << "\"" << c.text << "\"";
}

TEST(ExportFolders, NextNumberBesideEarlierExportsAndSeparateFoldersWhenRacing)
{
    VelmoorTest::TempDir temp;
    // With the plain name and "(1)" both taken, the first free number is 2, and the call must
    // report the full path of the folder it made.
    fs::create_directories(temp / "Velmoor Export");
    fs::create_directories(temp / "Velmoor Export (1)");
    std::string made;
    ASSERT_EQ(CreateUniqueExportFolder(temp.Path().string(), "Velmoor Export", made), 0);
    EXPECT_EQ(made, (temp / "Velmoor Export (2)").string());

    // Many exports into one directory at once: each gets a folder of its own.
    std::vector<std::string> folders(16);
    // Each thread writes to its own element of a vector that no longer changes size, so the
    // results need no lock. The index is captured by value because the loop goes on changing it
    // while the threads start.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < folders.size(); ++i)
        threads.emplace_back([&, i] { EXPECT_EQ(CreateUniqueExportFolder(temp.Path().string(), "Race", folders[i]), 0); });
    for (auto& thread : threads)
        thread.join();
    // Equal paths fall together in a set, so its size is 16 only if no two threads were given the
    // same folder. The joins above must come first, since the threads fill in the paths.
    EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()).size(), folders.size());

    // A directory that cannot be written gives the failure, not a folder.
    EXPECT_NE(CreateUniqueExportFolder((temp / "missing" / "deeper").string(), "Velmoor Export", made), 0);
}

TEST(ExportFolders, PrivateScratchFolderIsTheUsersAlone)
{
    VelmoorTest::TempDir temp;
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // The value is copied before the variable is changed, because the pointer from getenv may not
    // stay valid after setenv.
    const std::string previous = saved ? saved : "";
    setenv("XDG_CACHE_HOME", (temp / "cache").c_str(), 1);
    const std::string first = MakePrivateTempFolder();
    const std::string second = MakePrivateTempFolder();
    // The variable belongs to the whole process, so it is put back before the first ASSERT, which
    // would return from the test and leave later tests with a cache folder that is gone.
    if (saved)
        setenv("XDG_CACHE_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::path(first).parent_path(), temp / "cache" / "velmoor");
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    // Masking with 0777 leaves the permission bits and drops the file type. 0700 means that the
    // owner may read, write and enter, and that group and others have no access.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The folder is given a file and a link so that its removal has to deal with contents, not
    // just with an empty directory.
    std::ofstream(fs::path(first) / "scratch") << "x";
    // A link inside is removed, never followed.
    fs::create_directories(temp / "victim");
    std::ofstream(temp / "victim" / "keep") << "keep";
    fs::create_directory_symlink(temp / "victim", fs::path(first) / "link");
    RemovePrivateTempFolder(first);
    RemovePrivateTempFolder(second);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(temp / "victim" / "keep"));
}

// Fixture for runs over a real backup: two MBOX files are backed up through the engine into stores
// below a temporary folder, and the result of each export that ends is noted in endings_. The
// tests then use the view models in the order in which a user would reach them: mode, format,
// folders, target directory, log page.
class ExportWorkflow : public UiTest {
protected:
    // These are the notes in Inbox.mbox. Work.mbox adds one message, "Plan", so whole exports are
    // compared with kMessages + 1 = 1501. The tests that stop or kill a run halfway need a number
    // large enough for the run to be still under way at that point.
    static constexpr int kMessages = 1500;

    void SetUp() override
    {
        UiTest::SetUp();
        // The scratch folders are made below the cache home, so pointing it into the temporary
        // folder lets a test check that none is left there.
        setenv("XDG_CACHE_HOME", (temp_ / "cache").c_str(), 1);
        mail_ = temp_ / "mail";
        fs::create_directories(mail_);
        {
            // The inner block closes the stream and so writes its buffer out before the engine
            // reads the file. In it each message starts with a "From " line and ends with an empty
            // line, which is how MBOX tells one message from the next.
            std::ofstream out(mail_ / "Inbox.mbox", std::ios::binary);
            for (int i = 0; i < kMessages; ++i) {
                out << "From ann@example.org Mon Jan  5 09:00:00 2026\n"
                    << "From: ann@example.org\nTo: bob@example.org\nSubject: Note " << i << "\nMessage-ID: <m" << i
                    << "@example.org>\nDate: Mon, 5 Jan 2026 09:00:00 +0000\n\nBody of note " << i << ".\n\n";
            }
        }
        {
            std::ofstream out(mail_ / "Work.mbox", std::ios::binary);
            out << "From ann@example.org Mon Jan  5 09:00:00 2026\n"
                << "From: ann@example.org\nTo: bob@example.org\nSubject: Plan\nMessage-ID: <plan@example.org>\n"
                << "Date: Mon, 5 Jan 2026 09:00:00 +0000\n\nThe plan.\n\n";
        }
        ASSERT_EQ(engine_.Start(), 0);
        auto setup = VelmoorTest::MBOXProfileSetup(mail_, temp_ / "stores");
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile_), 0);
        // The backup has to be complete here, since the tests export from the profile's stores and
        // not from the mail folder.
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
        // Other notifications fail the cast and are ignored. The results are kept in the order in
        // which the runs end, and the lock protects the list from a test that polls Endings() at
        // the same time.
        ended_ = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
            [this](std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification> notification) {
                auto end = std::dynamic_pointer_cast<ExportEndedNotification>(notification);
                if (!end)
                    return;
                std::lock_guard<std::mutex> hold(lock_);
                endings_.push_back(end->GetResult());
            });
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler({ExportEndedNotification::TypeId()},
                                                                               ended_);
        // The plain name is taken beforehand, so the first export into target_ goes to "Velmoor
        // Export (1)" and the second to "(2)". The tests build their paths on these numbers.
        fs::create_directories(target_ / "Velmoor Export");
    }
    void TearDown() override
    {
        // The handler's function captures the fixture and is therefore removed before anything
        // else goes. The profile is released and pending work drained while the engine still runs,
        // and the engine is stopped after that.
        DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(ended_);
        profile_.reset();
        Drain();
        engine_.Stop();
        unsetenv("XDG_CACHE_HOME");
        UiTest::TearDown();
    }

    static std::string TopView(const std::shared_ptr<DVWorkflowViewModel>& workflow)
    {
        auto stack = workflow->GetStack();
        // back() on an empty stack would be undefined, so a workflow without a page gives an empty
        // name, which matches none of the views the tests wait for.
        return stack.empty() ? std::string() : stack.back().view;
    }
    // Long waits: a run over the whole backup under the sanitizers.
    bool Await(const std::function<bool()>& condition)
    {
        // Each round waits as long as Until allows, so the limit is six times that, and the wait
        // ends as soon as the condition holds. A condition may be evaluated many times, so it
        // should only look at state and not change it.
        for (int round = 0; round < 6; ++round) {
            if (Until(condition))
                return true;
        }
        return false;
    }
    size_t Endings()
    {
        // Counting takes the lock because the handler may be adding a result meanwhile. Tests
        // first wait for the expected count and then read endings_ directly, when the runs they
        // started have reported.
        std::lock_guard<std::mutex> hold(lock_);
        return endings_.size();
    }

    // From the card's command to the folder choice, as the views lead there.
    std::shared_ptr<RetrieveWorkflow> OpenAtFolderChoice(const std::string& key)
    {
        // Picking the mode leads to the format list at once, while picking the format starts the
        // opening of the stores, so the folder page has to be awaited. The checks are EXPECT and
        // not ASSERT because an ASSERT returns without a value and cannot stand in a function that
        // returns one; the workflow is handed back even after a failed check.
        auto workflow = RetrieveWorkflow::Create(false);
        workflow->profiles = {profile_};
        auto view = workflow->GetWorkflowViewModel();
        EXPECT_EQ(TopView(view), "qrc:/ListSelectionView.qml");
        EXPECT_EQ(Utf8Text(view->GetTitle()), "Export Backup");
        workflow->GetModeList()->handleItemSelection("export.");
        EXPECT_EQ(TopView(view), "qrc:/DVFileDialogWrapper.qml");
        workflow->GetTargetList()->handleItemSelection(QString::fromStdString("export." + key));
        EXPECT_TRUE(Await([&] { return TopView(view) == "qrc:/StoreContentView.qml"; }));
        return workflow;
    }

    VelmoorTest::ScopedConfigHome home_;
    // Members are built in the order of their declaration and destroyed in reverse. The temporary
    // folder must stand before target_ and engine_, which take their paths from it, and it
    // outlives the engine object that keeps its data there.
    VelmoorTest::TempDir temp_;
    fs::path mail_;
    fs::path target_ = temp_ / "target";
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
    std::shared_ptr<DraveneMIMEEngineCommon::DVNotificationHandler> ended_;
    std::mutex lock_;
    std::vector<int> endings_;
};

// Fixture for checks of the opening page alone, which need neither an engine nor a backup.
class ExportOnly : public UiTest {
protected:
    static std::string TopView(const std::shared_ptr<DVWorkflowViewModel>& workflow)
    {
        auto stack = workflow->GetStack();
        return stack.empty() ? std::string() : stack.back().view;
    }
};

TEST_F(ExportOnly, OpensAtTheFormatList)
{
    // An empty selection with the export-only flag set skips the mode list: there is no mode
    // model, the format list is the one page on the stack, and the title differs from that of the
    // card's workflow.
    auto workflow = RetrieveWorkflow::Create({}, true, {}, -1);
    auto view = workflow->GetWorkflowViewModel();
    EXPECT_EQ(TopView(view), "qrc:/DVFileDialogWrapper.qml");
    EXPECT_EQ(view->GetStackSize(), 1u);
    EXPECT_FALSE(workflow->GetModeList());
    EXPECT_NE(Utf8Text(view->GetTitle()), "Export Backup");
    std::vector<std::string> titles;
    auto* items = workflow->GetTargetList()->GetItems();
    // The titles are read through the Qt property "title" and compared as a list, so their order
    // is checked along with their names.
    for (qint64 i = 0; i < items->GetCount(); ++i)
        titles.push_back(Utf8Text(items->getObjectAtIndex(i)->property("title").toString()));
    EXPECT_EQ(titles, (std::vector<std::string> {"Apple Mail", "Microsoft Outlook PST", "Mozilla Thunderbird",
                                                 "Postbox", "Microsoft Entourage Archive", "MBOX Files", "EML Files",
                                                 "PDF Files"}));
}

TEST_F(ExportWorkflow, MboxExportFromTheCardWritesEveryMessageAndShowsTheLog)
{
    auto workflow = OpenAtFolderChoice("generic.mbox.file");
    auto view = workflow->GetWorkflowViewModel();
    auto choice = workflow->GetFolderChoice();
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->GetSelectionOptionState());
    EXPECT_EQ(Utf8Text(choice->GetSelOptionLabel()), "(Recommended) Preserve folder hierarchy.");
    // The folder choice is accepted as it stands, after the check that keeping the folder
    // hierarchy is switched on by default. Accepting the directory in the next step is what starts
    // the run.
    choice->handleActionClicked();
    workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(target_.string())));
    // The log page and the end notification are awaited separately, so the test does not depend on
    // which of them comes first.
    ASSERT_TRUE(Await([&] { return TopView(view) == "qrc:/LogView.qml"; }));
    ASSERT_TRUE(Await([&] { return Endings() == 1; }));
    EXPECT_EQ(endings_[0], 0);

    const fs::path out = target_ / "Velmoor Export (1)";
    ASSERT_TRUE(fs::is_directory(out));
    // The text of all MBOX files is joined, so a message may lie in any of them. The first,
    // second, middle and last notes (0, 1, 750 and 1499) stand for the rest, and two files are
    // expected, one for Inbox and one for Work.
    std::string all;
    size_t mboxFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (entry.is_regular_file() && entry.path().extension() == ".mbox") {
            ++mboxFiles;
            all += ReadFile(entry.path());
        }
    }
    EXPECT_EQ(mboxFiles, 2u);
    for (int i : {0, 1, kMessages / 2, kMessages - 1})
        EXPECT_NE(all.find("Message-ID: <m" + std::to_string(i) + "@example.org>"), std::string::npos) << i;
    EXPECT_NE(all.find("The plan."), std::string::npos);
    const std::string log = AsciiOf(ReadFile(out / "Export Log Report.txt"));
    EXPECT_NE(log.find("Output Saved at following path: " + out.string()), std::string::npos) << log;
    EXPECT_NE(log.find("Export Log Saved at following path: " + (out / "Export Log Report.txt").string()),
              std::string::npos);
    // The row of 70 asterisks is the ruler that closes a finished log. Other tests use it too, to
    // tell a complete log from one that was cut off.
    EXPECT_NE(log.find(std::string(70, '*')), std::string::npos);
    // No scratch folder is left behind.
    EXPECT_TRUE(!fs::exists(temp_ / "cache" / "velmoor") || fs::is_empty(temp_ / "cache" / "velmoor"));

    // "Done" ends the workflow as completed; the folder choice goes and the stores close.
    std::atomic<int> status {-1};
    // The callback is set before the button is pressed so that the end cannot be missed. The value
    // -1 stands for "not ended", and 0 is the completed state.
    view->OnWorkflowEnded([&status](DVWorkflowViewModel::WorkflowResultStatus code) { status = int(code); });
    auto logView = std::dynamic_pointer_cast<LogViewModel>(view->GetActiveView());
    ASSERT_TRUE(logView);
    // Qt looks the method up by name when the test runs. A name it does not find is no compile
    // error; it would show as a status that stays at -1 until the wait below gives up.
    QMetaObject::invokeMethod(logView.get(), "handleActionClicked");
    ASSERT_TRUE(Until([&] { return status.load() == 0; }));
}

// The run lets its log go behind the log page, and the log's last lines are committed to the disk
// then: after a large export that takes a while, and the page reads its rows meanwhile. Every row
// shows its line, and nothing reports that the log could not be opened.
TEST_F(ExportWorkflow, TheLogPageReadsEveryLineWhileTheRunsLastLinesAreCommitted)
{
    // The capture starts before the run so that a message about the log file is caught from the
    // first moment. It is read at the very end of the test.
    VelmoorTest::LogCapture errors;
    // The fault is armed before the run starts, so the run stops at the commit of its log and the
    // page can be read while that commit is still open.
    DraveneCommon::ArmTestFault("log commit hold");
    // A held commit goes on, and a point no run reached is disarmed, however the test ends.
    struct Release {
        // A destructor also runs when an ASSERT returns early, and without it a failed test would
        // leave the commit waiting. If the hold is still armed, the call takes it and nothing
        // waits for a release; if it is no longer armed, a run is standing at it and the release
        // lets that run go on.
        ~Release()
        {
            if (!DraveneCommon::HoldIfTestFaultArmed("log commit hold", nullptr))
                DraveneCommon::ArmTestFault("log commit release");
        }
    } release;
    auto workflow = OpenAtFolderChoice("generic.eml.file");
    auto view = workflow->GetWorkflowViewModel();
    workflow->GetFolderChoice()->handleActionClicked();
    workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(target_.string())));
    ASSERT_TRUE(Await([&] { return TopView(view) == "qrc:/LogView.qml"; }));
    // A run that reaches the hold disarms it, so "no longer armed" means that the commit has begun
    // and is being held.
    ASSERT_TRUE(Await([&] { return !DraveneCommon::IsTestFaultArmed("log commit hold"); }));
    auto logView = std::dynamic_pointer_cast<LogViewModel>(view->GetActiveView());
    ASSERT_TRUE(logView);
    // The rows as the page asks for them while the commit is under way.
    std::vector<std::string> shown;
    TextLineViewModel* rows = logView->GetLineModel();
    // The rows are read through the model as a view reads them, with role 0, which is Qt's display
    // role. This has to happen before the hold is released at the end of the test.
    for (int row = 0; row < rows->rowCount(); ++row)
        shown.push_back(rows->data(rows->index(row), 0).toString().toStdString());

    std::string text = ReadFile(target_ / "Velmoor Export (1)" / "Export Log Report.txt");
    // The file must begin with the UTF-8 byte order mark, whose three bytes are removed because
    // they do not belong to the text of the first row.
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    text.erase(0, 3);
    // Lines as the page reads them: CR, LF and CR LF each end one.
    std::vector<std::string> lines;
    // For "a\r\nb\n" the first break is at 1 and gives "a"; the pair moves end to 2, so the search
    // goes on at 3, finds the break at 4 and gives "b". Without that extra step the LF of each
    // pair would add an empty line. Text after the last break would not be collected.
    for (size_t at = 0, end; (end = text.find_first_of("\r\n", at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
        if (text.compare(end, 2, "\r\n") == 0)
            ++end;
    }
    ASSERT_FALSE(lines.empty());
    // The closing ruler is already in the file although its commit is held, so the rows are
    // compared with the complete log.
    EXPECT_EQ(lines.back(), std::string(70, '*'));
    EXPECT_EQ(shown.size(), lines.size());
    // The loop runs to the shorter length because the size check above does not stop the test. It
    // ends at the first difference, since one missing row would make all later rows differ as
    // well.
    for (size_t row = 0; row < std::min(shown.size(), lines.size()); ++row) {
        if (shown[row] != lines[row]) {
            ADD_FAILURE() << "row " << row << " shows \"" << shown[row] << "\" for \"" << lines[row] << "\"";
            break;
        }
    }
    EXPECT_EQ(errors.Count("fopen failed"), 0u) << errors.Text();
}

// A quit while an export runs stops it at its next item and waits for its end: the report says the
// program was closed, the log's last line before its closing ruler says how many of the items were
// exported, and the export is kept for the next start, which takes it once.
TEST_F(ExportWorkflow, AQuitDuringAnExportEndsItsLogSayingSoAndKeepsItForTheNextStart)
{
    // The preferences are opened on a database in the temporary folder before any export starts,
    // and closed again by Forget below.
    ASSERT_EQ(DraveneCommon::GetAppPreferences()->OpenFile(
                  DraveneStringUtilities::UTF8ToWide((temp_ / "preferences.db").string())),
              0);
    struct Forget {
        ~Forget()
        {
            // The clean-up runs on an early return too. It clears the noted quit, closes the
            // preferences and takes an "export hold" that no run has reached, so that a later
            // export in the same process does not stop there.
            DraveneMIMEEngineCommon::ForgetExportQuit();
            DraveneCommon::GetAppPreferences()->Close();
            if (DraveneCommon::IsTestFaultArmed("export hold"))
                DraveneCommon::HoldIfTestFaultArmed("export hold", nullptr);
        }
    } forget;
    // Held at this point, the export cannot finish before the quit is asked for, however fast the
    // machine is.
    DraveneCommon::ArmTestFault("export hold");
    auto workflow = OpenAtFolderChoice("generic.eml.file");
    workflow->GetFolderChoice()->handleActionClicked();
    workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(target_.string())));
    // Held with its first item written.
    ASSERT_TRUE(Await([&] { return !DraveneCommon::IsTestFaultArmed("export hold"); }));
    EXPECT_TRUE(DraveneMIMEEngineCommon::AnyExportRunning());
    // The call waits up to 300 seconds for the running exports to end, so it gets a thread of its
    // own while this one goes on polling. wait_for with zero seconds asks whether the result is
    // there without blocking.
    auto stopping = std::async(std::launch::async, [] {
        return DraveneMIMEEngineCommon::StopRunningExportsForQuit(std::chrono::seconds(300));
    });
    ASSERT_TRUE(Await([&] { return stopping.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(stopping.get());
    EXPECT_FALSE(DraveneMIMEEngineCommon::AnyExportRunning());
    ASSERT_TRUE(Await([&] { return Endings() == 1; }));
    EXPECT_EQ(endings_[0], 1);

    const fs::path out = target_ / "Velmoor Export (1)";
    int64_t emlFiles = 0;
    // The condition adds 1 for a regular .eml file and 0 for anything else. At least one file and
    // fewer than 1500 show that the run was stopped in its middle.
    for (const auto& entry : fs::recursive_directory_iterator(out))
        emlFiles += entry.is_regular_file() && entry.path().extension() == ".eml";
    EXPECT_GE(emlFiles, 1);
    EXPECT_LT(emlFiles, kMessages);
    const std::string log = AsciiOf(ReadFile(out / "Export Log Report.txt"));
    EXPECT_NE(log.find("Operation interrupted: the program was closed before the export ended."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Operation canceled by user."), std::string::npos) << log;
    // The number in the log is compared with the files on disk: with one file written the line
    // must read "1 of 1501 items were exported". The line breaks are CR LF, and nothing may follow
    // the ruler.
    const std::string closing = "[Interrupted] The program was closed while the export ran: " +
                                std::to_string(emlFiles) + " of " + std::to_string(kMessages + 1) +
                                " items were exported, the rest were not. Export them again to have them all.\r\n" +
                                std::string(70, '*') + "\r\n";
    // This must be an ASSERT, because with a shorter log the subtraction below would wrap round
    // and substr would throw. The message of that check prints no more than the last 600
    // characters.
    ASSERT_GE(log.size(), closing.size());
    EXPECT_EQ(log.substr(log.size() - closing.size()), closing) << log.substr(log.size() - std::min<size_t>(600, log.size()));

    // Taking the interrupted exports also removes them, so the first call gives the one entry with
    // the same count as the log, and the second call at the end gives none.
    const auto kept = DraveneMIMEEngineCommon::TakeInterruptedExports();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].exported, emlFiles);
    EXPECT_EQ(kept[0].total, kMessages + 1);
    EXPECT_EQ(DraveneStringUtilities::UTF16ToUTF8(kept[0].outputFolder), out.string());
    EXPECT_EQ(DraveneStringUtilities::UTF16ToUTF8(kept[0].title).rfind("Exporting ", 0), 0u);
    EXPECT_NE(DraveneStringUtilities::UTF16ToUTF8(kept[0].title).find(" to EML files"), std::string::npos);
    EXPECT_TRUE(DraveneMIMEEngineCommon::TakeInterruptedExports().empty());
}

TEST_F(ExportWorkflow, ContinueWorkingEndsTheWorkflowWhileTheRunFinishes)
{
    auto workflow = OpenAtFolderChoice("generic.eml.file");
    auto view = workflow->GetWorkflowViewModel();
    std::atomic<int> status {-1};
    view->OnWorkflowEnded([&status](DVWorkflowViewModel::WorkflowResultStatus code) { status = int(code); });
    workflow->GetFolderChoice()->handleActionClicked();
    workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(target_.string())));
    std::shared_ptr<ProgressViewModel> progress;
    // Other pages may be on top for a while, for which the cast gives null. The wait ends when the
    // progress page is active and its second button offers to go on working.
    ASSERT_TRUE(Until([&] {
        progress = std::dynamic_pointer_cast<ProgressViewModel>(view->GetActiveView());
        return progress && progress->GetAuxButtonTitle() == "Continue Working";
    }));
    progress->handleAuxClicked();
    ASSERT_TRUE(Until([&] { return status.load() == 0; }));
    // The workflow object is let go while its run goes on.
    std::weak_ptr<RetrieveWorkflow> weak = workflow;
    workflow.reset();
    progress.reset();
    ASSERT_TRUE(Await([&] { return Endings() == 1; }));
    EXPECT_EQ(endings_[0], 0);
    ASSERT_TRUE(Until([&] { return weak.expired(); }));
    for (const auto& entry : view->GetStack())
        EXPECT_NE(entry.view, "qrc:/LogView.qml");

    const fs::path out = target_ / "Velmoor Export (1)";
    size_t emlFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        emlFiles += entry.is_regular_file() && entry.path().extension() == ".eml";
    EXPECT_EQ(emlFiles, size_t(kMessages + 1));
    // Python's own parser finds every message once, with its body.
    std::map<std::string, std::string> expected {{"<plan@example.org>", "The plan."}};
    for (int i = 0; i < kMessages; ++i)
        expected["<m" + std::to_string(i) + "@example.org>"] = "Body of note " + std::to_string(i) + ".";
    const auto read = EmlFilesAsPythonReadsThem(out);
    EXPECT_EQ(read.size(), expected.size());
    for (const auto& [id, body] : expected) {
        const auto found = read.find(id);
        if (found == read.end()) {
            ADD_FAILURE() << id << " not read back; first read: " << (read.empty() ? "" : read.begin()->first);
            break;
        }
        EXPECT_EQ(found->second, body) << id;
    }
    const std::string log = AsciiOf(ReadFile(out / "Export Log Report.txt"));
    EXPECT_NE(log.find("Output Saved at following path: "), std::string::npos);
    EXPECT_NE(log.find(std::string(70, '*')), std::string::npos);
}

TEST_F(ExportWorkflow, ReadySelectionKeysNameFoldersAndACancelStopsTheLaterEntries)
{
    // A ready selection holds folders of open stores, so the test opens the profile's stores
    // itself before looking the folders up. It closes them at the end, after the workflows that
    // use them are gone.
    ASSERT_EQ(profile_->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    auto stores = profile_->GetStores(2);
    ASSERT_FALSE(stores.empty());
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store = stores.front();
    auto work = store->GetFolderByPath({u"Work"});
    auto inbox = store->GetFolderByPath({u"Inbox"});
    ASSERT_TRUE(work && inbox);
    // Each key names a folder in the output. The first one holds a dot to show how it is written
    // to disk: "a.b" is expected as "a_b", and no folder "a.b" may appear.
    const RetrieveSelectionMap selection {{"a.b", {store, {inbox}}}, {"z", {store, {work}}}};

    // Let go here, on the GUI thread, once their runs have let go of them.
    std::vector<std::shared_ptr<RetrieveWorkflow>> workflows;
    // One run as the conversion starts it: export only, folders kept apart by entry.
    auto run = [&](ExportItemFilter filter, std::function<void(std::shared_ptr<ProgressViewModel>)> started) {
        auto workflow = RetrieveWorkflow::Create(selection, true, std::move(filter), -1);
        workflows.push_back(workflow);
        auto view = workflow->GetWorkflowViewModel();
        // The workflow keeps this hook, so the hook has only a weak pointer to the view model and
        // does not keep it alive by itself. If the view model is already gone, nothing is called.
        std::weak_ptr<DVWorkflowViewModel> weakView = view;
        workflow->exportStartHook = [weakView, started] {
            if (auto alive = weakView.lock())
                started(std::dynamic_pointer_cast<ProgressViewModel>(alive->GetActiveView()));
        };
        workflow->GetTargetList()->handleItemSelection("export.generic.eml.file");
        // A ready selection goes straight to the directory: no source is opened.
        EXPECT_EQ(TopView(view), "qrc:/DVFileDialogWrapper.qml");
        workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(target_.string())));
        EXPECT_TRUE(Await([&] { return TopView(view) == "qrc:/LogView.qml"; }));
        // The status is shared with the callback because the view model may keep the callback
        // after this function has returned, when a local variable would no longer exist.
        auto status = std::make_shared<std::atomic<int>>(-1);
        view->OnWorkflowEnded([status](DVWorkflowViewModel::WorkflowResultStatus code) { *status = int(code); });
        QMetaObject::invokeMethod(view->GetActiveView().get(), "handleActionClicked");
        EXPECT_TRUE(Until([&] { return status->load() >= 0; }));
        return status->load();
    };

    EXPECT_EQ(run({}, [](std::shared_ptr<ProgressViewModel>) {}), 0);
    const fs::path first = target_ / "Velmoor Export (1)";
    EXPECT_TRUE(fs::is_directory(first / "a_b"));
    EXPECT_TRUE(fs::is_directory(first / "z"));
    EXPECT_FALSE(fs::exists(first / "a.b"));

    // The user cancels during the first entry: the second is never begun, and Done fails.
    std::shared_ptr<ProgressViewModel> shown;
    // The start hook sets the progress page and the item filter reads it during the export, so
    // both take this lock.
    std::mutex shownLock;
    // The filter lets the item pass by returning true, so what stops the run is the cancel alone
    // and not a rejected item. Until the hook has supplied the page, nothing is cancelled.
    auto cancelling = [&](std::shared_ptr<DraveneMIMEEngineCommon::IAsset>) {
        std::lock_guard<std::mutex> hold(shownLock);
        if (shown)
            shown->Cancel();
        return true;
    };
    EXPECT_EQ(run(cancelling,
                  [&](std::shared_ptr<ProgressViewModel> progress) {
                      std::lock_guard<std::mutex> hold(shownLock);
                      shown = progress;
                  }),
              int(DVWorkflowViewModel::WorkflowResultStatus::Failed));
    const fs::path second = target_ / "Velmoor Export (2)";
    EXPECT_TRUE(fs::is_directory(second));
    EXPECT_FALSE(fs::exists(second / "z"));
    ASSERT_TRUE(Await([&] { return Endings() == 2; }));
    // The finished run reports 0 and the cancelled one 1, the same number as a run stopped by a
    // quit; the two are told apart by the text of their logs.
    EXPECT_EQ(endings_, (std::vector<int> {0, 1}));
    // A count of one means that the vector holds the last pointer, so clearing it destroys the
    // workflows on this thread. The wait is needed because a run may keep its pointer for a moment
    // after its log page is shown.
    for (const auto& workflow : workflows)
        EXPECT_TRUE(Until([&] { return workflow.use_count() == 1; }));
    workflows.clear();
    shown.reset();
    Drain();
    profile_->CloseStores();
}

// The Apple Mail and Thunderbird exports read back by the project's own stores of those formats:
// every message once, by its subject.
TEST_F(ExportWorkflow, AppleMailAndThunderbirdOutputsReadBackThroughTheStores)
{
    struct Case {
        const char* key;
        int storeType;
        const char* folder;  // where the messages lie inside the profile's export folder
    };
    // The key is what follows "export." in the format list, and the number is the store type
    // passed to storecat for reading the result back.
    const Case cases[] = {
        {"apple.mail.archive", 1, "Mail"},
        {"thunderbird.eml.file", 7, "Mail"},
    };
    std::map<std::string, int> expected {{"Plan", 1}};
    for (int i = 0; i < kMessages; ++i)
        expected["Note " + std::to_string(i)] = 1;
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto workflow = OpenAtFolderChoice(c.key);
        auto view = workflow->GetWorkflowViewModel();
        workflow->GetFolderChoice()->handleActionClicked();
        workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(target_.string())));
        ASSERT_TRUE(Await([&] { return TopView(view) == "qrc:/LogView.qml"; }));
        // The counter serves twice: as the number of the output folder, since each case writes
        // into the next free one, and as the expected count of endings, which add up over the
        // cases.
        ++number;
        ASSERT_TRUE(Await([&] { return Endings() == size_t(number); }));
        EXPECT_EQ(endings_.back(), 0);
        const fs::path out = target_ / ("Velmoor Export (" + std::to_string(number) + ")") / c.folder;
        const auto subjects = SubjectsAsStorecatReadsThem(c.storeType, out);
        EXPECT_EQ(subjects.size(), expected.size());
        // Only the first wrong subject is reported, to keep a failure readable. A message that is
        // missing altogether is not in the read list and shows in the size check above.
        if (subjects != expected) {
            for (const auto& [subject, count] : subjects) {
                if (expected.count(subject) == 0 || count != 1) {
                    ADD_FAILURE() << "read back: \"" << subject << "\" " << count << " times";
                    break;
                }
            }
        }
        auto logView = std::dynamic_pointer_cast<LogViewModel>(view->GetActiveView());
        ASSERT_TRUE(logView);
        QMetaObject::invokeMethod(logView.get(), "handleActionClicked");
        // The page and the workflow are released and the workflow must be gone before the next
        // case starts, so that one case does not overlap with the other.
        logView.reset();
        std::weak_ptr<RetrieveWorkflow> gone = workflow;
        workflow.reset();
        EXPECT_TRUE(Until([&] { return gone.expired(); }));
    }
}

// A ready selection whose first entry ends with items left out (status 3) and whose second
// ends well: the second is still exported, "Done" completes the workflow, and the end
// notification carries the first entry's status. A PST entry fails with its line in the log.
TEST_F(ExportWorkflow, APartialEntryDoesNotStopTheNextAndAPSTEntryFailsWithALine)
{
    ASSERT_EQ(profile_->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    auto stores = profile_->GetStores(2);
    ASSERT_FALSE(stores.empty());
    std::shared_ptr<DraveneMIMEEngineCommon::IAssetStore> store = stores.front();
    auto work = store->GetFolderByPath({u"Work"});
    ASSERT_TRUE(work);
    // A folder whose one item no output store takes (a journal entry): it is left out.
    auto broken = VelmoorExportTest::SourceStore::Make(u"\\backups\\Journal", u"Journal");
    auto brokenFolder = broken->Folder(u"Journal");
    brokenFolder->Add(std::make_shared<VelmoorExportTest::BareItem>(7, u"Journal entry"));

    auto run = [&](const RetrieveSelectionMap& selection, const std::string& key, int& ended) {
        auto workflow = RetrieveWorkflow::Create(selection, true, {}, -1);
        auto view = workflow->GetWorkflowViewModel();
        workflow->GetTargetList()->handleItemSelection(QString::fromStdString("export." + key));
        // The PST format puts one more page before the directory, which asks for the split size.
        // The entry "15" must come back as 15 * 2^30 = 16106127360 bytes.
        if (key == "microsoft.outlook.pst.file") {
            auto entry = std::dynamic_pointer_cast<SingleEntryViewModel>(view->GetActiveView());
            EXPECT_TRUE(entry);
            if (entry) {
                entry->SetInput("15");
                entry->handleActionClicked();
            }
            EXPECT_EQ(workflow->GetSplitSize(), 16106127360LL);
        }
        // The results of both runs collect in the same list, so the wait is for one more than
        // before this run and not for a fixed number.
        const size_t before = Endings();
        workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(target_.string())));
        EXPECT_TRUE(Await([&] { return TopView(view) == "qrc:/LogView.qml"; }));
        EXPECT_TRUE(Await([&] { return Endings() == before + 1; }));
        {
            std::lock_guard<std::mutex> hold(lock_);
            ended = endings_.empty() ? -1 : endings_.back();
        }
        auto status = std::make_shared<std::atomic<int>>(-1);
        view->OnWorkflowEnded([status](DVWorkflowViewModel::WorkflowResultStatus code) { *status = int(code); });
        QMetaObject::invokeMethod(view->GetActiveView().get(), "handleActionClicked");
        EXPECT_TRUE(Until([&] { return status->load() >= 0; }));
        std::weak_ptr<RetrieveWorkflow> gone = workflow;
        workflow.reset();
        EXPECT_TRUE(Until([&] { return gone.expired(); }));
        return status->load();
    };

    int ended = -1;
    // The two results differ on purpose. The page counts the run as completed because the second
    // entry was exported, while the notification gives 3 for the item that was left out of the
    // first.
    EXPECT_EQ(run({{"a", {broken, {brokenFolder}}}, {"b", {store, {work}}}}, "generic.eml.file", ended),
              int(DVWorkflowViewModel::WorkflowResultStatus::Completed));
    EXPECT_EQ(ended, 3);
    const fs::path first = target_ / "Velmoor Export (1)";
    size_t planFiles = 0;
    // The search is limited to the folder of entry "b", so the file found there proves that the
    // entry after the partial one was exported.
    for (const auto& entry : fs::recursive_directory_iterator(first / "b"))
        planFiles += entry.is_regular_file() && entry.path().extension() == ".eml";
    EXPECT_EQ(planFiles, 1u);
    const std::string firstLog = AsciiOf(ReadFile(first / "Export Log Report.txt"));
    EXPECT_NE(firstLog.find("Exporting a to "), std::string::npos) << firstLog;
    EXPECT_NE(firstLog.find("Exporting b to "), std::string::npos) << firstLog;
    EXPECT_NE(firstLog.find("Journal entry"), std::string::npos) << firstLog;

    // Until PST files can be written the entry fails: its line says so and "Done" fails.
    EXPECT_EQ(run({{"z", {store, {work}}}}, "microsoft.outlook.pst.file", ended),
              int(DVWorkflowViewModel::WorkflowResultStatus::Failed));
    EXPECT_EQ(ended, 2);
    const std::string pstLog = AsciiOf(ReadFile(target_ / "Velmoor Export (2)" / "Export Log Report.txt"));
    EXPECT_NE(pstLog.find("Exporting z to "), std::string::npos) << pstLog;
    EXPECT_NE(pstLog.find("[Error]"), std::string::npos) << pstLog;
    EXPECT_NE(pstLog.find(std::string(70, '*')), std::string::npos) << pstLog;
    Drain();
    profile_->CloseStores();
}

// The export killed with SIGKILL in the middle of its run (in a process of its own, as the program
// would be): the backup is as it was, its archives and view cache pass their checks, and the
// next export writes a whole folder of its own.
TEST_F(ExportWorkflow, KilledMidExportLeavesTheBackupWholeAndTheNextExportIsWhole)
{
    // The profile object does not survive the restart of the engine, so its identifier is kept to
    // fetch the profile again afterwards.
    const std::string uid = profile_->GetProfileUID();
    // The child process works on the same data folder, so this process first releases the profile,
    // drains its pending work and stops its own engine.
    profile_.reset();
    Drain();
    engine_.Stop();
    const fs::path crashTarget = temp_ / "crash";
    fs::create_directories(crashTarget);
    // The crash folder starts empty, so the child's export gets the name without a number, unlike
    // the exports into target_.
    const fs::path killed = crashTarget / "Velmoor Export";
    size_t writtenAtKill = 0;
    {
        VelmoorTest::ChildProcess child({EXPORT_RUN_CHILD, (temp_ / "data").string(), crashTarget.string(),
                                         "generic.eml.file"});
        ASSERT_TRUE(child.Started());
        std::string line;
        // The child announces the start of the export with the line "EXPORTING". A line starting
        // with "DONE" before it means that the run is already over, and if the output ends early
        // the check after the loop fails.
        while (child.ReadLine(line) && line != "EXPORTING") {
            ASSERT_NE(line.rfind("DONE", 0), 0u) << line;
        }
        ASSERT_EQ(line, "EXPORTING");
        auto written = [&] {
            size_t count = 0;
            std::error_code ignored;
            // The folder may not exist yet, and it changes while it is being read. With an error
            // code the iterator becomes the end iterator instead of throwing, so such a count is
            // merely too low and the next round counts again.
            for (fs::recursive_directory_iterator it(killed, ignored), end; it != end; it.increment(ignored))
                count += it->path().extension() == ".eml";
            return count;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The kill waits for 100 written files so that it falls well inside the run, with a check
        // every 5 milliseconds and a limit of 120 seconds. The files are counted again after the
        // kill, and fewer than 1501 prove that the export was not yet complete.
        while (written() < 100 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(child.Kill(SIGKILL));
        writtenAtKill = written();
    }
    ASSERT_GE(writtenAtKill, 100u);
    ASSERT_LT(writtenAtKill, size_t(kMessages + 1)) << "the export ended before it was killed";
    // A log may exist after the kill, but it must not contain the closing ruler, which would make
    // the broken run look finished.
    EXPECT_FALSE(fs::exists(killed / "Export Log Report.txt") &&
                 AsciiOf(ReadFile(killed / "Export Log Report.txt")).find(std::string(70, '*')) != std::string::npos);

    // The export wrote nothing into the backup's folders. (The started engine's own work may go on
    // there: the archives take the items the view cache holds.)
    for (const auto& entry : fs::recursive_directory_iterator(temp_ / "stores")) {
        const auto name = entry.path().filename().string();
        EXPECT_FALSE(entry.path().extension() == ".eml" || name == "Export Log Report.txt") << entry.path();
    }
    // Every database of the backup passes SQLite's own check.
    const auto integrity = RunShell("python3 -c " + ShellQuoted(R"PY(
import pathlib, sqlite3, sys
for path in sorted(pathlib.Path(sys.argv[1]).rglob("*")):
    if path.is_file() and path.read_bytes()[:16] == b"SQLite format 3\x00":
        result = sqlite3.connect("file:" + str(path) + "?mode=ro", uri=True).execute("PRAGMA integrity_check").fetchone()[0]
        print(path.name, result)
)PY") + " " + ShellQuoted((temp_ / "stores").string()));
    ASSERT_EQ(integrity.first, 0) << integrity.second;
    EXPECT_NE(integrity.second.find(" ok"), std::string::npos) << integrity.second;
    std::istringstream checked(integrity.second);
    for (std::string line; std::getline(checked, line);)
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), "ok") << line;

    // The engine again, as the next start of the program: the archives validate every item and the
    // view cache lists them all.
    ASSERT_EQ(engine_.Start(), 0);
    profile_ = engine_.ProfileManager()->GetProfile(uid);
    ASSERT_TRUE(profile_);
    ASSERT_EQ(profile_->OpenStores(nullptr, nullptr, ProfileOpenAllButSource, false), 0);
    const auto archives = profile_->GetStores(1);
    ASSERT_FALSE(archives.empty());
    for (const auto& archive : archives) {
        auto collection = std::dynamic_pointer_cast<DraveneMIMEEngineCommon::ArchiveCollectionStore>(archive);
        ASSERT_TRUE(collection);
        EXPECT_TRUE(collection->ValidateCollection(nullptr, true));
    }
    auto cache = profile_->GetStores(2);
    ASSERT_FALSE(cache.empty());
    // The counts are those written by SetUp: 1500 notes in Inbox and one message in Work.
    for (const auto& [name, count] : std::vector<std::pair<std::u16string, uint64_t>> {{u"Inbox", kMessages}, {u"Work", 1}}) {
        auto folder = cache.front()->GetFolderByPath({name});
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->GetAssetCount(), count);
    }
    // The stores were opened here for the checks, so they are closed before the workflow opens
    // them for itself.
    profile_->CloseStores();

    // The next export goes into a folder of its own and is whole.
    auto workflow = OpenAtFolderChoice("generic.eml.file");
    auto view = workflow->GetWorkflowViewModel();
    workflow->GetFolderChoice()->handleActionClicked();
    workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(crashTarget.string())));
    ASSERT_TRUE(Await([&] { return TopView(view) == "qrc:/LogView.qml"; }));
    ASSERT_TRUE(Await([&] { return Endings() == 1; }));
    EXPECT_EQ(endings_[0], 0);
    // The folder of the killed run is still there and keeps the plain name, so the new export must
    // take "(1)" and leave the remains alone. The child's run was in another process, which is why
    // one ending is expected here.
    const fs::path whole = crashTarget / "Velmoor Export (1)";
    EXPECT_EQ(EmlFilesAsPythonReadsThem(whole).size(), size_t(kMessages + 1));
    EXPECT_NE(AsciiOf(ReadFile(whole / "Export Log Report.txt")).find(std::string(70, '*')), std::string::npos);
    auto logView = std::dynamic_pointer_cast<LogViewModel>(view->GetActiveView());
    ASSERT_TRUE(logView);
    QMetaObject::invokeMethod(logView.get(), "handleActionClicked");
    logView.reset();
    std::weak_ptr<RetrieveWorkflow> gone = workflow;
    workflow.reset();
    EXPECT_TRUE(Until([&] { return gone.expired(); }));
}

// A backup of an EML folder tree (the benchmarks' seeded corpus, nested folders, duplicates and
// attachments) exported to MBOX from its card: Python's mailbox reader finds every message of the
// corpus with its body.
class ExportOfAnEmlBackup : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        setenv("XDG_CACHE_HOME", (temp_ / "cache").c_str(), 1);
        const std::string corpus = std::string(VELMOOR_TEST_SUPPORT_DIR) + "/../../bench/corpus/make_corpus.py";
        // The corpus is generated afresh for each test: 300 messages in nested folders, written as
        // single files. If the generator fails, the set-up stops before the engine is started.
        ASSERT_EQ(RunShell("python3 " + ShellQuoted(corpus) + " --out " + ShellQuoted((temp_ / "corpus").string()) +
                           " --messages 300 --folders 3 --nested 1 --forms files")
                      .first,
                  0);
        ASSERT_EQ(engine_.Start(), 0);
        VelmoorTest::MBOXProfileOptions options;
        // The options replace the helper's default source, so the backup reads a tree of single
        // message files instead of MBOX files.
        options.sourceType = 7;
        options.name = u"Files";
        auto setup = VelmoorTest::MBOXProfileSetup(temp_ / "corpus" / "files", temp_ / "stores", options);
        ASSERT_TRUE(setup);
        ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile_), 0);
        ASSERT_EQ(profile_->SyncWithSource(true), 0);
    }
    void TearDown() override
    {
        // As in the fixture above, the profile is released and pending work drained before the
        // engine stops.
        profile_.reset();
        Drain();
        engine_.Stop();
        unsetenv("XDG_CACHE_HOME");
        UiTest::TearDown();
    }
    static std::string TopView(const std::shared_ptr<DVWorkflowViewModel>& workflow)
    {
        auto stack = workflow->GetStack();
        return stack.empty() ? std::string() : stack.back().view;
    }

    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    VMRAppCommon::ProfilePtr profile_;
};

TEST_F(ExportOfAnEmlBackup, MboxExportReadsBackAsTheCorpus)
{
    auto workflow = RetrieveWorkflow::Create(false);
    workflow->profiles = {profile_};
    auto view = workflow->GetWorkflowViewModel();
    workflow->GetModeList()->handleItemSelection("export.");
    workflow->GetTargetList()->handleItemSelection("export.generic.mbox.file");
    ASSERT_TRUE(Until([&] { return TopView(view) == "qrc:/StoreContentView.qml"; }));
    workflow->GetFolderChoice()->handleActionClicked();
    // The target is new and empty, so the export folder has no number in its name, and the
    // comparison below can look for "Velmoor Export".
    const fs::path target = temp_ / "target";
    fs::create_directories(target);
    workflow->GetDialogWrapper()->handleAccepted(QUrl::fromLocalFile(QString::fromStdString(target.string())));
    ASSERT_TRUE(Until([&] { return TopView(view) == "qrc:/LogView.qml"; }));

    // Message-ID and decoded body of every message: the corpus's files, the export's mbox files.
    const auto compared = RunShell("python3 -c " + ShellQuoted(R"PY(
import email, email.policy, mailbox, pathlib, sys
def key(message):
    body = message.get_body(("plain", "html"))
    return str(message["Message-ID"]).strip(), body.get_content().replace("\r\n", "\n").strip() if body else ""
source = {}
for path in pathlib.Path(sys.argv[1]).rglob("*.eml"):
    ident, body = key(email.message_from_bytes(path.read_bytes(), policy=email.policy.default))
    source[ident] = body
exported = {}
files = 0
for path in pathlib.Path(sys.argv[2]).rglob("*.mbox"):
    if path.is_file():
        files += 1
        for message in mailbox.mbox(str(path), factory=lambda f: email.message_from_binary_file(f, policy=email.policy.default)):
            ident, body = key(message)
            exported[ident] = body
missing = sorted(set(source) - set(exported))
changed = sorted(k for k in source if k in exported and exported[k] != source[k])
print("source %d exported %d files %d missing %d changed %d" % (len(source), len(exported), files, len(missing), len(changed)))
sys.exit(0 if source and not missing and not changed and len(exported) == len(source) else 1)
)PY") + " " + ShellQuoted((temp_ / "corpus" / "files").string()) + " " +
                                   ShellQuoted((target / "Velmoor Export").string()));
    EXPECT_EQ(compared.first, 0) << compared.second;
    // The nested folder keeps its place under its parent.
    bool nested = false;
    for (const auto& entry : fs::recursive_directory_iterator(target / "Velmoor Export"))
        nested = nested || entry.path().filename() == "P0.mbox";
    EXPECT_TRUE(nested);

    QMetaObject::invokeMethod(view->GetActiveView().get(), "handleActionClicked");
    std::weak_ptr<RetrieveWorkflow> gone = workflow;
    workflow.reset();
    EXPECT_TRUE(Until([&] { return gone.expired(); }));
}

// Three backed-up profiles, each with its own stores, for the opening of several profiles.
class ExportOpening : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_EQ(engine_.Start(), 0);
        for (int i = 0; i < 3; ++i) {
            const fs::path mail = temp_ / ("mail" + std::to_string(i));
            fs::create_directories(mail);
            std::ofstream(mail / "Inbox.mbox", std::ios::binary)
                << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nSubject: One\n"
                << "Message-ID: <one" << i << "@example.org>\nDate: Mon, 5 Jan 2026 09:00:00 +0000\n\nOne.\n\n";
            VelmoorTest::MBOXProfileOptions options;
            options.name = u"Mail " + std::u16string(1, char16_t(u'A' + i));
            // The identifiers differ in their last digit, so the three profiles and their backup
            // stores are distinct within one engine.
            options.profileUID = "3f2504e0-4f89-41d3-9a0c-0305e82c330" + std::to_string(i);
            options.backupStoreUID = "3f2504e0-4f89-41d3-9a0c-0305e82c33b" + std::to_string(i);
            auto setup = VelmoorTest::MBOXProfileSetup(mail, temp_ / ("stores" + std::to_string(i)), options);
            ASSERT_TRUE(setup);
            VMRAppCommon::ProfilePtr profile;
            ASSERT_EQ(engine_.ProfileManager()->SetupProfile(setup, nullptr, nullptr, nullptr, true, profile), 0);
            ASSERT_EQ(profile->SyncWithSource(true), 0);
            // The backup's own work closes its stores shortly after the run; what the workflow
            // opens shows only once they are closed.
            for (int wait = 0; wait < 400 && AnyOpen(profile); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (int guard = 0; guard < 3 && AnyOpen(profile); ++guard)
                profile->CloseStores();
            profiles_.push_back(profile);
        }
    }
    void TearDown() override
    {
        // The fixture's pointers to the profiles go before the engine that supplied them is
        // stopped.
        profiles_.clear();
        Drain();
        engine_.Stop();
        UiTest::TearDown();
    }
    // Whether any backup store of the profile is open now.
    static bool AnyOpen(const VMRAppCommon::ProfilePtr& profile)
    {
        // Empty entries in the list are skipped, and one open store is enough for the profile to
        // count as open.
        for (const auto& store : profile->GetStores(2)) {
            if (store && store->GetOpenState())
                return true;
        }
        return false;
    }
    static std::string TopView(const std::shared_ptr<DVWorkflowViewModel>& workflow)
    {
        auto stack = workflow->GetStack();
        return stack.empty() ? std::string() : stack.back().view;
    }
    std::shared_ptr<RetrieveWorkflow> Choose(std::vector<VMRAppCommon::ProfilePtr> profiles)
    {
        // Nothing is awaited here, unlike in OpenAtFolderChoice: the caller gets the workflow
        // while the stores are still being opened and decides itself whether to wait, to expect a
        // failure or to cancel.
        auto workflow = RetrieveWorkflow::Create(false);
        workflow->profiles = std::move(profiles);
        workflow->GetModeList()->handleItemSelection("export.");
        workflow->GetTargetList()->handleItemSelection("export.generic.mbox.file");
        return workflow;
    }

    VelmoorTest::ScopedConfigHome home_;
    VelmoorTest::TempDir temp_;
    VelmoorTest::EngineStart engine_ {temp_ / "data"};
    std::vector<VMRAppCommon::ProfilePtr> profiles_;
};

TEST_F(ExportOpening, EveryOpenedProfileIsClosedOnEveryPath)
{
    for (const auto& profile : profiles_)
        ASSERT_FALSE(AnyOpen(profile));

    // Opened and shown: open while the folder choice lives, closed once it goes.
    {
        auto workflow = Choose({profiles_[0], profiles_[2]});
        auto view = workflow->GetWorkflowViewModel();
        ASSERT_TRUE(Until([&] { return TopView(view) == "qrc:/StoreContentView.qml"; }));
        EXPECT_TRUE(AnyOpen(profiles_[0]));
        EXPECT_TRUE(AnyOpen(profiles_[2]));
        // The weak pointer observes the folder choice without keeping it alive. The workflow and
        // its view model are both released, since either could still hold the page, and the stores
        // may close only after that.
        std::weak_ptr<StoreContentViewModel> choice = workflow->GetFolderChoice();
        workflow.reset();
        view.reset();
        // The choice goes on the GUI thread, and with it what was opened for it.
        EXPECT_TRUE(Until([&] { return choice.expired() && !AnyOpen(profiles_[0]) && !AnyOpen(profiles_[2]); }));
    }

    // The second of three cannot be opened: the message shows, the first is closed again and
    // the third never opened.
    fs::rename(temp_ / "stores1", temp_ / "stores1-gone");
    {
        auto workflow = Choose(profiles_);
        auto view = workflow->GetWorkflowViewModel();
        ASSERT_TRUE(Until([&] { return TopView(view) == "qrc:/SingleMessageView.qml"; }));
        EXPECT_FALSE(workflow->GetFolderChoice());
        for (const auto& profile : profiles_)
            EXPECT_FALSE(AnyOpen(profile));
    }
    fs::rename(temp_ / "stores1-gone", temp_ / "stores1");

    // Cancelled while opening: the page goes and nothing stays open.
    {
        auto workflow = Choose({profiles_[0], profiles_[1]});
        auto view = workflow->GetWorkflowViewModel();
        if (auto progress = std::dynamic_pointer_cast<ProgressViewModel>(view->GetActiveView()))
            progress->Cancel();
        // A cancel may end on either of two pages, the format list or a message, and both are
        // accepted. What matters is that no folder choice was made and that both profiles are
        // closed, whichever of them was being opened at the time.
        ASSERT_TRUE(Until([&] {
            const std::string top = TopView(view);
            return top == "qrc:/DVFileDialogWrapper.qml" || top == "qrc:/SingleMessageView.qml";
        }));
        EXPECT_FALSE(workflow->GetFolderChoice());
        EXPECT_FALSE(AnyOpen(profiles_[0]));
        EXPECT_FALSE(AnyOpen(profiles_[1]));
    }
    Drain();
}

}  // namespace
