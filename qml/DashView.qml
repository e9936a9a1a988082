// The dashboard page: the product header and the three activity lists, "Notifications", "Tasks"
// and "Activities", each kept sorted by its model.
import QtQuick
import QtQuick.Layouts
import VMRCommon 1.0

DVBaseView {
    id: dashView
    implicitWidth: 1100
    implicitHeight: 702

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
                source: "qrc:/AppCommon/Resources/ProductLogo_32.png"
            }
            Image {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 128
                fillMode: Image.PreserveAspectFit
                source: "qrc:/AppCommon/Resources/NameArt.png"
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
