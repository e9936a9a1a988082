// Renders the store and folder chooser offscreen with two stores of real base folders, the
// selection option and the date filter, through the program's own engine (theme and artwork),
// and writes its PNG into the folder given on the command line (render-compare.sh compares it
// with the reviewed picture in references/).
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
#include "tests/ui/finder/FolderTreeFixture.h"
#include "ui/finder/StoreContentViewModel.h"
#include "ui/finder/StoreFolderInfo.h"
#include "ui/finder/StoreInfo.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "tests/qml/RenderProgramStart.h"

namespace {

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
        std::fprintf(stderr, "usage: render_chooser_views OUTPUT_FOLDER\n");
        return 2;
    }
    qputenv("QT_QUICK_BACKEND", "software");
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    VelmoorRenderTest::RenderProgram program = VelmoorRenderTest::StartRenderProgram(argc, argv, "chooser");
    const std::filesystem::path& home = program.home;
    if (!program.application)
        return 1;

    int failed = 0;
    {
        VelmoorFinderTest::Fixture mail(3);
        VelmoorFinderTest::Fixture mbox(6);
        mbox.year->counts[0] = 5 * 1024 * 1024;
        mbox.inbox->counts[0] = 300 * 1024;
        auto chooser = MakeViewModel<StoreContentViewModel>("Export", true);
        chooser->AddStore(mail.store, "Work mail");
        chooser->AddStore(mbox.store, "Mailbox files");
        chooser->SetAction("Export", [] {});
        chooser->SetAuxAction("Back", [] {});
        chooser->SetSelectionOption("(Recommended) Preserve folder hierarchy.", true);
        chooser->SetDateFilterEnabled(true);
        chooser->setDateFilterMode(2);
        chooser->setDateFilterValueFirst(QDate(2024, 1, 15));
        chooser->setDateFilterValueSecond(QDate(2024, 6, 30));
        chooser->ForEachStore([](StoreInfo* row) {
            row->GetRootFolder()->VisitEntries([](StoreFolderInfo* entry) {
                if (entry->GetName() == QStringLiteral("Inbox") || entry->GetName() == QStringLiteral("2019"))
                    entry->setSelected(true);
                if (entry->GetName() == QStringLiteral("Archive"))
                    entry->setTag(QStringLiteral("kept"));
            });
        });
        if (!RenderOne("qrc:/StoreContentView.qml", {{"viewModel", QVariant::fromValue(static_cast<QObject*>(chooser.get()))}},
                       folder + QStringLiteral("/store-content.png")))
            ++failed;
        chooser.reset();
        Settle();
    }
    DraveneCommon::GetAppPreferences()->Close();
    delete VMRAppCommon::VMRApp::Instance();
    program.application.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return failed == 0 ? 0 : 1;
}
