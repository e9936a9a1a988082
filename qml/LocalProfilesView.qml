// The page "My Backup Profiles": a ribbon, the page's Activities box while it has rows, and one
// card per profile; with neither, three ways to start.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VMRCommon 1.0
import DVUINotificationItem 1.0

DVBaseView {
    id: page
    objectName: "localProfiles"
    implicitWidth: 900
    implicitHeight: 702

    readonly property var profiles: viewModel ? viewModel.profileList : null
    readonly property var tasks: viewModel ? viewModel.taskList : null
    readonly property bool empty: (!profiles || profiles.count === 0) && (!tasks || tasks.count === 0)

    Component.onDestruction: if (viewModel) viewModel.clearNotifications()

    Rectangle {
        anchors.fill: parent
        color: VMRColorTheme.contentBackground
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 10
        spacing: 10

        Text {
            Layout.leftMargin: 15
            text: "My Backup Profiles"
            font.bold: true
            font.pixelSize: VMRUIDefaults.sectionFontSize
            color: VMRColorTheme.dashText
        }

        Ribbon {
            Layout.fillWidth: true
            Layout.leftMargin: 15
            Layout.rightMargin: 15
            RibbonButton {
                objectName: "profilesBackButton"
                image: "qrc:/Common/Resources/back_64.png"
                toolTip: "Back"
                onClicked: page.viewModel.handleBackClicked()
            }
            RibbonButton {
                objectName: "newBackupButton"
                visible: !page.empty
                label: "New Backup"
                onClicked: page.viewModel.handleAddBackup()
            }
            RibbonButton {
                visible: !page.empty
                label: "Import Data"
                onClicked: page.viewModel.handleImportData()
            }
            RibbonButton {
                visible: !page.empty
                label: "Open Archive"
                onClicked: page.viewModel.handleOpenArchive()
            }
            RibbonButton {
                visible: !page.empty
                label: "Backup All Now"
                onClicked: page.viewModel.handleBackupAllNow()
            }
        }

        Rectangle {
            objectName: "activities"
            visible: page.tasks ? page.tasks.count > 0 : false
            Layout.fillWidth: true
            Layout.leftMargin: 15
            Layout.rightMargin: 15
            Layout.preferredHeight: Math.min(taskRows.contentHeight + 36, page.height / 5)
            radius: VMRUIDefaults.cardRadius
            color: VMRColorTheme.dashContentBackground
            border.color: VMRColorTheme.shadowBorder
            clip: true

            Text {
                id: activitiesTitle
                x: 10
                y: 6
                text: "Activities"
                font.bold: true
                color: VMRColorTheme.dashText
            }
            ListView {
                id: taskRows
                objectName: "taskRows"
                anchors.top: activitiesTitle.bottom
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: 6
                clip: true
                model: page.tasks
                onCountChanged: positionViewAtEnd()
                delegate: RowLayout {
                    property var entry: model.item
                    width: taskRows.width
                    height: 44
                    spacing: 8
                    Component.onCompleted: if (entry) entry.retainFor(this)
                    Image {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        source: entry ? entry.icon : ""
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: entry ? entry.title : ""
                            textFormat: Text.PlainText
                            font.bold: true
                            elide: Text.ElideRight
                            color: VMRColorTheme.dashText
                        }
                        ProgressBar {
                            Layout.fillWidth: true
                            visible: entry ? entry.type === NotificationType.PROGRESS_NOTIFICATION : false
                            from: 0
                            to: 1
                            value: entry ? entry.progress : 0
                            indeterminate: entry ? entry.progress <= 0 : false
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: entry ? entry.type !== NotificationType.PROGRESS_NOTIFICATION : false
                            text: entry ? entry.desc : ""
                            textFormat: Text.PlainText
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            color: VMRColorTheme.dashLightText
                        }
                    }
                    Button {
                        visible: entry ? entry.actionIcon !== "" : false
                        icon.source: entry ? entry.actionIcon : ""
                        onClicked: entry.handleActionInvoked()
                    }
                }
            }
        }

        ScrollView {
            objectName: "cards"
            visible: !page.empty
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            Column {
                width: parent.width
                spacing: 10
                Repeater {
                    objectName: "cardList"
                    model: page.profiles
                    delegate: ProfileCardView {
                        x: 15
                        width: parent.width - 30
                        item: model.item
                        listModel: page.viewModel
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "startChoices"
            visible: page.empty
            Layout.alignment: Qt.AlignHCenter
            Layout.fillHeight: true
            spacing: 12
            Button { text: "Setup a new backup profile"; onClicked: page.viewModel.handleAddBackup() }
            Button { text: "Import data from external source"; onClicked: page.viewModel.handleImportData() }
            Button { text: "Open Velmoor Archive"; onClicked: page.viewModel.handleOpenArchive() }
        }
    }
}
