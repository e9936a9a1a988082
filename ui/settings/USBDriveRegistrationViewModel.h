// The view in which the user registers an attached USB drive for a profile's automatic copies:
// the drives the watcher lists, a label and whether the copy starts by itself. The profile
// settings open it in a workflow window and register the choice through the completion function.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "ui/framework/SelectionViewModel.h"

namespace DraveneMIMEEngineCommon {
class USBDriveWatcher;
}

namespace USBDriveRegistrationViewModelLocal {
class DriveWatcherHelper;
}

class USBDriveRegistrationViewModel : public SelectionViewModel {
    Q_OBJECT
    Q_PROPERTY(bool autoStartCopy READ GetAutoStartCopy WRITE SetAutoStartCopy NOTIFY autoStartCopyChanged)
    Q_PROPERTY(QString usbLabel READ GetUSBLabel WRITE SetUSBLabel NOTIFY usbLabelChanged)
    Q_PROPERTY(QString errorLabel READ GetErrorLabel WRITE SetErrorLabel NOTIFY errorLabelChanged)
public:
    // (drive name, label, start the copy by itself)
    using CompletionFunction = std::function<void(const std::string&, const std::u16string&, bool)>;

    // The watcher lists the drives; the process's watcher when none is given.
    USBDriveRegistrationViewModel(std::string agentUID, std::string profileUID, CompletionFunction completion,
                                  DraveneMIMEEngineCommon::USBDriveWatcher* watcher = nullptr);
    ~USBDriveRegistrationViewModel() override;

    bool GetAutoStartCopy() const { return autoStartCopy_; }
    void SetAutoStartCopy(bool value);
    QString GetUSBLabel() const { return usbLabel_; }
    void SetUSBLabel(const QString& value);
    QString GetErrorLabel() const { return errorLabel_; }
    void SetErrorLabel(const QString& value);
    const std::string& GetSelectedDrive() const { return selectedDrive_; }

    // Rebuilds the rows from the watcher; the properties change on the model's thread.
    void RefreshDrives();

    Q_INVOKABLE void handleDone();

Q_SIGNALS:
    void errorLabelChanged();
    void autoStartCopyChanged();
    void usbLabelChanged();

private:
    void DriveSelected(const std::string& driveName);

    QString usbLabel_;
    QString errorLabel_;
    // Nothing is chosen before the user selects a registered drive or ticks the box.
    bool autoStartCopy_ = false;
    std::string agentUID_;
    std::string profileUID_;
    std::string selectedDrive_;
    CompletionFunction completion_;
    std::shared_ptr<USBDriveRegistrationViewModelLocal::DriveWatcherHelper> driveHandler_;
    DraveneMIMEEngineCommon::USBDriveWatcher* watcher_;
};

// One existing registration in the profile settings' list.
class USBConfigInfoItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool autoStartCopy READ GetAutoStartCopy WRITE SetAutoStartCopy NOTIFY autoStartCopyChanged)
    Q_PROPERTY(QString usbLabel READ GetUSBLabel CONSTANT)
public:
    USBConfigInfoItem(QObject* parent, std::string usbLabel, std::string configurationUID, bool autoStartCopy,
                      std::string agentUID, std::string profileUID);

    bool GetAutoStartCopy() const { return AutoStartCopy; }
    // Always tells the view, also when the value stays.
    void SetAutoStartCopy(bool value);
    QString GetUSBLabel() const { return QmlText(USBLabel); }

    std::string USBLabel;
    std::string ConfigurationUID;
    bool AutoStartCopy;
    std::string AgentUID;
    std::string ProfileUID;

Q_SIGNALS:
    void autoStartCopyChanged();
};
