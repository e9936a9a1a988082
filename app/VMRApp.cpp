#include "app/VMRApp.h"

#include "app/AboutTexts.h"
#include "app/AppActivityShell.h"
#include "app/FileIconImageProvider.h"
#include "app/StartupController.h"
#include "app/SystemInfo.h"
#include "app/VMRColorTheme.h"
#include "app/VMRUIDefaults.h"
#include "core/appinfo/IAppInfo.h"
#include "core/files/PDFFormatConversionCenter.h"
#include "core/log/GlobalLog.h"
#include "core/sqlite/AppPreferences.h"
#include "core/threads/ThreadHelpers.h"
#include "core/threads/ThreadTargets.h"
#include "core/time/UserLocaleDates.h"
#include "platform/DesktopNotifications.h"
#include "tasks/export/ExportQuit.h"
#include "ui/finder/QWebEnginePDFFormatConverter.h"
#include "ui/framework/AppInstance.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/framework/DVUINotificationItem.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/SaveTarget.h"
#include "ui/settings/PreferencesViewModel.h"
#include "ui/workflows/DVWorkflowViewModel.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWebEngineUrlScheme>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <chrono>
#include <cmath>

namespace VMRAppCommon {

namespace {

// How long a quit waits for the exports under way to end their logs (each ends at its next item).
constexpr std::chrono::seconds kExportQuitLimit(60);

std::atomic<VMRApp*> gApplication {nullptr};

// Logged once per process: a stored "com.orvane.showdesktopnotification" that is no 0 or 1.
std::atomic<bool> gBadNotificationPreferenceLogged {false};

bool DesktopNotificationsAllowed()
{
    bool allowed = true;
    try {
        DraveneCommon::GetAppPreferences()->GetValue<bool>("com.orvane.showdesktopnotification", allowed);
    } catch (...) {
        // Any other stored text counts as on: the user never switched messages off.
        allowed = true;
        if (!gBadNotificationPreferenceLogged.exchange(true))
            DV_LOG(DraveneCommon::LogError,
                   "%s ERROR: VMRApp::ShowDesktopNotification - Unreadable com.orvane.showdesktopnotification; "
                   "messages stay on\n");
    }
    return allowed;
}

// Work still queued for the GUI thread when the application object goes (posted after the event
// loop's last round: by the notification thread's last deliveries, or by the start-up thread).
// Qt drops it holding the queue's lock; a dropped call that owns the last reference to a model
// with queued work of its own then waits on that lock for ever, and the program never ends. Qt
// drops it the same way here, but deletes it after releasing the lock; the deletion may queue a
// little more, hence a few rounds.
void DropQueuedGuiWork(QApplication* application)
{
    if (QThread::currentThread() != application->thread())
        return;
    for (int round = 0; round < 3; ++round)
        QCoreApplication::removePostedEvents(nullptr, 0);
}

// What another thread hands the application object: queued through the GUI thread's anchor, which
// lives as long as the process, and run only if the object still exists then. The program may end,
// and its application object go, while the start-up thread still runs.
void OnApplicationObject(std::function<void(VMRApp&)> step)
{
    DraveneCommon::PostToGuiThread([step = std::move(step)] {
        if (VMRApp* application = VMRApp::Instance())
            step(*application);
    });
}

}  // namespace

QString FormatVersionText(const std::string& version, int buildNumber)
{
    return QString::fromStdString(version) + QStringLiteral(" (") + QString::number(buildNumber) +
           QStringLiteral(")") + QStringLiteral(" 64-bit");
}

VMRApp::VMRApp(QObject* parent, const std::string& title)
    : QObject(parent), engine_(std::make_unique<QQmlApplicationEngine>())
{
    gApplication.store(this);
    SetAppObject(this);
    workerThread_ = new QThread();
    workerThread_->setObjectName(QStringLiteral("com.orvane.notifications"));
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    version_ = FormatVersionText(GetProductVersionString(), GetProductBuildNumber());
    title_ = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    dashNotifications_ = new ItemObjectList(this, &CompareNotificationItems);
    engine_->rootContext()->setContextProperty(QStringLiteral("vmrApp"), this);
    engine_->addImageProvider(QStringLiteral("iconforfile"), new FileIconImageProvider());
    windowModel_ = MakeViewModel<DVBaseWindowModel>("mainwindow", title);
    workflowViewModel_ = MakeViewModel<DVWorkflowViewModel>();
    connect(windowModel_.get(), &DVBaseWindowModel::visibilityChanged, this,
            [this](bool visible) { mainWindowVisible_.store(visible); }, Qt::DirectConnection);
    std::weak_ptr<DVBaseWindowModel> weakWindow = windowModel_;
    std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflowViewModel_;
    connect(workflowViewModel_.get(), &DVWorkflowViewModel::pushSubView, this,
            [weakWindow, weakWorkflow](const QString&, QObject*) {
                auto window = weakWindow.lock();
                auto workflow = weakWorkflow.lock();
                if (!window || !workflow || window->GetActiveViewModel())
                    return;
                window->SetActiveView(DVWorkflowViewModel::kWorkflowView, workflow);
                Q_EMIT window->windowShouldActivate();
            },
            Qt::DirectConnection);
    connect(workflowViewModel_.get(), &DVWorkflowViewModel::popSubView, this,
            [weakWindow, weakWorkflow] {
                auto window = weakWindow.lock();
                auto workflow = weakWorkflow.lock();
                if (window && workflow && !workflow->GetActiveView())
                    window->ClearActiveView();
            },
            Qt::DirectConnection);
    // At the outermost level of the main window, Back neither pops nor ends anything.
    workflowViewModel_->backHandler = [] {};
    workerThread_->start(QThread::InheritPriority);
    workerThread_->moveToThread(workerThread_);
    DraveneCommon::SetNotificationThreadObject(workerThread_);
    SetActivityShell(MakeAppActivityShell(this));
}

void VMRApp::LoadWindows()
{
    if (windowsLoaded_)
        return;
    windowsLoaded_ = true;
    engine_->load(QUrl(QStringLiteral("qrc:/SplashWindow.qml")));
    engine_->load(QUrl(QStringLiteral("qrc:/SystemTray.qml")));
    connect(engine_.get(), &QQmlApplicationEngine::objectCreated, this, &VMRApp::HandOver);
    // The main window shows its model's active view as soon as it has the model, so a view the
    // start-up thread set before this load is shown too.
    LoadQml(QUrl(QStringLiteral("qrc:/DVBaseWindow.qml")), "windowModel", windowModel_.get());
}

VMRApp::~VMRApp()
{
    SetActivityShell(nullptr);
    StopWorkerThread();
    if (dashNotifications_) {
        DeleteQObjectSafely(dashNotifications_);
        dashNotifications_ = nullptr;
    }
    if (workflowViewModel_) {
        workflowViewModel_->backHandler = nullptr;
        workflowViewModel_->EndWorkflow(DVWorkflowViewModel::WorkflowResultStatus::Cancelled);
        workflowViewModel_.reset();
    }
    windowModel_.reset();
    openDashboardHandler_ = nullptr;
    pendingQmlObjects_.clear();
    engine_.reset();
    SetAppObject(nullptr);
    VMRApp* self = this;
    gApplication.compare_exchange_strong(self, nullptr);
}

VMRApp* VMRApp::Instance()
{
    return gApplication.load();
}

void VMRApp::StopWorkerThread()
{
    if (!workerThread_)
        return;
    // Deliveries still queued run before the thread ends; later posts find no thread.
    if (DraveneCommon::GetNotificationThreadObject() == workerThread_)
        DraveneCommon::SetNotificationThreadObject(nullptr);
    workerThread_->quit();
    workerThread_->wait();
    delete workerThread_;
    workerThread_ = nullptr;
}

QObject* VMRApp::GetDashNotifications() const
{
    return dashNotifications_;
}

void VMRApp::setSplashMessage(const QString& message)
{
    if (message == splashMessage_)
        return;
    splashMessage_ = message;
    Q_EMIT splashMessageChanged();
}

void VMRApp::LoadQml(const QUrl& url, const std::string& contextName, QObject* viewModel)
{
    if (!contextName.empty())
        pendingQmlObjects_.push_back({url, contextName, viewModel});
    engine_->load(url);
}

void VMRApp::HandOver(QObject* object, const QUrl& url)
{
    if (!object) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: No object created for url - %s\n", url.toString().toUtf8().constData());
        return;
    }
    for (auto entry = pendingQmlObjects_.begin(); entry != pendingQmlObjects_.end(); ++entry) {
        if (entry->url != url)
            continue;
        object->setProperty(entry->contextName.c_str(), QVariant::fromValue(entry->viewModel));
        pendingQmlObjects_.erase(entry);
        return;
    }
}

void VMRApp::ShowDesktopNotification(std::shared_ptr<DVUINotificationItem> item, bool showOnDesktop)
{
    if (!item)
        return;
    dashNotifications_->AddObject(item);
    if (!showOnDesktop || !DesktopNotificationsAllowed())
        return;
    QMetaObject::invokeMethod(this, [this, item] {
        Q_EMIT showSystemMessage(item->property("title").toString(), item->property("desc").toString());
    }, Qt::AutoConnection);
}

void VMRApp::RemoveDashNotification(std::shared_ptr<DVUINotificationItem> item)
{
    QObject* target = item.get();
    dashNotifications_->RemoveObjects([target](const ItemObjectList::Item& entry) { return entry.get() == target; });
}

void VMRApp::SetDashboardOpener(std::function<void()> opener)
{
    // Stored on the GUI thread together with the announcement, so QML never reads it half-written.
    QMetaObject::invokeMethod(this, [this, opener = std::move(opener)]() mutable {
        openDashboardHandler_ = std::move(opener);
        dashEnabled_ = static_cast<bool>(openDashboardHandler_);
        Q_EMIT dashEnabledChanged();
    }, Qt::QueuedConnection);
}

void VMRApp::OnAboutToQuit(std::function<void()> function)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this, function = std::move(function)] {
        if (function)
            function();
        StopWorkerThread();
        delete this;
    }, Qt::DirectConnection);
}

void VMRApp::ActivateMainWindow()
{
    if (windowModel_ && windowModel_->GetActiveViewModel())
        Q_EMIT windowModel_->windowShouldActivate();
}

QString VMRApp::GetAboutDescription() const
{
    return QString::fromStdString(GetAboutTexts().description);
}

QString VMRApp::GetPrivacyPolicyUrl() const
{
    return QString::fromStdString(GetAboutTexts().privacyPolicyUrl);
}

QString VMRApp::GetSupportEmail() const
{
    return QString::fromStdString(GetAboutTexts().supportEmail);
}

QString VMRApp::GetLegalNotice() const
{
    return QString::fromStdString(GetAboutTexts().legalNotice);
}

QString VMRApp::getSizeString(qint64 bytes) const
{
    QString text = QString::number(bytes) + QStringLiteral(" BYTES");
    if (bytes > 1024) {
        static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
        double x = static_cast<double>(bytes) / 1024.0;
        int index = 0;
        while (x > 1024.0 && index < 3) {
            x /= 1024.0;
            ++index;
        }
        const qint64 whole = static_cast<qint64>(x);
        const qint64 tenth = static_cast<qint64>(x * 10.0) % 10;
        text = QString::number(whole) + QStringLiteral(".") + QString::number(tenth) + QStringLiteral(" ") +
               QLatin1String(kUnits[index]);
    }
    return text;
}

QString VMRApp::getShortFormatDate(const QDateTime& date) const
{
    return QString::fromStdString(Utilities::FormatUserLocaleDate(date.toSecsSinceEpoch()));
}

QString VMRApp::getShortFormatDateTime(const QDateTime& datetime) const
{
    return getShortFormatDate(datetime) + QStringLiteral(" ") +
           QLocale::system().toString(datetime.time(), QLocale::ShortFormat);
}

QString VMRApp::getPref(const QString& pref, const QString& default_val) const
{
    try {
        std::string value;
        if (DraveneCommon::GetAppPreferences()->GetString("com.orvane.ui." + pref.toStdString(), value) != 0)
            return default_val;
        return QString::fromStdString(value);
    } catch (...) {
        return default_val;
    }
}

void VMRApp::setPref(const QString& pref, const QString& val)
{
    try {
        DraveneCommon::GetAppPreferences()->SetString("com.orvane.ui." + pref.toStdString(), val.toStdString());
    } catch (...) {
    }
}

Qt::KeyboardModifiers VMRApp::getKeyboardModifiers() const
{
    return QGuiApplication::keyboardModifiers();
}

void VMRApp::exitApplication()
{
    Q_EMIT appIsTerminating();
    // Queued on the application's own thread, so the caller returns first. A quit made on any
    // other thread waits there until the GUI thread has also taken a request to flush after it;
    // the event loop could end on the quit before it took that request, and the program's exit
    // then waited for the quitting thread for ever (seen on a loaded machine).
    auto quit = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };
    // An export under way is stopped first and ends its log, saying what it wrote; the event loop
    // goes on meanwhile, as a PDF export's pages are printed on this thread.
    if (DraveneMIMEEngineCommon::AnyExportRunning()) {
        DV_LOG(DraveneCommon::LogAlways, "%s VMRApp::exitApplication - stopping the exports under way\n");
        DraveneCommon::RunDetached([quit] {
            DraveneMIMEEngineCommon::StopRunningExportsForQuit(kExportQuitLimit);
            quit();
        });
        return;
    }
    quit();
}

void VMRApp::openDashboard()
{
    if (openDashboardHandler_)
        openDashboardHandler_();
}

void VMRApp::copyToClipboard(const QString& text)
{
    if (text.isEmpty())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

QVariantMap VMRApp::saveTarget(const QUrl& chosen, const QUrl& folder, const QStringList& nameFilters,
                               const QString& typed) const
{
    const SaveTarget target = ResolveSaveTarget(chosen, folder, nameFilters, typed);
    if (!target.error.isEmpty())
        return {{QStringLiteral("error"), target.error}};
    return {{QStringLiteral("url"), target.Url()}, {QStringLiteral("exists"), target.exists}};
}

QUrl VMRApp::proposedSaveFile(const QString& name) const
{
    return ProposedSaveFile(name);
}

QUrl VMRApp::proposedFileIn(const QUrl& proposed, const QUrl& folder) const
{
    return ProposedFileIn(proposed, folder);
}

QUrl VMRApp::typedFileIn(const QString& typed, const QUrl& folder) const
{
    return TypedFileIn(typed, folder);
}

bool VMRApp::notifyDesktop(const QString& title, const QString& desc)
{
    return DVPlatform::SendDesktopNotification(title_.toStdString(), title.toStdString(), desc.toStdString(), 3000);
}

void VMRApp::Initialize(int argc, char** argv)
{
    const bool withApplication = Instance() != nullptr;
    try {
        auto controller = GetStartupController();
        if (!controller || !controller->Initialize(argc, argv)) {
            DV_LOG(DraveneCommon::LogError, "%s ERROR: VMRApp::Initialize - Unable to initialize app\n");
            if (withApplication)
                OnApplicationObject([](VMRApp& application) { application.exitApplication(); });
            return;
        }
        auto info = GetAppInfo();
        DV_LOG(DraveneCommon::LogAlways, "%s VMRApp::Initialize - Complete\n");
        if (info) {
            DV_LOG(DraveneCommon::LogAlways, "%s Running %s version %s.%ld\n", info->GetProductName().c_str(),
                   info->GetVersionString().c_str(), static_cast<long>(info->GetBuildNumber()));
        }
        DV_LOG(DraveneCommon::LogAlways, "%s OS - %s\n", FormatOSDescription().c_str());
        const std::string name = info ? info->GetProductName() : std::string();
        const std::string version = info ? info->GetVersionString() : std::string();
        const bool autostart = controller->IsAutostart();
        if (withApplication) {
            OnApplicationObject([name, version, autostart](VMRApp& application) {
                QCoreApplication::setApplicationName(QString::fromStdString(name));
                QCoreApplication::setOrganizationDomain(QStringLiteral("com.orvane"));
                QCoreApplication::setOrganizationName(QStringLiteral("Orvane"));
                QCoreApplication::setApplicationVersion(QString::fromStdString(version));
                // Without a tray the program would be unreachable after an automatic start.
                if (autostart && !QSystemTrayIcon::isSystemTrayAvailable()) {
                    DV_LOG(DraveneCommon::LogAlways,
                           "%s VMRApp::Initialize - No system tray; opening the main window\n");
                    application.openDashboard();
                    application.ActivateMainWindow();
                }
            });
            DV_LOG(DraveneCommon::LogDiagnostic, "%s Registering QWebEnginePDFFormatConverter\n");
            DraveneMIMEEngineCommon::PDFFormatConversionCenter::Instance()->RegisterConverter(
                "com.orvane.QWebEnginePDFFormatConverter", std::make_shared<QWebEnginePDFFormatConverter>());
            OnApplicationObject([](VMRApp& application) { Q_EMIT application.endSplash(); });
        }
    } catch (...) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: VMRApp::Initialize - An Exception occurred during initialization, terminating\n");
        if (withApplication)
            OnApplicationObject([](VMRApp& application) { application.exitApplication(); });
    }
}

bool LoadQmlOnGuiThread(const std::string& url, const std::string& contextName, QObject* viewModel)
{
    VMRApp* application = VMRApp::Instance();
    if (!application)
        return false;
    const QUrl target(QString::fromStdString(url));
    if (QThread::currentThread() == application->thread()) {
        application->LoadQml(target, contextName, viewModel);
        return true;
    }
    OnApplicationObject([target, contextName, viewModel](VMRApp& current) {
        current.LoadQml(target, contextName, viewModel);
    });
    return true;
}

std::shared_ptr<QApplication> CreateApplication(int& argc, char** argv, const std::string& title,
                                               ApplicationWindows windows)
{
    if (VMRApp::Instance())
        return {};
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
    // Schemes must be known before the application object exists.
    QWebEngineUrlScheme cid("cid");
    QWebEngineUrlScheme::registerScheme(cid);
    auto application = std::shared_ptr<QApplication>(new QApplication(argc, argv), [](QApplication* object) {
        DropQueuedGuiWork(object);
        delete object;
    });
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Every window, the task switcher and the window manager's title bars show the product's mark.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/AppCommon/Resources/ProductLogo.svg")));
    qRegisterMetaType<DVUINotificationItem::NotificationType>("DVUINotificationItem::NotificationType");
    qmlRegisterUncreatableType<DVUINotificationItem>("DVUINotificationItem", 1, 0, "NotificationType",
                                                     QStringLiteral("NotificationType cannot be created"));
    qmlRegisterSingletonType<VMRColorTheme>("VMRCommon", 1, 0, "VMRColorTheme",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new VMRColorTheme(nullptr); });
    qmlRegisterSingletonType<VMRUIDefaults>("VMRCommon", 1, 0, "VMRUIDefaults",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return VMRUIDefaults::Create(); });
    // The anchor lives as long as the process: queued GUI work may still name it at exit.
    static QObject* anchor = new QObject();
    DraveneCommon::SetMainThreadObject(anchor);
    auto* app = new VMRApp(application.get(), title);
    if (windows == ApplicationWindows::LoadNow)
        app->LoadWindows();
    DV_LOG(DraveneCommon::LogDiagnostic, "%s VMRApp::Initialize - Graphics API in use is [%d].\n",
           static_cast<int>(QQuickWindow::graphicsApi()));
    return application;
}

}  // namespace VMRAppCommon
