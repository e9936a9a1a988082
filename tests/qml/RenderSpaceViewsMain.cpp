// Renders the storage-space pages offscreen through the program's own engine (theme and
// artwork): the add-space provider tiles, the file-server form, the naming page, and the
// "Storage Spaces" page empty and with two spaces, one of which needs a new sign-in. Each PNG goes
// into the folder given on the command line (render-compare.sh compares it with references/).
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

#include <sqlite3.h>

#include "agents/spaces/SpaceManager.h"
#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "core/sqlite/SQLiteConnection.h"
#include "platform/HostPath.h"
#include "profiles/team/ProfileDatabase.h"
#include "streams/fs/FTPDrive.h"
#include "streams/fs/PathTraits.h"
#include "tests/streams/fs/IdleCloudDrive.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/settings/FileServerSettingsViewModel.h"
#include "ui/settings/SpaceSettingsViewModel.h"
#include "ui/settings/StorageSpacesViewModel.h"
#include "ui/workflows/AddSpaceWorkflow.h"
#include "tests/qml/RenderProgramStart.h"

namespace {

// Runs 40 rounds of event handling, with a 5 ms sleep after each, so a call takes at least 200 ms.
// The sleeps give other threads time to post results, which a later round then delivers.
void Settle()
{
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Loads one view, shows it in a window of its own and saves what the window drew. The model is
// only borrowed through the raw "viewModel" pointer, so the caller keeps it alive until the
// return. Every failure is printed and reported as false.
bool RenderOne(const char* url, QObject* model, const QString& output)
{
    QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(), QUrl(QString::fromLatin1(url)));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"viewModel", QVariant::fromValue(model)}}));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    // Covers both a component that did not load and a root object that is not a visual item.
    if (!item) {
        std::fprintf(stderr, "cannot load %s: %s\n", url, qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(800, 600);
    // This sets the visual parent only. The unique_ptr still owns the item, so the window must not
    // be relied on to delete it.
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(800, 600));
    window.show();
    Settle();
    // The image is a copy, so the view can be taken down before the file is written.
    const QImage picture = window.grabWindow();
    // The item leaves the window before it is destroyed, and the model outlives both. The second
    // Settle runs whatever events the teardown posted.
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
    // Checked before anything is created. Exit code 2 means wrong usage, while 1 means that the
    // start or a picture failed.
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_space_views OUTPUT_FOLDER\n");
        return 2;
    }
    // Qt Quick reads this when it sets up its first scene graph, so it has to be set before any
    // window exists. The software backend draws without a GPU.
    qputenv("QT_QUICK_BACKEND", "software");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    VelmoorRenderTest::RenderProgram program = VelmoorRenderTest::StartRenderProgram(argc, argv, "spaces");
    // A reference into program, which therefore has to stay in scope until the folder is removed
    // at the end.
    const std::filesystem::path& home = program.home;
    if (!program.application)
        return 1;
    sqlite3* db = nullptr;
    // The tables are created before the space manager below gets the handle and loads from it.
    // main keeps ownership of the handle and closes it itself.
    DraveneCommon::SQLiteOpenDatabase((home / "orvane.vmragent").string(), 0, &db);
    VMRAppCommon::CreateProfileDatabaseTables(db);

    // Each failed picture adds 1 and the run goes on, so one broken view does not hide the results
    // of the others. Two failures out of five still give exit code 1.
    int failed = 0;
    {
        auto workflow = VMRAppCommon::AddSpaceWorkflow::Create([](const std::string&) { return true; });
        Settle();
        failed += !RenderOne("qrc:/IconSelectionView.qml", workflow->GetProviderPage().get(),
                             folder + QStringLiteral("/space-providers.png"));

        // The fields and the error line are filled in before rendering, because the picture is
        // taken once and later changes would not show.
        auto files = MakeViewModel<FileServerSettingsViewModel>();
        files->setHost("ftp.example.org");
        files->setUser("anna");
        files->setErrorText("Server does not support required features, please use a different server.");
        Settle();
        failed += !RenderOne("qrc:/FileServerSettingsView.qml", files.get(),
                             folder + QStringLiteral("/space-file-server.png"));

        auto naming = MakeViewModel<SpaceSettingsViewModel>("Space-1");
        naming->SetName(u"Google Drive Account anna@example.org");
        Settle();
        failed += !RenderOne(SpaceSettingsViewModel::kView, naming.get(), folder + QStringLiteral("/space-naming.png"));

        // The spaces are loaded and the manager made current before the first
        // StorageSpacesViewModel, which is created without being handed a manager.
        auto manager = std::make_shared<VMRAppCommon::ClientSpaceManager>(db);
        manager->LoadSpaces();
        VMRAppCommon::SetSpaceManager(manager);
        auto empty = MakeViewModel<VMRAppCommon::StorageSpacesViewModel>();
        Settle();
        // This picture has to come before the AddSpace calls below, while the manager has had no
        // space added here.
        failed += !RenderOne(VMRAppCommon::StorageSpacesViewModel::kView, empty.get(),
                             folder + QStringLiteral("/spaces-empty.png"));
        empty.reset();

        auto ftp = std::make_shared<FTPDrive>("ftp.example.org", 21, FTPRequireTLS, "");
        manager->AddSpace("Space-1", u"FTP Account ftp.example.org",
                          DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFTP>(ftp), u"/"),
                          DVFileSystem::DVPath(), 1, 0);
        auto drive = std::make_shared<VelmoorTest::IdleCloudDrive>(
            CloudGoogleDrive, std::make_shared<CloudDriveCredentials>(CloudGoogleDrive, "anna@example.org"), "", "", "");
        auto cloud = manager->AddSpace(
            "Space-2", u"Google Drive Account anna@example.org",
            DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsCloud>(drive), u"/"), DVFileSystem::DVPath(), 1, 0);
        // AddSpace may give back null, and then only the status is skipped. The status is set
        // before the list model is made, so the model starts with both spaces in their final
        // state.
        if (cloud)
            cloud->SetStatus(1);
        Settle();
        auto listed = MakeViewModel<VMRAppCommon::StorageSpacesViewModel>();
        Settle();
        failed += !RenderOne(VMRAppCommon::StorageSpacesViewModel::kView, listed.get(),
                             folder + QStringLiteral("/spaces-list.png"));
        // The view models and the workflow go first, and their remaining events run while the
        // manager is still current. Only then is the global pointer cleared; the local one ends
        // with the block.
        listed.reset();
        workflow.reset();
        Settle();
        VMRAppCommon::SetSpaceManager(nullptr);
    }
    // Closed after the block, when the local manager that was given this handle is gone.
    sqlite3_close(db);
    DraveneCommon::GetAppPreferences()->Close();
    // The instance provides the QML engine used by RenderOne, so it is deleted while the
    // application object still exists.
    delete VMRAppCommon::VMRApp::Instance();
    program.application.reset();
    // With an error code the removal does not throw on a file system error, and the exit code
    // still depends on the pictures alone.
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return failed == 0 ? 0 : 1;
}
