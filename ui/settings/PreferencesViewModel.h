// The preferences page: program-wide settings read from and written straight to the application's
// preferences and its security manager; the model keeps no copy of its own.
#pragma once

#include <functional>

#include "ui/framework/DVBaseQMLModel.h"

// QML reaches the settings through nine properties that share three change signals, so one emit
// makes bindings re-read a whole group: general, viewer or security. A new property has to join
// the group whose signal its setter emits, or pages would show a stale value.
class PreferencesViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(bool launchOnStartup READ GetLaunchOnStartup WRITE SetLaunchOnStartup NOTIFY generalSettingChanged)
    Q_PROPERTY(bool showDesktopNotifications READ GetShowDesktopNotifications WRITE SetShowDesktopNotifications NOTIFY
                   generalSettingChanged)
    Q_PROPERTY(bool preventSystemSleep READ GetPreventSystemSleep WRITE SetPreventSystemSleep NOTIFY generalSettingChanged)
    Q_PROPERTY(bool mergeFolderPathsInViewer READ GetMergeFolderPathsInViewer WRITE SetMergeFolderPathsInViewer NOTIFY
                   viewerSettingsChanged)
    Q_PROPERTY(bool hideEmptyFolderInViewer READ GetHideEmptyFolderInViewer WRITE SetHideEmptyFolderInViewer NOTIFY
                   viewerSettingsChanged)
    Q_PROPERTY(bool autoLoadRemoteContent READ GetAutoLoadRemoteContent WRITE SetAutoLoadRemoteContent NOTIFY
                   viewerSettingsChanged)
    Q_PROPERTY(int recentSearchCount READ GetRecentSearchCount WRITE SetRecentSearchCount NOTIFY viewerSettingsChanged)
    Q_PROPERTY(bool isAppSecured READ GetIsAppSecured NOTIFY securitySettingsChanged)
    Q_PROPERTY(bool dashOpenAuth READ GetDashOpenAuth WRITE SetDashOpenAuth NOTIFY securitySettingsChanged)
public:
    static constexpr const char* kView = "qrc:/PreferencesView.qml";

    // Callable with no arguments, so backHandler starts out empty and is assigned from outside
    // afterwards.
    PreferencesViewModel();

    bool GetLaunchOnStartup() const;
    void SetLaunchOnStartup(bool on);
    bool GetShowDesktopNotifications() const;
    void SetShowDesktopNotifications(bool on);
    bool GetPreventSystemSleep() const;
    void SetPreventSystemSleep(bool on);
    bool GetMergeFolderPathsInViewer() const;
    void SetMergeFolderPathsInViewer(bool on);
    bool GetHideEmptyFolderInViewer() const;
    void SetHideEmptyFolderInViewer(bool on);
    bool GetAutoLoadRemoteContent() const;
    void SetAutoLoadRemoteContent(bool on);
    int GetRecentSearchCount() const;
    // 0 ("Clear Now") forgets the remembered searches and keeps the count.
    void SetRecentSearchCount(int count);
    // The property behind this getter has no WRITE accessor, so QML can show the state but cannot
    // assign it.
    bool GetIsAppSecured() const;
    bool GetDashOpenAuth() const;
    void SetDashOpenAuth(bool on);

    // Public so that the owner of the page can plug in its navigation. An empty std::function
    // throws std::bad_function_call when called, so test it before calling.
    std::function<void()> backHandler;

Q_SIGNALS:
    // The three signals carry no value: a binding that hears one calls the getters again.
    void generalSettingChanged();
    void viewerSettingsChanged();
    void securitySettingsChanged();

public Q_SLOTS:
    void handleSetupSecurity();
    void handlePasswordChange();
    void handleBackClicked();
};
