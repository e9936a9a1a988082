// Renders the storage views of the profile settings offscreen through the program's own engine
// (theme and artwork): the settings page with two backup stores, the replication page in both
// modes, and the folder selection the settings window shows in its pop-up. Each PNG goes into the
// folder given on the command line (render-compare.sh compares it with references/).
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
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

#include <unistd.h>

#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceStorageLocation.h"
#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "profiles/engine/VMRProfileBase.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/WrapperModels.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/settings/ReplicationSettingsViewModel.h"

namespace {

namespace fs = std::filesystem;
using namespace VMRAppCommon;

// Handles events for at least 200 ms (40 rounds with 5 ms of sleep). main also uses it as the
// waiting step when it polls for the pop-up's model.
void Settle()
{
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Draws one view at the size asked for, as the pages here differ in size. The model stays with the
// caller and must live until the return, since the view holds a plain pointer to it.
bool RenderOne(const char* view, QObject* model, QSize size, const QString& output)
{
    QQmlComponent component(&VMRApp::Instance()->GetEngine(), QUrl(view));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{"viewModel", QVariant::fromValue(model)}}));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    // A null here means that the view did not load or that its root is not an item; the
    // component's error text goes out with the name.
    if (!item) {
        std::fprintf(stderr, "cannot load %s: %s\n", view, qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(size);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(size));
    window.show();
    Settle();
    const QImage picture = window.grabWindow();
    // Order matters: the item is taken out of the window, then destroyed, then its pending events
    // run, all while the model is alive. The picture is already a separate image.
    item->setParentItem(nullptr);
    object.reset();
    Settle();
    if (picture.isNull() || !picture.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return false;
    }
    return true;
}

// Writes count messages numbered from 0, so a count of 2 gives m0 and m1. The ids are unique
// within one file but repeat in the next. The blank line after each body sets off the following
// "From " line, and the fixed date keeps the content the same on every run.
void WriteMbox(const fs::path& file, int count)
{
    // Binary mode keeps the line ends exactly as written, and an existing file is replaced.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int n = 0; n < count; ++n)
        out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nSubject: m" << n
            << "\nMessage-ID: <m" << n << "@example.org>\n\nBody.\n\n";
}

// Builds a location in the local disk space. It gives null while no space manager is set or that
// space is not found, so it is called only after the engine has started and the profile is there.
std::shared_ptr<SpaceStorageLocation> LocalLocation(const fs::path& path, const std::string& uid)
{
    auto spaces = GetSpaceManager();
    auto local = spaces ? spaces->GetSpace("com.orvane.space.localdisk") : nullptr;
    if (!local)
        return nullptr;
    return std::make_shared<SpaceStorageLocation>(local, DVPlatform::FromHostPath(path.string()), 0, 0, 2, uid, 0,
                                                  kLocationPathIsFull);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_storage_views OUTPUT_FOLDER\n");
        return 2;
    }
    qputenv("QT_QUICK_BACKEND", "software");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // The process id gives each run its own preferences and engine data: process 4711 uses
    // velmoor-render-storage-4711.
    const fs::path home = fs::temp_directory_path() / ("velmoor-render-storage-" + std::to_string(getpid()));
    // The folders are in the pictures: the same on every run.
    const fs::path fixed = fs::temp_directory_path() / "velmoor-render-storage";
    std::error_code ec;
    // Clears what an earlier run may have left behind. It has to come before the mail files are
    // written, or it would delete them.
    fs::remove_all(fixed, ec);
    fs::create_directories(home);
    fs::create_directories(fixed / "mail");
    WriteMbox(fixed / "mail" / "Inbox.mbox", 3);
    WriteMbox(fixed / "mail" / "Sent.mbox", 2);
    // The environment is set before the application is created, so that code looking up the data
    // and configuration folders from then on finds the ones under home and not the user's own.
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("VELMOOR_DARK_MODE", "0", 1);
    auto application = CreateApplication(argc, argv, "Velmoor - Solo");
    // Fixes the default locale for every QLocale made from here on, so numbers and dates in the
    // pictures do not depend on the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (!application)
        return 1;
    DraveneCommon::GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((home / "prefs.db").string()));

    int failed = 0;
    {
        // The inner block ends the engine object's life before the preferences are closed and the
        // application is taken down.
        VelmoorTest::EngineStart engine(home / "engine");
        ProfilePtr made;
        // The tests run from left to right: a failed start skips the set-up, and the last one
        // catches a zero result without a profile. After a failure made is null, the rendering
        // below is skipped, and the clean-up still runs.
        if (engine.Start() != 0 ||
            engine.ProfileManager()->SetupProfile(VelmoorTest::MBOXProfileSetup(fixed / "mail", fixed / "Backup"),
                                                  nullptr, nullptr, nullptr, true, made) != 0 ||
            !made) {
            std::fprintf(stderr, "cannot set the profile up\n");
            ++failed;
        }
        auto profile = std::dynamic_pointer_cast<VMRProfileBase>(made);
        if (profile) {
            // at() throws when the key is missing. The key is the file name without its extension,
            // so Sent.mbox has to exist under that name.
            const auto ids = VelmoorTest::MBOXFolderIds(fixed / "mail");
            profile->UpdateFolderQueryStatuses({{ids.at(u"Sent"), 3}}, false);

            auto settings = MakeViewModel<ProfileSettingsViewModel>(false, engine.Agent(), profile);
            BackupStoreEntry mirror;
            mirror.locations = {LocalLocation(fixed / "Mirror" / "Mail-1766050000.vlm", ""),
                                LocalLocation(fixed / "Mirror 2" / "Mail-1766050000.vlm", "")};
            // The store is put straight into the model's own list, which announces nothing, so the
            // change signal is emitted by hand to make bound views read the list again.
            settings->BackupStores().push_back(mirror);
            Q_EMIT settings->profileLocationChanged();
            Settle();
            failed += !RenderOne("qrc:/ProfileSettingsView.qml", settings.get(), QSize(800, 640),
                                 folder + "/profile-storage-two-stores.png");

            // The folder selection as the pop-up shows it.
            settings->handleFolderSelection();
            // The selection model need not be there right after the call, so this polls for it.
            // The loop stops as soon as the pop-up holds the expected type and gives up after 100
            // rounds, at least 20 seconds.
            for (int i = 0; i < 100 && !qobject_cast<StoreContentViewModel*>(
                                           settings->GetPopupModel()->GetPopupViewModel());
                 ++i)
                Settle();
            // Tested again because the loop also ends when it runs out of rounds. That case counts
            // as a failed picture.
            if (auto* tree = qobject_cast<StoreContentViewModel*>(settings->GetPopupModel()->GetPopupViewModel()))
                failed += !RenderOne("qrc:/StoreContentView.qml", tree, QSize(900, 560),
                                     folder + "/profile-folder-selection.png");
            else
                ++failed;
            // tree belongs to the pop-up, so the pop-up is closed only after the picture has been
            // taken.
            settings->ClosePopup();
            Settle();

            // Both modes are drawn from the same two locations, so the two pictures differ by the
            // mode alone.
            std::vector<ReplicationSettingsViewModel::LocationPtr> locations = {
                LocalLocation(fixed / "Backup" / "Mail-1766050000.vlm", "A"),
                LocalLocation(fixed / "Second" / "Mail-1766050100.vlm", "B"),
            };
            // The flag picks the mode and the file name together: false writes
            // replication-distribute.png, true writes replication-relocate.png.
            for (bool relocate : {false, true}) {
                auto page = MakeViewModel<ReplicationSettingsViewModel>("store", u"Mail", locations, relocate);
                // The page receives a pointer into settings, so each page has to be gone before
                // settings is released below.
                page->SetAvailableSpaces(&settings->AvailableSpaces());
                Settle();
                failed += !RenderOne(ReplicationSettingsViewModel::kView, page.get(), QSize(640, 480),
                                     folder + (relocate ? "/replication-relocate.png" : "/replication-distribute.png"));
                page.reset();
                Settle();
            }
            // Released from the outside in: settings was built on the agent and the profile, so it
            // goes first and its events run while both still exist.
            settings.reset();
            Settle();
        }
        // profile and made share one object. Both have to let go before the engine stops, or a
        // reference from here would outlive it.
        profile.reset();
        made.reset();
        engine.Stop();
    }
    DraveneCommon::GetAppPreferences()->Close();
    // Deleted before the application object, because the QML engine it provides needs the
    // application to be there.
    delete VMRApp::Instance();
    application.reset();
    // The folders go last, once the engine and the preferences that worked in home are closed.
    // Errors land in ec and do not change the exit code.
    fs::remove_all(home, ec);
    fs::remove_all(fixed, ec);
    return failed == 0 ? 0 : 1;
}
