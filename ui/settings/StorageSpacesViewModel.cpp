#include "ui/settings/StorageSpacesViewModel.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <mutex>

#include "agents/spaces/ISpace.h"
#include "agents/spaces/SpaceManager.h"
#include "agents/spaces/SpaceNotifications.h"
#include "cloud/ftp/FTPServerDrive.h"
#include "core/log/GlobalLog.h"
#include "core/notify/DVNotificationCenter.h"
#include "core/notify/DVNotificationHandler.h"
#include "core/threads/ThreadHelpers.h"
#include "platform/WideString.h"
#include "profiles/engine/SenderStatusUpdateNotification.h"
#include "streams/fs/CloudDrive.h"
#include "streams/fs/FTPDrive.h"
#include "streams/fs/FileSystem.h"
#include "streams/fs/PathTraits.h"
#include "streams/security/SecureStorageKeys.h"
#include "ui/dashboard/SpaceInfoItem.h"
#include "ui/framework/ItemObjectList.h"
#include "ui/framework/MessageModels.h"
#include "ui/settings/DefaultOAuthUIPresenter.h"
#include "ui/settings/FileServerSettingsViewModel.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/FileServerLoginError.h"
#include "ui/workflows/InlineOAuthFeedbackHandler.h"
#include "ui/workflows/ProgressViewModel.h"
#include "ui/workflows/SpaceProviders.h"

namespace VMRAppCommon {

namespace {

using DraveneMIMEEngineCommon::IDVNotification;
using Status = DVWorkflowViewModel::WorkflowResultStatus;

constexpr const char* kSpacesMessageView = "qrc:/SingleMessageView.qml";
constexpr const char* kSpacesErrorIcon = "qrc:/Common/Resources/error_64.png";

bool IsListedSpace(const std::shared_ptr<ISpace>& space)
{
    return space && space->GetCloudProvider() != 0 && (space->GetFlags() & kSpaceDeleteWhenUnused) == 0;
}

std::shared_ptr<DVWorkflowViewModel> MainWorkflow()
{
    auto shell = GetActivityShell();
    return shell ? shell->GetWorkflowViewModel() : nullptr;
}

// An error page replacing the top page; "Ok" ends the window's workflow with status 2.
void ShowSpaceError(const std::shared_ptr<DVWorkflowViewModel>& workflow, const std::string& text)
{
    auto page = MakeViewModel<SingleMessageViewModel>(text, kSpacesErrorIcon);
    std::weak_ptr<DVWorkflowViewModel> weak = workflow;
    page->SetAction("Ok", [weak] {
        if (auto stack = weak.lock())
            stack->EndWorkflow(Status::Failed);
    });
    workflow->ReplaceView(kSpacesMessageView, page);
}

std::shared_ptr<CloudDriveCredentials> CredentialsOf(const std::shared_ptr<ISpace>& space)
{
    const DVFileSystem::DVPath location = space->GetCloudLocation();
    auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(location.traits);
    return traits && traits->drive ? traits->drive->GetCredentials() : nullptr;
}

}  // namespace

// The notification centre's registration outlives no model: the destructor cuts the link under
// its lock, so a notification being handled finishes first and later ones find nothing.
struct StorageSpacesLink {
    std::mutex lock;
    StorageSpacesViewModel* model = nullptr;
    std::atomic<bool> checking {false};
};

StorageSpacesViewModel::StorageSpacesViewModel() : spaceList_(new ItemObjectList(this, nullptr))
{
    auto link = std::make_shared<StorageSpacesLink>();
    link->model = this;
    notificationHandler_ = std::make_shared<DraveneMIMEEngineCommon::DVNotificationHandler>(
        [link](std::shared_ptr<IDVNotification> notification) {
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->model)
                link->model->HandleSpaceNotification(notification);
        });
    link_ = link;
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->AddHandler(
        {NewSpaceNotification::TypeId(), SpaceDeletedNotification::TypeId(),
         DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId()},
        notificationHandler_);
    RefreshSpaces();
    MoveToGuiThread();
}

StorageSpacesViewModel::~StorageSpacesViewModel()
{
    {
        std::lock_guard<std::mutex> hold(link_->lock);
        link_->model = nullptr;
    }
    DraveneMIMEEngineCommon::DVNotificationCenter::Instance()->RemoveHandler(notificationHandler_);
}

QObject* StorageSpacesViewModel::GetSpaceList() const
{
    return spaceList_;
}

void StorageSpacesViewModel::RefreshSpaces()
{
    std::vector<ItemObjectList::Item> items;
    if (auto manager = GetSpaceManager()) {
        for (const auto& space : manager->GetSpaces()) {
            if (!IsListedSpace(space))
                continue;
            auto* item = new SpaceInfoItem(nullptr, space);
            item->RefreshDriveStatus();
            item->moveToThread(thread());
            items.emplace_back(item, [](QObject* object) { DeleteQObjectSafely(object); });
        }
    }
    QPointer<ItemObjectList> list(spaceList_);
    OnModelThread([list, items = std::move(items)]() mutable {
        if (!list)
            return;
        list->Clear();
        list->AddObjects(std::move(items));
    });
}

void StorageSpacesViewModel::HandleSpaceNotification(const std::shared_ptr<IDVNotification>& notification)
{
    if (!notification)
        return;
    const int64_t type = notification->GetNotificationType();
    if (type == NewSpaceNotification::TypeId() || type == SpaceDeletedNotification::TypeId()) {
        RefreshSpaces();
        return;
    }
    // Profiles and agents send status changes too: only a space's own changes the list.
    if (type == DraveneMIMEEngineCommon::SenderStatusUpdateNotification::TypeId() &&
        std::dynamic_pointer_cast<ISpace>(notification->GetSender()))
        RefreshSpaces();
}

void StorageSpacesViewModel::checkSpaces()
{
    if (link_->checking.exchange(true))
        return;
    std::vector<std::shared_ptr<FTPDrive>> drives;
    if (auto manager = GetSpaceManager()) {
        for (const auto& space : manager->GetSpaces()) {
            if (!IsListedSpace(space))
                continue;
            auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsFTP>(space->GetCloudLocation().traits);
            if (traits && traits->drive)
                drives.push_back(traits->drive);
        }
    }
    // The drives report what they find to their spaces, whose status notifications refresh the list.
    DraveneCommon::RunDetached([link = link_, drives = std::move(drives)] {
        for (const auto& drive : drives)
            drive->CheckConnection();
        link->checking = false;
    });
}

void StorageSpacesViewModel::handleBackClicked()
{
    if (backHandler)
        backHandler();
}

void StorageSpacesViewModel::handleNewSpaceClick()
{
    if (newSpaceHandler)
        newSpaceHandler();
}

void StorageSpacesViewModel::handleSpaceDelete(const QString& spaceuid)
{
    const std::string uid = Utf8Text(spaceuid);
    auto manager = GetSpaceManager();
    auto space = manager ? manager->GetSpace(uid) : nullptr;
    const std::string name = space ? DVPlatform::ToUTF8(space->GetName()) : std::string("Storage Space");
    auto main = MainWorkflow();
    if (!main)
        return;

    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    auto question = MakeViewModel<SingleMessageViewModel>(
        "Are you sure you want to delete this storage space, you will no longer be able to load/save anything from "
        "it ?",
        "qrc:/Common/Resources/trash_red_64.png");
    question->SetActionDelay(5);
    std::weak_ptr<DVWorkflowViewModel> weak = workflow;
    question->SetAction("Delete", [weak, uid] {
        auto stack = weak.lock();
        if (!stack)
            return;
        auto progress = MakeViewModel<ProgressViewModel>(false);
        progress->SetDetailText(u"Deleting storage space, please wait ...");
        stack->PushView("qrc:/ProgressView.qml", progress);
        DraveneCommon::RunDetached([weak, uid] {
            auto manager = GetSpaceManager();
            const int result = manager ? manager->DeleteSpace(uid) : 2;
            auto stack = weak.lock();
            if (!stack)
                return;
            if (result == 0) {
                stack->EndWorkflow(Status::Completed);
                return;
            }
            DV_LOG(DraveneCommon::LogError, "%s ERROR: StorageSpacesViewModel::handleSpaceDelete - Unable to delete space\n");
            ShowSpaceError(stack, "Error deleting the specified space, press Ok to close.");
        });
    });
    workflow->SetTitle("Deleting : " + name);
    workflow->SetShowRibbon(true);
    workflow->PushView(kSpacesMessageView, question);
    main->PushWorkflow(workflow, true, true);
}

void StorageSpacesViewModel::handleSpaceReauth(const QString& spaceuid)
{
    auto found = spaceList_->FindObject([&spaceuid](const ItemObjectList::Item& item) {
        auto* space = qobject_cast<SpaceInfoItem*>(item.get());
        return space && space->GetSpaceUID() == spaceuid;
    });
    auto* item = qobject_cast<SpaceInfoItem*>(found.get());
    if (!item || !item->GetSpace()) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to find space to re-authenticate\n");
        return;
    }
    auto space = item->GetSpace();
    auto main = MainWorkflow();
    if (!main)
        return;
    auto workflow = MakeViewModel<DVWorkflowViewModel>();
    workflow->SetShowRibbon(true);
    workflow->SetTitle("Re-Authenticate Storage Space");
    workflow->OnWorkflowEnded([space](Status status) {
        if (status != Status::Completed || space->GetCloudProvider() < 2)
            return;
        DraveneCommon::RunDetached([space] {
            bool exists = false;
            bool folder = false;
            if (DVFileSystem::CheckExists(space->GetCloudLocation(), &exists, &folder) != 0 || !exists || !folder)
                DV_LOG(DraveneCommon::LogError,
                       "%s ERROR: StorageSpacesViewModel - Cloud path doesn't exist even after re-authentication.\n");
        });
    });
    if (space->GetCloudProvider() == 1)
        ReauthenticateServer(space, workflow);
    else
        ReauthenticateCloud(space, workflow);
    main->PushWorkflow(workflow, true, true);
}

void StorageSpacesViewModel::ReauthenticateCloud(const std::shared_ptr<ISpace>& space,
                                                 const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    const int provider = space->GetCloudProvider();
    auto prompt = MakeViewModel<SingleMessageViewModel>(SpacePermissionText(provider), "");
    std::weak_ptr<DVWorkflowViewModel> weak = workflow;
    OAuthHandlerMaker maker = makeHandler ? makeHandler : OAuthHandlerMaker(&MakeSpaceOAuthHandler);
    BrowserOpener opener = openBrowser ? openBrowser : BrowserOpener(&OpenInDefaultBrowser);
    prompt->SetAction("Sign In", [weak, space, provider, maker, opener] {
        auto stack = weak.lock();
        if (!stack)
            return;
        InlineOAuthSteps steps;
        steps.onToken = [weak, space](const std::string& account, const std::string& access, const std::string& refresh) {
            auto stack = weak.lock();
            if (!stack)
                return;
            if (auto shell = GetActivityShell())
                shell->ActivateMainWindow();
            auto credentials = CredentialsOf(space);
            const std::string expected = credentials ? credentials->GetAccountName() : std::string();
            if (!credentials || expected.empty() || expected != account.substr(0, account.find('|'))) {
                ShowSpaceError(stack, "Incorrect account, please provide authentication for : " + expected);
                return;
            }
            // The running drive reads this record: the new pair goes in under its lock.
            credentials->SaveUserTokenCredentials(access, refresh);
            uint64_t used = 0;
            uint64_t capacity = 0;
            DVFileSystem::GetDriveQuota(space->GetCloudLocation(), used, capacity);
            stack->EndWorkflow(Status::Completed);
        };
        steps.onError = [weak](const std::string& message) {
            if (auto stack = weak.lock())
                ShowSpaceError(stack, message);
        };
        steps.onCancel = [weak] {
            if (auto stack = weak.lock())
                stack->handleBackClicked();
        };
        StartInlineOAuthSignIn(
            stack,
            [maker, provider](std::shared_ptr<DraveneMIMEEngineCommon::IOAuthResponseFeedbackHandler> feedback) {
                return maker(provider, std::move(feedback));
            },
            std::move(steps), opener);
    });
    workflow->PushView(kSpacesMessageView, prompt);
}

// A file-server space whose sign-in failed: its form with the stored host, port, security and
// user, the password to enter again; a connection that works stores it under the space's key.
void StorageSpacesViewModel::ReauthenticateServer(const std::shared_ptr<ISpace>& space,
                                                  const std::shared_ptr<DVWorkflowViewModel>& workflow)
{
    auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsFTP>(space->GetCloudLocation().traits);
    if (!traits || !traits->drive) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: Unable to find space to re-authenticate\n");
        ShowSpaceError(workflow, "Unable to read the settings of this storage space.");
        return;
    }
    const std::shared_ptr<FTPDrive> stored = traits->drive;
    std::string service;
    std::string user;
    DraveneMIMEEngineCommon::DecodeBase64AndSplit(stored->GetCredentialKey(), service, user);
    auto form = MakeViewModel<FileServerSettingsViewModel>();
    form->setHost(QmlText(stored->GetHost()));
    form->setPort(QString::number(stored->GetPort()));
    form->setAuthType(stored->GetConnectionKind() == FTPPlainOrTLS ? 1 : 0);
    form->setUser(QmlText(user));
    std::weak_ptr<DVWorkflowViewModel> weak = workflow;
    std::weak_ptr<FileServerSettingsViewModel> weakForm = form;
    // The password belongs under the space's own key: the stored user, whatever the form shows.
    form->SetCompletionHandler([weak, weakForm, stored, service, user] {
        auto page = weakForm.lock();
        if (!page || page->GetLoading())
            return;
        page->SetLoading(true);
        DraveneCommon::RunDetached([weak, page, stored, service, user] {
            auto drive = std::make_shared<FTPServerDrive>(stored->GetHost(), stored->GetPort(), stored->GetConnectionKind(),
                                                          user, Utf8Text(page->GetPassword()),
                                                          service.empty() ? std::string("orvane.velmoor.ftplogin") : service);
            bool hasMLST = false;
            if (!drive->QueryFeatures(&hasMLST)) {
                page->SetErrorText(FileServerLoginErrorText(*drive));
                page->SetLoading(false);
                return;
            }
            drive->SaveCredentials();
            page->SetLoading(false);
            if (auto stack = weak.lock())
                stack->EndWorkflow(Status::Completed);
        });
    });
    workflow->PushView("qrc:/FileServerSettingsView.qml", form);
}

}  // namespace VMRAppCommon
