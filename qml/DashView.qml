// The dashboard page: the product header and the three activity lists, "Notifications", "Tasks"
// and "Activities", each kept sorted by its model.
import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import VMRCommon 1.0

DVBaseView {
    id: dashView
    implicitWidth: 1100
    implicitHeight: 702

    // Below 1100 × 702 the bands cut the task titles: the main window may not get smaller than
    // that (within the screen) once it has shown the dashboard, and grows to it now.
    function raiseWindowMinimum() {
        var shown = Window.window
        if (!shown)
            return
        var screenWidth = Screen.desktopAvailableWidth > 0 ? Screen.desktopAvailableWidth : implicitWidth
        var screenHeight = Screen.desktopAvailableHeight > 0 ? Screen.desktopAvailableHeight : implicitHeight
        shown.minimumWidth = Math.max(shown.minimumWidth, Math.min(implicitWidth, screenWidth))
        shown.minimumHeight = Math.max(shown.minimumHeight, Math.min(implicitHeight, screenHeight))
        if (shown.width < shown.minimumWidth)
            shown.width = shown.minimumWidth
        if (shown.height < shown.minimumHeight)
            shown.height = shown.minimumHeight
    }
    Window.onWindowChanged: raiseWindowMinimum()
    Component.onCompleted: raiseWindowMinimum()

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 15
        anchors.rightMargin: 15
        anchors.bottomMargin: 15
        spacing: 10

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            Image {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                height: 42
                fillMode: Image.PreserveAspectFit
                source: "qrc:/AppCommon/Resources/ProductLogo.svg"
            }
            Image {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 128
                fillMode: Image.PreserveAspectFit
                source: "qrc:/AppCommon/Resources/NameArt.svg"
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            DashActivityColumn {
                objectName: "notifications"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                title: "Notifications"
                headerColor: VMRColorTheme.infoNotification
                list: dashView.viewModel ? dashView.viewModel.notificationList : null
            }
            DashActivityColumn {
                objectName: "tasks"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                title: "Tasks"
                headerColor: VMRColorTheme.taskNotification
                list: dashView.viewModel ? dashView.viewModel.taskList : null
            }
            DashActivityColumn {
                objectName: "activities"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                title: "Activities"
                headerColor: VMRColorTheme.activityNotification
                list: dashView.viewModel ? dashView.viewModel.activityList : null
            }
        }
    }
}
