// Renders the profile settings page offscreen through the program's own engine (theme and
// artwork): an existing local backup with a weekly schedule, an archived one, and a new backup
// still being set up. Each PNG goes into the folder given on the command line (render-compare.sh
// compares it with references/).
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

#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "core/timer/ScheduleSpec.h"
#include "platform/HostPath.h"
#include "profiles/engine/VMRProfileBase.h"
#include "stores/localmail/EMLAssetStore.h"
#include "tests/support/engine/EngineProfiles.h"
#include "tests/support/engine/EngineStart.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/settings/ProfileSettingsViewModel.h"
#include "ui/workflows/TempStoreProfile.h"

namespace {

namespace fs = std::filesystem;

// A profile made through the engine is drawn twice, first with a weekly schedule and then with its
// archive flag set, and a temporary profile over an empty store gives the third picture. Each
// state is set on the profile or model first, then RenderOne shows the page for that model and
// saves it. The models and the profile references are released before the engine stops, and the
// engine before the preferences, the VMRApp instance and the application.
void Settle()
{
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Shows the page at 800 by 640 for the given model and saves the grabbed window. Returns false,
// with a message on stderr, when the page does not load or the file cannot be written. The model
// is borrowed and must live until the call returns.
bool RenderOne(QObject* model, const QString& output)
{
    QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(), QUrl("qrc:/ProfileSettingsView.qml"));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{"viewModel", QVariant::fromValue(model)}}));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    if (!item) {
        std::fprintf(stderr, "cannot load the page: %s\n", qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(800, 640);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(800, 640));
    window.show();
    Settle();
    const QImage picture = window.grabWindow();
    // Takes the page out and deletes it while the window, which is destroyed on return, still
    // exists.
    item->setParentItem(nullptr);
    object.reset();
    Settle();
    if (picture.isNull() || !picture.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return false;
    }
    return true;
}

// Writes a small mailbox of three mails, m0 to m2, with fixed texts and a separate Message-ID
// each, replacing an existing file.
void WriteMbox(const fs::path& file)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int n = 0; n < 3; ++n)
        out << "From ann@example.org Mon Jan  5 09:00:00 2026\nFrom: ann@example.org\nSubject: m" << n
            << "\nMessage-ID: <m" << n << "@example.org>\n\nBody.\n\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_profile_settings_views OUTPUT_FOLDER\n");
        return 2;
    }
    qputenv("QT_QUICK_BACKEND", "software");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // The process number keeps the private data of runs at the same time apart. It would change
    // the picture if it were in a path shown there.
    const fs::path home = fs::temp_directory_path() / ("velmoor-render-profile-settings-" + std::to_string(getpid()));
    // The backup's folder is in the picture: the same on every run.
    const fs::path fixed = fs::temp_directory_path() / "velmoor-render-profile-settings";
    std::error_code ec;
    // Clears what a run that broke off may have left, so the profile is set up in a new folder; a
    // missing folder is no error here.
    fs::remove_all(fixed, ec);
    fs::create_directories(home);
    fs::create_directories(fixed / "mail");
    WriteMbox(fixed / "mail" / "Inbox.mbox");
    // Set before the application is created, so that its paths lead into the private home.
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("VELMOOR_DARK_MODE", "0", 1);
    auto application = VMRAppCommon::CreateApplication(argc, argv, "Velmoor - Solo");
    // The week starts on Sunday in the pictures.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (!application)
        return 1;
    DraveneCommon::GetAppPreferences()->OpenFile(DVPlatform::FromHostPath((home / "prefs.db").string()));

    int failed = 0;
    {
        VelmoorTest::EngineStart engine(home / "engine");
        VMRAppCommon::ProfilePtr made;
        // The tests run left to right, so the profile is set up only after the engine has started.
        // A failure is counted once and the run goes on to the third picture.
        if (engine.Start() != 0 ||
            engine.ProfileManager()->SetupProfile(VelmoorTest::MBOXProfileSetup(fixed / "mail", fixed / "Backup"),
                                                  nullptr, nullptr, nullptr, true, made) != 0 ||
            !made) {
            std::fprintf(stderr, "cannot set the profile up\n");
            ++failed;
        }
        // Casting a null `made` gives null, so after a failed setup the first two pictures are
        // skipped.
        auto profile = std::dynamic_pointer_cast<VMRAppCommon::VMRProfileBase>(made);
        if (profile) {
            DraveneMIMEEngineCommon::ScheduleSpec weekly;
            weekly.kind = DraveneMIMEEngineCommon::ScheduleWeekly;
            // The time of day in seconds since midnight: 21 * 3600 + 30 * 60 = 77400, which is
            // 21:30.
            weekly.seconds = 21 * 3600 + 30 * 60;
            // A bit mask of days: 0x22 is binary 100010, so bits 1 and 5 are set and the schedule
            // has two days.
            weekly.weekdays = 0x22;
            profile->UpdateSchedule(weekly);
            auto local = MakeViewModel<VMRAppCommon::ProfileSettingsViewModel>(false, engine.Agent(), profile);
            Settle();
            // RenderOne's result is negated and added as 0 or 1, so `failed` counts the pictures
            // that went wrong.
            failed += !RenderOne(local.get(), folder + "/profile-settings-local.png");
            local.reset();

            // The first model is gone by now, so the change reaches the page through a new model
            // made on the same profile.
            profile->SetFlags(0x2, true);
            auto archived = MakeViewModel<VMRAppCommon::ProfileSettingsViewModel>(false, engine.Agent(), profile);
            Settle();
            failed += !RenderOne(archived.get(), folder + "/profile-settings-archived.png");
            archived.reset();
        }

        fs::create_directories(fixed / "eml");
        auto store = std::make_shared<DraveneMIMEEngineCommon::EMLAssetStore>(
            DVPlatform::FromHostPath((fixed / "eml").string()), u"", 1, u"");
        // This profile is built directly over the store and not passed to SetupProfile, so the
        // backup is still unfinished.
        auto temporary = std::make_shared<VMRAppCommon::TempStoreProfile>(store, 0, u"New Backup");
        // The first argument is true here and false for the two existing backups above.
        auto fresh = MakeViewModel<VMRAppCommon::ProfileSettingsViewModel>(true, engine.Agent(), temporary);
        fresh->SetSecurityMode(1);
        Settle();
        failed += !RenderOne(fresh.get(), folder + "/profile-settings-new.png");
        fresh.reset();
        Settle();
        // Both pointers hold the same profile, so both must be dropped to release it before the
        // engine stops.
        profile.reset();
        made.reset();
        engine.Stop();
    }
    DraveneCommon::GetAppPreferences()->Close();
    delete VMRAppCommon::VMRApp::Instance();
    application.reset();
    fs::remove_all(home, ec);
    fs::remove_all(fixed, ec);
    return failed == 0 ? 0 : 1;
}
