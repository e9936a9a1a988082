// Renders the progress page, the line list, the log view, the task window and the profile list's
// command pages offscreen, each bound to a seeded real model and loaded by the program's own engine
// (theme and artwork included), and writes one PNG per view into the folder given on the command line (render-compare.sh compares
// them with the reviewed pictures in references/).
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/VMRApp.h"
#include "assets/PropertyData.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "streams/FileData.h"
#include "tests/support/taskdoubles/TaskDoubles.h"
#include "ui/dashboard/LogViewModel.h"
#include "ui/dashboard/ProfileCommandPages.h"
#include "ui/dashboard/ProfileKeyExport.h"
#include "ui/dashboard/TaskDetailViewModel.h"
#include "ui/dashboard/TextLineViewModel.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/settings/PreferencesViewModel.h"
#include "ui/workflows/KeyExportViewModel.h"
#include "ui/workflows/ProgressViewModel.h"
#include "tests/qml/RenderProgramStart.h"

namespace {

// The scripted task's prompts with their options, as a real task records them.
class AskingTask : public VelmoorTaskTest::ScriptedAppTask {
public:
    using ScriptedAppTask::ScriptedAppTask;
    DraveneCommon::OperationResultCode AddUserPrompt(const std::string& promptId, const std::string& message,
                                                     const std::vector<std::string>& options,
                                                     std::shared_ptr<std::vector<uint8_t>>) override
    {
        auto prompt = std::make_shared<UserPrompt>();
        prompt->SetPropertyBytes(1, promptId.data(), promptId.size());
        prompt->SetPropertyBytes(2, message.data(), message.size());
        std::vector<std::shared_ptr<std::vector<uint8_t>>> items;
        for (const auto& option : options)
            items.push_back(std::make_shared<std::vector<uint8_t>>(option.begin(), option.end()));
        DVPropertyDataArray array;
        array.SetItems(items);
        prompt->SetDataProperty(3, array.Data());
        prompts_.push_back(prompt);
        return DraveneCommon::OperationSuccess;
    }
    std::vector<std::shared_ptr<UserPrompt>> GetUserPrompts() override { return prompts_; }

private:
    std::vector<std::shared_ptr<UserPrompt>> prompts_;
};

void Settle()
{
    // Let bindings, loaders and the models' coalesced refreshes settle: bounded event rounds.
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool RenderOne(const char* url, const QVariantMap& properties, const QString& output)
{
    QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(), QUrl(QString::fromLatin1(url)));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "cannot load %s: %s\n", url, qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(800, 600);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(800, 600));
    window.show();
    Settle();
    const QImage picture = window.grabWindow();
    item->setParentItem(nullptr);
    object.reset();
    Settle();
    if (picture.isNull() || !picture.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_dashboard_views OUTPUT_FOLDER\n");
        return 2;
    }
    qputenv("QT_QUICK_BACKEND", "software");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    VelmoorRenderTest::RenderProgram program = VelmoorRenderTest::StartRenderProgram(argc, argv, "views");
    const std::filesystem::path& home = program.home;
    if (!program.application)
        return 1;

    int failed = 0;
    const auto render = [&](const char* name, const char* url, QObject* model, const char* property = "viewModel") {
        if (!RenderOne(url, {{property, QVariant::fromValue(model)}},
                       folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")))
            ++failed;
    };
    {
        // A third of the way through, with its detail line and a second button.
        auto progress = MakeViewModel<ProgressViewModel>();
        progress->SetAuxAction("Continue Working", [] {});
        progress->SetTotal(300);
        progress->SetProgress(100);
        progress->SetDetailText(u"Backing up Inbox (100 of 300)");
        render("progress", "qrc:/ProgressView.qml", progress.get());

        const std::vector<QString> lines {QStringLiteral("Backup started from following source: Mail\n"),
                                          QStringLiteral("\tUpdating folder hierarchy.\r\n"),
                                          QStringLiteral("[Success] Updating folder hierarchy.\n"),
                                          QStringLiteral("New Items backed up : 6")};
        TextLineViewModel list(
            nullptr, [&] { return static_cast<int64_t>(lines.size()); },
            [&](int64_t first, int64_t end) {
                QString text;
                for (int64_t i = first; i < end && i < static_cast<int64_t>(lines.size()); ++i)
                    text += lines[static_cast<size_t>(i)];
                return text;
            });
        render("text-lines", "qrc:/TextLineView.qml", &list, "model");

        const std::filesystem::path logFile = home / "profile.log";
        std::ofstream(logFile, std::ios::binary)
            << "2026-01-05 09:00:00 AM\tBackup started from following source: [[Local Disk] /home/ann/Mail]\n"
               "2026-01-05 09:00:01 AM\t>> Started backing up Folder: \\Inbox\r\n"
               "2026-01-05 09:00:02 AM\tNew Items backed up : 6\n"
               "2026-01-05 09:00:02 AM\tLast backup successfully completed.\n";
        const std::u16string systemPath = DVPlatform::FromHostPath(logFile.string());
        auto log = MakeViewModel<LogViewModel>(systemPath,
                                               std::make_shared<DraveneMIMEEngineCommon::DVFileData>(systemPath, 0));
        log->SetAction("Done", [] {});
        render("log", "qrc:/LogView.qml", log.get());
        log.reset();

        auto task = std::make_shared<AskingTask>(VelmoorTaskTest::kScriptedTaskClassId, "R1", L"Restore", nullptr, 0,
                                                 home.u16string(), nullptr);
        task->SetRunState(VMRAppCommon::AppTaskIdle);
        task->SetResult(static_cast<DraveneCommon::OperationResultCode>(1));
        task->AddUserPrompt("copy", "An item could not be copied.", {"Skip", "Retry"}, nullptr);
        auto details = MakeViewModel<TaskDetailViewModel>(task);
        render("task-details", "qrc:/TaskDetailView.qml", details.get());
        details.reset();

        // A made-up key of the right shape: the page shows whatever text it is given.
        std::string key = "-----BEGIN PRIVATE KEY-----\n";
        for (int line = 0; line < 26; ++line)
            key += std::string(64, static_cast<char>('A' + line % 26)) + "\n";
        key += "-----END PRIVATE KEY-----\n";
        auto keyPage = MakeViewModel<KeyExportViewModel>(key);
        render("key-export", "qrc:/KeyExportView.qml", keyPage.get());
        auto preferences = MakeViewModel<PreferencesViewModel>();
        render("preferences", "qrc:/PreferencesView.qml", preferences.get());

        // The profile list's command pages, with the buttons their commands give them.
        auto confirmation = VMRAppCommon::MakeDeleteConfirmation(true);
        confirmation->SetAction("Delete", [] {});
        confirmation->SetAuxAction("Archive", [] {});
        render("delete-confirmation", "qrc:/SingleMessageView.qml", confirmation.get());
        auto prompt = VMRAppCommon::MakeUnlockPrompt();
        prompt->SetAction("Browse", [] {});
        prompt->SetAuxAction("Use Recovery Key", [] {});
        render("unlock-prompt", "qrc:/SingleMessageView.qml", prompt.get());
        auto keyError = VMRAppCommon::MakeUnlockError();
        keyError->SetAction("Ok", [] {});
        render("unlock-key-error", "qrc:/SingleMessageView.qml", keyError.get());
        auto exported = VMRAppCommon::MakeKeyExportResult(VMRAppCommon::KeyExportResult::Saved,
                                                         "/home/ann/Velmoor Profile Key.key", "");
        exported->SetAction("Ok", [] {});
        render("export-key-result", "qrc:/SingleMessageView.qml", exported.get());
    }
    Settle();
    DraveneCommon::GetAppPreferences()->Close();
    delete VMRAppCommon::VMRApp::Instance();
    program.application.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return failed == 0 ? 0 : 1;
}
