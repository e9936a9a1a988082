#include "ui/settings/PreferencesViewModel.h"

#include <QPointer>

#include <memory>
#include <string>

#include "agents/security/AppSecurityManager.h"
#include "assets/PropertyData.h"
#include "core/sqlite/AppPreferences.h"
#include "core/watch/PreventSleep.h"
#include "profiles/engine/IAppSecurityManager.h"
#include "ui/framework/MessageModels.h"
#include "ui/framework/PasswordEntryViewModel.h"
#include "ui/workflows/ActivityShell.h"
#include "ui/workflows/DVWorkflowViewModel.h"
#include "ui/workflows/SecuritySetupWorkflow.h"

namespace {

constexpr char kAutostartKey[] = "com.orvane.autostart";
constexpr char kDesktopNotificationKey[] = "com.orvane.showdesktopnotification";
constexpr char kPreventSleepKey[] = "com.orvane.preventsleep";
constexpr char kMergeFoldersKey[] = "com.orvane.viewer.mergeFolderPaths";
constexpr char kHideEmptyKey[] = "com.orvane.viewer.hideEmptyFolder";
constexpr char kRemoteContentKey[] = "com.orvane.viewer.autoLoadRemoteContent";
constexpr char kSearchCountKey[] = "com.orvane.viewer.searchHistoryCount";
constexpr char kSearchHistoryKey[] = "com.orvane.viewer.searchHistory";
constexpr int kDefaultSearchCount = 5;
constexpr char kChangePasswordView[] = "qrc:/PasswordEntryView.qml";
constexpr char kChangeMessageView[] = "qrc:/SingleMessageView.qml";

using Status = DVWorkflowViewModel::WorkflowResultStatus;

DraveneCommon::AppPreferences* Preferences()
{
    return DraveneCommon::GetAppPreferences();
}

bool ReadFlag(const char* key, bool fallback)
{
    bool value = fallback;
    try {
        if (Preferences()->GetValue<bool>(key, value) != 0)
            return fallback;
    } catch (const std::exception&) {
        return fallback;
    }
    return value;
}

int ReadInt(const char* key, int fallback)
{
    int32_t value = fallback;
    try {
        if (Preferences()->GetInt(key, value) != 0)
            return fallback;
    } catch (const std::exception&) {
        return fallback;
    }
    return value;
}

void WriteFlag(const char* key, bool on)
{
    Preferences()->SetString(key, on ? "1" : "0");
}

std::shared_ptr<VMRAppCommon::AppSecurityManager> Security()
{
    return std::dynamic_pointer_cast<VMRAppCommon::AppSecurityManager>(VMRAppCommon::GetAppSecurityManager());
}

std::shared_ptr<DVWorkflowViewModel> MainWorkflow()
{
    auto shell = VMRAppCommon::GetActivityShell();
    return shell ? shell->GetWorkflowViewModel() : nullptr;
}

}  // namespace

PreferencesViewModel::PreferencesViewModel()
{
    MoveToGuiThread();
}

bool PreferencesViewModel::GetLaunchOnStartup() const { return ReadFlag(kAutostartKey, true); }
void PreferencesViewModel::SetLaunchOnStartup(bool on) { WriteFlag(kAutostartKey, on); }
bool PreferencesViewModel::GetShowDesktopNotifications() const { return ReadFlag(kDesktopNotificationKey, true); }
void PreferencesViewModel::SetShowDesktopNotifications(bool on) { WriteFlag(kDesktopNotificationKey, on); }
bool PreferencesViewModel::GetMergeFolderPathsInViewer() const { return ReadFlag(kMergeFoldersKey, true); }
void PreferencesViewModel::SetMergeFolderPathsInViewer(bool on) { WriteFlag(kMergeFoldersKey, on); }
bool PreferencesViewModel::GetHideEmptyFolderInViewer() const { return ReadFlag(kHideEmptyKey, false); }
void PreferencesViewModel::SetHideEmptyFolderInViewer(bool on) { WriteFlag(kHideEmptyKey, on); }
bool PreferencesViewModel::GetAutoLoadRemoteContent() const { return ReadFlag(kRemoteContentKey, false); }
void PreferencesViewModel::SetAutoLoadRemoteContent(bool on) { WriteFlag(kRemoteContentKey, on); }

bool PreferencesViewModel::GetPreventSystemSleep() const
{
    return ReadInt(kPreventSleepKey, 1) > 0;
}

void PreferencesViewModel::SetPreventSystemSleep(bool on)
{
    const int wanted = on ? 1 : 0;
    if (ReadInt(kPreventSleepKey, 1) == wanted)
        return;
    Preferences()->SetInt(kPreventSleepKey, wanted);
    DraveneCommon::ApplyPreventSleepSetting(on);
}

int PreferencesViewModel::GetRecentSearchCount() const
{
    return ReadInt(kSearchCountKey, kDefaultSearchCount);
}

void PreferencesViewModel::SetRecentSearchCount(int count)
{
    if (count == 0) {
        Preferences()->Remove(kSearchHistoryKey);
        return;
    }
    if (Preferences()->SetInt(kSearchCountKey, count) != 0 || count < 0)
        return;
    std::shared_ptr<std::vector<uint8_t>> stored;
    if (Preferences()->GetValue(kSearchHistoryKey, stored) != 0 || !stored)
        return;
    DVPropertyDataArray history(stored);
    auto items = history.GetItems();
    if (items.size() <= static_cast<size_t>(count))
        return;
    items.resize(static_cast<size_t>(count));
    DVPropertyDataArray kept(std::make_shared<std::vector<uint8_t>>());
    kept.SetItems(items);
    Preferences()->SetValue(kSearchHistoryKey, kept.Data());
}

bool PreferencesViewModel::GetIsAppSecured() const
{
    auto security = Security();
    return security && security->IsSecured();
}

bool PreferencesViewModel::GetDashOpenAuth() const
{
    auto security = Security();
    return security && security->IsPasswordOnDashboard();
}

void PreferencesViewModel::SetDashOpenAuth(bool on)
{
    if (auto security = Security())
        security->SetPasswordOnDashboard(on);
}

void PreferencesViewModel::handleSetupSecurity()
{
    auto main = MainWorkflow();
    if (!main)
        return;
    auto workflow = VMRAppCommon::SecuritySetupWorkflow::Create();
    QPointer<PreferencesViewModel> guard(this);
    workflow->GetWorkflowViewModel()->OnWorkflowEnded([this, guard](Status status) {
        if (status != Status::Completed || !guard)
            return;
        OnModelThread([this, guard] {
            if (guard)
                Q_EMIT securitySettingsChanged();
        });
    });
    main->PushWorkflow(workflow, true);
}

namespace {

// The two pages of the password change: the current password, then the new one.
class PasswordChange : public std::enable_shared_from_this<PasswordChange> {
public:
    std::shared_ptr<DVWorkflowViewModel> GetWorkflowViewModel() const { return workflow_; }

    static std::shared_ptr<PasswordChange> Create()
    {
        auto change = std::make_shared<PasswordChange>();
        change->workflow_ = MakeViewModel<DVWorkflowViewModel>();
        change->workflow_->SetShowRibbon(true);
        change->workflow_->SetTitle("Change Password");
        change->current_ = MakeViewModel<PasswordEntryViewModel>("", "Enter current password", false);
        std::weak_ptr<PasswordChange> weak = change;
        change->current_->SetLoginHandler([weak] {
            if (auto self = weak.lock())
                self->CurrentEntered();
        });
        change->workflow_->PushView(kChangePasswordView, change->current_);
        return change;
    }

private:
    void CurrentEntered()
    {
        auto security = Security();
        if (!security || security->VerifyPassword(current_->GetPassword()) != 0) {
            current_->SetErrorMessage("Please enter a valid password.");
            return;
        }
        next_ = MakeViewModel<PasswordEntryViewModel>("", "Enter new password", true);
        next_->SetEnterConfirmPassword(true);
        std::weak_ptr<PasswordChange> weak = shared_from_this();
        next_->SetLoginHandler([weak] {
            if (auto self = weak.lock())
                self->NewEntered();
        });
        workflow_->ReplaceView(kChangePasswordView, next_);
    }
    void NewEntered()
    {
        auto security = Security();
        const bool changed = security && security->SetPassword(current_->GetPassword(), next_->GetPassword()) == 0;
        auto message = MakeViewModel<SingleMessageViewModel>(
            changed ? "Application password was successfully updated."
                    : "An error occurred while updating your passwords. Please try again.",
            changed ? "qrc:/Common/Resources/success_64.png" : "qrc:/Common/Resources/error_64.png");
        std::weak_ptr<DVWorkflowViewModel> weakWorkflow = workflow_;
        std::weak_ptr<QObject> weakMessage = message;
        message->SetAction("Ok", [weakWorkflow, weakMessage, changed] {
            auto workflow = weakWorkflow.lock();
            if (!workflow)
                return;
            workflow->PopView(weakMessage);
            workflow->EndWorkflow(changed ? Status::Completed : Status::Failed);
        });
        workflow_->ReplaceView(kChangeMessageView, message);
    }

    std::shared_ptr<DVWorkflowViewModel> workflow_;
    std::shared_ptr<PasswordEntryViewModel> current_;
    std::shared_ptr<PasswordEntryViewModel> next_;
};

}  // namespace

void PreferencesViewModel::handlePasswordChange()
{
    auto main = MainWorkflow();
    if (!main)
        return;
    main->PushWorkflow(PasswordChange::Create(), true);
}

void PreferencesViewModel::handleBackClicked()
{
    if (backHandler)
        backHandler();
}
