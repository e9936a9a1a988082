// From exec to the tray icon's object created: the program's own start (CreateApplication, which
// loads the splash, the tray and the main window) against a bare Qt Quick + WebEngine program
// that loads one window with the same imports. Each iteration starts a fresh process of this
// program in the matching child mode, offscreen, and waits for it to end. Goal: at most 1.5x.
#include <benchmark/benchmark.h>

#include "bench/Goals.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstring>
#include <string>

#include "app/VMRApp.h"

extern char** environ;

namespace {

std::string gSelf;

int RunChild(const char* mode)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string argument = std::string("--child=") + mode;
    char* argv[] = {gSelf.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, gSelf.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ProgramToTray(benchmark::State& state)
{
    for (auto _ : state) {
        if (RunChild("program") != 0)
            state.SkipWithError("the program did not start");
    }
}

void BM_BareQuickWebEngineWindow(benchmark::State& state)
{
    for (auto _ : state) {
        if (RunChild("bare") != 0)
            state.SkipWithError("the bare program did not start");
    }
}

BENCHMARK(BM_ProgramToTray)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareQuickWebEngineWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

int ChildProgram(int argc, char** argv)
{
    auto application = VMRAppCommon::CreateApplication(argc, argv, "Velmoor - Solo");
    return application ? 0 : 1;
}

int ChildBare(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
    QApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Window\nimport Qt.labs.platform as P\n"
                    "Item { Window { visible: false; width: 500; height: 300 }\n"
                    "  P.SystemTrayIcon { visible: true; icon.source: \"\" }\n"
                    "  Window { visible: false; width: 300; height: 60; ListView { anchors.fill: parent } } }\n");
    return engine.rootObjects().isEmpty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    gSelf = argv[0];
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--child=program") == 0)
            return ChildProgram(argc, argv);
        if (std::strcmp(argv[i], "--child=bare") == 0)
            return ChildBare(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    VelmoorBench::RunTimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    VelmoorBench::PrintTimeGoal(times, "BM_ProgramToTray", "BM_BareQuickWebEngineWindow", 1.5);
    return 0;
}
