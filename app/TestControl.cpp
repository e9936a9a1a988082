#include "app/TestControl.h"

#ifndef VELMOOR_TEST_CONTROL

namespace VMRAppCommon {

void StartTestControl() {}

}  // namespace VMRAppCommon

#else

#include "app/TestControlProfiles.h"
#include "app/TestControlTasks.h"
#include "app/TestControlViews.h"
#include "app/VMRApp.h"
#include "cloud/OAuthProviderHosts.h"
#include "core/log/GlobalLog.h"
#include "core/threads/TestFaults.h"
#include "streams/transfer/TransferSettings.h"
#include "ui/finder/FinderPrintJob.h"
#include "ui/framework/DVBaseWindowModel.h"
#include "ui/workflows/DashboardWorkflow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPrinter>
#include <QQmlApplicationEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QWindow>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace VMRAppCommon {

namespace {

// The title a test knows a window by: its workflow's title when it shows one, else its own.
QString ControlWindowTitle(QWindow* window)
{
    if (auto* model = qobject_cast<DVBaseWindowModel*>(window->property("windowModel").value<QObject*>())) {
        if (QObject* active = model->GetActiveViewModel()) {
            const QString title = active->property("title").toString();
            if (!title.isEmpty())
                return title;
        }
    }
    return window->title();
}

// What kind of window it is: its window model's id ("mainwindow", "anonymous"), "splash", or
// "window".
QString ControlWindowKind(QWindow* window)
{
    if (auto* model = qobject_cast<DVBaseWindowModel*>(window->property("windowModel").value<QObject*>()))
        return model->GetWindowId();
    return window->flags().testFlag(Qt::SplashScreen) ? QStringLiteral("splash") : QStringLiteral("window");
}

QWindow* ControlFindWindow(const QString& title)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && (ControlWindowTitle(window) == title || window->title() == title))
            return window;
    }
    return nullptr;
}

QQuickItem* ControlFindItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = ControlFindItem(child, name))
            return found;
    }
    return nullptr;
}

// Records every top-level window the moment it is first shown, in order.
class ShownWindowRecorder : public QObject {
public:
    using QObject::QObject;
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed() && !window->transientParent() && !seen_.contains(window)) {
                seen_.append(window);
                connect(window, &QObject::destroyed, this, [this, window] { seen_.removeAll(window); });
                shown.append(ControlWindowTitle(window) + '\t' + ControlWindowKind(window));
            }
        }
        return false;
    }

private:
    QList<QWindow*> seen_;
};

class ControlServer : public QObject {
public:
    ControlServer(int listener, std::string path) : listener_(listener), path_(std::move(path))
    {
        recorder_ = new ShownWindowRecorder(this);
        qApp->installEventFilter(recorder_);
        notifier_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
    }
    ~ControlServer() override
    {
        ::close(listener_);
        ::unlink(path_.c_str());
    }

private:
    void Accept()
    {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        std::string request;
        char buffer[512];
        // The client sends its line at once; a silent one is dropped after a second.
        while (request.find('\n') == std::string::npos && request.size() < 4096) {
            pollfd waiting {client, POLLIN, 0};
            if (::poll(&waiting, 1, 1000) <= 0)
                break;
            const ssize_t got = ::read(client, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            request.append(buffer, static_cast<size_t>(got));
        }
        const std::string answer = Answer(QString::fromUtf8(request.substr(0, request.find('\n')))).toStdString() + "\n";
        size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t wrote = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0)
                break;
            sent += static_cast<size_t>(wrote);
        }
        ::close(client);
    }

    QString Answer(const QString& request)
    {
        const QString command = request.section(' ', 0, 0);
        const QString argument = request.section(' ', 1);
        if (command == "windows") {
            QStringList lines {"OK"};
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                if (!window->isVisible())
                    continue;
                const QRect frame = window->geometry();
                lines.append(QStringLiteral("%1\t%2\t%3\t%4x%5+%6+%7")
                                 .arg(ControlWindowTitle(window), ControlWindowKind(window), window->title())
                                 .arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y()));
            }
            return lines.join('\n');
        }
        if (command == "shown")
            return (QStringList {"OK"} + recorder_->shown).join('\n');
        if (command == "grab")
            return Grab(argument.section('\t', 0, 0), argument.section('\t', 1));
        if (command == "click")
            return Click(argument.section('\t', 0, 0), argument.section('\t', 1));
        if (command == "tray")
            return TrayAction(argument);
        if (command == "task")
            return QString::fromStdString(StartTestControlTask(argument.toStdString()));
        if (command == "tasks")
            return QString::fromStdString(DescribeTestControlTasks());
        if (command == "profiles")
            return DescribeTestControlProfiles();
        if (command == "fault") {
            // The next run that passes the named point throws there ("profile run", "export run"),
            // or is held there until it is cancelled ("profile hold", "export hold") or released
            // ("log commit hold" until "log commit release" is armed).
            if (argument.isEmpty())
                return "ERROR no fault point";
            DraveneCommon::ArmTestFault(argument.toStdString());
            return "OK";
        }
        // Whether the point is armed still: "false" once a run has passed it.
        if (command == "armed")
            return DraveneCommon::IsTestFaultArmed(argument.toStdString()) ? "OK\ntrue" : "OK\nfalse";
        if (command == "item")
            return AnswerItemRequest(argument);
        if (command == "show")
            return AnswerShowRequest(argument);
        if (command == "file") {
            QWindow* window = ControlFindWindow(argument.section('\t', 0, 0));
            return window ? AnswerFileRequest(window, argument.section('\t', 1)) : "ERROR no such window";
        }
        if (IsViewRequest(command)) {
            auto* window = qobject_cast<QQuickWindow*>(ControlFindWindow(argument.section('\t', 0, 0)));
            return window ? AnswerViewRequest(command, window, argument.section('\t', 1)) : "ERROR no such window";
        }
        return "ERROR unknown request";
    }

    static QString Grab(const QString& title, const QString& file)
    {
        auto* window = qobject_cast<QQuickWindow*>(ControlFindWindow(title));
        if (!window || file.isEmpty())
            return "ERROR no such window";
        const QImage picture = window->grabWindow();
        if (picture.isNull() || !picture.save(file, "PNG"))
            return "ERROR the picture was not saved";
        return "OK";
    }

    static QString Click(const QString& title, const QString& objectName)
    {
        auto* window = qobject_cast<QQuickWindow*>(ControlFindWindow(title));
        QQuickItem* item = window ? ControlFindItem(window->contentItem(), objectName) : nullptr;
        // A button of one of several alike items: by its path.
        if (!item && window && objectName.contains('/'))
            item = FindControlItemPath(window->contentItem(), objectName);
        if (!item)
            return "ERROR no such button";
        QMetaObject::invokeMethod(item, "clicked", Qt::QueuedConnection);
        return "OK";
    }

    // The tray icon's menu items, reached through the icon's "menu" and the menu's "items".
    static QString TrayAction(const QString& text)
    {
        VMRApp* application = VMRApp::Instance();
        if (!application)
            return "ERROR no application";
        for (QObject* root : application->GetEngine().rootObjects()) {
            QList<QObject*> candidates = root->findChildren<QObject*>();
            candidates.prepend(root);
            for (QObject* candidate : candidates) {
                if (!QByteArray(candidate->metaObject()->className()).contains("SystemTrayIcon"))
                    continue;
                QObject* menu = candidate->property("menu").value<QObject*>();
                QQmlListReference items(menu, "items");
                for (qsizetype index = 0; items.isValid() && index < items.count(); ++index) {
                    QObject* item = items.at(index);
                    if (item && item->property("text").toString() == text) {
                        if (!item->property("enabled").toBool())
                            return "ERROR the action is disabled";
                        QMetaObject::invokeMethod(item, "triggered", Qt::QueuedConnection);
                        return "OK";
                    }
                }
            }
        }
        return "ERROR no such tray action";
    }

    int listener_;
    std::string path_;
    QSocketNotifier* notifier_ = nullptr;
    ShownWindowRecorder* recorder_ = nullptr;
};

// Bound, made owner-only, then listening: nobody can connect before the mode is set.
int ListenOwnerOnly(const std::string& path)
{
    sockaddr_un address {};
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return -1;
    // A path in use is another instance's socket: never taken over.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(listener);
        return -1;
    }
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener, 4) != 0) {
        ::close(listener);
        ::unlink(path.c_str());
        return -1;
    }
    return listener;
}

// The tests' stand-ins serve the program when its environment names them: the throw-away
// certificate authority that signed the loopback servers' certificates
// (VELMOOR_TEST_CA_FILE), and the one base address the OAuth stand-in answers every provider's
// sign-in and API requests at (VELMOOR_TEST_OAUTH_BASE, "https://127.0.0.1:<port>").
void TrustTestStandIns()
{
    const char* authority = std::getenv("VELMOOR_TEST_CA_FILE");
    if (authority && *authority)
        DVTransfer::SetExtraCABundle(authority);
    const char* oauth = std::getenv("VELMOOR_TEST_OAUTH_BASE");
    if (oauth && *oauth) {
        DraveneMIMEEngineCommon::OAuthProviderHosts hosts;
        const std::string base = oauth;
        hosts.googleAccounts = hosts.googleAPI = hosts.dropboxWeb = hosts.dropboxAPI = base;
        hosts.pcloudWeb = hosts.pcloudAPI = base;
        hosts.pcloudEuropeAPI = base + "/eapi";
        hosts.microsoftLogin = hosts.microsoftGraph = base;
        DraveneMIMEEngineCommon::SetOAuthProviderHosts(hosts);
    }
}

// The print dialog needs a printer, which the test desktop lacks: with VELMOOR_TEST_PRINT_PDF set,
// prints go into that PDF file without a dialog; VELMOOR_TEST_PRINT_ANSWER=rejected answers as a
// user closing the dialog.
void AnswerPrintDialog()
{
    const char* pdf = std::getenv("VELMOOR_TEST_PRINT_PDF");
    if (!pdf || !*pdf)
        return;
    const char* answer = std::getenv("VELMOOR_TEST_PRINT_ANSWER");
    const bool rejected = answer && std::string(answer) == "rejected";
    const QString file = QString::fromUtf8(pdf);
    SetFinderPrintDialogHook([file, rejected](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return !rejected;
    });
}

// The help page of a build without one: VELMOOR_TEST_HELP_URL, so that "Help" shows and opens it.
void UseTestHelpAddress()
{
    const char* address = std::getenv("VELMOOR_TEST_HELP_URL");
    if (address && *address)
        SetHelpAddress(address);
}

}  // namespace

void StartTestControl()
{
    TrustTestStandIns();
    AnswerPrintDialog();
    UseTestHelpAddress();
    const char* path = std::getenv("VELMOOR_TEST_CONTROL_SOCKET");
    if (!path || !*path || !qApp)
        return;
    const int listener = ListenOwnerOnly(path);
    if (listener < 0) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Test control socket %s: %s\n", path, std::strerror(errno));
        return;
    }
    (new ControlServer(listener, path))->setParent(qApp);
}

}  // namespace VMRAppCommon

#endif
