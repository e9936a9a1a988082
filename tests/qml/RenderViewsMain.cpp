// Renders each view of the UI framework offscreen, bound to the real view models, and writes one
// PNG per view into the folder given on the command line (render-compare.sh compares them with
// the reviewed pictures in references/).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "tests/qml/ViewTestSetup.h"
#include "ui/framework/DVBaseQMLModel.h"
#include "ui/framework/DVTokenFieldModel.h"
#include "ui/framework/DestFolderSelectViewModel.h"
#include "ui/framework/FolderSelectModels.h"

namespace {

// Loads a view from the source folder into a window of its own and saves its picture. All views
// share the caller's engine, and so the objects set on its root context. The properties carry
// plain model pointers, which the caller keeps alive.
bool RenderOne(QQmlEngine& engine, const QString& qmlFile, const QVariantMap& properties, const QString& output)
{
    QQuickView view(&engine, nullptr);
    // Has to come before setSource, which creates the root object: that is the moment the initial
    // values are applied.
    view.setInitialProperties(properties);
    // Views fill their window; a field keeps its own size.
    const bool field = qmlFile == QStringLiteral("DVTokenField.qml");
    // For a field the window follows the root object's size, which is also why the resize below is
    // left out for it. The other views are stretched to 800 by 600.
    view.setResizeMode(field ? QQuickView::SizeViewToRootObject : QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(QStringLiteral(VELMOOR_QML_DIR "/") + qmlFile));
    // A local file is loaded at once, so the status is final here and needs no waiting.
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(qmlFile));
        return false;
    }
    if (!field)
        view.resize(800, 600);
    view.show();
    // Let bindings, loaders and pop-ups settle: a bounded number of event rounds.
    for (int i = 0; i < 25; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const QImage picture = view.grabWindow();
    if (picture.isNull() || !picture.save(output)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    // Created before the arguments are counted, because Qt removes its own options from argv. With
    // "-platform offscreen OUT" only OUT is left, and argc is 2.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_views OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    // Declared before the engine, so it is destroyed after it: the engine's context points at
    // objects inside setup. The calls follow the order in which Qt Quick Test makes them.
    ViewTestSetup setup;
    setup.applicationAvailable();
    QQmlEngine engine;
    setup.qmlEngineAvailable(&engine);
    // The factory is a private member of setup, so it is fetched back through the context property
    // that qmlEngineAvailable has just set.
    auto* factory = engine.rootContext()->contextProperty(QStringLiteral("factory")).value<QObject*>();
    auto* models = qobject_cast<ViewModelFactory*>(factory);

    QObject* popup = models->popupModel(QStringLiteral(VELMOOR_QML_DIR "/SingleMessageView.qml"));
    // Fills the pop-up before the table is built, so the "popup" picture shows a second message
    // above the base view.
    models->showPopup(popup, QStringLiteral(VELMOOR_QML_DIR "/SingleMessageView.qml"));
    auto* tokens = qobject_cast<DVTokenFieldModel*>(models->tokenModel());
    tokens->addToken(QStringLiteral("from:ann\tsubject:report"));
    auto* root = new IFolderSelectModel(nullptr, nullptr);
    // This model is made here and not by the factory, so the local pointer must last until the
    // loop is done.
    auto destination = MakeViewModel<DestFolderSelectViewModel>("", "Archive", root, "");
    destination->SetTitle("Restore");

    // One picture: name becomes the file name, so "message" is written to message.png, and file is
    // the view to load. Several rows may share a view and differ in their model only.
    struct Render {
        const char* name;
        const char* file;
        QVariantMap properties;
    };
    // All models are made while the table is filled, before the first picture. The casts to
    // QObject* store the pointers under the same type as the factory's results.
    const Render renders[] = {
        {"message", "SingleMessageView.qml",
         {{"viewModel", QVariant::fromValue(models->messageModel("Delete the selected items?", "Delete", "Cancel", 3))}}},
        {"entry", "SingleEntryView.qml",
         {{"viewModel", QVariant::fromValue(models->entryModel("Port :", "[0-9]+", "Ok"))}}},
        {"password", "PasswordEntryView.qml",
         {{"viewModel", QVariant::fromValue(models->passwordModel(true, false, 0))}}},
        {"password-confirm", "PasswordEntryView.qml",
         {{"viewModel", QVariant::fromValue(models->passwordModel(false, true, 2))}}},
        {"selection", "ListSelectionView.qml",
         {{"viewModel", QVariant::fromValue(models->selectionModel(1, true))}}},
        {"selection-compact", "ListSelectionView.qml",
         {{"viewModel", QVariant::fromValue(models->selectionModel(0, false))}}},
        {"popup", "DVPopupWrapper.qml", {{"viewModel", QVariant::fromValue(popup)}}},
        {"file-dialog-wrapper", "DVFileDialogWrapper.qml",
         {{"viewModel", QVariant::fromValue(models->fileDialogModel(QStringLiteral(VELMOOR_QML_DIR "/SingleMessageView.qml"), ""))}}},
        {"token-field", "DVTokenField.qml", {{"tokenModel", QVariant::fromValue(static_cast<QObject*>(tokens))}}},
        {"destination", "DestFolderSelectView.qml",
         {{"viewModel", QVariant::fromValue(static_cast<QObject*>(destination.get()))}}},
    };
    int failed = 0;
    // A view that fails is counted and the rest are still drawn.
    for (const auto& render : renders) {
        if (!RenderOne(engine, QString::fromLatin1(render.file), render.properties,
                       folder + QLatin1Char('/') + QString::fromLatin1(render.name) + QStringLiteral(".png")))
            ++failed;
    }
    setup.cleanupTestCase();
    return failed == 0 ? 0 : 1;
}
