#include "tests/qml/ViewTestSetup.h"

#include <QDir>
#include <QQmlContext>
#include <QUrl>
#include <QtQuickTest>

#include "core/threads/ThreadTargets.h"
#include "platform/HostPath.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/DVTokenFieldModel.h"
#include "ui/framework/DestFolderSelectViewModel.h"
#include "ui/framework/FolderSelectModels.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/PasswordEntryViewModel.h"
#include "ui/framework/SelectionViewModel.h"
#include "ui/framework/WrapperModels.h"

namespace {

// Stores a shared reference and returns the plain pointer, which stays valid until the factory is
// destroyed, as nothing removes entries before that.
template <class Model>
QObject* Keep(std::vector<std::shared_ptr<QObject>>& owned, std::shared_ptr<Model> model)
{
    owned.push_back(model);
    // Kept by the factory as a workflow keeps it: QML must not take it over as a returned object.
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    return model.get();
}

}  // namespace

// An empty title leaves that action without title or handler. Clicks are counted under "action"
// and "aux"; the lambdas hold this, so the factory has to outlive any call of them.
QObject* ViewModelFactory::messageModel(const QString& desc, const QString& actionTitle, const QString& auxTitle,
                                        int delay)
{
    auto model = MakeViewModel<SingleMessageViewModel>(desc.toStdString(), "");
    if (!actionTitle.isEmpty())
        model->SetAction(actionTitle.toStdString(), [this] { ++counters_["action"]; });
    if (!auxTitle.isEmpty())
        model->SetAuxAction(auxTitle.toStdString(), [this] { ++counters_["aux"]; });
    model->SetActionDelay(delay);
    return Keep(owned_, model);
}

QObject* ViewModelFactory::entryModel(const QString& label, const QString& validator, const QString& actionTitle)
{
    auto model = MakeViewModel<SingleEntryViewModel>(label.toStdString(), "Enter a value", validator.toStdString());
    // The text is stored before the count goes up, so whoever sees the new count also finds the
    // text. The "action" counter is the same one messageModel uses, so the two add up until
    // reset().
    model->SetAction(actionTitle.toStdString(), [this](const std::string& text) {
        texts_["entry"] = QString::fromStdString(text);
        ++counters_["action"];
    });
    return Keep(owned_, model);
}

// The login handler only counts and does not record what was typed. Confirmation and delay are
// touched only when asked for; otherwise the model keeps its defaults.
QObject* ViewModelFactory::passwordModel(bool showRemember, bool confirm, int delay)
{
    auto model = MakeViewModel<PasswordEntryViewModel>("Velmoor", "Enter the application password", showRemember);
    model->SetLoginHandler([this] { ++counters_["login"]; });
    if (confirm)
        model->SetEnterConfirmPassword(true);
    if (delay > 0)
        model->SetActionDelay(delay);
    return Keep(owned_, model);
}

QObject* ViewModelFactory::selectionModel(int mode, bool showDescriptions)
{
    auto model = MakeViewModel<SelectionViewModel>(mode, "Choose", "");
    model->SetShowDescriptions(showDescriptions);
    // The three entries cover a short description, one long enough to wrap, and none at all. The
    // id in front, such as "pst", is what the handler receives and stores as "selected".
    model->SetItems({{"pst", "", "PST file", "Outlook data file", false},
                     {"eml", "", "EML files",
                      "One file for each message, in the folders of the source, readable by every mail program "
                      "and by any text editor, with its attachments inside.",
                      false},
                     {"mbox", "", "Mbox file", "", false}});
    model->SetSelectionHandler([this](const std::string& id) {
        texts_["selected"] = QString::fromStdString(id);
        ++counters_["selection"];
    });
    return Keep(owned_, model);
}

// Not passed through Keep: the factory is the QObject parent, which deletes the model and also
// stops QML from claiming it.
QObject* ViewModelFactory::tokenModel()
{
    auto* model = new DVTokenFieldModel(this);
    // Splits at the first colon only: "from:ann" gives "from" and "ann", "a:b:c" gives "a" and
    // "b:c". Without a colon the first part is empty and the whole text is the second.
    model->SetTokenParser([](const std::string& text) -> std::pair<std::string, std::string> {
        const auto colon = text.find(':');
        if (colon == std::string::npos)
            return {"", text};
        return {text.substr(0, colon), text.substr(colon + 1)};
    });
    model->setPlaceholderText(QStringLiteral("Search"));
    return model;
}

// Only the wrapper is kept here; the base model is handed over to it.
QObject* ViewModelFactory::popupModel(const QString& baseView)
{
    auto base = MakeViewModel<SingleMessageViewModel>("Base view", "");
    return Keep(owned_, MakeViewModel<DVPopupWrapperModel>(baseView.toStdString(), base));
}

// The object has to come from popupModel(), as the cast is used directly. An empty view passes an
// empty name and no model, any other name gets a new message model.
void ViewModelFactory::showPopup(QObject* popupModel, const QString& view)
{
    auto* wrapper = qobject_cast<DVPopupWrapperModel*>(popupModel);
    if (view.isEmpty()) {
        wrapper->ShowPopup("", nullptr);
        return;
    }
    wrapper->ShowPopup(view.toStdString(), MakeViewModel<SingleMessageViewModel>("In the pop-up", ""));
}

QObject* ViewModelFactory::fileDialogModel(const QString& baseView, const QString& filename)
{
    auto model = MakeViewModel<DVFileDialogWrapperModel>(baseView.toStdString(),
                                                         MakeViewModel<SingleMessageViewModel>("Base", ""));
    model->SetTitle("Save as");
    model->SetFilter("PST files (*.pst)");
    model->SetIsSaveDialog(true);
    // Set by property name, the way QML would write it, and not through a C++ setter.
    model->setProperty("filename", filename);
    model->SetAcceptedCallback([this](const std::u16string& path) {
        texts_["accepted"] = QString::fromStdU16String(path);
        ++counters_["accepted"];
    });
    model->SetRejectedCallback([this] { ++counters_["rejected"]; });
    return Keep(owned_, model);
}

void ViewModelFactory::openFileDialog(QObject* fileDialogModel)
{
    qobject_cast<DVFileDialogWrapperModel*>(fileDialogModel)->OpenDialog();
}

QObject* ViewModelFactory::windowModel(const QString& windowId)
{
    return Keep(owned_, MakeViewModel<DVBaseWindowModel>(windowId.toStdString(), ""));
}

// Each call makes a new message model for the view. The window object has to be one from
// windowModel().
void ViewModelFactory::setActiveView(QObject* windowModel, const QString& view, const QString& message)
{
    auto* window = qobject_cast<DVBaseWindowModel*>(windowModel);
    window->SetActiveView(view.toStdString(), MakeViewModel<SingleMessageViewModel>(message.toStdString(), ""));
}

// The sub-folders are created as b, A, c, an order that differs from the sorted A, b, c. Calling
// it again reuses the same folders, since mkpath accepts existing ones, but returns a new node.
QObject* ViewModelFactory::folderTree()
{
    const QString top = folders_.path() + QStringLiteral("/tree");
    for (const char* name : {"b", "A", "c"})
        QDir().mkpath(top + QLatin1Char('/') + QLatin1String(name));
    auto path = DVFileSystem::DVPath(std::make_shared<DVFileSystem::DVPathTraitsFile>(),
                                     DVPlatform::FromHostPath(top.toStdString()));
    auto* root = new DVPathFolderInfoModel(nullptr, path);
    // The node has no parent, so QML would otherwise claim it as a returned object and could
    // delete it while C++ code still uses it.
    QQmlEngine::setObjectOwnership(root, QQmlEngine::CppOwnership);
    return root;
}

QObject* ViewModelFactory::destinationModel(QObject* root, const QString& initialPath)
{
    auto model = MakeViewModel<DestFolderSelectViewModel>("", "Archive", root, initialPath.toStdString());
    model->SetTitle("Restore");
    // Stores the chosen folder's name before counting, so the text is there once the "done" count
    // changes.
    model->SetDoneCallback([this](DVFolderSelectModel* folder) {
        texts_["done"] = folder->GetName();
        ++counters_["done"];
    });
    return Keep(owned_, model);
}

// Clears the records only. The models stay, because views may still hold pointers to them.
void ViewModelFactory::reset()
{
    counters_.clear();
    texts_.clear();
}

void ViewTestSetup::applicationAvailable()
{
    // Created here so that it belongs to the thread running the setup, which is the main thread.
    // It has to be registered before code that posts to that thread runs.
    anchor_ = std::make_unique<QObject>();
    DraveneCommon::SetMainThreadObject(anchor_.get());
    VMRAppCommon::SetAppObject(&app_);
}

void ViewTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    // The names must be in place before a view or test is loaded that uses them. The context does
    // not take ownership, so both members have to outlive the engine's use of them.
    engine->rootContext()->setContextProperty(QStringLiteral("factory"), &factory_);
    engine->rootContext()->setContextProperty(QStringLiteral("vmrApp"), &app_);
    // The closing slash matters when a name is resolved against this address: without it the last
    // folder would be replaced instead of extended.
    engine->rootContext()->setContextProperty(QStringLiteral("viewsFolder"),
                                              QUrl::fromLocalFile(QStringLiteral(VELMOOR_QML_DIR "/")));
}

// The global pointer refers to a member of this object, so it is cleared before that member goes
// away.
void ViewTestSetup::cleanupTestCase()
{
    VMRAppCommon::SetAppObject(nullptr);
}
