// The "Storage Spaces" page: the FTP and cloud spaces with their state, kept current by the space
// notifications, with "Add New Space" (handed to the owner), "Delete" behind a confirmation and
// "Authenticate" for a space whose sign-in failed. Deleting and signing in again each run in a
// workflow window of their own on the main window.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class DVWorkflowViewModel;
class ItemObjectList;

namespace DraveneMIMEEngineCommon {
class DVNotificationHandler;
class IDVNotification;
class IOAuthHandler;
class IOAuthResponseFeedbackHandler;
}  // namespace DraveneMIMEEngineCommon

namespace VMRAppCommon {

class ISpace;
struct StorageSpacesLink;

class StorageSpacesViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QObject* spaceList READ GetSpaceList CONSTANT)
public:
    static constexpr const char* kView = "qrc:/StorageSpacesView.qml";
    // The OAuth handler of a space provider (2 to 5); the program's handlers unless replaced.
    using OAuthHandlerMaker = std::function<std::shared_ptr<DraveneMIMEEngineCommon::IOAuthHandler>(
        int provider, std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback)>;
    using BrowserOpener = std::function<bool(const std::string& url)>;

    StorageSpacesViewModel();
    ~StorageSpacesViewModel() override;

    std::function<void()> backHandler;
    std::function<void()> newSpaceHandler;
    // Tests sign in against stand-ins.
    OAuthHandlerMaker makeHandler;
    BrowserOpener openBrowser;

    // Any thread: rebuilds the list in one pass and hands it to the page at once.
    void RefreshSpaces();
    void HandleSpaceNotification(const std::shared_ptr<DraveneMIMEEngineCommon::IDVNotification>& notification);

    QObject* GetSpaceList() const;
    ItemObjectList* GetSpaceItems() const { return spaceList_; }

public Q_SLOTS:
    void handleBackClicked();
    void handleNewSpaceClick();
    void handleSpaceReauth(const QString& spaceuid);
    void handleSpaceDelete(const QString& spaceuid);
    // Asks each file-server space's server whether it answers; the page calls it while it is
    // shown, so that a status follows its server without a request of the user's. A check still
    // running makes this one do nothing.
    void checkSpaces();

private:
    void ReauthenticateCloud(const std::shared_ptr<ISpace>& space, const std::shared_ptr<DVWorkflowViewModel>& workflow);
    void ReauthenticateServer(const std::shared_ptr<ISpace>& space, const std::shared_ptr<DVWorkflowViewModel>& workflow);

    ItemObjectList* spaceList_;
    std::shared_ptr<StorageSpacesLink> link_;
    std::shared_ptr<DraveneMIMEEngineCommon::DVNotificationHandler> notificationHandler_;
};

}  // namespace VMRAppCommon
