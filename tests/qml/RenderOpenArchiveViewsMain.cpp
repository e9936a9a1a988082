// Renders the open-archive page offscreen through the program's own engine (theme and artwork):
// empty with its "Add Archive" entry, with the rows of a folder holding a backup, a protected
// backup and an archive folder that cannot be read (backups made through the engine), and while
// a folder is read. Writes the PNGs into the folder given on the command line (render-compare.sh
// compares them with the reviewed pictures in references/).
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "profiles/engine/IVMRProfile.h"
#include "streams/security/RSAEncryption.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "ui/dashboard/OpenArchiveViewModel.h"
#include "ui/framework/DVBaseQMLModel.h"

namespace {

namespace fs = std::filesystem;

// Each picture takes the same path: a QML page is created with a model as its viewModel property,
// put into a bare window, given time by Settle, grabbed and saved. Before that, main sets up in
// order the environment variables, the application, the preferences, the engine and the sample
// archives. A picture that fails is counted and the run goes on, and the count decides the exit
// code. Teardown goes the other way: models before the engine stops, then preferences, the VMRApp
// instance, the application and the temporary folders.
void Settle()
{
    // Each round handles pending events for about 10 ms at most and then sleeps 5 ms, so the loop
    // lasts at least 200 ms. The sleeps let timers and work on other threads come due, which one
    // processEvents call would not wait for.
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool RenderOne(QObject* model, const QString& output)
{
    QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(), QUrl("qrc:/OpenArchiveView.qml"));
    // viewModel is set during creation, before the page completes, so its bindings start out with
    // the model in place. A page that cannot be loaded gives a null object, and the cast below
    // then fails with the reason in errorString().
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{"viewModel", QVariant::fromValue(model)}}));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "cannot load the page: %s\n", qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(800, 560);
    // This sets the visual parent only; the page still belongs to `object`.
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(800, 560));
    window.show();
    Settle();
    const QImage picture = window.grabWindow();
    // `window` is declared after `object`, so on return it would be destroyed first. Detaching and
    // deleting the page here takes it down while its window still exists; the model stays with the
    // caller.
    item->setParentItem(nullptr);
    object.reset();
    Settle();
    if (picture.isNull() || !picture.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return false;
    }
    return true;
}

// Writes three messages, m0 to m2, each opened by the "From " line that separates mails in an mbox
// file and closed by a blank line. The texts are fixed and each mail has its own Message-ID; an
// existing file is replaced.
void WriteMbox(const fs::path& file)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int n = 0; n < 3; ++n)
        out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nSubject: m" << n
            << "\nMessage-ID: <m" << n << "@example.org>\n\nBody.\n\n";
}

// Finds the archive folder by the length of its name: a UUID written with hyphens has 32 digits
// and 4 hyphens, so 36 characters. The order of a directory walk is unspecified, so the result is
// definite only while a single folder matches. Returns an empty path when there is none.
fs::path ArchiveFolderIn(const fs::path& backup)
{
    for (const auto& entry : fs::directory_iterator(backup))
        if (entry.is_directory() && entry.path().filename().string().size() == 36)
            return entry.path();
    return {};
}

// A backup and a protected backup, their archive folders copied into `found` with an archive
// folder that holds nothing.
bool MakeArchives(VelmoorTest::EngineStart& engine, const fs::path& home, const fs::path& found)
{
    fs::create_directories(home / "mail");
    WriteMbox(home / "mail" / "Inbox.mbox");
    VMRAppCommon::ProfilePtr profile;
    auto plain = VelmoorTest::MBOXProfileSetup(home / "mail", home / "plain");
    // The order of the tests matters: SetupProfile fills `profile`, the null check guards the
    // pointer, and then the sync runs through it. Both calls report success as 0.
    if (engine.ProfileManager()->SetupProfile(plain, nullptr, nullptr, nullptr, true, profile) != 0 || !profile ||
        profile->SyncWithSource(true) != 0)
        return false;
    // The second profile reads the same mail folder in the same engine, so it gets a name and IDs
    // of its own.
    VelmoorTest::MBOXProfileOptions options;
    options.name = u"Secret";
    options.profileUID = "9a7b6c5d-4e3f-4a1b-8c2d-3e4f5a6b7c8d";
    options.backupStoreUID = "0b8e7d3c-2a41-4c6e-9d1f-6a5b4c3d2e1f";
    auto locked = VelmoorTest::MBOXProfileSetup(home / "mail", home / "locked", options);
    std::string publicPEM, privatePEM;
    if (!DraveneMIMEEngineCommon::RSAEncryption::GenerateRSAKeyPair(publicPEM, privatePEM))
        return false;
    // The security fields must be on the setup before SetupProfile receives it. Indexing is
    // unchecked, so the setup has to hold at least two stores.
    locked->stores[1]->securityData = std::make_shared<std::vector<uint8_t>>(32, 0x5a);
    locked->stores[1]->publicKey = std::make_shared<std::string>(publicPEM);
    locked->stores[1]->storeFlags = 1;
    if (engine.ProfileManager()->SetupProfile(locked, nullptr, nullptr, nullptr, true, profile) != 0)
        return false;
    // Gives up this function's hold on the second profile before the folders are copied.
    profile.reset();
    fs::create_directories(found);
    // The copies get fixed names, so the scanned folder has the same entries on each run. main has
    // removed the earlier tree, so the target does not exist yet and the copy creates it.
    fs::copy(ArchiveFolderIn(home / "plain" / "backup"), found / "10000000-0000-4000-8000-000000000001",
             fs::copy_options::recursive);
    fs::copy(ArchiveFolderIn(home / "locked" / "backup"), found / "20000000-0000-4000-8000-000000000002",
             fs::copy_options::recursive);
    fs::create_directories(found / "40000000-0000-4000-8000-000000000004");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_open_archive_views OUTPUT_FOLDER\n");
        return 2;
    }
    // Selects Qt Quick's software renderer, which needs no GPU; it has to be set before the first
    // window is made.
    qputenv("QT_QUICK_BACKEND", "software");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const fs::path home = fs::temp_directory_path() / ("velmoor-render-open-archive-" + std::to_string(getpid()));
    // The folder's name is in the picture: the same on every run.
    const fs::path found = fs::temp_directory_path() / "velmoor-render-open-archive" / "Backups";
    std::error_code ec;
    // Rows left by a run that broke off would show up in the picture. With the error code, a
    // missing folder does not throw.
    fs::remove_all(found.parent_path(), ec);
    fs::create_directories(home);
    // These must be set before the application is created, so that its data and settings paths
    // lead into the private home.
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("VELMOOR_DARK_MODE", "0", 1);
    auto application = VMRAppCommon::CreateApplication(argc, argv, "Velmoor - Solo");
    if (!application)
        return 1;
    DraveneCommon::GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((home / "prefs.db").string()));

    int failed = 0;
    {
        VelmoorTest::EngineStart engine(home / "engine");
        // After a failure here the pictures are still attempted, but the exit code will be 1.
        if (engine.Start() != 0 || !MakeArchives(engine, home, found)) {
            std::fprintf(stderr, "cannot make the archives\n");
            ++failed;
        }
        auto empty = MakeViewModel<VMRAppCommon::OpenArchiveViewModel>();
        if (!RenderOne(empty.get(), folder + "/open-archive-empty.png"))
            ++failed;

        auto rows = MakeViewModel<VMRAppCommon::OpenArchiveViewModel>();
        rows->scanArchivesInLocalFolder(QUrl::fromLocalFile(QString::fromStdString(found.string())));
        // Polls until the scan ends. 2000 rounds with 5 ms of sleep give it at least 10 seconds;
        // after that the picture is taken as the page stands.
        for (int i = 0; i < 2000 && rows->IsLoading(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!RenderOne(rows.get(), folder + "/open-archive-rows.png"))
            ++failed;

        auto loading = MakeViewModel<VMRAppCommon::OpenArchiveViewModel>();
        // The flag is set by hand with no scan behind it, so no scan can finish and clear it
        // before the picture is taken.
        loading->setLoading(true);
        if (!RenderOne(loading.get(), folder + "/open-archive-loading.png"))
            ++failed;
        // The models are dropped and their queued events handled while the engine is still
        // running.
        empty.reset();
        rows.reset();
        loading.reset();
        Settle();
        engine.Stop();
    }
    DraveneCommon::GetAppPreferences()->Close();
    // The pages were created in the QML engine reached through this instance, so it goes after
    // them and while the QApplication still exists.
    delete VMRAppCommon::VMRApp::Instance();
    application.reset();
    fs::remove_all(home, ec);
    fs::remove_all(found.parent_path(), ec);
    return failed == 0 ? 0 : 1;
}
