// Renders the server account step's pages offscreen through the program's own engine (theme and
// artwork): the provider page, the mail-server form (new account with its manual rows, and an
// existing account being edited) and the file-server form in key-file mode. Each PNG goes into
// the folder given on the command line (render-compare.sh compares it with references/).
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
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/settings/FileServerSettingsViewModel.h"
#include "ui/settings/MailServerSettingsViewModel.h"
#include "ui/workflows/ServerSourceSelectionWorkflow.h"
#include "tests/qml/RenderProgramStart.h"

namespace {

// Four form and selection pages are drawn from view models that are filled by hand through their
// setters, so no server is contacted by a login started here. RenderOne takes the page's address
// and its model, which lets one function serve the three different views. main starts the program
// through StartRenderProgram, lets each model settle before its picture and adds up the failures
// for the exit code. The models go out of scope before the VMRApp instance and the application are
// taken down.
void Settle()
{
    // At least 200 ms in total: 40 rounds, each with a 5 ms sleep after the pending events.
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Creates the page at `url` around a borrowed model, shows it at 800 by 600 and saves the grab. A
// page that does not load or a file that cannot be written gives false and a message on stderr.
bool RenderOne(const char* url, QObject* model, const QString& output)
{
    QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(), QUrl(QString::fromLatin1(url)));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"viewModel", QVariant::fromValue(model)}}));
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
    // Detached and deleted ahead of the window, which is destroyed on return.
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
        std::fprintf(stderr, "usage: render_server_views OUTPUT_FOLDER\n");
        return 2;
    }
    qputenv("QT_QUICK_BACKEND", "software");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // argc is passed on by reference because QApplication keeps using it; main's own variable
    // lives as long as the application does.
    VelmoorRenderTest::RenderProgram program = VelmoorRenderTest::StartRenderProgram(argc, argv, "server");
    const std::filesystem::path& home = program.home;
    if (!program.application)
        return 1;

    int failed = 0;
    {
        auto workflow = VMRAppCommon::ServerSourceSelectionWorkflow::Create({}, {}, {});
        Settle();
        // The pointer returned by GetProviderPage() lives to the end of this statement, so the
        // page's model is held for the whole of RenderOne.
        failed += !RenderOne("qrc:/IconSelectionView.qml", workflow->GetProviderPage().get(),
                             folder + QStringLiteral("/server-providers.png"));

        auto login = MakeViewModel<MailServerSettingsViewModel>(0, false, false);
        login->SetEmailAddress("anna@example.org");
        // Opens the manual rows, so that the host set next is part of the picture.
        login->SetShowAdvanced(true);
        login->SetHost("imap.example.org");
        // The message is put in directly, so the picture shows the failed state without a login
        // attempt.
        login->SetErrorText("Login Failed. Please check authentication details and retry.");
        Settle();
        failed += !RenderOne("qrc:/MailServerSettingsView.qml", login.get(),
                             folder + QStringLiteral("/mail-server-login.png"));

        // The second argument is true here and false for the new account above: it selects the
        // form for an existing account.
        auto edit = MakeViewModel<MailServerSettingsViewModel>(0, true, false);
        edit->SetEmailAddress("anna@example.org");
        edit->SetPassword("stored secret");
        edit->SetTimeout(60);
        edit->SetDeleteOption(2);
        Settle();
        failed += !RenderOne("qrc:/MailServerSettingsView.qml", edit.get(),
                             folder + QStringLiteral("/mail-server-edit.png"));

        auto files = MakeViewModel<FileServerSettingsViewModel>();
        files->setHost("sftp.example.org");
        files->setPort("22");
        files->setProtocol(1);
        // Selects the key-file form, in which the picture is taken.
        files->setAuthType(1);
        files->setUser("anna");
        Settle();
        failed += !RenderOne("qrc:/FileServerSettingsView.qml", files.get(),
                             folder + QStringLiteral("/file-server-login.png"));
        // The workflow is released and its queued events handled while the application is still
        // complete; the three form models follow at the end of the block.
        workflow.reset();
        Settle();
    }
    DraveneCommon::GetAppPreferences()->Close();
    delete VMRAppCommon::VMRApp::Instance();
    program.application.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return failed == 0 ? 0 : 1;
}
