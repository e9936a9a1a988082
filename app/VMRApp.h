// The application object: the one QObject through which QML reaches the program ("vmrApp").
// It owns the QML engine, the splash, the tray with its mini dashboard, the main window with its
// workflow view stack, the dashboard's activity items and the notification thread.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;
class QQmlApplicationEngine;
class QThread;
class DVBaseWindowModel;
class DVUINotificationItem;
class DVWorkflowViewModel;
class ItemObjectList;

namespace VMRAppCommon {

class VMRApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ GetTitle CONSTANT)
    Q_PROPERTY(QString version READ GetVersion CONSTANT)
    // The about window's texts; empty ones are left out.
    Q_PROPERTY(QString aboutDescription READ GetAboutDescription CONSTANT)
    Q_PROPERTY(QString privacyPolicyUrl READ GetPrivacyPolicyUrl CONSTANT)
    Q_PROPERTY(QString supportEmail READ GetSupportEmail CONSTANT)
    Q_PROPERTY(QString legalNotice READ GetLegalNotice CONSTANT)
    Q_PROPERTY(QString splashMessage READ GetSplashMessage WRITE setSplashMessage NOTIFY splashMessageChanged)
    Q_PROPERTY(bool dashEnabled READ IsDashEnabled NOTIFY dashEnabledChanged)
    Q_PROPERTY(QObject* dashNotifications READ GetDashNotifications CONSTANT)
    // For the framework's items, which reach the application only as a QObject.
    Q_PROPERTY(bool mainWindowVisible READ IsMainWindowVisible)
public:
    VMRApp(QObject* parent, const std::string& title);
    ~VMRApp() override;

    static VMRApp* Instance();
    // Loads the splash, the tray and the main window, once; on the GUI thread.
    void LoadWindows();
    // The start-up routine, run on a detached thread while the event loop starts.
    static void Initialize(int argc, char** argv);

    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflowViewModel_; }
    std::shared_ptr<DVBaseWindowModel> GetMainWindowModel() const { return windowModel_; }
    QThread* GetWorkerThread() const { return workerThread_; }
    QQmlApplicationEngine& GetEngine() const { return *engine_; }

    void ShowDesktopNotification(std::shared_ptr<DVUINotificationItem> item, bool showOnDesktop);
    void RemoveDashNotification(std::shared_ptr<DVUINotificationItem> item);
    void SetDashboardOpener(std::function<void()> opener);
    // The function runs on aboutToQuit; then the notification thread is stopped and the
    // application object deleted.
    void OnAboutToQuit(std::function<void()> function);
    void ActivateMainWindow();
    // Start-up progress: the text is not shown.
    void SetSplashMessage(const std::string&) {}

    QString GetTitle() const { return title_; }
    QString GetVersion() const { return version_; }
    QString GetAboutDescription() const;
    QString GetPrivacyPolicyUrl() const;
    QString GetSupportEmail() const;
    QString GetLegalNotice() const;
    QString GetSplashMessage() const { return splashMessage_; }
    void setSplashMessage(const QString& message);
    bool IsDashEnabled() const { return dashEnabled_; }
    QObject* GetDashNotifications() const;
    bool IsMainWindowVisible() const { return mainWindowVisible_.load(); }

    // Loads a QML file and hands the view model to its root object's property contextName.
    void LoadQml(const QUrl& url, const std::string& contextName, QObject* viewModel);

public Q_SLOTS:
    QString getSizeString(qint64 bytes) const;
    QString getShortFormatDate(const QDateTime& date) const;
    QString getShortFormatDateTime(const QDateTime& datetime) const;
    QString getPref(const QString& pref, const QString& default_val) const;
    void setPref(const QString& pref, const QString& val);
    Qt::KeyboardModifiers getKeyboardModifiers() const;

public:
    Q_INVOKABLE void exitApplication();
    Q_INVOKABLE void openDashboard();
    Q_INVOKABLE void copyToClipboard(const QString& text);
    // Every save dialog's answer: {"url": the file to write, "exists": whether it is there already}
    // or {"error": why it cannot be}; `typed` is the dialog's name field.
    Q_INVOKABLE QVariantMap saveTarget(const QUrl& chosen, const QUrl& folder, const QStringList& nameFilters,
                                       const QString& typed = QString()) const;
    // The file a save dialog proposes for a subject or an attachment's name.
    Q_INVOKABLE QUrl proposedSaveFile(const QString& name) const;
    // That proposal (or any other) as the file a save dialog opening in `folder` is given.
    Q_INVOKABLE QUrl proposedFileIn(const QUrl& proposed, const QUrl& folder) const;
    // A name or path typed in a save dialog as the file that dialog is given again.
    Q_INVOKABLE QUrl typedFileIn(const QString& typed, const QUrl& folder) const;
    // A desktop message through the desktop's notification service; false when there is none
    // (the tray then shows its own).
    Q_INVOKABLE bool notifyDesktop(const QString& title, const QString& desc);

Q_SIGNALS:
    void showSplash();
    void endSplash();
    // The start holds the instance lock: only now may the tray show this copy's icon, so that a
    // refused second copy never puts one beside the running copy's.
    void showTray();
    void dashItemsChanged();
    void dashEnabledChanged();
    void appIsTerminating();
    void showSystemMessage(QString title, QString desc);
    void splashMessageChanged();

private:
    struct PendingQmlObject {
        QUrl url;
        std::string contextName;
        QObject* viewModel;
    };
    void HandOver(QObject* object, const QUrl& url);
    void StopWorkerThread();

    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::vector<PendingQmlObject> pendingQmlObjects_;
    std::shared_ptr<DVBaseWindowModel> windowModel_;
    std::shared_ptr<DVWorkflowViewModel> workflowViewModel_;
    ItemObjectList* dashNotifications_ = nullptr;
    std::function<void()> openDashboardHandler_;
    bool dashEnabled_ = false;
    QString title_;
    QString version_;
    QString splashMessage_;
    std::atomic<bool> mainWindowVisible_ {false};
    QThread* workerThread_ = nullptr;
    bool windowsLoaded_ = false;
};

// Posts the load to the GUI thread (at once when called there). False without an application.
bool LoadQmlOnGuiThread(const std::string& url, const std::string& contextName, QObject* viewModel);

// When the splash, the tray and the main window are loaded: with the application, or by the
// program once its start-up thread runs (VMRApp::LoadWindows), so that the two overlap.
enum class ApplicationWindows { LoadNow, LoadWhenRun };

// Qt set-up, the QApplication, the QML registrations, the GUI-thread anchor and the VMRApp.
// Empty when an application object already exists. The GUI thread's work still queued when the
// last reference goes is dropped before the application object.
std::shared_ptr<QApplication> CreateApplication(int& argc, char** argv, const std::string& title,
                                               ApplicationWindows windows = ApplicationWindows::LoadNow);

// The version text: "2.0 (24295) 64-bit".
QString FormatVersionText(const std::string& version, int buildNumber);

}  // namespace VMRAppCommon
