// From exec to the dashboard shown in the main window beside its full sidebar: the real program's
// whole start (agreement accepted before, 20 backup profiles and 100 stored app tasks) against the bare Qt Quick +
// WebEngine program of ShellStartupBench (exec to its window loaded). Each iteration starts a
// fresh process, offscreen; the program's time ends when its main window shows, the bare one's
// when it exits. Goal: at most 3x.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agents/VMRStandaloneAgentManager.h"
#include "agents/security/AppSecurityManager.h"
#include "agents/security/DVSecureKeychainStorage.h"
#include "app/EngineRegistrations.h"
#include "app/ProgramEntry.h"
#include "app/ShellServices.h"
#include "app/VMRApp.h"
#include "app/VMRAppInfo.h"
#include "core/appinfo/IAppInfo.h"
#include "core/sqlite/AppPreferences.h"
#include "core/sqlite/DBSchemaInfo.h"
#include "core/text/UUID.h"
#include "core/timer/ScheduleSpec.h"
#include "core/types/StoreType.h"
#include "platform/HostPath.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "profiles/engine/IAppTaskManager.h"
#include "profiles/engine/IVMRProfile.h"
#include "profiles/engine/StoreInfo.h"
#include "profiles/managers/IVMRAgent.h"
#include "profiles/managers/IVMRProfileManager.h"
#include "profiles/managers/SetupInfo.h"
#include "streams/security/SecureStorage.h"
#include "tasks/AppTaskManager.h"
#include "tasks/VMRAppTaskManager.h"
#include "ui/dashboard/SidebarContentViewModel.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"

// One executable plays three roles, chosen in main: the benchmark parent, a child that fills a
// temporary data folder, and the real program being timed. The parent hands the folder to its
// children through XDG variables and learns that the window is up from one byte on an inherited
// pipe. The clock runs from just before the spawn to that byte, so the program's shutdown is
// waited for but not counted. Preparation happens once per parent process and ends with one
// unmeasured start. gSelf must be set before a child is spawned.
extern char** environ;

namespace fs = std::filesystem;
using namespace VMRAppCommon;
using namespace DraveneMIMEEngineCommon;

namespace {

constexpr int kProfiles = 20;
constexpr int kTasks = 100;

std::string gSelf;
// Set by Prepared in the parent and from XDG_DATA_HOME in the prepare child; it stays empty in the
// program child, and in a parent whose dashboard benchmark never ran.
fs::path gHome;

std::u16string SystemPath(const fs::path& path)
{
    return DVPlatform::FromHostPath(path.string());
}

std::shared_ptr<StoreSetupInfo> StartupStore(const std::string& uid, int type, int role, const fs::path& where)
{
    auto store = std::make_shared<StoreSetupInfo>();
    // Copies each char into one char16_t without decoding, which is right only for ASCII such as
    // "source" or a UUID.
    store->storeName = std::u16string(uid.begin(), uid.end());
    store->storeUID = uid;
    store->storeType = type;
    store->storeRole = role;
    // Backup and view cache stores are marked for opening at once, the source store is not.
    store->openNow = role != StoreRoleSource;
    auto location = std::make_shared<StorageLocationSetupInfo>();
    location->path = DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(), SystemPath(where));
    location->locationUID = Utilities::GetUUID();
    store->locations.push_back(location);
    return store;
}

// The data folder as a user with 20 mail backups and 100 restore tasks has it; runs in a child
// process of its own, under the XDG folders the parent set.
int ChildPrepare()
{
    // Has to come first: the data folder path below is read through GetAppInfo.
    SetAppInfo(std::make_shared<VMRAppInfo>());
    PrepareDataFolder();
    const std::u16string dataFolder = GetAppInfo()->GetAppDataFolder();
    DraveneCommon::GetAppPreferences()->OpenFile(dataFolder + u"\\.preferences");
    DraveneCommon::GetAppPreferences()->SetString("com.orvane.licenseagreed", "true");
    RegisterEngineCreators();
    SetAppSecurityManager(std::make_shared<AppSecurityManager>(dataFolder + u"\\KeyChain"));
    DVSecureKeychainStorage keychain(dataFolder + u"\\SecureStorage", "com.orvane.velmoor.standalone");
    DraveneMIMEEngineCommon::SetSecureKeychainStorage(&keychain);
    auto agents = std::make_shared<VMRStandaloneAgentManager>(dataFolder);
    SetAgentManager(agents);
    // Each step that can fail has its own exit code, 2 to 5, which tells where preparation
    // stopped; the parent only tests for nonzero.
    if (agents->Initialize() != 0)
        return 2;
    DraveneCommon::WriteDBSchemaVersion(agents->GetDatabase());
    auto profiles = agents->GetLocalAgent()->GetProfileManager();

    const fs::path mail = gHome / "mail";
    fs::create_directories(mail);
    // One message in mbox form, opened by its "From " line. The temporary stream is destroyed at
    // the end of the statement, so the file is written and closed before a profile refers to it.
    std::ofstream(mail / "Inbox") << "From a@example.org Mon Jan  1 00:00:00 2024\n"
                                     "From: a@example.org\nTo: b@example.org\nSubject: hello\n"
                                     "Date: Mon, 1 Jan 2024 00:00:00 +0000\n\nbody\n\n";
    for (int index = 0; index < kProfiles; ++index) {
        auto setup = std::make_shared<VMRProfileSetupInfo>();
        setup->agentUID = agents->GetLocalAgentUID();
        setup->profileUID = Utilities::GetUUID();
        const std::string name = "Mail " + std::to_string(index + 1);
        setup->profileName = std::u16string(name.begin(), name.end());
        setup->profileType = ProfileKindBackup;
        setup->sourceType = StoreTypeMBOX;
        setup->sourceInfo = SystemPath(mail);
        setup->newFolderMode = false;
        DraveneMIMEEngineCommon::ScheduleSpec manual;
        manual.kind = DraveneMIMEEngineCommon::ScheduleManual;
        manual.flags = 1;
        setup->schedules = {manual};
        // The profiles share one mail source, but each keeps its backup and cache under a folder
        // named by its own UID, so no two write to the same place.
        const fs::path stores = gHome / "stores" / setup->profileUID;
        setup->stores = {StartupStore("source", StoreTypeMBOX, StoreRoleSource, mail),
                         StartupStore(Utilities::GetUUID(), StoreTypeArchiveCollection, StoreRoleBackup, stores / "backup"),
                         StartupStore("viewcache", StoreTypeViewCache, StoreRoleViewCache, stores / "cache")};
        ProfilePtr made;
        if (profiles->SetupProfile(setup, nullptr, nullptr, nullptr, true, made) != 0)
            return 3;
    }

    const std::u16string tasksFolder = dataFolder + u"\\com.orvane.apptasks";
    // The program's paths use backslashes, which std::filesystem on Linux would take as part of a
    // name, hence the conversion.
    fs::create_directories(DVPlatform::ToHostPath(tasksFolder));
    auto tasks = std::make_shared<VMRAppTaskManager>();
    if (tasks->OpenFile(tasksFolder + u"\\orvane.tasks", tasksFolder) != 0)
        return 4;
    for (int index = 0; index < kTasks; ++index) {
        auto manual = std::make_shared<DraveneMIMEEngineCommon::ScheduleSpec>();
        manual->kind = DraveneMIMEEngineCommon::ScheduleManual;
        std::shared_ptr<AppTaskBase> task;
        if (tasks->AddTask(kRestoreTaskClassId, L"Restore " + std::to_wstring(index + 1), manual, 0, task) != 0)
            return 5;
    }
    tasks->Close();
    // The globals are cleared before returning because the keychain is a local object registered
    // by address and must not be reachable once this frame ends.
    SetAgentManager(nullptr);
    DraveneMIMEEngineCommon::SetSecureKeychainStorage(nullptr);
    SetAppSecurityManager(nullptr);
    return 0;
}

// The main window's full sidebar with the dashboard in its content area, refreshed once with the
// profiles ("Search" is shown only once the refresh has seen one).
bool DashboardShown(VMRApp& app)
{
    // The main window's workflow holds the sidebar page as its top view.
    QObject* active = app.GetMainWindowModel()->GetActiveViewModel();
    // The active model may be the sidebar itself or a workflow holding it. qobject_cast yields
    // null for another type and for null, so an early poll simply reports false.
    auto* sidebar = qobject_cast<SidebarContentViewModel*>(active);
    if (auto* host = qobject_cast<DVWorkflowViewModel*>(active)) {
        const auto stack = host->GetStack();
        sidebar = stack.empty() ? nullptr : qobject_cast<SidebarContentViewModel*>(stack.back().model.get());
    }
    if (!sidebar || sidebar->GetContentView() != QStringLiteral("qrc:/DashView.qml"))
        return false;
    for (SidebarItemData* entry : sidebar->GetEntries()) {
        if (entry->GetTitle() == QStringLiteral("Search"))
            return entry->IsVisible();
    }
    return false;
}

// The real program; writes one byte to the descriptor in VELMOOR_BENCH_SHOWN_FD once its main
// window shows the dashboard, then quits.
int ChildProgram(int argc, char** argv)
{
    const int shown = std::atoi(std::getenv("VELMOOR_BENCH_SHOWN_FD"));
    // If this fails nothing is written to the pipe; the parent sees end of file instead of a byte.
    std::shared_ptr<QApplication> application = PrepareProgram(argc, argv);
    if (!application)
        return 1;
    // Polls from the program's own event loop, so the window models are read on the thread that
    // runs them. The application owns the timer.
    auto* poll = new QTimer(application.get());
    QObject::connect(poll, &QTimer::timeout, [poll, shown] {
        VMRApp* app = VMRApp::Instance();
        if (!app || !app->IsMainWindowVisible() || !DashboardShown(*app))
            return;
        // Stopped first, so the byte is written and the exit requested only once.
        poll->stop();
        // The start measured is one that loaded every profile and task.
        auto agents = GetAgentManager();
        auto agent = agents ? agents->GetLocalAgent() : nullptr;
        auto profiles = agent ? agent->GetProfileManager() : nullptr;
        auto tasks = GetAppTaskManager();
        // Both counts must match exactly: 20 profiles with 99 tasks sends "x", which the parent
        // treats as a failed start, not as a time.
        const bool complete = profiles && tasks &&
                              profiles->GetProfiles([](ProfilePtr) { return true; }).size() == kProfiles &&
                              tasks->GetTasks().size() == kTasks;
        if (!complete)
            std::fprintf(stderr, "the start loaded %zu profiles and %zu tasks\n",
                         profiles ? profiles->GetProfiles([](ProfilePtr) { return true; }).size() : 0,
                         tasks ? tasks->GetTasks().size() : 0);
        (void)!::write(shown, complete ? "s" : "x", 1);
        app->exitApplication();
    });
    // The 1 ms interval bounds what polling normally adds to the measured time. Ticks arrive only
    // once RunProgram processes events.
    poll->start(1);
    return RunProgram(application, argc, argv);
}

// Changes this process's own environment, which Spawn passes on through environ, so it must run
// before the children that need it.
void SetHomeEnvironment()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_DATA_HOME", (gHome / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (gHome / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (gHome / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (gHome / "runtime").c_str(), 1);
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer into words, so words must be complete before this loop; a later insertion
    // could move the strings.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int WaitFor(pid_t pid)
{
    int status = 0;
    // A pid of -1 or 0 would make waitpid accept other children, so a failed spawn is refused
    // here. Death by signal also gives -1 and cannot pass for exit code 0.
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Seconds from exec to the dashboard shown; negative when it never showed.
double ProgramToDashboard()
{
    int ends[2];
    if (pipe2(ends, 0) != 0)
        return -1;
    // Only the read end closes on exec; the write end must survive it, under the same number the
    // variable carries.
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    setenv("VELMOOR_BENCH_SHOWN_FD", std::to_string(ends[1]).c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = Spawn(gSelf, {"--child=program"});
    ::close(ends[1]);
    // With the parent's write end closed, a program that dies early leads to end of file rather
    // than the full wait.
    pollfd waiting {ends[0], POLLIN, 0};
    char byte = 0;
    // Waits at most 120000 ms, two minutes. On a timeout poll returns 0 and the read, which would
    // block, is skipped.
    const bool shown = ::poll(&waiting, 1, 120000) == 1 && ::read(ends[0], &byte, 1) == 1 && byte == 's';
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(ends[0]);
    // The pid check matters: kill with -1 would signal every process this user may signal.
    if (!shown && child > 0)
        kill(child, SIGKILL);
    // Reaps the child in every case; a start counts only if the program also exits with 0.
    const int status = WaitFor(child);
    return shown && status == 0 ? seconds : -1;
}

bool Prepared()
{
    // The static initializer runs once, so repeated calls reuse the same folder and a failure is
    // remembered too.
    static const bool prepared = [] {
        gHome = fs::temp_directory_path() / ("velmoor-appstartup-" + std::to_string(::getpid()));
        fs::remove_all(gHome);
        fs::create_directories(gHome / "runtime");
        // The XDG rules require a runtime folder that only its owner can access, mode 0700.
        fs::permissions(gHome / "runtime", fs::perms::owner_all);
        SetHomeEnvironment();
        if (WaitFor(Spawn(gSelf, {"--child=prepare"})) != 0)
            return false;
        // The first start opens never-run profiles and backs each up once; later starts are the
        // ones measured.
        return ProgramToDashboard() > 0;
    }();
    return prepared;
}

void BM_ProgramToDashboard(benchmark::State& state)
{
    if (!Prepared()) {
        state.SkipWithError("the data folder was not prepared");
        return;
    }
    for (auto _ : state) {
        const double seconds = ProgramToDashboard();
        if (seconds < 0) {
            state.SkipWithError("the dashboard did not show");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["profiles"] = kProfiles;
    state.counters["tasks"] = kTasks;
}

void BM_BareQuickWebEngineWindow(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Checking the exit code keeps a quick crash from being recorded as a quick start.
        if (WaitFor(Spawn(VELMOOR_SHELL_STARTUP_BENCH, {"--child=bare"})) != 0) {
            state.SkipWithError("the bare program did not start");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// Manual time makes the reported figure the one given to SetIterationTime; each benchmark runs
// exactly five iterations.
BENCHMARK(BM_ProgramToDashboard)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_BareQuickWebEngineWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    gSelf = fs::canonical("/proc/self/exe").string();
    // Child roles are handled before the benchmark library starts, so it never parses their
    // arguments.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--child=prepare") == 0) {
            // Undoes SetHomeEnvironment: /tmp/x/data gives back /tmp/x.
            gHome = fs::path(std::getenv("XDG_DATA_HOME")).parent_path();
            return ChildPrepare();
        }
        if (std::strcmp(argv[i], "--child=program") == 0)
            return ChildProgram(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    // The names must match the registered functions; 3 is the highest accepted ratio between them.
    VelmoorBench::PrintTimeGoal(times, "BM_ProgramToDashboard", "BM_BareQuickWebEngineWindow", 3);
    // Setting the variable to any value, even an empty one, keeps the folder for inspection.
    if (!gHome.empty() && !std::getenv("VELMOOR_APPSTARTUP_KEEP"))
        fs::remove_all(gHome);
    return 0;
}
