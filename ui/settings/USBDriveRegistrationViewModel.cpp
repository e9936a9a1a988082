#include "ui/settings/USBDriveRegistrationViewModel.h"

#include <QMetaObject>

#include "agents/usb/AutoSnapshotUSBManager.h"
#include "agents/usb/IUSBDriveNotificationHandler.h"
#include "agents/usb/WinUSBDriveWatcher.h"
#include "platform/WideString.h"

namespace USBDriveRegistrationViewModelLocal {

// Called by the watcher on its own thread, with the watcher's lock held: it only refreshes.
class DriveWatcherHelper : public DraveneMIMEEngineCommon::IUSBDriveNotificationHandler {
public:
    explicit DriveWatcherHelper(USBDriveRegistrationViewModel* model) : model_(model) {}
    void DriveStatusUpdated() override { model_->RefreshDrives(); }
    bool PreEject(const std::string&) override { return true; }
    void PostEject(const std::string&) override { model_->RefreshDrives(); }

private:
    USBDriveRegistrationViewModel* model_;
};

}  // namespace USBDriveRegistrationViewModelLocal

namespace {

const char kNoDriveMessage[] = "No USB drive detected. Please insert a USB drive to register it for AutoCopy.";
const char kAlreadyRegisteredMessage[] = "This drive is already registered for given profile.";

}  // namespace

USBDriveRegistrationViewModel::USBDriveRegistrationViewModel(std::string agentUID, std::string profileUID,
                                                             CompletionFunction completion,
                                                             DraveneMIMEEngineCommon::USBDriveWatcher* watcher)
    : SelectionViewModel(1, "", ""),
      agentUID_(std::move(agentUID)),
      profileUID_(std::move(profileUID)),
      completion_(std::move(completion)),
      watcher_(watcher != nullptr ? watcher : USBDriveWatcherLocal::WinUSBDriveWatcher::Instance())
{
    SetSelectionHandler([this](const std::string& driveName) { DriveSelected(driveName); });
    RefreshDrives();
    driveHandler_ = std::make_shared<USBDriveRegistrationViewModelLocal::DriveWatcherHelper>(this);
    watcher_->RegisterHandler(driveHandler_);
    MoveToGuiThread();
}

USBDriveRegistrationViewModel::~USBDriveRegistrationViewModel()
{
    // After this the watcher calls the handler no more.
    watcher_->UnregisterHandler(driveHandler_);
}

void USBDriveRegistrationViewModel::RefreshDrives()
{
    std::vector<SelectionItemInfo> rows;
    for (const std::string& drive : watcher_->GetDrives()) {
        SelectionItemInfo row;
        row.uniqueId = drive;
        row.title = DVPlatform::ToUTF8(watcher_->GetDriveLabel(drive)) + "(" +
                    DVPlatform::ToUTF8(watcher_->GetDriveRootPath(drive)) + ")";
        row.desc = DVPlatform::ToUTF8(watcher_->GetDriveSpaceText(drive));
        rows.push_back(std::move(row));
    }
    const bool empty = rows.empty();
    SetItems(std::move(rows));
    OnModelThread([this, empty] {
        errorLabel_ = empty ? QString::fromUtf8(kNoDriveMessage) : QString();
        Q_EMIT errorLabelChanged();
    });
}

void USBDriveRegistrationViewModel::DriveSelected(const std::string& driveName)
{
    VMRAppCommon::USBConfigInfo registration;
    if (auto manager = VMRAppCommon::GetAutoSnapshotUSBManager()) {
        std::string configurationUID = manager->GetConfigurationUID(driveName);
        registration = manager->GetConfiguration(configurationUID, agentUID_, profileUID_);
    }
    if (registration.ProfileUID != profileUID_) {
        errorLabel_.clear();
        usbLabel_ = QString::fromStdU16String(watcher_->GetDriveLabel(driveName));
        Q_EMIT errorLabelChanged();
        Q_EMIT usbLabelChanged();
    } else {
        errorLabel_ = QString::fromUtf8(kAlreadyRegisteredMessage);
        usbLabel_ = QmlText(registration.USBLabel);
        autoStartCopy_ = registration.AutoStartCopy;
        Q_EMIT errorLabelChanged();
        Q_EMIT usbLabelChanged();
        Q_EMIT autoStartCopyChanged();
    }
    selectedDrive_ = driveName;
}

void USBDriveRegistrationViewModel::handleDone()
{
    if (completion_)
        completion_(selectedDrive_, usbLabel_.toStdU16String(), autoStartCopy_);
}

void USBDriveRegistrationViewModel::SetAutoStartCopy(bool value)
{
    if (autoStartCopy_ == value)
        return;
    autoStartCopy_ = value;
    Q_EMIT autoStartCopyChanged();
}

void USBDriveRegistrationViewModel::SetUSBLabel(const QString& value)
{
    if (usbLabel_ == value)
        return;
    usbLabel_ = value;
    Q_EMIT usbLabelChanged();
}

void USBDriveRegistrationViewModel::SetErrorLabel(const QString& value)
{
    if (errorLabel_ == value)
        return;
    errorLabel_ = value;
    Q_EMIT errorLabelChanged();
}

USBConfigInfoItem::USBConfigInfoItem(QObject* parent, std::string usbLabel, std::string configurationUID,
                                     bool autoStartCopy, std::string agentUID, std::string profileUID)
    : QObject(parent),
      USBLabel(std::move(usbLabel)),
      ConfigurationUID(std::move(configurationUID)),
      AutoStartCopy(autoStartCopy),
      AgentUID(std::move(agentUID)),
      ProfileUID(std::move(profileUID))
{
}

void USBConfigInfoItem::SetAutoStartCopy(bool value)
{
    AutoStartCopy = value;
    QMetaObject::invokeMethod(this, [this] { Q_EMIT autoStartCopyChanged(); }, Qt::AutoConnection);
}
