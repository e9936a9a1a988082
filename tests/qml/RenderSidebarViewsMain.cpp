// Renders the main window's page offscreen through the program's own engine (theme, artwork and
// application object): the sidebar with the dashboard and a seeded week of backups, the sidebar
// with its "Import" group open, and the about window plain and with the build's texts. Writes one
// PNG per picture into the folder given on the command line (render-compare.sh compares them with
// the reviewed pictures in references/). The models are stand-ins with the view models' names.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/VMRApp.h"
#include "core/sqlite/AppPreferences.h"
#include "platform/HostPath.h"
#include "tests/qml/dashboard/DashboardStandIns.h"
#include "tests/qml/RenderProgramStart.h"

namespace {

void Settle()
{
    for (int i = 0; i < 40; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The image format follows from the file's ending, here PNG. A null picture, which a failed grab
// returns, and a failed write give the same message and false.
bool Save(const QImage& picture, const QString& output)
{
    if (picture.isNull() || !picture.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return false;
    }
    return true;
}

// Searches the visual tree depth first, the item itself before its children, and returns the first
// match or null. Hidden items are found as well.
QQuickItem* FindItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = FindItem(child, name))
            return found;
    return nullptr;
}

// The page at the main window's least size; before the picture, `prepare` may act on it.
bool RenderPage(QObject* model, const QString& output, const std::function<bool(QQuickItem*)>& prepare)
{
    QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(),
                            QUrl(QStringLiteral("qrc:/SidebarContentView.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"viewModel", QVariant::fromValue(model)}}));
    auto* page = qobject_cast<QQuickItem*>(object.get());
    if (!page) {
        std::fprintf(stderr, "cannot load the sidebar page: %s\n", qPrintable(component.errorString()));
        return false;
    }
    QQuickWindow window;
    window.resize(1100, 702);
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(1100, 702));
    window.show();
    Settle();
    // The result is kept instead of returning at once, so the page is still detached and deleted
    // in order. The hook is called without a check, so callers must pass a real function.
    const bool prepared = prepare(page);
    // Gives the page time to show what `prepare` changed before it is grabbed.
    Settle();
    const QImage picture = window.grabWindow();
    page->setParentItem(nullptr);
    object.reset();
    Settle();
    // When `prepare` failed, Save is not called and no picture is written, so a page in the wrong
    // state cannot pass for the wanted one.
    return prepared && Save(picture, output);
}

// `texts` become the window's initial properties; those left out keep the defaults of the QML
// file. The root object is itself the window, so it is shown and grabbed directly and needs no
// parent item.
bool RenderAbout(const QVariantMap& texts, const QString& output)
{
    QQmlComponent component(&VMRAppCommon::VMRApp::Instance()->GetEngine(),
                            QUrl(QStringLiteral("qrc:/AboutWindow.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(texts));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        std::fprintf(stderr, "cannot load the about window: %s\n", qPrintable(component.errorString()));
        return false;
    }
    window->show();
    Settle();
    const QImage picture = window->grabWindow();
    // Closed before it is deleted, and the Settle below handles the events from both steps.
    window->close();
    object.reset();
    Settle();
    return Save(picture, output);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_sidebar_views OUTPUT_FOLDER\n");
        return 2;
    }
    qputenv("QT_QUICK_BACKEND", "software");
    // The chart's day labels are the user's short dates: the same on every machine.
    setenv("LC_ALL", "C", 1);
    // Like the locale above, the time zone must be set before the application starts, and the last
    // argument replaces a value from the user's environment.
    setenv("TZ", "UTC", 1);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    VelmoorRenderTest::RenderProgram program = VelmoorRenderTest::StartRenderProgram(argc, argv, "sidebar");
    const std::filesystem::path& home = program.home;
    if (!program.application)
        return 1;
    // The about button shows once the dashboard can be opened.
    VMRAppCommon::VMRApp::Instance()->SetDashboardOpener([] {});
    Settle();

    int failed = 0;
    {
        using namespace VelmoorViewTest;
        QObject owner;
        auto* dash = new DashStandIn(&owner);
        dash->AddStat(QStringLiteral("qrc:/Common/Resources/addon_profiles_64.png"),
                      {QStringLiteral("1234567"), QStringLiteral("Backed Up"), QStringLiteral("Total Items")});
        dash->AddStat(QStringLiteral("qrc:/Common/Resources/local_profiles_64.png"),
                      {QStringLiteral("3"), QStringLiteral("Total"), QStringLiteral("My Backup Profiles")});
        dash->AddStat(QStringLiteral("qrc:/Common/Resources/usb_auto_copy_64.png"),
                      {QStringLiteral("0"), QStringLiteral("Active"), QStringLiteral("USB Auto Copy")});
        // A fixed date in UTC instead of today keeps the day labels from moving between runs. The
        // seven values include a zero at the first and at the fifth place, so days without backups
        // are in the picture too.
        dash->SetChart(QDateTime(QDate(2026, 3, 24), QTime(0, 0), QTimeZone::utc()), {0, 12, 40, 7, 0, 25, 33});
        auto* sidebar = new SidebarStandIn(&owner, ProgramSidebarEntries());
        sidebar->handleSelection(QStringLiteral("Dashboard"));
        // The selected entry and the page beside it are set separately; `dash` is the model handed
        // over for that page.
        sidebar->setContent(QStringLiteral("qrc:/DashView.qml"), dash);

        const auto path = [&](const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };
        // Nothing to prepare, so the hook just reports success.
        if (!RenderPage(sidebar, path("sidebar-dashboard.png"), [](QQuickItem*) { return true; }))
            ++failed;
        // Fails when the entry is not found or when it has no `open` property to write, so a
        // renamed item or property is reported instead of giving a picture with the group closed.
        if (!RenderPage(sidebar, path("sidebar-open-group.png"), [](QQuickItem* page) {
                QQuickItem* group = FindItem(page, QStringLiteral("sidebarItem_Import"));
                return group && QQmlProperty::write(group, QStringLiteral("open"), true);
            }))
            ++failed;
        // Comes from the program itself and goes into both about windows.
        const QString version = VMRAppCommon::VMRApp::Instance()->GetVersion();
        // Just the version is passed, which gives the plain window; the next call adds the four
        // texts.
        if (!RenderAbout({{"version", version}}, path("about.png")))
            ++failed;
        if (!RenderAbout({{"version", version},
                          {"description", "Backs up, archives, searches and restores your mail."},
                          {"privacyPolicyUrl", "https://example.org/privacy"},
                          {"supportEmail", "support@example.org"},
                          {"legalNotice", "Copyright 2026 The Velmoor developers."}},
                         path("about-texts.png")))
            ++failed;
    }
    Settle();
    DraveneCommon::GetAppPreferences()->Close();
    // Deleted after the pages and models and before the QApplication, which Qt objects need to the
    // end.
    delete VMRAppCommon::VMRApp::Instance();
    program.application.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return failed == 0 ? 0 : 1;
}
