// The preferences page: general, viewer and security settings. Every control writes its setting
// as soon as the user changes it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

DVBaseView {
    id: view
    implicitWidth: 720
    implicitHeight: 560
    readonly property var countNames: ["One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten"]

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 12
            Button {
                objectName: "backButton"
                icon.source: "qrc:/Common/Resources/back_64.png"
                onClicked: view.viewModel.handleBackClicked()
            }
            Image {
                source: "qrc:/Common/Resources/settings_64.png"
                sourceSize.width: 48
                sourceSize.height: 48
            }
            Label {
                text: "Preferences"
                font.bold: true
                font.pixelSize: 20
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            ColumnLayout {
                width: parent.width
                spacing: 8
                anchors.margins: 16

                Label { text: "General Settings:"; font.bold: true; Layout.leftMargin: 16; Layout.topMargin: 8 }
                CheckBox {
                    objectName: "launchOnStartup"
                    Layout.leftMargin: 28
                    text: "Start Velmoor on system startup"
                    checked: view.viewModel.launchOnStartup
                    onToggled: view.viewModel.launchOnStartup = checked
                }
                CheckBox {
                    objectName: "showDesktopNotifications"
                    Layout.leftMargin: 28
                    text: "Show desktop notifications"
                    checked: view.viewModel.showDesktopNotifications
                    onToggled: view.viewModel.showDesktopNotifications = checked
                }
                CheckBox {
                    objectName: "preventSystemSleep"
                    Layout.leftMargin: 28
                    text: "Prevent system from entering sleep while backup is running"
                    checked: view.viewModel.preventSystemSleep
                    onToggled: view.viewModel.preventSystemSleep = checked
                }

                Label { text: "Viewer Settings:"; font.bold: true; Layout.leftMargin: 16; Layout.topMargin: 12 }
                CheckBox {
                    objectName: "mergeFolderPathsInViewer"
                    Layout.leftMargin: 28
                    text: "Merge duplicate folders in Viewer"
                    checked: view.viewModel.mergeFolderPathsInViewer
                    onToggled: view.viewModel.mergeFolderPathsInViewer = checked
                }
                CheckBox {
                    objectName: "hideEmptyFolderInViewer"
                    Layout.leftMargin: 28
                    text: "Hide empty folders in Viewer"
                    checked: view.viewModel.hideEmptyFolderInViewer
                    onToggled: view.viewModel.hideEmptyFolderInViewer = checked
                }
                CheckBox {
                    objectName: "autoLoadRemoteContent"
                    Layout.leftMargin: 28
                    text: "Automatically load remote content for messages in Viewer"
                    checked: view.viewModel.autoLoadRemoteContent
                    onToggled: view.viewModel.autoLoadRemoteContent = checked
                }
                RowLayout {
                    Layout.leftMargin: 28
                    spacing: 8
                    Label { text: "Keep last" }
                    ComboBox {
                        objectName: "recentSearchCount"
                        model: view.countNames
                        currentIndex: Math.max(0, Math.min(9, view.viewModel.recentSearchCount - 1))
                        onActivated: function(index) { view.viewModel.recentSearchCount = index + 1 }
                    }
                    Label { text: "search query for recall." }
                    Button {
                        objectName: "clearHistory"
                        text: "Clear Now"
                        onClicked: view.viewModel.recentSearchCount = 0
                    }
                }

                Label { text: "Security Settings:"; font.bold: true; Layout.leftMargin: 16; Layout.topMargin: 12 }
                RowLayout {
                    Layout.leftMargin: 28
                    visible: !view.viewModel.isAppSecured
                    Label { text: "Application level security is not setup -" }
                    Button {
                        objectName: "setupSecurity"
                        text: "Setup Security Now"
                        onClicked: view.viewModel.handleSetupSecurity()
                    }
                }
                RowLayout {
                    Layout.leftMargin: 28
                    visible: view.viewModel.isAppSecured
                    Label { text: "Change admin password -" }
                    Button {
                        objectName: "changePassword"
                        text: "Change Password"
                        onClicked: view.viewModel.handlePasswordChange()
                    }
                }
                CheckBox {
                    objectName: "dashOpenAuth"
                    Layout.leftMargin: 28
                    visible: view.viewModel.isAppSecured
                    text: "Authenticate every time the dashboard is launched"
                    checked: view.viewModel.dashOpenAuth
                    onToggled: view.viewModel.dashOpenAuth = checked
                }
            }
        }
    }
}
