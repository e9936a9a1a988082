// The web engine as the program starts it (the "cid" scheme registered before the application
// object, offscreen here), and an activity shell whose LoadQml makes the print view from the
// source tree's qml/ folder. Conversions run on worker threads while the test's thread, the GUI
// thread, processes events.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWebEngineUrlScheme>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/threads/ThreadTargets.h"
#include "tests/support/ShellCommand.h"
#include "ui/finder/PrintViewModel.h"
#include "ui/workflows/ActivityShell.h"

namespace VelmoorPrintTest {

inline QGuiApplication& WebEngineApplication()
{
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QtWebEngineQuick::initialize();
        QWebEngineUrlScheme cid("cid");
        QWebEngineUrlScheme::registerScheme(cid);
        static int argc = 1;
        static char name[] = "velmoor_print_tests";
        static char* argv[] = {name, nullptr};
        auto* application = new QGuiApplication(argc, argv);
        DraveneCommon::SetMainThreadObject(new QObject());
        return application;
    }();
    return *app;
}

class PrintShell : public VMRAppCommon::IActivityShell {
public:
    void ShowDesktopNotification(std::shared_ptr<DVUINotificationItem>, bool) override {}
    void RemoveDashNotification(std::shared_ptr<DVUINotificationItem>) override {}
    void SetDashboardOpener(std::function<void()>) override {}
    void ActivateMainWindow() override {}
    bool IsMainWindowVisible() override { return false; }
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() override { return {}; }
    bool LoadQml(const std::string& url, const std::string& contextName, QObject* viewModel) override
    {
        if (url != "qrc:/PrintView.qml" || contextName != "viewModel")
            return false;
        QMetaObject::invokeMethod(DraveneCommon::GetMainThreadObject(), [this, viewModel] {
            static QQmlEngine* engine = new QQmlEngine();
            QQmlComponent component(engine, QUrl::fromLocalFile(QStringLiteral(VELMOOR_QML_DIR "/PrintView.qml")));
            QObject* view = component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}});
            if (!view)
                ADD_FAILURE() << component.errorString().toStdString();
            this->view = view;
            model = qobject_cast<VMRAppCommon::PrintViewModel*>(viewModel);
        }, Qt::QueuedConnection);
        return true;
    }
    void OnAppTerminating(std::function<void()>) override {}

    // The model and the view made last (GUI thread).
    VMRAppCommon::PrintViewModel* model = nullptr;
    QObject* view = nullptr;
};

// Runs the steps on worker threads and processes GUI events until all have ended or the
// watchdog's time has passed; false when a step was still running then (it is left detached).
inline bool RunOnWorkers(const std::vector<std::function<void()>>& steps, std::chrono::seconds watchdog)
{
    auto left = std::make_shared<std::atomic<int>>(static_cast<int>(steps.size()));
    for (const auto& step : steps)
        std::thread([step, left] {
            step();
            --*left;
        }).detach();
    const auto end = std::chrono::steady_clock::now() + watchdog;
    while (*left > 0 && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *left == 0;
}

// The pages of a PDF as poppler's pdfinfo counts them; -1 when it cannot read the file.
inline int PdfPages(const std::filesystem::path& pdf)
{
    const std::string info = VelmoorTest::RunShell("pdfinfo " + VelmoorTest::ShellQuoted(pdf.string()) + " 2>/dev/null").second;
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

}  // namespace VelmoorPrintTest
