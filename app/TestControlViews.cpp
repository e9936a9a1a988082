/*
 * Answers text requests against the running Qt Quick interface. Items are found by object name in
 * a window's item tree, and requests read their properties and rows or call slots on them or on
 * their view models; other requests answer dialogs and dashboard items or push a test page onto
 * the main window. Replies start with "OK" or "ERROR". Slot calls are queued to the event loop, so
 * their "OK" means accepted, not finished. Items and windows belong to the GUI thread, where these
 * functions must run; only the factory map has a lock.
 */
#include "app/TestControlViews.h"
#include "app/TestControlChooser.h"
#include "app/TestControlPdf.h"
#include "app/TestControlCleanup.h"
#include "app/TestControlServer.h"

#ifdef VELMOOR_TEST_CONTROL

#include "app/VMRApp.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/ThreadTargets.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/DashViewModel.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/WrapperModels.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/ProgressViewModel.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace VMRAppCommon {

namespace {

// Searches depth first, an item before its children, and the first match wins. With shownOnly set,
// a hidden item cuts off its whole subtree.
QQuickItem* FindNamedItem(QQuickItem* item, const QString& name, bool shownOnly)
{
    if (!item || (shownOnly && !item->isVisible()))
        return nullptr;
    if (item->objectName() == name)
        return item;
    // A web view's items are the browser engine's own, made and dropped as its pages load: none
    // is ours, and one being replaced is no whole item to ask.
    if (item->inherits("QQuickWebEngineView"))
        return nullptr;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = FindNamedItem(child, name, shownOnly))
            return found;
    }
    return nullptr;
}

// The item the user sees first: a stack keeps its earlier pages, hidden, ahead of the top one
// (a list of choices under another list). A hidden item is found only when none is shown.
QQuickItem* FindNamedItem(QQuickItem* item, const QString& name)
{
    if (QQuickItem* shown = FindNamedItem(item, name, true))
        return shown;
    return FindNamedItem(item, name, false);
}

// "name" or "outer/inner": an item inside another, where a view repeats a name (each column's
// "rows").
QQuickItem* FindItemPath(QQuickItem* root, const QString& path)
{
    QQuickItem* found = root;
    // Each name is searched from the item found for the one before: "left/rows" finds "left" under
    // the root, then the first "rows" inside it. One name not found ends the whole lookup.
    for (const QString& name : path.split('/')) {
        found = FindNamedItem(found, name);
        if (!found)
            return nullptr;
    }
    return found;
}

QObject* ViewModelOf(QObject* item)
{
    // An item without a viewModel property gives an invalid variant, which converts to null just
    // as a null model does.
    return item ? item->property("viewModel").value<QObject*>() : nullptr;
}

// A value as a test compares it: texts as they are, numbers in C locale, objects by class name.
QString ValueText(const QVariant& value)
{
    if (!value.isValid())
        return QString();
    // Objects come before the general conversion, so a test sees a class name or "null" and not an
    // address.
    if (value.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        QObject* object = value.value<QObject*>();
        return object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("null");
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Must come before the general conversion, which gives text for a string list only when it has
    // exactly one element.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    if (value.canConvert<QString>())
        return value.toString();
    // A value with no text form is answered by its type name, so it can be told from an invalid
    // one, which is empty.
    return QString::fromLatin1(value.typeName());
}

// A line holds one answer field: its line breaks and tabs are written as \n, \r and \t.
QString OneLine(QString text)
{
    // Backslashes go first; done later, this would double the ones the other replacements add. A
    // text that already holds a backslash and an "n" thus stays distinct from a real line break.
    text.replace('\\', QStringLiteral("\\\\"));
    text.replace('\n', QStringLiteral("\\n"));
    text.replace('\r', QStringLiteral("\\r"));
    text.replace('\t', QStringLiteral("\\t"));
    return text;
}

// The plain properties of a row object, name=value, in declaration order (objects left out).
QString RowObjectText(QObject* object)
{
    QStringList fields;
    const QMetaObject* meta = object->metaObject();
    // Starts at index 0, so inherited properties are included and come before the class's own;
    // objectName is skipped because each QObject has it.
    for (int index = 0; index < meta->propertyCount(); ++index) {
        const QMetaProperty property = meta->property(index);
        if (qstrcmp(property.name(), "objectName") == 0)
            continue;
        const QVariant value = property.read(object);
        if (value.metaType().flags().testFlag(QMetaType::PointerToQObject))
            continue;
        fields.append(QString::fromLatin1(property.name()) + '=' + OneLine(ValueText(value)));
    }
    return fields.join('\t');
}

// Writes one row as tab-separated name=value fields in the order of the role numbers, or as bare
// text when the model has a "line" role.
QString RowText(const QAbstractItemModel& model, int row)
{
    const QModelIndex index = model.index(row, 0);
    const QHash<int, QByteArray> roles = model.roleNames();
    // A line list: its line's text alone.
    for (auto it = roles.constBegin(); it != roles.constEnd(); ++it) {
        if (it.value() == "line")
            return OneLine(model.data(index, it.key()).toString());
    }
    QStringList fields;
    // The role names come from a hash, whose order is not fixed; sorting the numbers gives the
    // same field order on each call.
    QList<int> keys = roles.keys();
    std::sort(keys.begin(), keys.end());
    for (int role : keys) {
        const QVariant value = model.data(index, role);
        // An object in a role is spread into its own properties, without the role's name; a null
        // object adds no field.
        if (value.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
            if (QObject* object = value.value<QObject*>())
                fields.append(RowObjectText(object));
            continue;
        }
        if (value.isValid())
            fields.append(QString::fromLatin1(roles.value(role)) + '=' + OneLine(ValueText(value)));
    }
    return fields.join('\t');
}

// Writes one line per page in stack order, the top page last. A nested workflow's pages follow its
// own line, indented two more spaces, so the nesting can be read from the indent.
void StackLines(const DVWorkflowViewModel& workflow, const QString& indent, QStringList& lines, int depth)
{
    for (const ViewStackEntry& entry : workflow.GetStack()) {
        QObject* model = entry.model.get();
        lines.append(indent + QString::fromStdString(entry.view) + '\t' +
                     (model ? QString::fromLatin1(model->metaObject()->className()) : QString()));
        // Nested workflows are few; the cap only guards against a workflow that holds itself.
        auto* nested = qobject_cast<DVWorkflowViewModel*>(model);
        if (nested && depth < 16)
            StackLines(*nested, indent + QStringLiteral("  "), lines, depth + 1);
    }
}

// The slot's parameters from texts, kept alive until the queued call has run.
struct QueuedCall {
    // Becomes null when the target is destroyed between the request and the queued call.
    QPointer<QObject> target;
    QMetaMethod method;
    // The invocation gets pointers into these variants, so they must not move or go away until it
    // returns.
    std::vector<QVariant> arguments;
};

// The first line after "OK" is the window's active view and its model class. Only a workflow adds
// further lines, one for each page.
QString ControlStack(QWindow* window)
{
    auto* model = qobject_cast<DVBaseWindowModel*>(window->property("windowModel").value<QObject*>());
    if (!model)
        return "ERROR the window has no window model";
    QStringList lines {"OK"};
    QObject* active = model->GetActiveViewModel();
    lines.append(model->GetActiveView() + '\t' + (active ? QString::fromLatin1(active->metaObject()->className()) : QString()));
    if (auto* workflow = qobject_cast<DVWorkflowViewModel*>(active))
        StackLines(*workflow, QStringLiteral("  "), lines, 0);
    return lines.join('\n');
}

QString ControlRead(QQuickItem* root, const QString& arguments)
{
    const QString name = arguments.section('\t', 0, 0);
    const QByteArray property = arguments.section('\t', 1, 1).toUtf8();
    QQuickItem* item = FindItemPath(root, name);
    if (!item || property.isEmpty())
        return "ERROR no such item";
    // The item comes before its view model, so a property that both have is read from the item.
    for (QObject* holder : {static_cast<QObject*>(item), ViewModelOf(item)}) {
        // property() gives an invalid variant both for an unknown name and for an unset value;
        // looking the name up first keeps "no such property" apart from an empty answer.
        if (holder && holder->metaObject()->indexOfProperty(property.constData()) >= 0)
            return "OK\n" + OneLine(ValueText(holder->property(property.constData())));
        // Properties set at run time are not in the meta-object and need this second lookup.
        if (holder && holder->dynamicPropertyNames().contains(property))
            return "OK\n" + OneLine(ValueText(holder->property(property.constData())));
    }
    return "ERROR no such property";
}

QString ControlRows(QQuickItem* root, const QString& arguments)
{
    const QStringList parts = arguments.split('\t');
    QQuickItem* item = FindItemPath(root, parts.value(0));
    if (!item)
        return "ERROR no such item";
    // A view whose model is a plain number or a script array has no QAbstractItemModel behind it
    // and gets the error below.
    auto* model = qobject_cast<QAbstractItemModel*>(item->property("model").value<QObject*>());
    if (!model)
        return "ERROR the item shows no list model";
    const int count = model->rowCount();
    int first = 0;
    int wanted = count;
    // Needs both numbers; with fewer fields the whole model is listed. In a model of 10 rows,
    // first 8 and count 5 answer rows 8 and 9, and a first of 10 or more answers "OK" alone.
    if (parts.size() >= 3) {
        bool firstOk = false;
        bool countOk = false;
        first = parts[1].toInt(&firstOk);
        wanted = parts[2].toInt(&countOk);
        if (!firstOk || !countOk || first < 0 || wanted < 0)
            return "ERROR first and count must be whole numbers";
    }
    QStringList lines {"OK"};
    // Compares row - first with wanted because first + wanted could overflow for large numbers.
    for (int row = first; row < count && row - first < wanted; ++row)
        lines.append(RowText(*model, row));
    return lines.join('\n');
}

QString ControlFocus(QWindow* window, QQuickItem* root, const QString& arguments)
{
    QQuickItem* item = FindItemPath(root, arguments.section('\t', 0, 0));
    if (!item)
        return "ERROR no such item";
    window->requestActivate();
    item->forceActiveFocus(Qt::OtherFocusReason);
    // Reports what the item says after the attempt, so "OK" means it really holds the focus.
    return item->hasActiveFocus() ? QStringLiteral("OK") : QStringLiteral("ERROR the item takes no focus");
}

// A shown item whose text is the given one (a button the platform's dialog makes without a
// name), what lies on top first: the popups' overlay, then the pages under it.
QQuickItem* FindTextItem(QQuickItem* item, const QString& text, int depth)
{
    if (!item || !item->isVisible() || depth > 64 || item->inherits("QQuickWebEngineView"))
        return nullptr;
    // A plain label with the same text has no clicked() signal and is passed over.
    if (item->property("text").toString() == text && item->metaObject()->indexOfSignal("clicked()") >= 0)
        return item;
    const QList<QQuickItem*> children = item->childItems();
    // Later siblings are painted over earlier ones at equal z, so going backwards meets the upper
    // item first.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (QQuickItem* found = FindTextItem(*child, text, depth + 1))
            return found;
    return nullptr;
}

// Answers the item's centre in scene coordinates, rounded to whole numbers. An unscaled item at
// 100, 40 that is 81 wide and 20 high gives 141 and 50.
QString ControlPlace(QQuickItem* root, const QString& arguments)
{
    const QString name = arguments.section('\t', 0, 0);
    QQuickItem* item = name.startsWith(QStringLiteral("text="))
                           ? FindTextItem(root, name.mid(5), 0)
                           : FindItemPath(root, name);
    // The path lookup falls back to a hidden item when none is shown; such an item has no place to
    // point at and is refused here.
    if (!item || !item->isVisible())
        return "ERROR no such item";
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return QStringLiteral("OK\n%1\t%2").arg(qRound(centre.x())).arg(qRound(centre.y()));
}

// Looks for a method by name and parameter count, first on the item and then on its view model,
// converts the texts to the parameter types and queues the call. "OK" is returned before the
// method runs, and its return value is not reported.
QString ControlInvoke(QQuickItem* root, const QString& arguments)
{
    const QStringList parts = arguments.split('\t');
    if (parts.size() < 2)
        return "ERROR invoke needs an item and a slot";
    QQuickItem* item = FindItemPath(root, parts[0]);
    if (!item)
        return "ERROR no such item";
    const QByteArray slot = parts[1].toUtf8();
    // Empty when only item and slot are given, which then matches a slot without parameters. A
    // trailing tab counts as one empty argument.
    const QStringList texts = parts.mid(2);
    // Ten is the most QMetaMethod::invoke takes in this form, and the size of the passed array
    // below.
    if (texts.size() > 10)
        return "ERROR too many arguments";
    for (QObject* target : {static_cast<QObject*>(item), ViewModelOf(item)}) {
        if (!target)
            continue;
        const QMetaObject* meta = target->metaObject();
        for (int index = 0; index < meta->methodCount(); ++index) {
            const QMetaMethod method = meta->method(index);
            // Overloads are tried in meta-object order and the first whose texts all convert is
            // used: "abc" for an int parameter moves on to the next candidate.
            if (method.name() != slot || method.parameterCount() != texts.size() ||
                method.methodType() == QMetaMethod::Signal || method.methodType() == QMetaMethod::Constructor)
                continue;
            auto call = std::make_shared<QueuedCall>();
            call->target = target;
            call->method = method;
            bool converted = true;
            for (int parameter = 0; parameter < method.parameterCount(); ++parameter) {
                QVariant value(texts[parameter]);
                const QMetaType type = method.parameterMetaType(parameter);
                // A QML function takes its arguments as QVariant.
                if (type.id() != QMetaType::QVariant && !value.convert(type)) {
                    converted = false;
                    break;
                }
                call->arguments.push_back(value);
            }
            if (!converted)
                continue;
            // Runs from the event loop once the request has been answered, so a slot that blocks
            // or removes its own item cannot hold up the reply. With target as the context, the
            // timer drops the call if the target is destroyed first.
            QTimer::singleShot(0, target, [call] {
                if (!call->target)
                    return;
                // Entries left empty tell invoke where the argument list ends.
                std::array<QGenericArgument, 10> passed {};
                for (size_t at = 0; at < call->arguments.size(); ++at) {
                    const QMetaType type = call->method.parameterMetaType(static_cast<int>(at));
                    // A QVariant parameter gets the variant itself, any other its value.
                    const void* data = type.id() == QMetaType::QVariant ? static_cast<const void*>(&call->arguments[at])
                                                                        : call->arguments[at].constData();
                    // The texts were converted in place when the call was built, so the data
                    // already has the type named here; invoke copies nothing and trusts the two to
                    // match.
                    passed[at] = QGenericArgument(type.name(), data);
                }
                // The timer already fired on the target's own thread, so a direct call is right
                // and the arguments stay valid throughout.
                call->method.invoke(call->target.data(), Qt::DirectConnection, passed[0], passed[1], passed[2],
                                    passed[3], passed[4], passed[5], passed[6], passed[7], passed[8], passed[9]);
            });
            return "OK";
        }
    }
    // Also the answer when the name exists but no overload fits the number of arguments or their
    // types.
    return "ERROR no such slot";
}

}  // namespace

// Guards the map behind Factories(). AddTestFactories does not lock, so its callers must already
// hold this.
static std::mutex gFactoriesLock;

static std::map<std::string, TestControlFactory>& Factories()
{
    static std::map<std::string, TestControlFactory> factories;
    return factories;
}

// "progress\t<total>": a progress page whose worker adds one step every 100 ms until the total,
// then ends the workflow; Cancel ends it at once, cancelled.
static std::shared_ptr<DVWorkflowViewModel> MakeTestProgressWorkflow(const QString& arguments)
{
    bool valid = false;
    const int64_t total = arguments.toLongLong(&valid);
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto progress = MakeViewModel<ProgressViewModel>(true);
    workflow->SetTitle("Test Progress");
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow;
    // progress keeps this callback and the workflow's stack keeps progress, so a strong pointer
    // here would tie the two into a cycle that is never freed.
    progress->OnCancelChanged([weakWorkflow] {
        if (auto window = weakWorkflow.lock())
            window->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Cancelled);
    });
    workflow->PushView("qrc:/ProgressView.qml", progress);
    // The worker owns progress, so the model stays valid after the page is closed, but holds the
    // workflow weakly so as not to keep it alive. A total that is negative or not a number becomes
    // 0 and completes at once; 30 takes about three seconds.
    DraveneCommon::RunDetached([progress, weakWorkflow, total = valid && total > 0 ? total : 0] {
        progress->BeginProgress();
        progress->SetTotal(total);
        progress->SetDetailText(u"Counting test steps");
        for (int64_t step = 0; step < total && !progress->IsCancelled(); ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            progress->AddProgress(1);
        }
        progress->EndProgress();
        // The cancel callback has already ended the workflow; going on would end it a second time,
        // as completed.
        if (progress->IsCancelled())
            return;
        if (auto window = weakWorkflow.lock())
            window->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Completed);
    });
    return workflow;
}

// "filedialog": an open-file dialog over a page; the accepted path replaces the page with one that
// names it.
static constexpr const char* kMessageView = "qrc:/SingleMessageView.qml";
static std::shared_ptr<DVWorkflowViewModel> MakeTestFileDialogWorkflow(const QString&)
{
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto page = MakeViewModel<SingleMessageViewModel>("No file chosen yet.", "");
    auto dialog = MakeViewModel<DVFileDialogWrapperModel>(kMessageView, page);
    dialog->SetTitle("Choose a File");
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow;
    // Weak, because the workflow holds the dialog model and the dialog model holds this callback.
    dialog->SetAcceptedCallback([weakWorkflow](const std::u16string& path) {
        if (auto window = weakWorkflow.lock())
            window->ReplaceView(kMessageView, MakeViewModel<SingleMessageViewModel>(
                                                  "Chosen: " + QString::fromStdU16String(path).toStdString(), ""));
    });
    workflow->SetTitle("File Test");
    workflow->PushView("qrc:/DVFileDialogWrapper.qml", dialog);
    return workflow;
}

// Runs when the map is first used, under the caller's lock.
static void AddTestFactories(std::map<std::string, TestControlFactory>& factories)
{
    factories["progress"] = &MakeTestProgressWorkflow;
    factories["filedialog"] = &MakeTestFileDialogWorkflow;
    factories["chooser"] = &MakeTestChooserWorkflow;
    factories["pdf"] = &MakeTestPdfWorkflow;
    factories["server"] = &MakeTestServerWorkflow;
    factories["cleanup"] = &MakeTestCleanupWorkflow;
}

// The topmost file dialog wrapper among the window's view model and its workflow pages.
static DVFileDialogWrapperModel* FindFileDialog(QObject* model, int depth)
{
    // A dialog wrapper is its own answer; otherwise only workflows are entered. The depth cap ends
    // the search in a workflow that contains itself.
    if (auto* dialog = qobject_cast<DVFileDialogWrapperModel*>(model))
        return dialog;
    auto* workflow = qobject_cast<DVWorkflowViewModel*>(model);
    if (!workflow || depth > 16)
        return nullptr;
    const auto stack = workflow->GetStack();
    // From the top page down, so the dialog the user sees wins over one on an earlier page.
    for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry) {
        if (auto* dialog = FindFileDialog(entry->model.get(), depth + 1))
            return dialog;
    }
    return nullptr;
}

// A view's own platform dialog (DVFileDialog) that is open in the window: the item holding it.
static QObject* FindOpenViewDialog(QQuickItem* item, int depth)
{
    // An item matches when its folderDialog or fileDialog property holds a visible object. The
    // item is returned and not the dialog, because AnswerFileRequest invokes "accepted" on the
    // item.
    if (!item || depth > 64)
        return nullptr;
    for (const char* which : {"folderDialog", "fileDialog"}) {
        QObject* dialog = item->property(which).value<QObject*>();
        if (dialog && dialog->property("visible").toBool())
            return item;
    }
    for (QQuickItem* child : item->childItems())
        if (QObject* found = FindOpenViewDialog(child, depth + 1))
            return found;
    return nullptr;
}

static QObject* FindOpenViewDialog(QWindow* window)
{
    auto* quick = qobject_cast<QQuickWindow*>(window);
    return quick ? FindOpenViewDialog(quick->contentItem(), 0) : nullptr;
}

QQuickItem* FindControlItemPath(QQuickItem* root, const QString& path)
{
    return FindItemPath(root, path);
}

// Answers either kind of dialog with a local path: an open one that belongs to a view, or else a
// wrapper model on the workflow stack. The calls are queued, so the page reacts after the reply.
QString AnswerFileRequest(QWindow* window, const QString& path)
{
    // A view's own dialog that is open is the one the user answers, also when a page lower in the
    // stack (a source choice under a settings page) keeps a dialog wrapper.
    QObject* viewDialog = FindOpenViewDialog(window);
    auto* model = qobject_cast<DVBaseWindowModel*>(window->property("windowModel").value<QObject*>());
    DVFileDialogWrapperModel* dialog =
        !viewDialog && model ? FindFileDialog(model->GetActiveViewModel(), 0) : nullptr;
    if (!dialog) {
        if (!viewDialog)
            return "ERROR the window has no file dialog";
        if (path.isEmpty())
            return "ERROR no path";
        // Closed without a result of its own, then answered as the user's choice.
        for (const char* which : {"folderDialog", "fileDialog"})
            if (QObject* shown = viewDialog->property(which).value<QObject*>())
                QMetaObject::invokeMethod(shown, "close", Qt::QueuedConnection);
        // One path still goes as a list, itself wrapped in a QVariant, which is the argument type
        // named in the call below.
        const QVariant urls = QVariant::fromValue(QVariantList {QUrl::fromLocalFile(path)});
        // Posted after the close calls; events posted to one thread at equal priority arrive in
        // order, so the dialog is closed before the choice is delivered.
        QMetaObject::invokeMethod(viewDialog, "accepted", Qt::QueuedConnection, Q_ARG(QVariant, urls));
        return "OK";
    }
    if (path.isEmpty())
        return "ERROR no path";
    QMetaObject::invokeMethod(dialog, "handleAccepted", Qt::QueuedConnection, Q_ARG(QUrl, QUrl::fromLocalFile(path)));
    // The answer stands for the user's choice in the dialog, which closes it.
    for (QObject* shown : window->findChildren<QObject*>(QStringLiteral("fileDialog")))
        QMetaObject::invokeMethod(shown, "close", Qt::QueuedConnection);
    return "OK";
}

// The dashboard of a shown window first: a hidden window's buttons cannot be pressed.
static QObject* FindDashboardItem(const QString& title)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || !quick->isVisible())
            continue;
        // A window counts as the dashboard's only when it has a sidebar with a view model; other
        // shown windows are passed over.
        QQuickItem* sidebar = FindNamedItem(quick->contentItem(), QStringLiteral("sidebar"));
        if (!sidebar || !ViewModelOf(sidebar))
            continue;
        // The dashboard page's model, whichever entry the content area shows now: a shown model
        // is a child of the main-thread object.
        QObject* anchor = DraveneCommon::GetMainThreadObject();
        QObject* dash = anchor ? anchor->findChild<DashViewModel*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (!dash)
            continue;
        // The lists are searched in this order, so a title found in several gives the notification
        // before the task, and the task before the activity.
        for (const char* list : {"notificationList", "taskList", "activityList"}) {
            auto* items = qobject_cast<QAbstractItemModel*>(dash->property(list).value<QObject*>());
            for (int row = 0; items && row < items->rowCount(); ++row) {
                // Role 0 is expected to hold the row's object; another kind of value converts to
                // null and the row is skipped.
                QObject* item = items->data(items->index(row, 0), 0).value<QObject*>();
                if (item && item->property("title").toString() == title)
                    return item;
            }
        }
    }
    return nullptr;
}

// The tray's mini dashboard lists the application's own item list.
static QObject* FindTrayItem(const QString& title)
{
    VMRApp* application = VMRApp::Instance();
    // Without an application or a list, items is null and the loop below does not start.
    auto* items = application ? qobject_cast<QAbstractItemModel*>(application->GetDashNotifications()) : nullptr;
    for (int row = 0; items && row < items->rowCount(); ++row) {
        QObject* item = items->data(items->index(row, 0), 0).value<QObject*>();
        if (item && item->property("title").toString() == title)
            return item;
    }
    return nullptr;
}

// Takes "title" or "title\taux"; a second field other than "aux" means the main action. The
// dashboard is tried first, and the tray's list only when no shown dashboard has the title.
QString AnswerItemRequest(const QString& arguments)
{
    const QString title = arguments.section('\t', 0, 0);
    const bool aux = arguments.section('\t', 1, 1) == "aux";
    if (QObject* item = FindDashboardItem(title)) {
        QMetaObject::invokeMethod(item, aux ? "handleAuxActionInvoked" : "handleActionInvoked", Qt::QueuedConnection);
        return "OK";
    }
    QObject* item = FindTrayItem(title);
    if (!item)
        return "ERROR no such activity item";
    // A tray line runs its action only when it shows one, and its stop button only when enabled.
    if (aux ? !item->property("hasAuxAction").toBool() : item->property("actionIcon").toString().isEmpty())
        return "ERROR the item has no such action";
    QMetaObject::invokeMethod(item, aux ? "handleAuxActionInvoked" : "handleActionInvoked", Qt::QueuedConnection);
    return "OK";
}

void RegisterTestControlFactory(const std::string& name, TestControlFactory factory)
{
    std::lock_guard<std::mutex> hold(gFactoriesLock);
    // The built-in factories must go in before the new one. Otherwise the map would no longer be
    // empty, and AnswerShowRequest, which fills it only when empty, would leave them out. A
    // registration under a built-in name therefore replaces it.
    if (Factories().empty())
        AddTestFactories(Factories());
    Factories()[name] = std::move(factory);
}

QString AnswerShowRequest(const QString& arguments)
{
    const std::string name = arguments.section('\t', 0, 0).toStdString();
    // Copied out under the lock and called after it is released, so a factory may itself register
    // another one without a deadlock.
    TestControlFactory factory;
    {
        std::lock_guard<std::mutex> hold(gFactoriesLock);
        if (Factories().empty())
            AddTestFactories(Factories());
        auto found = Factories().find(name);
        if (found != Factories().end())
            factory = found->second;
    }
    if (!factory)
        return "ERROR no such factory";
    VMRApp* application = VMRApp::Instance();
    auto main = application ? application->GetWorkflowViewModel() : nullptr;
    // Checked before the factory runs, so no workflow is built without a window to show it.
    if (!main)
        return "ERROR no main window";
    // Passes on what follows the first tab, further tabs included: "pdf\tin.eml\tout.pdf" hands
    // over "in.eml\tout.pdf", and a name alone hands over an empty text.
    auto workflow = factory(arguments.section('\t', 1));
    if (!workflow)
        return "ERROR the factory made nothing";
    main->PushWorkflow(workflow, true, true);
    return "OK";
}

// These names must match the branches of AnswerViewRequest: one missing here is not recognised as
// a view request, and one missing there is answered with "ERROR unknown request".
bool IsViewRequest(const QString& command)
{
    return command == "stack" || command == "read" || command == "rows" || command == "focus" || command == "invoke" ||
           command == "place";
}

QString AnswerViewRequest(const QString& command, QQuickWindow* window, const QString& arguments)
{
    QQuickItem* root = window->contentItem();
    if (command == "stack")
        return ControlStack(window);
    if (command == "read")
        return ControlRead(root, arguments);
    if (command == "rows")
        return ControlRows(root, arguments);
    if (command == "focus")
        return ControlFocus(window, root, arguments);
    if (command == "invoke")
        return ControlInvoke(root, arguments);
    if (command == "place")
        return ControlPlace(root, arguments);
    return "ERROR unknown request";
}

}  // namespace VMRAppCommon

#endif
